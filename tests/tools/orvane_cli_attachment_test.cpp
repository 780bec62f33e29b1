// orvane-cli attachment against the test file service (spyne, tests/support).

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "attachment_store.h"
#include "test_paths.h"

namespace orvane {
namespace {

// Drives the built orvane-cli binary's attachment command as a child process and judges it by exit
// code, standard output and standard error. The fixture writes an ini file with the two service
// URLs of a test store, With() puts that file in front of an operation's arguments, and
// Attachment() runs the program and packs the outcome into a CliRun. Some tests then ask the store
// for the last request it received, to see what went over the wire. That record has to be read
// before the next run that reaches the store.
struct CliRun {
  int code = -1;
  QString out, err;
};

// The input is written in one go and then the channel is closed, so a run without input sees end
// of file at once instead of waiting for a terminal.
CliRun Attachment(const QStringList& args, const QByteArray& input = QByteArray()) {
  QProcess p;
  p.start(test::BinDir() + QStringLiteral("/orvane-cli"),
          QStringList{QStringLiteral("attachment")} + args);
  p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(60000);
  // An exit code has meaning only after a normal exit. A crash becomes -1, which no test here
  // expects, so it cannot pass for one of the program's own codes.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

class OrvaneCliAttachmentTest : public ::testing::Test {
 protected:
  // Runs before each test, when store_ and dir_ are already built, so the URLs can be asked for
  // here. A failed ASSERT in SetUp keeps the test body from running.
  void SetUp() override {
    config_ = dir_.filePath(QStringLiteral("Textos.ini"));
    QFile f(config_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The two-argument arg() fills both places in one pass, so a percent sign in the first URL is
    // not taken for a place marker. The QFile closes on leaving SetUp, before a child process
    // reads the ini.
    f.write(QStringLiteral("[ADJUNTOS]\r\nURLMTOM=%1\r\nURLHTTPRIO=%2\r\n")
                .arg(store_.Url(QStringLiteral("IMTOMServiceManager")),
                     store_.Url(QStringLiteral("IHTTPRIOServiceManager")))
                .toUtf8());
  }
  QStringList With(const QStringList& args) const {
    return QStringList{QStringLiteral("--config"), config_} + args;
  }
  // Checks with EXPECT because ASSERT needs a function that returns void. The file is closed, and
  // so flushed, when f goes out of scope on return.
  QString File(const QString& name, const QByteArray& data) const {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
  }

  test::AttachmentStore store_;
  QTemporaryDir dir_;
  QString config_;
};

TEST_F(OrvaneCliAttachmentTest, UploadListAndFetchFiles) {
  QByteArray data(70000, '\0');
  // Since 7 is odd, the low byte takes all 256 values before it repeats, zero, CR and LF among
  // them (i = 37 gives 259, stored as 3). Text conversion or a cut at a zero byte would show in
  // the comparison below.
  for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  const QString file = File(QStringLiteral("hoja.xlsx"), data);

  // Into the database, as a SOAP message.
  const CliRun load = Attachment(
      With({QStringLiteral("LoadFileInServer"), QStringLiteral("--file"), file,
            QStringLiteral("--set"), QStringLiteral("InfoFile.CODIGO_EMPRESA=1"),
            QStringLiteral("--set"), QStringLiteral("InfoFile.CODIGO_PROGRAMA=NMPELCORA"),
            QStringLiteral("--set"), QStringLiteral("InfoFile.REGISTRO=4"), QStringLiteral("--set"),
            QStringLiteral("InfoFile.NOMBRE_ARCHIVO=hoja.xlsx"), QStringLiteral("--set"),
            QStringLiteral("OptionsFile=SaveToData")}));
  ASSERT_EQ(load.code, 0) << load.err.toStdString();
  // The whole output is compared, order included: NOMBRE_ARCHIVO comes before REGISTRO although
  // the command line sets them the other way round.
  EXPECT_EQ(load.out, QStringLiteral("InfoFile.CODIGO_EMPRESA\t1\n"
                                     "InfoFile.CODIGO_PROGRAMA\tNMPELCORA\n"
                                     "InfoFile.NOMBRE_ARCHIVO\thoja.xlsx\n"
                                     "InfoFile.REGISTRO\t4\n"
                                     "InfoMessage.CODIGO_SALIDA\t0\n"
                                     "InfoMessage.DESCRIPCION_SALIDA\tGuardado con SaveToData: "
                                     "hoja.xlsx\n"
                                     "OptionsFile\tSaveToData\n"));

  const QString copy = dir_.filePath(QStringLiteral("copia.xlsx"));
  // The key is given both ways, with bare element names and with the P_KEY_FILE prefix, and both
  // must reach the same stored record.
  const CliRun fetch = Attachment(
      With({QStringLiteral("GetFileUploadFromDataBaseW"), QStringLiteral("--set"),
            QStringLiteral("CODIGO_EMPRESA=1"), QStringLiteral("--set"),
            QStringLiteral("P_KEY_FILE.CODIGO_PROGRAMA=NMPELCORA"), QStringLiteral("--set"),
            QStringLiteral("REGISTRO=4"), QStringLiteral("--output"), copy}));
  ASSERT_EQ(fetch.code, 0) << fetch.err.toStdString();
  QFile back(copy);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), data);

  // Into the native storage, as an MTOM attachment; the answer names the document.
  const CliRun mtom =
      Attachment(With({QStringLiteral("LoadFileOnNativeStorage"), QStringLiteral("--file"), file,
                       QStringLiteral("--set"), QStringLiteral("InfoFile.EMPRESA=3")}));
  ASSERT_EQ(mtom.code, 0) << mtom.err.toStdString();
  EXPECT_TRUE(
      mtom.out.contains(QStringLiteral("InfoFile.GUID\t00000000-0000-0000-0000-000000000001\n")))
      << mtom.out.toStdString();
  // The file element is reported as its size, not its content, so binary data stays out of the
  // text output.
  EXPECT_TRUE(mtom.out.contains(QStringLiteral("ObjectFile\t70000 bytes\n")));
  // Must stay ahead of the next Attachment() call, whose request would take the place of this one.
  // MTOM travels as multipart/related, which tells this upload from a plain SOAP message.
  EXPECT_TRUE(store_.LastRequest().contentType.startsWith("multipart/related"));

  const CliRun list = Attachment(With({QStringLiteral("ViewListOfAttachmentsW"),
                                       QStringLiteral("--set"), QStringLiteral("EMPRESA=3")}));
  // CODIGO_SALIDA is 1 in this answer and the program still exits with 0: the element is data to
  // print, not the run's result.
  ASSERT_EQ(list.code, 0) << list.err.toStdString();
  // One document is listed, the one stored for company 3. The file loaded into the database for
  // company 1 does not appear.
  EXPECT_EQ(list.out, QStringLiteral("CODIGO_SALIDA\t1\nDESCRIPCION_SALIDA\t"
                                     "00000000-0000-0000-0000-000000000001 3 None 70000\n"));

  const CliRun version = Attachment(With({QStringLiteral("GetInterfaceInstalledOnServer")}));
  EXPECT_EQ(version.out, QStringLiteral("GetInterfaceInstalledOnServerResult\t2\n"));
}

TEST_F(OrvaneCliAttachmentTest, TheCredentialComesFromStandardInput) {
  const CliRun r =
      Attachment(With({QStringLiteral("SetImpersonationAppSettings"), QStringLiteral("--set"),
                       QStringLiteral("USER=svc"), QStringLiteral("--set"),
                       QStringLiteral("DOMAIN=ORVANE"), QStringLiteral("--password-stdin")}),
                 "clave secreta\n");
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out,
            QStringLiteral("CODIGO_SALIDA\t0\nDESCRIPCION_SALIDA\tSuplantación ORVANE\\svc\n"));
  // The line break that ends the input is not part of the password, while the space inside it is
  // kept.
  EXPECT_TRUE(store_.LastRequest().body.contains("<PASSWORD>clave secreta</PASSWORD>"));
}

TEST_F(OrvaneCliAttachmentTest, BadCommandLinesAndFailedCalls) {
  // A command line and the outcome it must have: 2 when the command line itself is wrong, 1 when
  // the call fails or is refused. err leaves out the program's prefix, which the loop adds.
  struct Case {
    QStringList args;
    int code;
    QString err;
  };
  // Nothing creates this path, so the case that uses it passes its own --config instead of going
  // through With().
  const QString missing = dir_.filePath(QStringLiteral("no.ini"));
  const std::vector<Case> cases{
      {With({QStringLiteral("Nada")}), 2,
       QStringLiteral("no operation Nada (see attachment --help)")},
      {With({QStringLiteral("GetFileNameFromGuidW"), QStringLiteral("--set"),
             QStringLiteral("EMPRESAS=1")}),
       2,
       QStringLiteral(
           "T_KEY_HEADER_ATACHMENT has no element EMPRESAS (its elements: EMPRESA, GUID)")},
      {With({QStringLiteral("GetFileNameFromGuidW"), QStringLiteral("--set"),
             QStringLiteral("EMPRESA=uno")}),
       2, QStringLiteral("'uno' is not a valid int value for T_KEY_HEADER_ATACHMENT2.EMPRESA")},
      {With({QStringLiteral("GetFileUploadByKey")}), 2,
       QStringLiteral("GetFileUploadByKey answers a file: name it with --output")},
      {With({QStringLiteral("IsServiceOnline"), QStringLiteral("--password-stdin")}), 2,
       QStringLiteral("IsServiceOnline carries no credential")},
      {{QStringLiteral("--config"), missing, QStringLiteral("IsServiceOnline")},
       2,
       QStringLiteral("--config: no file ") + missing},
      {With({QStringLiteral("IsServiceOnline"), QStringLiteral("--bogus")}), 2,
       QStringLiteral("Unknown option 'bogus'.")},
      {With({QStringLiteral("GetFileNameFromGuidW"), QStringLiteral("--set"),
             QStringLiteral("GUID=perdido")}),
       1,
       QStringLiteral("The service answered with a SOAP fault (soap11env:Client.NoExiste): No "
                      "existe el documento perdido")},
      {With({QStringLiteral("SetDBConnectionAppSettings"), QStringLiteral("--url"),
             QStringLiteral("http://192.0.2.1/MTOMServiceManager"), QStringLiteral("--set"),
             QStringLiteral("CONN=x")}),
       1,
       QStringLiteral("SetDBConnectionAppSettings carries credentials: it is sent to another "
                      "computer only over https, not to http://192.0.2.1/MTOMServiceManager")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const CliRun r = Attachment(c.args);
    EXPECT_EQ(r.code, c.code);
    // Equality rather than a search: apart from surrounding white space, standard error must hold
    // this one message and nothing else.
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("orvane-cli: ") + c.err);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
}

}  // namespace
}  // namespace orvane
