// orvane-report run as users run it, against the real server on its demo data.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "costs_demo.h"
#include "server_process.h"
#include "support/test_paths.h"
#include "support/xlsx_reader.h"
#include "test_server.h"

namespace orvane {
namespace {

using test::ServerProcess;
using test::TestServer;

// Runs orvane-report as a child process and checks the exit code, the messages and the files whose
// paths it prints. One server is started for the whole suite and shared by the tests, so a test
// must not leave changes in its data. Argumentos() merges a test's options with a default report,
// Ejecutar() runs the program with them, and PdfText() and LineasDeDatos() look inside the files
// produced. The dates are built from the demo data's year, held here, so that the reports find
// movements.
const int kAno = test::DemoYear();
// Day comes first, then month. The year can be given for the case that crosses into the next one.
QString Fecha(int dia, int mes, int ano = kAno) { return test::DemoDate(dia, mes, ano); }

struct Salida {
  int codigo = -1;
  QString out, err;
};

class OrvaneReportTest : public ::testing::Test {
 protected:
  // gtest calls this once, before the first test of the suite. Argumentos() reads server_ and so
  // cannot be used before it, for instance from a static initializer.
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // The run of the example with the given changes: ADMIN, company 1, type 1, January to
  // March of last year.
  static QStringList Argumentos(QStringList extra,
                                const QString& usuario = QStringLiteral("ADMIN")) {
    QStringList args{QStringLiteral("--server"),        server_->Endpoint(),
                     QStringLiteral("--alias"),         QStringLiteral("ORVANE"),
                     QStringLiteral("--user"),          usuario,
                     QStringLiteral("--password-stdin")};
    // Pairs of option and default value. The loop advances by two, so each entry needs both parts.
    const QStringList porDefecto{QStringLiteral("--company"), QStringLiteral("1"),
                                 QStringLiteral("--type"),    QStringLiteral("1"),
                                 QStringLiteral("--from"),    Fecha(1, 1),
                                 QStringLiteral("--to"),      Fecha(31, 3),
                                 QStringLiteral("--layout"),  QStringLiteral("1"),
                                 QStringLiteral("--output"),  QStringLiteral("2")};
    for (int i = 0; i < porDefecto.size(); i += 2) {
      // A default is left out when the test gives that option itself, so no option appears twice.
      // With --from and 15 January in extra, the default --from goes and the default --to, 31
      // March, stays.
      if (!extra.contains(porDefecto[i])) args << porDefecto[i] << porDefecto[i + 1];
    }
    return args + extra;
  }

