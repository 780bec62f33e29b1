#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "platform/soap/http_transport.h"
#include "server_process.h"

namespace orvane::test {

// The suite's file service as the tests see it: attachment_store.py (Python's spyne) on a free
// loopback port, with both interfaces, their WSDL, and every request it received kept as it came.
class AttachmentStore {
 public:
  struct Options {
    QString namespaceHost = QStringLiteral("schemas.datacontract.org");
    QString tlsCert, tlsKey;  // both: https
  };
  AttachmentStore();
  explicit AttachmentStore(const Options& options);
  ~AttachmentStore();

  int Port() const { return process_->Port(); }
  // "http://127.0.0.1:PORT/MTOMServiceManager" for IMTOMServiceManager and the like.
  QString Url(const QString& interfaceName) const;
  soap::ServiceSettings Settings(const QString& interfaceName) const;
  QString Log() const { return process_->Log(); }
  void Stop() { process_->Stop(); }

  struct Request {
    QString operation;  // the body element's name
    QByteArray contentType, soapAction, body;
  };
  std::vector<Request> Requests() const;  // in the order received
  Request LastRequest() const;

  // A GET of the service (its WSDL at "/MTOMServiceManager?wsdl").
  QByteArray Get(const QString& path) const;

 private:
  bool tls_ = false;
  QTemporaryDir requests_;
  std::unique_ptr<ServerProcess> process_;
};

// A certificate and key for "localhost" and 127.0.0.1, made with openssl in a folder.
struct TestCertificate {
  explicit TestCertificate(const QString& folder);
  QString cert, key;
};

}  // namespace orvane::test
