#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/rtl/exception.h"

// Sending mail over SMTP, on libcurl: the connection in the clear, through TLS from the start
// (implicit TLS) or upgraded with STARTTLS; the server's certificate checked as the system checks
// it; login on or off; a plain-text body and attached files as MIME parts; UTF-8 headers.
namespace orvane::mail {

struct SmtpSettings {
  QString host;
  int port = 0;              // 0: 465 with implicit TLS, otherwise 25
  bool implicitTls = false;  // TLS from the first byte ("smtps")
  bool startTls = false;     // STARTTLS after the greeting, required
  bool login = true;         // AUTH with userName and password
  QString userName;
  QString password;  // never logged
  // Certificate authorities (PEM) trusted besides none: empty uses the system's store.
  QString caFile;
  int connectTimeoutMs = 30000;
  int timeoutMs = 300000;  // a whole sending
};

struct MailAddress {
  QString address;
  QString name;  // display name, may be empty
};

struct MailMessage {
  MailAddress from;
  // One address or several, separated by commas or semicolons; "Name <addr>" is accepted.
  QString recipients;
  QString subject;
  QString body;             // plain text; line breaks of any kind
  QStringList attachments;  // files, attached in order under their own names
};

// What the connection failed at: the server not reached, its greeting, TLS or its certificate.
class SmtpConnectError : public Exception {
 public:
  explicit SmtpConnectError(QString message) : Exception(std::move(message)) {}
};

// What failed once connected: the login, a sender or recipient refused, the message refused, an
// attachment that cannot be read. TypeName() names the kind of failure.
class SmtpSendError : public Exception {
 public:
  SmtpSendError(QString typeName, QString message, ErrorKind kind = ErrorKind::General)
      : Exception(std::move(message), kind), typeName_(std::move(typeName)) {}
  const QString& TypeName() const { return typeName_; }

 private:
  QString typeName_;
};

// The addresses of a recipient text, in order, without display names; empty parts dropped.
QStringList SplitRecipients(const QString& recipients);

// A header value as RFC 2047 encoded words when it is not plain ASCII.
QByteArray EncodeHeaderText(const QString& text);

// One client: Connect, then Send as often as needed, then Disconnect (also on destruction).
class SmtpClient {
 public:
  explicit SmtpClient(SmtpSettings settings);
  ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  const SmtpSettings& Settings() const { return settings_; }

  // Reaches the server: TCP, TLS and the certificate, the greeting and EHLO (and STARTTLS).
  // Raises SmtpConnectError.
  void Connect();
  bool Connected() const { return connected_; }
  // Logs in when asked and sends the message. Raises SmtpSendError; SmtpConnectError only when
  // not connected.
  void Send(const MailMessage& message);
  void Disconnect();

 private:
  SmtpSettings settings_;
  bool connected_ = false;
};

}  // namespace orvane::mail
