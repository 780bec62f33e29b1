// orvane-cli run as users run it, against a real server (and a real bridge).

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include "test_paths.h"
#include "test_server.h"

namespace orvane {
namespace {

// Runs orvane-cli as a child process and compares what it prints and returns with what the test
// server's demo data should give. Cli() starts the program, sends the password on standard input
// and collects a CliRun, while As() supplies the connection options that go before a command. The
// tests cover login, queries and their output formats, statements, calls to server functions,
// packet files read without a server, and TLS. Exit code 2 stands for a wrong command line and 1
// for a request that failed.
struct CliRun {
  int code = -1;
  QString out, err;
};

// The password line is written on every run, also for packet commands that do not ask for one.
// Passing another password is how a test provokes a refused login.
CliRun Cli(const QStringList& args, const QString& password = test::TestServer::DemoPassword()) {
  QProcess p;
  p.start(test::BinDir() + QStringLiteral("/orvane-cli"), args);
  p.write((password + QLatin1Char('\n')).toUtf8());
  p.closeWriteChannel();
  p.waitForFinished(60000);
  // Output is decoded as UTF-8 since the messages carry accents. A crash is reported as -1, so it
  // matches neither 0 nor the program's own error codes.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// Under a comma-decimal locale (which Qt hands to the C library) CSV keeps the point that other
// programs read, and the table writes the regional settings' comma; no digit goes astray.
TEST(OrvaneCliPacket, NumbersUnderACommaDecimalLocale) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("numeros.xml"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The packet stores its numbers with a point whatever the locale. The negative value below one
  // also shows whether the sign or the leading zero gets lost.
  f.write(
      "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
      "<FIELDS><FIELD attrname=\"V\" fieldtype=\"r8\"/></FIELDS><PARAMS/></METADATA>"
      "<ROWDATA><ROW V=\"123.45\"/><ROW V=\"-0.25\"/></ROWDATA></DATAPACKET>");
  // Closed by hand because f stays in scope: without this the child process could find the data
  // still in the buffer and the file empty.
  f.close();
  // Starts its own QProcess instead of using Cli(), which has no way to change the environment.
  auto run = [&](const QString& format) {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG and the other LC_ variables, so the result does not depend on how the
    // machine is set up. It is added to a copy of the system environment, which leaves the rest as
    // the child needs it.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("es_CO.UTF-8"));
    p.setProcessEnvironment(environment);
    p.start(test::BinDir() + QStringLiteral("/orvane-cli"),
            {QStringLiteral("packet"), file, QStringLiteral("--format"), format});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
  };
  // CSV is compared whole, with its CRLF line ends. The table is just searched for the numbers, so
  // its column widths and borders may change.
  EXPECT_EQ(run(QStringLiteral("csv")), QStringLiteral("V\r\n123.45\r\n-0.25\r\n"));
  const QString table = run(QStringLiteral("table"));
  EXPECT_TRUE(table.contains(QStringLiteral("123,45"))) << table.toStdString();
  EXPECT_TRUE(table.contains(QStringLiteral("-0,25"))) << table.toStdString();
}

class OrvaneCliTest : public ::testing::Test {
 protected:
  // Returns a new list each time, so a test can append its command and options with << without
  // affecting other runs.
  QStringList As(const QString& user = QStringLiteral("ADMIN")) const {
    return {
        QStringLiteral("--server"),         server_.Endpoint(),          QStringLiteral("--alias"),
        QStringLiteral("ORVANE"),           QStringLiteral("--user"),    user,
        QStringLiteral("--password-stdin"), QStringLiteral("--company"), QStringLiteral("1")};
  }
  test::TestServer server_;
};

TEST_F(OrvaneCliTest, PingAndLoginDirectAndThroughTheBridge) {
  const CliRun ping = Cli(As() << QStringLiteral("ping"));
  ASSERT_EQ(ping.code, 0) << ping.err.toStdString();
  EXPECT_TRUE(ping.out.startsWith(QStringLiteral("orvane-appserver "))) << ping.out.toStdString();

  // Port 0 lets the system choose a free port, which avoids clashes between test runs.
  // bridge.Port() tells which one it was.
  test::ServerProcess bridge(QStringLiteral("orvane-bridge"),
                             {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
  const CliRun viaBridge = Cli(As() << QStringLiteral("--bridge") << QStringLiteral("--bridge-port")
                                    << QString::number(bridge.Port()) << QStringLiteral("login"));
  ASSERT_EQ(viaBridge.code, 0) << viaBridge.err.toStdString();
  // The line breaks on both sides tie the match to a whole line: a line for 17 would not satisfy
  // the search for 7.
  EXPECT_TRUE(viaBridge.out.contains(QStringLiteral("\n7\t1,2\n")));
  EXPECT_TRUE(viaBridge.out.contains(QStringLiteral("\n11\t1DSS\n")));
  EXPECT_TRUE(viaBridge.out.contains(QStringLiteral("\n4\tfalse\n")));

  // Goes to the server directly, with a wrong password. Standard error must hold just the login
  // message, and standard output nothing.
  const CliRun refused = Cli(As() << QStringLiteral("login"), QStringLiteral("otra"));
  EXPECT_NE(refused.code, 0);
  EXPECT_EQ(refused.err.trimmed(),
            QStringLiteral("orvane-cli: Error al iniciar sesión: Usuario o contraseña no válidos"));
  EXPECT_TRUE(refused.out.isEmpty());
}

TEST_F(OrvaneCliTest, CsvIsForMachines) {
  // The text literal holds a quote, a comma and a line break, the characters that force quoting in
  // CSV. BMP_REPO is selected last so that its long value can be cut out of the output by
  // position.
  const CliRun r =
      Cli(As() << QStringLiteral("query") << QStringLiteral("--format") << QStringLiteral("csv")
               << QStringLiteral("--param") << QStringLiteral("EMP=smallint:1")
               << QStringLiteral("SELECT COD_EMPR, 'dice \"hola\", y\nsigue' AS TEXTO, NIT_EMPR, "
                                 "NIT_EMPR / 1000 AS MILES, ACT_HORA, BMP_REPO "
                                 "FROM GN_EMPRE WHERE COD_EMPR = :EMP"));
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // Quotes inside a field are doubled and the line break stays as it is within the quotes.
  // 900123456 / 1000 must come out as 900123.456, with a point and no lost decimals.
  const QString head = QStringLiteral(
      "COD_EMPR,TEXTO,NIT_EMPR,MILES,ACT_HORA,BMP_REPO\r\n"
      "1,\"dice \"\"hola\"\", y\nsigue\",900123456,900123.456,2025-12-09 12:00:00,");
  // These are ASSERTs because the cut below relies on them: the logo is what remains after the
  // known head and before the final CRLF, hence the 2 taken off the length.
  ASSERT_TRUE(r.out.startsWith(head)) << r.out.left(300).toStdString();
  ASSERT_TRUE(r.out.endsWith(QStringLiteral("\r\n")));
  // Binary columns go out in base64: the company's logo comes back as the PNG it is.
  const QByteArray logo =
      QByteArray::fromBase64(r.out.mid(head.size(), r.out.size() - head.size() - 2).toLatin1());
  // The eight bytes of the PNG signature. None of them is zero, so comparing with a C string
  // covers the whole signature.
  EXPECT_TRUE(logo.startsWith("\x89PNG\r\n\x1a\n"));
}

TEST_F(OrvaneCliTest, ExecXmlPacketsAndErrors) {
  const CliRun exec =
      Cli(As() << QStringLiteral("exec") << QStringLiteral("UPDATE GN_EMPRE SET PAI_EMPR = 2"));
  ASSERT_EQ(exec.code, 0) << exec.err.toStdString();
  // The statement has no WHERE and the demo has two companies, so the affected row count printed
  // is 2.
  EXPECT_EQ(exec.out, QStringLiteral("2\n"));

  // The same text is queried twice, as XML and as CSV. The ORDER BY fixes the row order, without
  // which the two outputs could not be compared.
  const QString sql =
      QStringLiteral("SELECT COD_EMPR, NOM_EMPR, PAI_EMPR FROM GN_EMPRE ORDER BY 1");
  const CliRun xml = Cli(As() << QStringLiteral("query") << QStringLiteral("--format")
                              << QStringLiteral("xml") << sql);
  ASSERT_EQ(xml.code, 0) << xml.err.toStdString();
  EXPECT_TRUE(xml.out.contains(QStringLiteral("<DATAPACKET")));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("empresas.xml"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(xml.out.toUtf8());
  f.close();
  // Reads the saved packet with no connection options at all. Its CSV must equal the one made
  // straight from the server, so nothing is lost on the way through the XML file.
  const CliRun packet =
      Cli({QStringLiteral("packet"), file, QStringLiteral("--format"), QStringLiteral("csv")});
  const CliRun csv = Cli(As() << QStringLiteral("query") << QStringLiteral("--format")
                              << QStringLiteral("csv") << sql);
  EXPECT_EQ(packet.code, 0) << packet.err.toStdString();
  EXPECT_EQ(packet.out, csv.out) << "the packet holds what the server sent";
  // Without --format a packet is shown as a table, which ends with a row count.
  const CliRun table = Cli({QStringLiteral("packet"), file});
  EXPECT_TRUE(table.out.contains(QStringLiteral("Nexamark Servicios Ltda.")));
  EXPECT_TRUE(table.out.endsWith(QStringLiteral("(2 rows)\n")));

  // Code 1 is for what the server or the file refuses, code 2 for what the command line parser
  // rejects. The text is a fragment searched for without regard to case, so the rest of the
  // message may change.
  struct Bad {
    QStringList args;
    int code;
    const char* text;
  } bad[] = {
      {As() << QStringLiteral("query") << QStringLiteral("SELECT NADA FROM GN_EMPRE"), 1, "NADA"},
      {As() << QStringLiteral("query") << QStringLiteral("--provider") << QStringLiteral("DtsPQbe")
            << QStringLiteral("DELETE FROM GN_EMPRE"),
       1, "only runs one SELECT"},
      {As() << QStringLiteral("query") << QStringLiteral("--param") << QStringLiteral("X=entero:1")
            << QStringLiteral("SELECT 1"),
       2, "unknown type"},
      {As() << QStringLiteral("bail"), 2, "unknown command"},
      {{QStringLiteral("packet"), dir.filePath(QStringLiteral("no-existe.xml"))},
       1,
       "no-existe.xml"},
  };
  for (const Bad& b : bad) {
    const CliRun r = Cli(b.args);
    EXPECT_EQ(r.code, b.code) << b.text;
    EXPECT_TRUE(r.err.contains(QLatin1String(b.text), Qt::CaseInsensitive)) << r.err.toStdString();
  }
}

// Dates in ISO 8601 and in the server's short date format (dd/MM/yyyy for the demo alias) are
// the same date; anything else is a wrong command line.
TEST_F(OrvaneCliTest, DateParametersInIsoOrTheServersFormat) {
  const QString sql =
      QStringLiteral("SELECT COUNT(*) AS N FROM NM_DNCMO WHERE COD_EMPR = 1 AND FEC_PROC >= :D");
  QStringList counts;
  // The slashed forms are day first, so 01/03/2025 is 1 March. Read month first it would be 3
  // January and could select a different number of rows. Leading zeros are optional, and a
  // datetime at midnight equals the plain date.
  for (const char* param : {"D=date:2025-03-01", "D=date:01/03/2025", "D=date:1/3/2025",
                            "D=datetime:01/03/2025 00:00:00", "D=datetime:2025-03-01T00:00:00"}) {
    const CliRun r =
        Cli(As() << QStringLiteral("query") << QStringLiteral("--format") << QStringLiteral("csv")
                 << QStringLiteral("--param") << QLatin1String(param) << sql);
    ASSERT_EQ(r.code, 0) << param << ": " << r.err.toStdString();
    counts << r.out;
  }
  // Equal outputs collapse into one, so a size of 1 means the five spellings gave the same count.
  counts.removeDuplicates();
  EXPECT_EQ(counts.size(), 1) << counts.join(u'|').toStdString();

  // Month 13 does not exist in day-first order, and February has no day 30. Neither may be
  // adjusted to a nearby date: the command line is refused with code 2.
  for (const char* param : {"D=date:03/13/2025", "D=date:2025-02-30", "D=date:mañana"}) {
    const CliRun r = Cli(As() << QStringLiteral("query") << QStringLiteral("--param")
                              << QLatin1String(param) << sql);
    EXPECT_EQ(r.code, 2) << param;
    EXPECT_TRUE(r.err.contains(QStringLiteral("neither an ISO date"))) << r.err.toStdString();
  }
}

TEST_F(OrvaneCliTest, CallsServerFunctionsWithNamedParameters) {
  const CliRun ping = Cli(As() << QStringLiteral("call") << QStringLiteral("&Ping"));
  ASSERT_EQ(ping.code, 0) << ping.err.toStdString();
  // Returned parameters go to standard output as position, tab and value, while the server's text
  // goes to standard error. A script can then read the values without filtering.
  EXPECT_TRUE(ping.out.startsWith(QStringLiteral("0\torvane-appserver\n1\t")))
      << ping.out.toStdString();
  EXPECT_TRUE(ping.err.startsWith(QStringLiteral("orvane-appserver "))) << "the server's text";

  const CliRun traced =
      Cli(As() << QStringLiteral("call") << QStringLiteral("&SolicitarCancelacion")
               << QStringLiteral("--param") << QStringLiteral("gInSesionID=integer:41")
               << QStringLiteral("--param") << QStringLiteral("Clave=string:no-se-muestra")
               << QStringLiteral("--trace"));
  ASSERT_EQ(traced.code, 0) << traced.err.toStdString();
  // The trace goes to standard error, so this call, which returns no parameters, leaves standard
  // output empty even with --trace.
  EXPECT_TRUE(traced.out.isEmpty());
  // The search starts at the closing bracket because what stands before it on a trace line is not
  // fixed by this test.
  EXPECT_TRUE(
      traced.err.contains(QStringLiteral("] Ejecutando función Remota: &SolicitarCancelacion\n")));
  EXPECT_TRUE(traced.err.contains(QStringLiteral("\ngInSesionID = 41\n")))
      << traced.err.toStdString();
  // 41 is no session of this login: the server says so in its trace, and records nothing
  EXPECT_TRUE(
      traced.err.contains(QStringLiteral("] Sin proceso abierto del usuario, sesión = 41\n")))
      << traced.err.toStdString();
  // The trace shows the value of gInSesionID but must not reveal that of Clave anywhere.
  EXPECT_FALSE(traced.err.contains(QStringLiteral("no-se-muestra")));

  const CliRun refused =
      Cli(As() << QStringLiteral("call") << QStringLiteral("&SolicitarCancelacion"));
  // A parameter the function needs but did not get is a failed call, code 1. Leaving out the
  // function name, as in the last check of this test, is a wrong command line, code 2.
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(
      refused.err,
      QStringLiteral("orvane-cli: &SolicitarCancelacion: falta el identificador de sesión del "
                     "proceso (parámetro gInSesionID)\n"));
  const CliRun unknown = Cli(As() << QStringLiteral("call") << QStringLiteral("NoExiste"));
  EXPECT_EQ(unknown.code, 1);
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("'NoExiste'")));
  EXPECT_EQ(Cli(As() << QStringLiteral("call")).code, 2);
}

// Another computer is reached over TLS only: a server on this computer's name (not loopback)
// with a certificate for that name, and clients with and without its authority.
TEST(OrvaneCliTlsTest, RemoteServersOnlyOverTls) {
  QTemporaryDir dir;
  const QString host = QSysInfo::machineHostName();
  const QString key = dir.filePath(QStringLiteral("key.pem"));
  const QString cert = dir.filePath(QStringLiteral("cert.pem"));
  QProcess openssl;
  // Makes a self-signed certificate valid for two days. -nodes leaves the key without a
  // passphrase, so the server can load it unattended, and the host name goes into subjectAltName,
  // where TLS clients look for it.
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=") + host, QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=DNS:") + host});
  ASSERT_TRUE(openssl.waitForFinished(60000));
  ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

  // The server listens on the host name with a free port. The certificate and key live in dir,
  // which is declared earlier and therefore outlasts the server.
  test::TestServer server({db::Engine::SQLite,
                           true,
                           {QStringLiteral("--listen"), host + QStringLiteral(":0"),
                            QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key}});
  // Shared by both clients, so the --tls-ca option is the one difference between the run that
  // connects and the run that must not.
  const QStringList ping{
      QStringLiteral("--server"),         host + QLatin1Char(':') + QString::number(server.Port()),
      QStringLiteral("--user"),           QStringLiteral("ADMIN"),
      QStringLiteral("--password-stdin"), QStringLiteral("ping")};
  // A self-signed certificate is its own authority, so the same file serves as the server's
  // certificate and as the client's --tls-ca.
  const CliRun trusted = Cli(QStringList{QStringLiteral("--tls-ca"), cert} + ping);
  EXPECT_EQ(trusted.code, 0) << trusted.err.toStdString();
  const CliRun unknown = Cli(ping);
  EXPECT_NE(unknown.code, 0);
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("Non successful connection Server!")))
      << unknown.err.toStdString();
}

}  // namespace
}  // namespace orvane
