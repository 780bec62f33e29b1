/*
 * Describes the interface IHTTPRIOServiceManager to the SOAP registry and supplies a client object
 * for it. The registration names each operation with its parameters and result type; the client's
 * methods then pass the same names to a ServiceClient built from that description. Registration
 * therefore has to come before construction, which the factory at the end makes sure of.
 */
#include "notes/VHTTPRIOServiceManager.h"

#include <mutex>

#include "notes/AttachmentContract.h"

namespace orvane {

IHTTPRIOServiceManager::~IHTTPRIOServiceManager() = default;

void RegisterVHTTPRIOServiceManager() {
  static std::once_flag once;
  std::call_once(once, [] {
    // T_SALIDA is registered by the other unit. The order in which units initialise their globals
    // is not fixed, so the call is made explicitly here.
    RegisterVMTOMServiceManager();  // the records
    using attachments::Op;
    using attachments::Salida;
    soap::InterfaceInfo i;
    i.name = QStringLiteral("IHTTPRIOServiceManager");
    i.unit = QStringLiteral("VHTTPRIOServiceManager");
    i.ns = QString::fromLatin1(kHTTPRIODocumentationNs);
    i.soapActionPattern =
        QStringLiteral("Nexamark.HTTPRIO.Documentation/IHTTPRIOServiceManager/%operationName%");
    // The names must match the strings the client class passes to Invoke; the compiler cannot
    // detect a mismatch.
    i.operations = {
        Op("DeleteFileByKey", {}, Salida()),
        Op("GetFileNameByKey", {}, Salida()),
        Op("GetFileUploadByKey", {}, soap::TypeRef::Of(soap::ValueKind::Bytes)),
        Op("LoadInIntegrationServer", {attachments::Bytes("P_ObjectFileSOAP")}, Salida()),
        Op("GetInterfaceInstalledOnServer", {}, soap::TypeRef::Of(soap::ValueKind::Int32)),
        Op("GetURLDocumentViewerOnServer", {}, Salida()),
    };
    soap::InvokableRegistry::Instance().Register(std::move(i));
  });
}

namespace {

// Loading the module registers the unit.
const bool kRegistered = (RegisterVHTTPRIOServiceManager(), true);

class HTTPRIOServiceManager final : public IHTTPRIOServiceManager {
 public:
  // The registry's answer is dereferenced at once, so the interface must already be registered.
  explicit HTTPRIOServiceManager(const soap::ServiceSettings& settings)
      : client_(*soap::InvokableRegistry::Instance().Interface(
                    QStringLiteral("IHTTPRIOServiceManager")),
                settings) {}

  std::unique_ptr<T_SALIDA> DeleteFileByKey() override {
    return Salida(QStringLiteral("DeleteFileByKey"), {});
  }
  std::unique_ptr<T_SALIDA> GetFileNameByKey() override {
    return Salida(QStringLiteral("GetFileNameByKey"), {});
  }
  QByteArray GetFileUploadByKey() override {
    std::vector<soap::Value> none;
    // The bytes are moved out of the temporary result, which avoids copying a large file.
    return std::move(client_.Invoke(QStringLiteral("GetFileUploadByKey"), none).bytes);
  }
  std::unique_ptr<T_SALIDA> LoadInIntegrationServer(const QByteArray& file) override {
    return Salida(QStringLiteral("LoadInIntegrationServer"), attachments::Args(file));
  }
  qint32 GetInterfaceInstalledOnServer() override {
    std::vector<soap::Value> none;
    // The operation is declared as Int32, so narrowing the general integer member keeps the value.
    return static_cast<qint32>(
        client_.Invoke(QStringLiteral("GetInterfaceInstalledOnServer"), none).integer);
  }
  std::unique_ptr<T_SALIDA> GetURLDocumentViewerOnServer() override {
    return Salida(QStringLiteral("GetURLDocumentViewerOnServer"), {});
  }

 private:
  // Common path of the operations that answer with a T_SALIDA: it makes the call and converts the
  // returned value into an object the caller owns.
  std::unique_ptr<T_SALIDA> Salida(const QString& op, std::vector<soap::Value> args) {
    return attachments::SalidaOf(client_.Invoke(op, args));
  }

  soap::ServiceClient client_;
};

}  // namespace

std::unique_ptr<IHTTPRIOServiceManager> GetIHTTPRIOServiceManager(
    const soap::ServiceSettings& settings) {
  // Covers a caller that runs during start-up, before this unit's own globals are initialised;
  // otherwise it does nothing.
  RegisterVHTTPRIOServiceManager();
  return std::make_unique<HTTPRIOServiceManager>(settings);
}

}  // namespace orvane
