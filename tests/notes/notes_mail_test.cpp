// The alert mail of a saved note, sent to a real mail server the test starts (aiosmtpd), with
// STARTTLS or implicit TLS on a certificate the test makes, and AUTH LOGIN.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "attachment_store.h"
#include "components/TZvCmbCodigo.h"
#include "notes/TFrmNotas.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/formatting.h"
#include "platform/rtl/paths.h"
#include "recording_dialogs.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "smtp_server.h"
#include "support/gui_application.h"
#include "test_paths.h"
#include "test_server.h"

namespace orvane {
namespace {

// Goes into the one server.ini that is handed both to the test server and to the command that
// stores the mailbox, so the two processes work with the same key.
const char kSecretKey[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
// The ó makes the password longer in bytes than in characters, so it has to keep its UTF-8 form
// through standard input, storage and the login to the mail server.
const QString kMailboxPassword = QStringLiteral("buzón-clave");

// The application server, the folder and the two certificates are costly and are shared by the
// suite through static members. The connection, the attached files and the recorded dialogs are
// new for each test. A test starts its own mail server, writes its port into Textos.ini with
// Settings and then saves a note with SaveNote, so Settings must run before SaveNote.
class NotesMailTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnsureGuiApplication();
    folder_ = new QTemporaryDir;
    // QFile does not create folders, so the one for the second certificate and the one where
    // Settings writes Textos.ini have to exist beforehand.
    QDir(folder_->path()).mkpath(QStringLiteral("otra"));
    QDir(folder_->path()).mkpath(QStringLiteral("raiz/Version"));
    cert_ = new test::TestCertificate(folder_->path());
    other_ = new test::TestCertificate(folder_->path() + QStringLiteral("/otra"));
    const QString config = folder_->filePath(QStringLiteral("server.ini"));
    QFile f(config);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray("[server]\nsecret_key=") + kSecretKey + "\n");
    f.close();
    server_ =
        new test::TestServer({db::Engine::SQLite, true, {QStringLiteral("--config"), config}});
    // NOMINA's mailbox, set as the administrator sets it.
    QProcess admin;
    // Runs after the server is created because it needs its database URL. The password goes
    // through standard input, so it does not appear among the arguments; closing the write channel
    // tells the command that no more input follows.
    admin.start(test::BinDir() + QStringLiteral("/orvane-appserver"),
                {QStringLiteral("--db"), server_->DatabaseUrl(), QStringLiteral("--config"), config,
                 QStringLiteral("--set-mailbox"), QStringLiteral("NOMINA"),
                 QStringLiteral("--address"), QStringLiteral("nomina@orvane.test")});
    admin.write(kMailboxPassword.toUtf8() + "\n");
    admin.closeWriteChannel();
    admin.waitForFinished(60000);
    // The result is kept and not asserted here: SetUp checks it, so every test of the suite stops
    // with a clear cause when the mailbox could not be set.
    mailboxSet_ = admin.exitCode() == 0;
    if (!mailboxSet_) qWarning("%s", admin.readAllStandardError().constData());
    rtl::Paths::SetRoot(folder_->filePath(QStringLiteral("raiz")));
  }
  static void TearDownTestSuite() {
    // The root is a process-wide setting that points into the folder, so it is reset before the
    // folder goes. The server is deleted before the folder too, as its configuration lies there.
    rtl::Paths::SetRoot(QString());
    delete server_;
    delete other_;
    delete cert_;
    delete folder_;
  }
  void SetUp() override {
    ASSERT_TRUE(mailboxSet_);
    test::LoginAs(cnx_, *server_, QStringLiteral("NOMINA"));
    // Answers yes to each question of the window, so that no test waits for a user.
    TFrmNotas::SetPreguntar([](QWidget*, const QString&, const QString&) { return true; });
  }
  // Both hooks are static and outlive the test. The one set by SaveNote refers to local variables
  // of that call, so it must not be left in place for another test.
  void TearDown() override {
    TFrmNotas::SetMostrar({});
    TFrmNotas::SetPreguntar({});
  }

