#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "server_process.h"

namespace orvane::test {

// A real mail server for the tests: smtp_server.py (Python's aiosmtpd) on a free loopback port,
// in the clear, with implicit TLS or with STARTTLS required, optionally requiring AUTH LOGIN.
// Every message received is kept, decoded as a mail reader decodes it.
class MailServer {
 public:
  struct Options {
    QString tlsCert, tlsKey;
    bool implicitTls = false;
    bool startTls = false;
    QString user, password;  // both: AUTH LOGIN required
  };
  explicit MailServer(const Options& options);
  ~MailServer();

  int Port() const { return process_->Port(); }
  QString Log() const { return process_->Log(); }

  struct Attachment {
    QString name, type;
    QByteArray bytes;
  };
  struct Message {
    QByteArray raw;
    QString mailFrom, user;
    QStringList rcptTos;
    QString subject, fromName, fromAddress, to, body;
    std::vector<Attachment> attachments;
  };
  std::vector<Message> Messages() const;  // in the order received

 private:
  QTemporaryDir messages_;
  std::unique_ptr<ServerProcess> process_;
};

}  // namespace orvane::test
