/*
 * Checks the error log of TDtmGnLibre in its three modes and the report printed from it. InicLog
 * with run data writes straight to GN_DLOGE, InicLogCache collects rows and writes them in
 * batches, and InicLog without arguments empties the in-memory list CdsRptErrores. The GrabarLog
 * calls then follow the mode chosen, while the Cli variants fill the list. GenerarRptError brings
 * the stored rows of a run together with that list. Further tests cover deleting a run's log, the
 * report's variables, the file-in-use check and closing the log.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "library/TDtmGnLibre.h"
#include "library_server.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/reporting/prepared_report.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/rtl/exception.h"
#include "recording_dialogs.h"
#include "remote/VClientDataSet.h"
#include "support/gui_application.h"

namespace orvane {
namespace {

using test::ErrorOf;
using test::LibraryServerTest;

const rtl::DateTime kFecProc = 46000;

// The tests share run 4711 of company 1, so the thread number is what separates their rows.
class LibraryLogTest : public LibraryServerTest {
 protected:
  // The default program is in lower case on purpose: the lookup in the program master has to find
  // it and return the spelling "ZPelcora".
  void Inic(int32_t thread, const QString& program = QStringLiteral("zpelcora")) {
    libre_->InicLog(program, 1, 4711, &caller_, QStringLiteral("ADMIN"), kFecProc, QString(),
                    thread);
  }
  // Sorting by RMT_ERRO returns the rows in the order in which they were numbered, so tests can
  // index into the list.
  QStringList Texts(int32_t thread) {
    QStringList texts;
    auto q = db_->Select(
        QStringLiteral("SELECT TXT_ERRO FROM GN_DLOGE WHERE RMT_LOGP = 4711 AND RMT_THRD = :T "
                       "ORDER BY RMT_ERRO"),
        {{QStringLiteral("T"), Variant(thread)}});
    while (q->Next()) texts << q->Value(0).ToString();
    return texts;
  }
};

// In this mode a run and thread share one row: the first error creates it and later ones are
// appended after a CR LF. The bracketed driver prefixes and "dbo." are stripped from the message
// before it is stored.
TEST_P(LibraryLogTest, DirectModeGathersOneCleanedRowPerRunAndThread) {
  Inic(1);
  EXPECT_EQ(libre_->gStCodProg, QStringLiteral("ZPelcora")) << "the master's spelling";
  EXPECT_FALSE(libre_->gBoIndErro);
  // The code is passed as a floating-point number and must appear as 1234567, without decimals or
  // an exponent.
  libre_->GrabarLog(Variant(1234567.0), QStringLiteral("[Microsoft][ODBC]Error en dbo.NM_CONTR"));
  libre_->GrabarLog(Variant(QStringLiteral("E01")), QStringLiteral("Otro [FIREDAC]error"));
  EXPECT_TRUE(libre_->gBoIndErro);
  EXPECT_EQ(
      Texts(1),
      QStringList{QStringLiteral("<b>1234567</b>  Error en NM_CONTR\r\n<b>E01</b>  Otro error")});

  // Another thread of the run has a row of its own; its first line is cut, appended ones not.
  Inic(2);
  // Longer than the 1024 characters kept for a first line. The prefix "<b>7</b>  " takes 10 of
  // them, so 1014 of the 2000 letters remain.
  const QString largo(2000, u'x');
  libre_->GrabarLog(Variant(7), largo);
  // GrabarLogQ2 writes the message without a code. It is still cleaned, but as an appended line it
  // keeps its full length.
  libre_->GrabarLogQ2(QStringLiteral("[SQL Server]sin código ") + largo);
  const QStringList second = Texts(2);
  ASSERT_EQ(second.size(), 1);
  EXPECT_EQ(second[0], (QStringLiteral("<b>7</b>  ") + largo).left(1024) +
                           QStringLiteral("\r\nsin código ") + largo);
  // Two threads give two rows, and the two rows must not share a number.
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(DISTINCT RMT_ERRO) FROM GN_DLOGE")), 2);
  EXPECT_EQ(db_->SelectValue(QStringLiteral("SELECT COD_PROG FROM GN_DLOGE WHERE RMT_THRD = 2"))
                .ToString(),
            QStringLiteral("ZPelcora"));

  // A program that the master does not know writes an empty program code.
  Inic(3, QStringLiteral("NOESTA"));
  EXPECT_EQ(libre_->gStCodProg, QString());
  libre_->GrabarLog(Variant(1), QStringLiteral("sin programa"));
  EXPECT_EQ(Texts(3), QStringList{QStringLiteral("<b>1</b>  sin programa")});

  // Dropping the table makes the write fail, which shows that the error is raised to the caller
  // with the method's name in front and is not swallowed.
  db_->ExecuteScript(QStringLiteral("DROP TABLE GN_DLOGE"));
  EXPECT_TRUE(ErrorOf([&] {
                libre_->GrabarLog(Variant(1), QStringLiteral("x"));
              }).startsWith(QStringLiteral("Error GrabarLog: ")));
}

// Unlike direct mode, an error here keeps a row of its own. The fiftieth call writes the batch by
// itself; anything after that waits until AplicarLogCache or the next full batch.
TEST_P(LibraryLogTest, CacheModeWritesEveryErrorInBatchesOfFifty) {
  libre_->InicLogCache(QStringLiteral("ZPelcora"), 1, 4711, &caller_, QStringLiteral("ADMIN"),
                       kFecProc, QString(), 1);
  const auto rows = [&] { return Count(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE")); };
  // Stops at 49, one short of a full batch, so that the following call is the one that triggers
  // the write.
  for (int i = 1; i < 50; ++i) libre_->GrabarLog(Variant(i), QStringLiteral("error %1").arg(i));
  EXPECT_EQ(rows(), 0) << "49 rows wait in the cache";
  libre_->GrabarLog(Variant(50), QStringLiteral("error 50"));
  EXPECT_EQ(rows(), 50);
  const QString largo(1500, u'y');
  // These two start a new batch and stay in memory, which is why the count remains 50 until
  // AplicarLogCache raises it to 52.
  libre_->GrabarLog(Variant(51), largo);
  libre_->GrabarLogQ2(largo);
  EXPECT_EQ(rows(), 50);
  libre_->AplicarLogCache();
  EXPECT_EQ(rows(), 52);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(DISTINCT RMT_ERRO) FROM GN_DLOGE")), 52);
  const QStringList texts = Texts(1);
  EXPECT_EQ(texts.first(), QStringLiteral("<b>1</b>  error 1"));
  // The list counts from 0, so index 50 is error 51. Its prefix takes 11 characters and leaves
  // 1013 of the 1500 letters.
  EXPECT_EQ(texts[50], (QStringLiteral("<b>51</b>  ") + largo).left(1024));
  EXPECT_EQ(texts[51], largo) << "the Q2 writer stores the message whole";
  libre_->AplicarLogCache();
  EXPECT_EQ(rows(), 52) << "nothing pending, nothing written";
}

// Run 4712 has the same user and program as 4711 and acts as the control: its rows must survive
// each deletion.
TEST_P(LibraryLogTest, CleanUpDeletesTheRunOnTheServerAndReportsFailures) {
  // Table and key column names cannot be bound as parameters, so they are put into the text; the
  // run is bound. The key is an argument because GN_RGPRO calls it RMT_IPRO.
  const auto insert = [&](const char* table, const char* key, int run) {
    db_->Execute(QStringLiteral("INSERT INTO %1 (COD_EMPR, %2, COD_USUA, COD_PROG) VALUES (1, :R, "
                                "'ADMIN', 'ZPelcora')")
                     .arg(QLatin1String(table), QLatin1String(key)),
                 {{QStringLiteral("R"), Variant(run)}});
  };
  db_->Execute(
      QStringLiteral("INSERT INTO GN_DLOGE (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, RMT_THRD, "
                     "TXT_ERRO) VALUES (1, 4711, 'ADMIN', 'ZPelcora', 1, 'a')"));
  db_->Execute(
      QStringLiteral("INSERT INTO GN_DLOGE (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, RMT_THRD, "
                     "TXT_ERRO) VALUES (1, 4712, 'ADMIN', 'ZPelcora', 1, 'b')"));
  for (int run : {4711, 4712}) {
    insert("GN_LOGPR", "RMT_LOGP", run);
    insert("GN_RGPRO", "RMT_IPRO", run);
  }
  // The user and program differ from the stored "ADMIN" and "ZPelcora" in case and, for the user,
  // in surrounding blanks. The rows must be found all the same.
  libre_->LimpiarLogErrores(&cnx_, 1, 4711, QStringLiteral(" admin "), QStringLiteral("zpelcora"));
  libre_->LimpiarRegistroProc(&cnx_, 1, 4711, QStringLiteral("admin"), QStringLiteral("ZPELCORA"));
  for (const char* table : {"GN_DLOGE", "GN_LOGPR"}) {
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE RMT_LOGP = 4711")
                        .arg(QLatin1String(table))),
              0)
        << table;
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE RMT_LOGP = 4712")
                        .arg(QLatin1String(table))),
              1)
        << table;
  }
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_RGPRO")), 1);

  // The detail goes before the header: when it fails the header stays.
  insert("GN_LOGPR", "RMT_LOGP", 4711);
  const auto limpiar = [&] {
    return ErrorOf([&] {
      libre_->LimpiarLogErrores(&cnx_, 1, 4711, QStringLiteral("ADMIN"),
                                QStringLiteral("ZPelcora"));
    });
  };
  // Renaming rather than dropping the detail table lets it come back afterwards, so that the next
  // failure can be provoked in the header alone.
  db_->ExecuteScript(QStringLiteral("ALTER TABLE GN_DLOGE RENAME TO GN_DLOGX"));
  EXPECT_TRUE(
      limpiar().startsWith(QStringLiteral("Error al Borrar el Detalle del Log de Errores: ")));
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_LOGPR WHERE RMT_LOGP = 4711")), 1);
  // With the detail table back, its deletion succeeds and the missing GN_LOGPR is what fails,
  // giving the second message.
  db_->ExecuteScript(QStringLiteral("ALTER TABLE GN_DLOGX RENAME TO GN_DLOGE"));
  db_->ExecuteScript(QStringLiteral("DROP TABLE GN_LOGPR; DROP TABLE GN_RGPRO"));
  const QString header = limpiar();
  EXPECT_TRUE(header.startsWith(QStringLiteral("Error al Borrar el Log de Errores: ")))
      << header.toStdString();
  const QString registry = ErrorOf([&] {
    libre_->LimpiarRegistroProc(&cnx_, 1, 4711, QStringLiteral("ADMIN"),
                                QStringLiteral("ZPelcora"));
  });
  EXPECT_TRUE(registry.startsWith(QStringLiteral("Error al Borrar el Registro del Proceso: ")));
  // A message longer than the fixed prefix shows that the cause reported by the server is passed
  // on.
  EXPECT_GT(registry.size(), QStringLiteral("Error al Borrar el Registro del Proceso: ").size())
      << "the server's text follows";
}

// The PDF's text with the runs that its fonts make bold marked <b>.
QString PdfMarkedText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-i"),
                                        QStringLiteral("-stdout"), QStringLiteral("-q"), pdf});
  EXPECT_TRUE(p.waitForFinished(30000));
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The report must hold errors from both sources: 303 from GN_DLOGE, and E01 and 101 from the
// in-memory list.
TEST_P(LibraryLogTest, ErrorReportOfARunShowsTheLetterheadAndBoldCodes) {
  test::EnsureGuiApplication();
  // Set up before the report runs, so that its preview is recorded together with the page count.
  test::RecordingDialogs dialogs;
  // One error stored by the run itself, two that its workers reported.
  Inic(1);
  libre_->GrabarLog(Variant(303), QStringLiteral("Centro de costo bloqueado"));
  // Empties the list before the workers' errors go in. Error 303 is already in the table and is
  // not affected.
  libre_->InicLog();
  libre_->GrabarLogCli(Variant(QStringLiteral("E01")), QStringLiteral("Empleado sin contrato"));
  libre_->GrabarLogCli(Variant(101), QStringLiteral("[ODBC]Cuenta inexistente"));
  libre_->gStTituloRpt = QStringLiteral("Reporte de Errores");
  libre_->gStRptDefinicion = QStringLiteral("Liquidación de enero");

  // The company record supplies the letterhead: the name, the NIT and the logo that the checks
  // below look for.
  VClientDataSet empresa;
  empresa.SetRemoteServer(&cnx_);
  empresa.SetProviderName(QStringLiteral("DtsPTemporal"));
  empresa.SetCommandText(QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = 1"));
  empresa.Open();
  libre_->GenerarRptError(4711, &empresa, false);

  // An ASSERT, because the next lines index the first entry.
  ASSERT_EQ(dialogs.Seen().size(), 1u);
  EXPECT_EQ(dialogs.Seen()[0].kind, test::RecordingDialogs::Kind::Preview);
  EXPECT_EQ(dialogs.Seen()[0].pages, 1);
  const reporting::PreparedReport& pages = libre_->RptErrores->PreparedPages();
  // A picture leaves no trace in the text extracted later, so the logo is looked for among the
  // items of the prepared page.
  bool logo = false;
  for (const reporting::PageItem& item : pages.GetPage(0).items) {
    logo = logo || item.kind == reporting::ItemKind::Image;
  }
  EXPECT_TRUE(logo) << "the company's logo from BMP_REPO";

  // The preview window shows the pages and writes the PDF.
  libre_->RptErrores->ShowPreparedReport();
  reporting::PreviewWindow* preview = libre_->RptErrores->Preview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->PageCount(), 1);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("errores.pdf"));
  preview->ExportToPdf(pdf);
  // Setting this variable to a path prefix keeps the PDF and a picture of the preview for viewing
  // by eye. The old PDF is removed first because QFile::copy does not overwrite an existing file.
  if (qEnvironmentVariableIsSet("ORVANE_KEEP_REPORT")) {
    const QString keep = qEnvironmentVariable("ORVANE_KEEP_REPORT");
    QFile::remove(keep + QStringLiteral(".pdf"));
    QFile::copy(pdf, keep + QStringLiteral(".pdf"));
    preview->resize(900, 700);
    preview->grab().save(keep + QStringLiteral("-preview.png"));
  }
  preview->close();
  const QString text = PdfMarkedText(pdf);
  // The strings with <b> check the font as well as the wording: company name, title and error
  // codes are bold, the messages are not required to be.
  for (const QString& expected :
       {QStringLiteral("<b>Demostración S.A.</b>"), QStringLiteral("NIT: 900123456"),
        QStringLiteral("<b>Reporte de Errores</b>"), QStringLiteral("Liquidación de enero"),
        QStringLiteral("Página: 1"), QStringLiteral("<b>E01</b>"), QStringLiteral("<b>101</b>"),
        QStringLiteral("<b>303</b>"), QStringLiteral("Empleado sin contrato"),
        QStringLiteral("Cuenta inexistente"), QStringLiteral("Centro de costo bloqueado"),
        QStringLiteral("Orvane: ZPelcora"), QStringLiteral("Usuario: ADMIN"),
        QStringLiteral("Orvane by Miravel")}) {
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
  }
  // An escaped tag in the output would mean that the report printed the markup as text instead of
  // switching to bold.
  EXPECT_FALSE(text.contains(QStringLiteral("&lt;b&gt;"))) << "the tags are not printed";
  EXPECT_FALSE(text.contains(QStringLiteral("[ODBC]")));
}

// The tests above need a server for each engine; those that follow work on a module alone and run
// once.
INSTANTIATE_TEST_SUITE_P(Engines, LibraryLogTest, testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

// The list takes single errors and whole packets. The code 12.6 is rounded to 13, the text is
// trimmed and cleaned, and a coded line is cut at 1024 characters, prefix included.
TEST(LibraryLogListTest, InMemoryListTakesLinesPacketsAndStartsEmpty) {
  TDtmGnLibre libre;
  libre.InicLog();
  libre.GrabarLogCli(Variant(12.6), QStringLiteral("  [Phys]Fecha inválida  "));
  libre.GrabarLogQ2Cli(QStringLiteral(" Sólo el texto "));
  libre.GrabarLogCli(Variant(1), QString(2000, u'z'));

  data::ClientDataSet errores;
  // The incoming packet names its column TEX_EROR while the list calls it TXT_ERRO, so
  // CopiarErrores has to carry the text across by that mapping. Its lines are added after those
  // already there and are not changed.
  errores.FieldDefs().Add(QStringLiteral("TEX_EROR"), data::FieldType::WideMemo);
  errores.CreateDataSet();
  errores.AppendRecord({Variant(QStringLiteral("<b>9</b>  del servidor"))});
  errores.AppendRecord({Variant(QStringLiteral("segundo"))});
  libre.CopiarErrores(errores.XMLData());

  QStringList lines;
  data::ClientDataSet* lista = libre.CdsRptErrores;
  for (lista->First(); !lista->Eof(); lista->Next()) {
    lines << lista->FieldByName(QStringLiteral("TXT_ERRO"))->AsString();
  }
  EXPECT_EQ(lines, (QStringList{
                       QStringLiteral("<b>13</b>  Fecha inválida"), QStringLiteral("Sólo el texto"),
                       (QStringLiteral("<b>1</b>  ") + QString(2000, u'z')).left(1024),
                       QStringLiteral("<b>9</b>  del servidor"), QStringLiteral("segundo")}));
  EXPECT_TRUE(libre.gBoIndErro);
  libre.InicLog();
  // The pointer lista was taken before this second InicLog, so the list has to be emptied in
  // place; replacing the dataset would leave the pointer dangling.
  EXPECT_EQ(lista->RecordCount(), 0);
  EXPECT_FALSE(libre.gBoIndErro);
}

// A title holding just a blank is replaced by "Reporte Errores", whereas a completely empty title
// stays empty. The last case shows that a variable the handler gives no value to comes out empty.
TEST(LibraryLogListTest, ReportVariables) {
  TDtmGnLibre libre;
  libre.gStCodUsua = QStringLiteral("NOMINA");
  libre.gStCodProg = QStringLiteral("ZPelcora");
  libre.gStRptDefinicion = QStringLiteral("Definición");
  struct Case {
    QString titulo, variable, esperado;
  };
  const Case cases[] = {
      {QStringLiteral(" "), QStringLiteral("gStTituloReporte"), QStringLiteral("Reporte Errores")},
      {QString(), QStringLiteral("gStTituloReporte"), QString()},
      {QStringLiteral("Mis errores"), QStringLiteral("gStTituloReporte"),
       QStringLiteral("Mis errores")},
      {QString(), QStringLiteral("gStCodUsua"), QStringLiteral("NOMINA")},
      {QString(), QStringLiteral("gStNomProg"), QStringLiteral("ZPelcora")},
      {QString(), QStringLiteral("gStRptDefinicion"), QStringLiteral("Definición")},
      {QString(), QStringLiteral("gSmCodEmpr"), QString()},
  };
  for (const Case& c : cases) {
    libre.gStTituloRpt = c.titulo;
    // Declared anew for each case, so a value left from the previous one cannot make a case pass.
    Variant value;
    libre.RptErroresGetValue(c.variable, value);
    EXPECT_EQ(value.ToString(), c.esperado) << c.variable.toStdString();
  }
}

// A missing file counts as not in use, as does an existing one that no process has open.
TEST(LibraryLogListTest, FileInUseAndEndOfLog) {
  TDtmGnLibre libre;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("nomina.xls"));
  EXPECT_FALSE(libre.ArchivoenUso(path)) << "missing";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  EXPECT_FALSE(libre.ArchivoenUso(path)) << "closed";
  // The file becomes the standard input of a sleeping process, which keeps it open from outside
  // this program. The 30 seconds limit how long that process can linger if the test stops early.
  QProcess holder;
  holder.setStandardInputFile(path);
  holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(holder.waitForStarted());
  EXPECT_TRUE(libre.ArchivoenUso(path)) << "another program holds it open";
  holder.kill();
  // Waits until the process has really ended; before that its handle could still be open and the
  // next check would be unreliable.
  holder.waitForFinished();
  EXPECT_FALSE(libre.ArchivoenUso(path));

  libre.InicLog();
  libre.GrabarLogQ2Cli(QStringLiteral("queda"));
  rtl::DateTime fin = 0;
  const rtl::DateTime antes = rtl::Now();
  // CerrarLog returns the closing time through its second argument. It must lie between antes and
  // one second later, since times count in days and 1.0 / 86400 of a day is a second.
  libre.CerrarLog(antes - 1, fin);
  EXPECT_GE(fin, antes);
  EXPECT_LE(fin - antes, 1.0 / 86400);
  EXPECT_EQ(libre.CdsRptErrores->RecordCount(), 1) << "nothing else is closed";
}

}  // namespace
}  // namespace orvane