  // Like the other runs it sends the password on standard input and closes the channel. The exit
  // code is -1 if the program crashed.
  static Salida Ejecutar(const QStringList& args,
                         const QString& password = TestServer::DemoPassword()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No spreadsheet program to start, whatever this computer has installed.
    env.insert(QStringLiteral("PATH"), empty_.path());
    p.setProcessEnvironment(env);
    p.start(test::BinDir() + QStringLiteral("/orvane-report"), args);
    p.write((password + u'\n').toUtf8());
    p.closeWriteChannel();
    // EXPECT and not ASSERT, because the function returns a value. A run over two minutes is
    // recorded as a failure of the calling test.
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  static TestServer* server_;
  // Stays empty: it serves as the child's PATH, and a program placed in it could be found and
  // started.
  static QTemporaryDir empty_;
};

TestServer* OrvaneReportTest::server_ = nullptr;
QTemporaryDir OrvaneReportTest::empty_;

// Extracts the text with pdftotext, where the final dash sends it to standard output. It runs with
// the test's own PATH, so the tool must be installed there. If it cannot start, the wait fails and
// the text is empty.
QString PdfText(const QString& pdf) {
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  EXPECT_TRUE(text.waitForFinished(60000));
  return QString::fromUtf8(text.readAllStandardOutput());
}

// Lines between the table's header and its total row.
int LineasDeDatos(const QString& xlsx) {
  // The rows of the sheet's table below its header ("A8:H10": two); the totals follow it.
  const QString tabla = test::ReadFirstSheet(xlsx).table.ref;
  const QStringList extremos = tabla.split(u':');
  // A reference without two corners gives -1, which fails the checks for more than zero rows
  // instead of looking like an empty table.
  if (extremos.size() != 2) return -1;
  // Takes the reference by value because remove() changes the string: "H10" loses its column
  // letters and becomes 10.
  auto fila = [](QString ref) {
    return ref.remove(QRegularExpression(QStringLiteral("^[A-Z]+"))).toInt();
  };
  // The first corner is in the header row, so the difference counts the data rows alone: A8:H10
  // gives 10 - 8 = 2.
  return fila(extremos[1]) - fila(extremos[0]);
}

TEST_F(OrvaneReportTest, EveryLayoutInEveryOutput) {
  // The position in the array is the number passed to --layout, so the order matters.
  const char* const titulos[] = {"Detallado por Trabajador", "Consolidado por Trabajador",
                                 "Consolidado por Centro de Costo", "Consolidado por Elemento PEP",
                                 "Consolidado por Cuenta Contable"};
  QTemporaryDir previas;
  for (int layout = 0; layout < 5; ++layout) {
    const QString titulo = QString::fromLatin1(titulos[layout]);
    for (int output = 0; output < 3; ++output) {
      // Names the combination in a failure message, since the same checks run for fifteen of them.
      SCOPED_TRACE(testing::Message() << "layout " << layout << " output " << output);
      QStringList extra{QStringLiteral("--layout"), QString::number(layout),
                        QStringLiteral("--output"), QString::number(output)};
      const QString previa = previas.filePath(QStringLiteral("l%1.pdf").arg(layout));
      // Output 0 is the preview, which is saved where the test says. For the other two the program
      // chooses the path and prints it.
      if (output == 0) extra << QStringLiteral("--save-preview") << previa;
      const Salida s = Ejecutar(Argumentos(extra));
      ASSERT_EQ(s.codigo, 0) << s.err.toStdString();
      // Standard output holds the path of the file and nothing else, so after trimming it can be
      // used directly. Messages go to standard error.
      const QString archivo = s.out.trimmed();
      ASSERT_TRUE(QFileInfo(archivo).isFile()) << s.out.toStdString();
      if (output == 0) {
        EXPECT_EQ(archivo, previa);
        EXPECT_TRUE(PdfText(archivo).contains(titulo));
        // No FP3 file may be left next to the saved PDF.
        EXPECT_TRUE(QDir(QFileInfo(archivo).path()).entryList({QStringLiteral("*.FP3")}).isEmpty());
        continue;
      }
      EXPECT_TRUE(QFileInfo(archivo).fileName().startsWith(
          QStringLiteral("Reporte de Costos y Gastos ") + titulo));
      if (output == 1) {
        EXPECT_TRUE(archivo.endsWith(QLatin1String(".XLSX")));
        EXPECT_GT(LineasDeDatos(archivo), 0);
        // With PATH pointing to an empty directory there is no spreadsheet program to open the
        // file. The report still succeeds with code 0 and the workbook exists; the message just
        // says it was not opened.
        EXPECT_TRUE(s.err.contains(QStringLiteral("No fue posible abrir la aplicación Excel.")));
      } else {
        EXPECT_TRUE(PdfText(archivo).contains(titulo));
        EXPECT_TRUE(s.err.contains(QStringLiteral("Proceso terminó exitosamente.")));
      }
    }
  }
}

TEST_F(OrvaneReportTest, APreviewOfSeveralPagesAsImages) {
  QTemporaryDir dir;
  const Salida s = Ejecutar(
      Argumentos({QStringLiteral("--layout"), QStringLiteral("0"), QStringLiteral("--output"),
                  QStringLiteral("0"), QStringLiteral("--save-preview"),
                  dir.filePath(QStringLiteral("previa.png"))}));
  ASSERT_EQ(s.codigo, 0) << s.err.toStdString();
  // One path per line, one file per page. Layout 0 is the detailed one, and the test needs it to
  // fill more than one page.
  const QStringList files = s.out.trimmed().split(u'\n');
  ASSERT_GT(files.size(), 1);
  // The page number goes between the name and the extension, so previa.png becomes previa-1.png.
  // The check before it guarantees that there is a first entry.
  EXPECT_EQ(files[0], dir.filePath(QStringLiteral("previa-1.png")));
  for (const QString& f : files) EXPECT_TRUE(QFileInfo(f).size() > 0) << f.toStdString();
}

TEST_F(OrvaneReportTest, RefusalsAndFailedChecksExitWithTheirMessage) {
  // Each case changes one thing in a valid run, so the message can be traced to that change. The
  // dates that cross the year are a first and a last day of a month, which leaves the change of
  // year as the reason for refusal.
  const struct {
    QStringList extra;
    const char* usuario;
    const char* password;  // nullptr: the demo password
    const char* mensaje;
  } cases[] = {
      {{}, "ADMIN", "mala", "Error al iniciar sesión: "},
      {{}, "BLOQUEADO", nullptr, "Su usuario está bloqueado."},
      {{}, "SINEMPRESA", nullptr, "El Usuario No Tiene Permiso Para Acceder Al Programa"},
      {{QStringLiteral("--company"), QStringLiteral("2")},
       "CONSULTA",
       nullptr,
       "El Usuario No Tiene Permiso Para Acceder Al Programa"},
      {{}, "AUDITOR", nullptr, "no tiene permiso para ejecutar el reporte"},
      {{QStringLiteral("--type"), QStringLiteral("")},
       "ADMIN",
       nullptr,
       "El tipo de contabilización es un dato obligatorio."},
      {{QStringLiteral("--type"), QStringLiteral("77")},
       "ADMIN",
       nullptr,
       "Tipo de contabilización inválido."},
      {{QStringLiteral("--from"), Fecha(1, 12), QStringLiteral("--to"), Fecha(31, 1, kAno + 1)},
       "ADMIN",
       nullptr,
       "Las fechas inicial y final deben corresponder al mismo año."},
      {{QStringLiteral("--from"), Fecha(15, 1)},
       "ADMIN",
       nullptr,
       "La fecha inicial debe estar a primer día del mes."},
      {{QStringLiteral("--criteria"), QStringLiteral("1 = 0")},
       "ADMIN",
       nullptr,
       "No se han seleccionado datos para generar el reporte."},
      {{QStringLiteral("--criteria"), QStringLiteral("A.NO_EXISTE = 1")},
       "ADMIN",
       nullptr,
       "Criterio de Busqueda :"},
  };
  for (const auto& c : cases) {
    // A null password in the table means the demo password, so just the login case needs to spell
    // one out.
    const Salida s =
        Ejecutar(Argumentos(c.extra, QString::fromLatin1(c.usuario)),
                 c.password ? QString::fromLatin1(c.password) : TestServer::DemoPassword());
    EXPECT_EQ(s.codigo, 1) << c.mensaje;
    EXPECT_TRUE(s.err.contains(QString::fromUtf8(c.mensaje))) << s.err.toStdString();
    // No path may be printed when no report was made, or a caller would try to open it.
    EXPECT_TRUE(s.out.isEmpty()) << s.out.toStdString();
  }
  // The command line itself: exit 2, and the password never on it.
  EXPECT_EQ(Ejecutar({QStringLiteral("--server"), server_->Endpoint()}).codigo, 2);
  // Starts from a complete command line and takes away one option, so code 2 can only come from
  // that. The message must name the option that is needed.
  QStringList sinPassword = Argumentos({});
  sinPassword.removeAll(QStringLiteral("--password-stdin"));
  const Salida s = Ejecutar(sinPassword);
  EXPECT_EQ(s.codigo, 2);
  EXPECT_TRUE(s.err.contains(QStringLiteral("--password-stdin")));
}

TEST_F(OrvaneReportTest, CriteriaNarrowTheReport) {
  const QStringList xlsx{QStringLiteral("--layout"), QStringLiteral("1"),
                         QStringLiteral("--output"), QStringLiteral("1")};
  const Salida todos = Ejecutar(Argumentos(xlsx));
  ASSERT_EQ(todos.codigo, 0) << todos.err.toStdString();
  // Layout 1 has one row per worker, so the unfiltered report must be long enough for the narrowed
  // one to differ clearly.
  EXPECT_GT(LineasDeDatos(todos.out.trimmed()), 100);
  // The subquery picks the lowest employee code of the company, which avoids writing a code from
  // the demo data into the test.
  const Salida uno = Ejecutar(Argumentos(
      xlsx + QStringList{QStringLiteral("--criteria"),
                         QStringLiteral("A.COD_EMPL = (SELECT MIN(COD_EMPL) FROM BI_EMPLE "
                                        "WHERE COD_EMPR = 1)")}));
  ASSERT_EQ(uno.codigo, 0) << uno.err.toStdString();
  EXPECT_EQ(LineasDeDatos(uno.out.trimmed()), 1) << "one employee";
  // The count shown is the server's count of each selection.
  const auto seleccionados = [](const QString& err) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(": (\\d+) movimiento\\(s\\) seleccionados")).match(err);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  };
  // Has to hold for the next comparison to mean something: a -1 for the narrowed run would also be
  // less than the full count.
  EXPECT_GT(seleccionados(uno.err), 0) << uno.err.toStdString();
  EXPECT_LT(seleccionados(uno.err), seleccionados(todos.err)) << todos.err.toStdString();
}

TEST_F(OrvaneReportTest, ThroughTheLocalBridge) {
  ServerProcess bridge(QStringLiteral("orvane-bridge"),
                       {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
  // --bridge-port alone is enough here to go through the bridge. The other options are the
  // defaults, so this is the ordinary report by another route.
  const Salida s =
      Ejecutar(Argumentos({QStringLiteral("--bridge-port"), QString::number(bridge.Port())}));
  ASSERT_EQ(s.codigo, 0) << s.err.toStdString();
  EXPECT_TRUE(QFileInfo(s.out.trimmed()).isFile());
}

}  // namespace
}  // namespace orvane
