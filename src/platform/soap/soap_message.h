#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/soap/invokable_registry.h"

// SOAP 1.1 messages of document-literal operations: the request written from the registered
// operation and its arguments, the answer read back. MTOM operations travel as XOP packages.
namespace orvane::soap {

// The service answered with a SOAP fault.
class SoapFault : public Exception {
 public:
  SoapFault(QString faultCode, QString faultString, QString detail);
  const QString& FaultCode() const { return faultCode_; }
  const QString& FaultString() const { return faultString_; }
  const QString& Detail() const { return detail_; }

 private:
  QString faultCode_, faultString_, detail_;
};

struct HttpMessage {
  QByteArray contentType;
  QByteArray body;
};

// The request of an operation; args in the operation's order, the data-contract namespaces
// resolved below namespaceHost. Raises ConvertError for a text that cannot travel in XML 1.0.
HttpMessage WriteRequest(const InterfaceInfo& iface, const OperationInfo& op,
                         const std::vector<Value>& args, const QString& namespaceHost);

// The operation's result from the service's answer (text/xml or an MTOM package); a literal
// record argument is replaced by the record the service sent back. Raises SoapFault for a fault
// and Exception for an answer that is no SOAP 1.1 answer to the operation.
Value ReadResponse(const OperationInfo& op, const HttpMessage& answer, std::vector<Value>& args);

// The fault in an answer, when it is one (an HTTP error status may carry one).
bool ReadFault(const HttpMessage& answer, SoapFault* fault);

// MTOM/XOP packages (multipart/related with an application/xop+xml root part).
struct MimePart {
  QByteArray contentId;  // without the angle brackets
  QByteArray contentType;
  QByteArray data;
};
HttpMessage WriteMtomPackage(const QByteArray& envelope, const std::vector<MimePart>& attachments);
// The root part first, then the others in their order. Raises Exception for a malformed package.
std::vector<MimePart> ReadMimePackage(const HttpMessage& message);

// The value of a parameter of a header value (`boundary` of `multipart/related; boundary="x"`),
// without its quotes; empty when it is not there. MediaType: the part before the parameters.
QByteArray HeaderParameter(const QByteArray& value, const QByteArray& name);
QByteArray MediaType(const QByteArray& value);

}  // namespace orvane::soap
