#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "attachment_store.h"
#include "platform/mail/smtp_client.h"
#include "smtp_server.h"

namespace orvane::mail {
namespace {

using test::MailServer;

class SmtpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new QTemporaryDir;
    QDir(folder_->path()).mkpath(QStringLiteral("other"));
    cert_ = new test::TestCertificate(folder_->path());
    other_ = new test::TestCertificate(folder_->path() + QStringLiteral("/other"));
  }
  static void TearDownTestSuite() {
    delete other_;
    delete cert_;
    delete folder_;
  }

  static MailServer::Options Tls(bool implicit) {
    MailServer::Options o;
    o.tlsCert = cert_->cert;
    o.tlsKey = cert_->key;
    o.implicitTls = implicit;
    o.startTls = !implicit;
    o.user = QStringLiteral("nomina@orvane.test");
    o.password = QStringLiteral("clave-ñ");
    return o;
  }
  static SmtpSettings Client(const MailServer& server, bool implicit) {
    SmtpSettings s;
    s.host = QStringLiteral("localhost");
    s.port = server.Port();
    s.implicitTls = implicit;
    s.startTls = !implicit;
    s.userName = QStringLiteral("nomina@orvane.test");
    s.password = QStringLiteral("clave-ñ");
    s.caFile = cert_->cert;
    s.connectTimeoutMs = 10000;
    s.timeoutMs = 30000;
    return s;
  }
  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = files_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  static MailMessage Message() {
    MailMessage m;
    m.from = {QStringLiteral("nomina@orvane.test"), QStringLiteral("Nómina Peña")};
    m.recipients = QStringLiteral("admin@orvane.test");
    m.subject = QStringLiteral("Revisión de contratos — año 2026");
    m.body = QStringLiteral("\nFecha: 24/12/2026\nAcción: revisar\n");
    return m;
  }

  static QTemporaryDir* folder_;
  static test::TestCertificate* cert_;
  static test::TestCertificate* other_;
  QTemporaryDir files_;
};

QTemporaryDir* SmtpClientTest::folder_ = nullptr;
test::TestCertificate* SmtpClientTest::cert_ = nullptr;
test::TestCertificate* SmtpClientTest::other_ = nullptr;

TEST_F(SmtpClientTest, DeliversUtf8TextAndAttachmentsIntactOverEitherTls) {
  QByteArray binary;
  for (int i = 0; i < 3000; ++i) binary.append(char(i * 7 % 256));
  const QString pdf = WriteFile(QStringLiteral("contrato.pdf"), binary);
  const QString text = WriteFile(QStringLiteral("señas.txt"), "línea 1\r\nlínea 2\n");
  for (const bool implicit : {false, true}) {
    SCOPED_TRACE(implicit ? "implicit TLS" : "STARTTLS");
    MailServer server(Tls(implicit));
    SmtpClient client(Client(server, implicit));
    client.Connect();
    MailMessage m = Message();
    m.recipients = QStringLiteral("admin@orvane.test; Consulta <consulta@orvane.test>");
    m.attachments = {pdf, text};
    client.Send(m);
    client.Disconnect();

    const auto received = server.Messages();
    ASSERT_EQ(received.size(), 1u);
    const MailServer::Message& r = received[0];
    EXPECT_EQ(r.user, QStringLiteral("nomina@orvane.test"));
    EXPECT_EQ(r.mailFrom, QStringLiteral("nomina@orvane.test"));
    EXPECT_EQ(r.rcptTos, (QStringList{QStringLiteral("admin@orvane.test"),
                                      QStringLiteral("consulta@orvane.test")}));
    EXPECT_EQ(r.subject, m.subject);
    EXPECT_EQ(r.fromName, QStringLiteral("Nómina Peña"));
    EXPECT_EQ(r.fromAddress, QStringLiteral("nomina@orvane.test"));
    EXPECT_EQ(r.body, QStringLiteral("\nFecha: 24/12/2026\nAcción: revisar\n"));
    ASSERT_EQ(r.attachments.size(), 2u);
    EXPECT_EQ(r.attachments[0].name, QStringLiteral("contrato.pdf"));
    EXPECT_EQ(r.attachments[0].type, QStringLiteral("application/pdf"));
    EXPECT_EQ(r.attachments[0].bytes, binary);
    EXPECT_EQ(r.attachments[1].name, QStringLiteral("señas.txt"));
    EXPECT_EQ(r.attachments[1].bytes, QByteArray("línea 1\r\nlínea 2\n"));
    EXPECT_FALSE(r.raw.contains("clave"));
  }
}

