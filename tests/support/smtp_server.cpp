/*
 * Runs a Python SMTP server as a child process and reads back the mail it took in. The options
 * become command-line switches, and the two sides then share only the temporary folder, which
 * Messages reads afresh on each call.
 */
#include "smtp_server.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace orvane::test {

MailServer::MailServer(const Options& options) {
  if (!messages_.isValid()) throw std::runtime_error("cannot create a temporary folder");
  QStringList args{QStringLiteral(ORVANE_SMTP_SERVER), QStringLiteral("--messages"),
                   messages_.path()};
  if (!options.tlsCert.isEmpty()) {
    args << QStringLiteral("--tls-cert") << options.tlsCert << QStringLiteral("--tls-key")
         << options.tlsKey;
  }
  if (options.implicitTls) args << QStringLiteral("--implicit-tls");
  if (options.startTls) args << QStringLiteral("--starttls");
  // The password is passed only together with a user name; without one, neither switch is given.
  if (!options.user.isEmpty()) {
    args << QStringLiteral("--user") << options.user << QStringLiteral("--password")
         << options.password;
  }
  // Debian's interpreter: python3-aiosmtpd is installed for it.
  process_ = std::make_unique<ServerProcess>(QStringLiteral("/usr/bin/python3"), args);
}

MailServer::~MailServer() = default;

std::vector<MailServer::Message> MailServer::Messages() const {
  std::vector<Message> all;
  const QDir dir(messages_.path());
  for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
    QFile raw(dir.filePath(name));
    // Each message is a pair of files with the same stem: "0001.eml" goes with "0001.json".
    QFile info(dir.filePath(name.chopped(4) + QStringLiteral(".json")));
    // A message is skipped unless both of its files can be opened.
    if (!raw.open(QIODevice::ReadOnly) || !info.open(QIODevice::ReadOnly)) continue;
    // Text that is not valid JSON gives an empty object, so the fields read from it stay empty
    // while raw still holds the mail.
    const QJsonObject o = QJsonDocument::fromJson(info.readAll()).object();
    Message m;
    m.raw = raw.readAll();
    m.mailFrom = o.value(QLatin1String("mail_from")).toString();
    m.user = o.value(QLatin1String("user")).toString();
    for (const QJsonValue& r : o.value(QLatin1String("rcpt_tos")).toArray())
      m.rcptTos << r.toString();
    m.subject = o.value(QLatin1String("subject")).toString();
    m.fromName = o.value(QLatin1String("from_name")).toString();
    m.fromAddress = o.value(QLatin1String("from_address")).toString();
    m.to = o.value(QLatin1String("to")).toString();
    m.body = o.value(QLatin1String("body")).toString();
    for (const QJsonValue& a : o.value(QLatin1String("attachments")).toArray()) {
      const QJsonObject ao = a.toObject();
      // The content travels as base64 because JSON strings cannot carry arbitrary bytes: "aGk="
      // becomes "hi".
      m.attachments.push_back(
          {ao.value(QLatin1String("name")).toString(), ao.value(QLatin1String("type")).toString(),
           QByteArray::fromBase64(ao.value(QLatin1String("bytes")).toString().toLatin1())});
    }
    all.push_back(std::move(m));
  }
  return all;
}

}  // namespace orvane::test