  // Section CORREO of Textos.ini for the server.
  static void Settings(const test::MailServer& mail, bool implicit, const QString& caFile,
                       bool exchange = false) {
    QFile f(folder_->filePath(QStringLiteral("raiz/Version/Textos.ini")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // USETLS tells the two modes apart while USEASSL stays S: N means TLS from the first byte, S
    // means STARTTLS. With implicit false the file therefore says USETLS=S.
    f.write(QStringLiteral("[CORREO]\r\nSERVIDOR=localhost\r\nPORT=%1\r\nUSEASSL=S\r\nUSETLS=%2\r\n"
                           "USEAEXCHANGE=%3\r\nCAFILE=%4\r\n")
                .arg(mail.Port())
                .arg(implicit ? QStringLiteral("N") : QStringLiteral("S"))
                .arg(exchange ? QStringLiteral("S") : QStringLiteral("N"))
                .arg(caFile)
                .toUtf8());
  }
  // The server offers one of the two modes, never both, so a client that picks the wrong one
  // cannot deliver. The user and the default password are those stored for NOMINA's mailbox in
  // SetUpTestSuite; passing another password produces a refused login.
  static test::MailServer::Options Tls(bool implicit, const QString& password = kMailboxPassword) {
    test::MailServer::Options o;
    o.tlsCert = cert_->cert;
    o.tlsKey = cert_->key;
    o.implicitTls = implicit;
    o.startTls = !implicit;
    o.user = QStringLiteral("nomina@orvane.test");
    o.password = password;
    return o;
  }
  // The file is closed when f goes out of scope on return, so its bytes are on disk before the
  // caller uses the path.
  QString File(const QString& name, const QByteArray& bytes) {
    const QString path = files_.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }

  // Saves a new alert note of NOMINA for `alternate`, mailed or not, and runs `more` in the
  // window afterwards. Answers the note's number.
  int SaveNote(const QString& form, const QString& alternate, bool mail,
               const std::function<void(TFrmNotas&)>& more = {}) {
    int number = 0;
    // The hook takes the place of showing the window: it runs inside PGenerarNotas below, does the
    // user's work and returns. This is why number, captured by reference, is filled by the time
    // SaveNote returns it.
    TFrmNotas::SetMostrar([&](TFrmNotas* v) {
      data::DataSet* ds = v->QryGnNotas();
      ds->Insert();
      ds->FieldByName(QStringLiteral("TEM_NOTA"))->SetAsString(QStringLiteral("Cierre de nómina"));
      ds->FieldByName(QStringLiteral("ALE_NOTA"))->SetAsString(QStringLiteral("S"));
      // A date-time counts days, so adding 0.75 to the date means 18:00 on 30 December 2026. The
      // expected mail text repeats the same sum.
      ds->FieldByName(QStringLiteral("FEC_ALER"))
          ->SetAsDateTime(rtl::EncodeDate(2026, 12, 30) + 0.75);
      ds->FieldByName(QStringLiteral("PRI_ALER"))->SetAsString(QStringLiteral("0"));
      ds->FieldByName(QStringLiteral("COR_ALER"))
          ->SetAsString(mail ? QStringLiteral("S") : QStringLiteral("N"));
      ds->FieldByName(QStringLiteral("USU_ALTE"))->SetAsString(alternate);
      // The second description is left empty between the first and the third, so the mail has to
      // skip its line yet keep the numbers 1 and 3.
      ds->FieldByName(QStringLiteral("DES_NOT1"))
          ->SetAsString(QStringLiteral("Revisar las novedades"));
      ds->FieldByName(QStringLiteral("DES_NOT3"))
          ->SetAsString(QStringLiteral("Aprobar la liquidación"));
      ds->Post();
      // Read after Post, once the note is saved. The extra step runs later still, so it can add
      // files to an existing note.
      number = v->RmtNota();
      if (more) more(*v);
    });
    TFrmNotas w;
    w.PGenerarNotas(nullptr, &cnx_, QStringLiteral("NOMINA"), form, QStringLiteral("Nómina"),
                    QString(), QString(), QString());
    return number;
  }
  // Asks the database through the connection and does not look at the window's data set, so a note
  // that was only held in memory would not count.
  bool Stored(const QString& form, int number) {
    return !cnx_.ProviderOpenAll({QStringLiteral("DtsPTemporal"),
                                  QStringLiteral("SELECT 1 FROM GN_NOTAS WHERE FOR_NOTA = '%1' AND "
                                                 "RMT_NOTA = %2")
                                      .arg(form)
                                      .arg(number),
                                  {}})
                .rows.empty();
  }

  static QTemporaryDir* folder_;
  static test::TestCertificate* cert_;
  static test::TestCertificate* other_;
  static test::TestServer* server_;
  static bool mailboxSet_;
  VDCOMConnection cnx_;
  QTemporaryDir files_;
  test::RecordingDialogs dialogs_;
};

QTemporaryDir* NotesMailTest::folder_ = nullptr;
test::TestCertificate* NotesMailTest::cert_ = nullptr;
test::TestCertificate* NotesMailTest::other_ = nullptr;
test::TestServer* NotesMailTest::server_ = nullptr;
bool NotesMailTest::mailboxSet_ = false;

TEST_F(NotesMailTest, TheSavedNoteGoesToTheAlternateUserWithItsFiles) {
  QByteArray pdf;
  // As 31 is odd, i * 31 % 256 goes through all 256 byte values in each run of 256: 0, 31, 62 and
  // so on. Zero bytes and line ends are thus among the 5000, and any change made to them on the
  // way would show.
  for (int i = 0; i < 5000; ++i) pdf.append(char(i * 31 % 256));
  const QString a = File(QStringLiteral("liquidación.pdf"), pdf);
  const QString b = File(QStringLiteral("novedades.csv"), "cod;valor\r\n1;2,5\r\n");
  for (const bool implicit : {false, true}) {
    SCOPED_TRACE(implicit ? "implicit TLS" : "STARTTLS");
    test::MailServer mail(Tls(implicit));
    Settings(mail, implicit, cert_->cert);
    // Each mode has its own form name, because Stored looks a note up by form and number and the
    // database is shared by both rounds.
    const QString form = implicit ? QStringLiteral("FrmCorreoA") : QStringLiteral("FrmCorreoB");
    const int number = SaveNote(form, QStringLiteral("ADMIN"), true, [&](TFrmNotas& v) {
      for (const auto& [path, description] : {std::pair{a, QStringLiteral("Liquidación del mes")},
                                              std::pair{b, QStringLiteral("Novedades")}}) {
        v.QryGnNfile()->Insert();
        v.QryGnNfile()->FieldByName(QStringLiteral("RUT_FILE"))->SetText(path);
        v.QryGnNfile()->FieldByName(QStringLiteral("DES_FILE"))->SetAsString(description);
        v.QryGnNfile()->Post();
      }
      // saved again, now with its files
      v.QryGnNotas()->Edit();
      v.QryGnNotas()->FieldByName(QStringLiteral("DES_NOT2"))->Clear();
      v.QryGnNotas()->Post();
    });
    EXPECT_TRUE(Stored(form, number));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(dialogs_.Seen().empty()) << dialogs_.Seen().front().text.toStdString();
    const auto received = mail.Messages();
    // Two saves give two mails. ASSERT is needed because the lines below index into the list; the
    // server's log is printed to explain a missing one.
    ASSERT_EQ(received.size(), 2u) << mail.Log().toStdString();
    const QString head = QStringLiteral("\nFecha: ") +
                         rtl::DateTimeToStr(rtl::EncodeDate(2026, 12, 30) + 0.75) +
                         QStringLiteral(
                             "\nPrioridad: Alta\n\n1: Revisar las novedades\n3: Aprobar "
                             "la liquidación");
    // The first mail left before the files were added, so it has the bare text and no attachments;
    // the second repeats that text and adds a name and a description for each file.
    EXPECT_EQ(received[0].body, head);
    EXPECT_TRUE(received[0].attachments.empty());
    const auto& m = received[1];
    EXPECT_EQ(m.user, QStringLiteral("nomina@orvane.test"));
    EXPECT_EQ(m.subject, QStringLiteral("Cierre de nómina"));
    EXPECT_EQ(m.fromName, QStringLiteral("Analista de Nómina"));
    EXPECT_EQ(m.fromAddress, QStringLiteral("nomina@orvane.test"));
    // The note holds only the user code ADMIN; the address must have been looked up from that
    // user.
    EXPECT_EQ(m.rcptTos, QStringList{QStringLiteral("admin@orvane.test")});
    EXPECT_EQ(m.body, head + QStringLiteral("\n\nArchivo: liquidación.pdf\nLiquidación del mes\n"
                                            "Archivo: novedades.csv\nNovedades"));
    ASSERT_EQ(m.attachments.size(), 2u);
    EXPECT_EQ(m.attachments[0].name, QStringLiteral("liquidación.pdf"));
    EXPECT_EQ(m.attachments[0].bytes, pdf);
    EXPECT_EQ(m.attachments[1].name, QStringLiteral("novedades.csv"));
    EXPECT_EQ(m.attachments[1].bytes, QByteArray("cod;valor\r\n1;2,5\r\n"));
    EXPECT_FALSE(m.raw.contains(kMailboxPassword.toUtf8()));
  }
}

// Whatever the mail does, the note stays saved; each failure says what failed.
TEST_F(NotesMailTest, FailedMailsAreToldAndTheNoteStaysSaved) {
  struct Case {
    const char* what;
    bool implicit;
    bool otherAuthority;
    QString serverPassword;
    const char* alternate;
    test::RecordingDialogs::Kind kind;
    const char* starts;  // of the text shown
    const char* contains;
  } cases[] = {
      {"a certificate of another authority", false, true, kMailboxPassword, "ADMIN",
       test::RecordingDialogs::Kind::Message, "Imposible conectar con el servidor \"localhost\"\r",
       "certificate"},
      {"a refused login", true, false, QStringLiteral("otra"), "ADMIN",
       test::RecordingDialogs::Kind::Box,
       "Error enviando correo electrónico. \r\nESMTPReplyError: ", "535"},
      {"an alternate user without a mailbox", false, false, kMailboxPassword, "NADIE",
       test::RecordingDialogs::Kind::Box, "Error enviando correo electrónico. \r\n",
       "destinatarios"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::MailServer mail(Tls(c.implicit, c.serverPassword));
    // The mail server always shows the certificate cert_. Trusting other_ instead makes the check
    // of its issuer fail, so the first case breaks off before the login.
    Settings(mail, c.implicit, c.otherAuthority ? other_->cert : cert_->cert);
    // A recorder for each case keeps the count at one: with a shared one, the dialogs of earlier
    // cases would add up.
    test::RecordingDialogs dialogs;
    const QString form = QStringLiteral("FrmFalla%1").arg(++n);
    const int number = SaveNote(form, QString::fromLatin1(c.alternate), true);
    EXPECT_TRUE(Stored(form, number));
    EXPECT_TRUE(mail.Messages().empty());
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    const auto& shown = dialogs.Seen().front();
    EXPECT_EQ(shown.kind, c.kind);
    EXPECT_TRUE(shown.text.startsWith(QString::fromUtf8(c.starts))) << shown.text.toStdString();
    // The comparison ignores case because part of this text is worded by the TLS library or the
    // mail server. In the login case 535 is the SMTP reply code for failed authentication.
    EXPECT_TRUE(shown.text.contains(QString::fromUtf8(c.contains), Qt::CaseInsensitive))
        << shown.text.toStdString();
    // Only the boxes are checked for a caption, which must be the title SaveNote passes to
    // PGenerarNotas.
    if (c.kind == test::RecordingDialogs::Kind::Box) {
      EXPECT_EQ(shown.caption, QStringLiteral("Nómina"));
    }
    EXPECT_FALSE(shown.text.contains(kMailboxPassword));
  }
}

TEST_F(NotesMailTest, NothingGoesWhenCorreoIsUnchecked) {
  // The mail server and its settings are valid, as in the test that delivers, so the unchecked
  // COR_ALER is the only reason for no mail. The empty dialog list shows that leaving it out is
  // not reported as an error.
  test::MailServer mail(Tls(false));
  Settings(mail, false, cert_->cert);
  const int number = SaveNote(QStringLiteral("FrmSinCorreo"), QStringLiteral("ADMIN"), false);
  EXPECT_TRUE(Stored(QStringLiteral("FrmSinCorreo"), number));
  EXPECT_TRUE(mail.Messages().empty());
  EXPECT_TRUE(dialogs_.Seen().empty());
}

}  // namespace
}  // namespace orvane
