#pragma once

#include <QByteArray>
#include <memory>

#include "notes/VMTOMServiceManager.h"

// The interface IHTTPRIOServiceManager of the suite's file service (its records are those of
// VMTOMServiceManager). The registration is made once, when the module loads.
namespace orvane {

inline constexpr char kHTTPRIODocumentationNs[] = "Nexamark.HTTPRIO.Documentation";

class IHTTPRIOServiceManager {
 public:
  virtual ~IHTTPRIOServiceManager();
  virtual std::unique_ptr<T_SALIDA> DeleteFileByKey() = 0;
  virtual std::unique_ptr<T_SALIDA> GetFileNameByKey() = 0;
  virtual QByteArray GetFileUploadByKey() = 0;
  virtual std::unique_ptr<T_SALIDA> LoadInIntegrationServer(const QByteArray& P_ObjectFileSOAP) = 0;
  virtual qint32 GetInterfaceInstalledOnServer() = 0;
  virtual std::unique_ptr<T_SALIDA> GetURLDocumentViewerOnServer() = 0;
};

// Makes the registration of this unit; later calls do nothing. Loading the module calls it.
void RegisterVHTTPRIOServiceManager();

// The service's IHTTPRIOServiceManager at the settings' address.
std::unique_ptr<IHTTPRIOServiceManager> GetIHTTPRIOServiceManager(
    const soap::ServiceSettings& settings);

}  // namespace orvane
