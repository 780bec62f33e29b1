#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/soap/http_transport.h"
#include "platform/soap/invokable_registry.h"
#include "platform/soap/service_client.h"

namespace orvane {

class T_SALIDA;

// What the two units of the file service share: how their operations are declared and called,
// and where the service is configured.
namespace attachments {

// Section "ADJUNTOS" of C:\Orvane\Version\Textos.ini (or of iniFile):
//   URLMTOM, URLHTTPRIO   the endpoint of IMTOMServiceManager and of IHTTPRIOServiceManager
//   NAMESPACEHOST         host part of the data-contract namespace ("schemas.datacontract.org")
//   CONNECTTIMEOUT        milliseconds to connect (15000)
//   TIMEOUT               milliseconds for a whole call (120000)
//   CAFILE                certificate authorities (PEM) trusted for https (the system's)
soap::ServiceSettings ServiceSettingsFor(const QString& interfaceName,
                                         const QString& iniFile = QString());

// Declarations of the operations.
soap::ParamInfo Text(const char* name);
soap::ParamInfo Bytes(const char* name);
soap::ParamInfo Key(const soap::TypeRef& record);  // P_KEY_FILE, in the data-contract namespace
soap::TypeRef Salida();                            // T_SALIDA
// Its result element is in the data-contract namespace.
soap::OperationInfo Op(const char* name, std::vector<soap::ParamInfo> params,
                       std::optional<soap::TypeRef> result);

// Arguments of a call.
std::vector<soap::Value> Args(const QByteArray& bytes);
std::vector<soap::Value> Args(const QString& a, const QString& b);
std::vector<soap::Value> Args(const QString& a, const QString& b, const QString& c);
std::vector<soap::Value> Args(const soap::Remotable& record);

// A call whose message is the record itself; the record the service answered.
std::unique_ptr<soap::Remotable> CallInOut(const soap::ServiceClient& client, const QString& op,
                                           const soap::Remotable& parameters);
// The T_SALIDA of a result; null when the service sent none.
std::unique_ptr<T_SALIDA> SalidaOf(soap::Value result);

}  // namespace attachments
}  // namespace orvane