TEST_F(SmtpClientTest, LoginOffSendsWithoutAuthentication) {
  MailServer::Options o;
  MailServer server(o);
  SmtpSettings s;
  s.host = QStringLiteral("127.0.0.1");
  s.port = server.Port();
  s.login = false;
  s.userName = QStringLiteral("nadie");
  s.password = QStringLiteral("nada");
  SmtpClient client(s);
  client.Connect();
  client.Send(Message());
  const auto received = server.Messages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].user.isEmpty());
  EXPECT_EQ(received[0].subject, Message().subject);
}

// Each failure is told apart: not reached (the connection) or refused once connected (the
// sending), and nothing arrives.
TEST_F(SmtpClientTest, FailuresOfTheConnectionAndOfTheSending) {
  const QString missing = files_.filePath(QStringLiteral("no-existe.pdf"));
  struct Case {
    const char* what;
    bool implicit;
    std::function<void(SmtpSettings&, MailMessage&)> change;
    bool connectFails;
    const char* typeName;  // of the send error
    const char* text;      // part of the message
  } cases[] = {
      {"STARTTLS, certificate of another authority", false,
       [](SmtpSettings& s, MailMessage&) { s.caFile = other_->cert; }, true, "", "certificate"},
      {"implicit TLS, certificate of another authority", true,
       [](SmtpSettings& s, MailMessage&) { s.caFile = other_->cert; }, true, "", "certificate"},
      {"nobody listening", false, [](SmtpSettings& s, MailMessage&) { s.port = 1; }, true, "", ""},
      {"refused login", false,
       [](SmtpSettings& s, MailMessage&) { s.password = QStringLiteral("otra"); }, false,
       "ESMTPReplyError", "535"},
      {"no recipient", true, [](SmtpSettings&, MailMessage& m) { m.recipients.clear(); }, false,
       "ESMTPError", "destinatarios"},
      {"missing attachment", false,
       [&](SmtpSettings&, MailMessage& m) { m.attachments = {missing}; }, false, "EFOpenError",
       "no-existe.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MailServer server(Tls(c.implicit));
    SmtpSettings s = Client(server, c.implicit);
    MailMessage m = Message();
    c.change(s, m);
    SmtpClient client(s);
    if (c.connectFails) {
      try {
        client.Connect();
        ADD_FAILURE() << "connected";
      } catch (const SmtpConnectError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String(c.text), Qt::CaseInsensitive))
            << e.Message().toStdString();
      }
      EXPECT_FALSE(client.Connected());
    } else {
      client.Connect();
      try {
        client.Send(m);
        ADD_FAILURE() << "sent";
      } catch (const SmtpSendError& e) {
        EXPECT_EQ(e.TypeName(), QLatin1String(c.typeName));
        EXPECT_TRUE(e.Message().contains(QLatin1String(c.text))) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QLatin1String("otra")));
      }
    }
    EXPECT_TRUE(server.Messages().empty());
  }
}

TEST(SmtpHeaders, EncodedWordsAndRecipientLists) {
  EXPECT_EQ(EncodeHeaderText(QStringLiteral("Plain subject")), QByteArray("Plain subject"));
  // a line break in a header would start another header
  EXPECT_EQ(EncodeHeaderText(QStringLiteral("a\r\nBcc: x@y")), QByteArray("a Bcc: x@y"));
  const QByteArray long_ = EncodeHeaderText(QString(40, QChar(0x00F1)));
  EXPECT_TRUE(long_.startsWith("=?UTF-8?B?"));
  for (const QByteArray& word : long_.split('\n')) EXPECT_LE(word.trimmed().size(), 75);
  EXPECT_EQ(
      SplitRecipients(QStringLiteral(" a@x.co ; B <b@x.co>,, c@x.co ")),
      (QStringList{QStringLiteral("a@x.co"), QStringLiteral("b@x.co"), QStringLiteral("c@x.co")}));
  EXPECT_TRUE(SplitRecipients(QStringLiteral(" ; ")).isEmpty());
}

}  // namespace
}  // namespace orvane::mail
