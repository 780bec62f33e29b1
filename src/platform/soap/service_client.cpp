/*
 * Carries one SOAP call from arguments to result: find the operation, check the address, write the
 * request, post it and read the answer. The checks come first, so a refused call writes and sends
 * nothing.
 */
#include "platform/soap/service_client.h"

#include <QUrl>

#include "platform/rtl/exception.h"

namespace orvane::soap {

ServiceClient::ServiceClient(const InterfaceInfo& iface, ServiceSettings settings)
    : iface_(&iface), settings_(std::move(settings)) {}

Value ServiceClient::Invoke(const QString& operation, std::vector<Value>& args) const {
  const OperationInfo* op = iface_->Operation(operation);
  if (!op) {
    throw Exception(QStringLiteral("%1 has no operation %2").arg(iface_->name, operation));
  }
  if (settings_.url.isEmpty())
    throw Exception(QStringLiteral("No address is configured for %1").arg(iface_->name));
  const QUrl url(settings_.url);
  // compare gives 0 for equal strings, so a nonzero result means the scheme is not https. "HTTPS"
  // passes, while an address without a scheme counts as not https.
  if (op->carriesCredentials && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) &&
      !IsLoopbackHost(url.host())) {
    throw Exception(QStringLiteral("%1 carries credentials: it is sent to another computer only "
                                   "over https, not to %2")
                        .arg(op->name, settings_.url));
  }
  const HttpMessage request = WriteRequest(*iface_, *op, args, settings_.namespaceHost);
  const HttpAnswer answer = PostSoap(settings_, op->soapAction, request);
  // A fault may arrive with an error status, so the body is tried as one before the bare status is
  // reported. A fault under status 200 is raised by ReadResponse.
  if (answer.status != 200) {
    SoapFault fault({}, {}, {});
    if (ReadFault(answer.message, &fault)) throw fault;
    throw Exception(QStringLiteral("The service at %1 answered %2 with HTTP status %3")
                        .arg(settings_.url, op->name)
                        .arg(answer.status));
  }
  return ReadResponse(*op, answer.message, args);
}

}  // namespace orvane::soap
