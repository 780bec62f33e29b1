#pragma once

#include <QByteArray>
#include <QString>

#include "platform/soap/soap_message.h"

namespace orvane::soap {

// Where and how a service is reached.
struct ServiceSettings {
  QString url;  // the endpoint, http:// or https://
  // Host part of the data-contract namespaces ("schemas.datacontract.org", or with a scheme).
  QString namespaceHost = QStringLiteral("schemas.datacontract.org");
  int connectTimeoutMs = 15000;
  int timeoutMs = 120000;  // the whole exchange, a large file's too
  // Certificate authorities (PEM) trusted for https; empty: the system's. The service's
  // certificate and host name are always checked.
  QString caFile;
};

// True for "localhost" and the loopback addresses (127.0.0.0/8, ::1).
bool IsLoopbackHost(const QString& host);

struct HttpAnswer {
  long status = 0;
  HttpMessage message;
};

// POSTs a SOAP 1.1 message. Raises Exception with the reason when the service cannot be reached
// or does not answer in time; any HTTP status comes back.
HttpAnswer PostSoap(const ServiceSettings& settings, const QString& soapAction,
                    const HttpMessage& request);

}  // namespace orvane::soap
