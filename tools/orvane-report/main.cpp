// orvane-report: the payroll costs and expenses report from the command line. It goes the way the
// report window goes: the session values of the load call, the window start's connection, login
// and company, the window's checks, the selection on "DtsPQbe", then the report's path and
// request, with the dialogs on the console.

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <cstdio>
#include <memory>

#include "forms/InicioSesion.h"
#include "module/SessionContext.h"
#include "platform/data/dataset.h"
#include "platform/reporting/prepared_report.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/renderer.h"
#include "platform/reporting/report.h"
#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "qbe/TZVDBQbe.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "report/ReporteCostos.h"
#include "report/TDtmPelcora.h"

using namespace orvane;

namespace {

// Also returned when the confirmation is declined, not just after an error.
constexpr int kExitError = 1;

// Server messages may use a bare CR as line break, which on a terminal would overwrite the line,
// so it becomes LF, with CR LF pairs replaced first. The text goes out as UTF-8 and is flushed at
// once, so messages appear while a long request is still running.
void Print(std::FILE* out, const QString& text) {
  QString lines = text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
  std::fputs((lines + u'\n').toUtf8().constData(), out);
  std::fflush(out);
}

// Does not return; the checks in ReadOptions rely on this to go on without an else.
[[noreturn]] void UsageError(const QString& message) { rtl::CommandLineError(message); }

// The command line after its checks. The dates stay as text because the format they are written in
// is known only after the login. A bridgePort of 0 means that none was given.
struct Options {
  QString server;
  bool bridge = false;
  int bridgePort = 0;
  QString tlsCa;
  QString alias;
  QString user;
  int company = 0;
  QString type;
  QString from, to;
  int layout = 0;
  int output = 0;
  QString criteria;
  QString savePreview;
};

// Both limits are allowed values. An option without a value reads as empty text, which is not a
// number and is refused like any other bad value.
int IntegerOption(const QCommandLineParser& parser, const QString& name, int low, int high) {
  bool ok = false;
  const int value = parser.value(name).trimmed().toInt(&ok);
  if (!ok || value < low || value > high) {
    UsageError(QStringLiteral("--%1 must be a number from %2 to %3").arg(name).arg(low).arg(high));
  }
  return value;
}

// Finishes the checks that need no server, so a wrong command line is reported before anything
// connects. Run relies on the ranges set here, above all for layout, which it uses as an index.
Options ReadOptions(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Writes the payroll costs and expenses report of a company through the application "
      "server.\n\nLayouts: 0 detailed by worker, 1 consolidated by worker, 2 by cost centre, 3 "
      "by project element, 4 by ledger account.\nOutputs: 0 prepared report (previewed, see "
      "--save-preview), 1 spreadsheet (opened in the spreadsheet program), 2 PDF.\nDates are "
      "written in the server's short date format (dd/MM/yyyy unless the alias says otherwise): "
      "whole months, at most three, within one year.\nThe report's file is printed on standard "
      "output; messages go to standard error."));
  parser.addHelpOption();
  parser.addVersionOption();
  const auto value = [&](const char* name, const char* description, const char* valueName) {
    parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(description),
                                        QString::fromLatin1(valueName)));
  };
  value("server", "The application server (port 7211 unless given).", "host[:port]");
  parser.addOption(QCommandLineOption(
      QStringLiteral("bridge"),
      QStringLiteral("Go through the local bridge, which forwards to --server.")));
  value("bridge-port", "Port of the local bridge (7212 unless given); implies --bridge.", "port");
  value("tls-ca", "Certificate authorities (PEM) for a server on another computer.", "file");
  value("alias", "Connection alias of the server's database.", "alias");
  value("user", "Orvane user.", "user");
  parser.addOption(QCommandLineOption(
      QStringLiteral("password-stdin"),
      QStringLiteral("Read the password from the first line of standard input (asked for "
                     "without echo on a terminal).")));
  value("company", "Company code.", "code");
  value("type", "Accounting type code.", "code");
  value("from", "First day of the period.", "date");
  value("to", "Last day of the period.", "date");
  value("layout", "Report layout, 0 to 4.", "n");
  value("output", "Output, 0 to 2.", "n");
  value("criteria",
        "Extra SQL condition on the selection, as the selection dialog writes it "
        "(\"B.NOM_EMPL LIKE 'A%'\"; an ORDER BY may follow).",
        "sql");
  value("save-preview",
        "With --output 0: render the previewed pages to FILE.pdf or FILE.png "
        "(one PNG per page, numbered, for several pages).",
        "file");
  rtl::ParseCommandLine(parser, app);
  if (!parser.positionalArguments().isEmpty()) {
    UsageError(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));
  }
  // Stops at the first one missing. The remaining options have a meaning when absent: a direct
  // connection, no extra condition, no saved preview.
  for (const char* required :
       {"server", "alias", "user", "company", "type", "from", "to", "layout", "output"}) {
    if (!parser.isSet(QString::fromLatin1(required))) {
      UsageError(QStringLiteral("--%1 is required").arg(QString::fromLatin1(required)));
    }
  }
  // Standard input is the only source of the password, yet the option must still be given, so that
  // the program does not wait for input unannounced.
  if (!parser.isSet(QStringLiteral("password-stdin"))) {
    UsageError(
        QStringLiteral("give --password-stdin: the password is never taken from the "
                       "command line, where others could read it"));
  }
  Options o;
  o.server = parser.value(QStringLiteral("server")).trimmed();
  if (const QString problem = rtl::ServerAddressProblem(o.server); !problem.isEmpty()) {
    UsageError(QStringLiteral("--server: ") + problem);
  }
  // Giving a port is enough to choose the bridge; --bridge alone leaves the port at 0, and Run
  // then keeps the registered one.
  o.bridge = parser.isSet(QStringLiteral("bridge")) || parser.isSet(QStringLiteral("bridge-port"));
  if (parser.isSet(QStringLiteral("bridge-port"))) {
    o.bridgePort = IntegerOption(parser, QStringLiteral("bridge-port"), 1, 65535);
  }
  o.tlsCa = parser.value(QStringLiteral("tls-ca"));
  o.alias = parser.value(QStringLiteral("alias"));
  o.user = parser.value(QStringLiteral("user"));
  // The upper limit is the largest signed 16-bit number.
  o.company = IntegerOption(parser, QStringLiteral("company"), 1, 32767);
  o.type = parser.value(QStringLiteral("type")).trimmed();
  o.from = parser.value(QStringLiteral("from")).trimmed();
  o.to = parser.value(QStringLiteral("to")).trimmed();
  // The limit comes from the number of layouts, so the value can index TiposReporte() in Run.
  o.layout = IntegerOption(parser, QStringLiteral("layout"), 0, kCantTiposReporte - 1);
  o.output = IntegerOption(parser, QStringLiteral("output"), 0, kCantSalidas - 1);
  o.criteria = parser.value(QStringLiteral("criteria")).trimmed();
  o.savePreview = parser.value(QStringLiteral("save-preview"));
  // SavePreview chooses the format by the ending and treats whatever is not .pdf as PNG, so other
  // endings have to be refused here.
  if (!o.savePreview.isEmpty()) {
    if (o.output != 0) UsageError(QStringLiteral("--save-preview goes with --output 0"));
    if (!o.savePreview.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) &&
        !o.savePreview.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
      UsageError(QStringLiteral("--save-preview names a .pdf or a .png file"));
    }
  }
  return o;
}

// The dialogs' criteria start with their connector; a bare condition gets AND.
QString SelectionCriteria(const QString& criteria) {
  // The result is appended to a statement that already has its WHERE clause, hence the leading
  // space: "B.NOM_EMPL LIKE 'A%'" becomes " AND B.NOM_EMPL LIKE 'A%'", while "ORDER BY 1" only
  // gains the space. The uppercase copy serves the test alone, since changing the text itself
  // would alter its literals.
  if (criteria.isEmpty()) return QString();
  const QString upper = criteria.toUpper();
  // The space or parenthesis after AND is part of the test, so that a column whose name merely
  // begins with those letters still gets its connector.
  if (upper.startsWith(QLatin1String("AND ")) || upper.startsWith(QLatin1String("AND(")) ||
      upper.startsWith(QLatin1String("ORDER "))) {
    return QLatin1Char(' ') + criteria;
  }
  return QStringLiteral(" AND ") + criteria;
}

// Thrown by Run to stop with a message of its own. It is not an Exception, so main catches it
// separately; handlers for Exception inside Run do not stop it.
struct Failure {
  QString message;  // already shown when empty
};

// How many rows the selection's statement gives, counted by the server with the same parameters.
// A statement the server refuses reads as the window's grid would show it.
qint64 ContarSeleccion(const VClientDataSet& qbe, VDCOMConnection& cnx) {
  // Wraps the selection as SELECT COUNT(*) FROM (selection) CONTEO and sends it through the same
  // provider. The selection must already be built, because its text and parameters are read from
  // qbe, which itself is neither opened nor changed.
  VClientDataSet count;
  count.SetName(QStringLiteral("CdsConteoQbe"));
  count.SetProviderName(qbe.ProviderName());
  count.SetRemoteServer(&cnx);
  count.SetCommandText(QStringLiteral("SELECT COUNT(*) AS NRO_REGI FROM (") + qbe.CommandText() +
                       QStringLiteral(") CONTEO"));
  // The wrapped statement still contains the selection's parameters, so it needs their values too.
  count.Params() = qbe.Params();
  try {
    count.Open();
  } catch (const Exception& error) {
    // Only a refusal by the database gets the statement added to its message; for other failures,
    // such as a lost connection, the SQL would explain nothing.
    if (error.Kind() != ErrorKind::Database) throw;
    throw Exception(error.Message() + QStringLiteral("\rCriterio de Busqueda :\r") +
                    qbe.CommandText());
  }
  // A COUNT without grouping gives one row even when nothing is selected, so the field can be read
  // without testing for an empty result.
  return count.FieldByName(QStringLiteral("NRO_REGI"))->Value().ToInt64();
}

// The prepared report's pages as the preview would show them, into the file asked for.
QStringList SavePreview(const reporting::PreparedReport& pages, const QString& path) {
  if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
    reporting::ExportPdf(pages, path);
    return {path};
  }
  reporting::ExportPng(pages, path);
  // One page keeps the name as given. Several are listed with their number before the ending:
  // costos.png with 3 pages gives costos-1.png, costos-2.png and costos-3.png. The names are built
  // here and not returned by ExportPng, so the two must number pages in the same way.
  if (pages.PageCount() <= 1) return {path};
  QStringList files;
  // A dot is certain to be found, because ReadOptions accepts only names that end in .pdf or .png.
  const int dot = int(path.lastIndexOf(u'.'));
  for (int page = 1; page <= pages.PageCount(); ++page) {
    files << path.left(dot) + QStringLiteral("-%1").arg(page) + path.mid(dot);
  }
  return files;
}

// Follows the window's order: session, connection and login, permissions and company, selection,
// confirmation, report. Each step uses what the earlier ones stored in the session. It stops by
// throwing Failure or Exception, which main turns into a message and the error code, or by
// returning that code itself.
int Run(const Options& o, const QString& password) {
  // The session as the host's load call leaves it.
  const QString permisos = QString::number(o.company) + QLatin1Char('D');
  CargarArgumentosSesion({QStringLiteral("orvane-report"),
                          o.bridge ? QStringLiteral("BRIDGE") : QStringLiteral("DCOM"), o.alias,
                          o.server, o.user, password, permisos, QString(),
                          QStringLiteral(ORVANE_VERSION ";") +
                              QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))});
  SessionContext& s = Session();
  s.gStNombProg = QStringLiteral("ZPelcora");
  ui::Application::Instance().SetTitle(QStringLiteral("Reporte de Costos y Gastos"));
  // Registered only for a port given by the user. This and the certificate file have to be in
  // place before ConectarDCOM opens the connection.
  if (o.bridgePort > 0) {
    rpc::ClassRegistry::Instance().Register({QString::fromLatin1(rpc::kPelcoraBridgeClassId),
                                             QString::fromLatin1(rpc::kPelcoraBridgeProgId),
                                             rpc::ServedBy::Bridge, o.bridgePort});
  }
  if (!o.tlsCa.isEmpty()) rpc::SetTlsRootCertificatesFile(o.tlsCa);

  TDtmPelcora dtm;
  VDCOMConnection cnx;
  cnx.SetName(QStringLiteral("DCOMCnction"));
  dtm.QryQbe->SetRemoteServer(&cnx);
  VClientDataSet temporal;
  temporal.SetName(QStringLiteral("CdsTemporal"));
  temporal.SetProviderName(QStringLiteral("DtsPTemporal"));
  temporal.SetRemoteServer(&cnx);
  ui::Dialogs& dialogs = ui::Dialogs::Current();

  // The window start.
  s.gStDirIP = PrimeraDireccionIP();
  ConfigurarConexion(cnx, dtm.QryQbe->FieldNames());
  ConectarDCOM(cnx, s.gStProtocolo, s.gStParSrv);
  const VariantList login = IniciarSesion(cnx);
  // The empty Failure ends the run without a second message, the reason having been shown already.
  if (!VerificarSesion(login, ui::Application::Instance().Title())) throw Failure{};
  // An answer shorter than expected gives an empty Variant for the missing element instead of an
  // index out of range.
  auto element = [&login](int i) { return i < int(login.size()) ? login[size_t(i)] : Variant(); };
  s.gStMotor = element(respuesta_login::kMotor).ToString();
  // Must come before the permission checks below, which would otherwise work on the provisional
  // text set at the start.
  s.gStPermisos = element(respuesta_login::kPermisos).ToString();
  if (!PgnVerificarPermisos()) throw Failure{};
  if (PEjePerm() == TPermisoEjecucion::Deshabilitar) {
    throw Failure{QStringLiteral("El usuario %1 no tiene permiso para ejecutar el reporte en la "
                                 "empresa %2.")
                      .arg(s.gStCodiUsua, s.gStCodiEmpr)};
  }
  if (!VerificarEmpresas(login)) throw Failure{};
  const TEmpresasUsuario companies = LlenarEmpresas(login);
  // Codes and names are parallel lists, so this one position serves for both.
  const int index = int(companies.Codigos.indexOf(s.gStCodiEmpr));
  if (index < 0) {
    throw Failure{QStringLiteral("Usuario No tiene permiso de acceso a ésta empresa!!!")};
  }
  // The period was typed in the server's date format, so the format has to be set before
  // ValidarSeleccion looks at the dates.
  AplicarFormatoFecha(element(respuesta_login::kFormatoFecha).ToString());
  AsignarEmpresa(cnx, companies.Codigos.at(index));
  s.gInSessionID = element(respuesta_login::kSesion).ToInt();
  Print(stderr, QStringLiteral("Empresa %1 %2, usuario %3.")
                    .arg(s.gStCodiEmpr, companies.Nombres.value(index).trimmed(), s.gStCodiUsua));

  // The selection button's checks and selection.
  QString typeName;
  // No result is tested here, so a refused selection can stop the run only through an exception.
  ValidarSeleccion(temporal, o.company, o.type, typeName, o.from, o.to);
  TZVDBQbe selection;
  selection.SetTag(1);  // the selection's SQL has its WHERE clause
  selection.SetDataset(dtm.QryQbe);
  // The callback keeps references to dtm and o, and both outlive selection.
  selection.SetOnSetupParametros(
      [&] { AsignarParametrosSeleccion(*dtm.QryQbe, o.type, o.from, o.to); });
  selection.Inicializar(false);
  selection.FCodEmpr = s.gStCodiEmpr;
  // The window opens its grid on the selection; here only its size is shown, so the server
  // counts it rather than sending every row.
  selection.ArmarZquery(SelectionCriteria(o.criteria));
  // Has to follow ArmarZquery, as it counts the statement that QryQbe holds at this moment.
  const qint64 selected = ContarSeleccion(*dtm.QryQbe, cnx);
  Print(stderr, QStringLiteral("Tipo de contabilización %1 %2: %3 movimiento(s) seleccionados.")
                    .arg(o.type, typeName.trimmed())
                    .arg(selected));

  // The OK button.
  const QString layout = TiposReporte()[size_t(o.layout)];
  // Goes through the installed dialogs, so the question appears on the console. An answer other
  // than Yes ends with the error code and no further message.
  if (dialogs.MessageDlg(
          QStringLiteral("¿Generar Reporte de Costos y Gastos ") + layout + QLatin1Char('?'),
          ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo) != ui::ModalResult::Yes) {
    return kExitError;
  }
  if (selected == 0) {
    throw Failure{QStringLiteral("No se han seleccionado datos para generar el reporte.")};
  }
  const QString path = RutaReporte(temporal, o.company, layout, o.output);
  reporting::Report report;
  QStringList previewFiles;
  // The preview hook belongs to the console dialogs alone; with other dialogs the cast gives null
  // and no preview is saved.
  ui::ConsoleDialogs* console = dynamic_cast<ui::ConsoleDialogs*>(&dialogs);
  if (console && !o.savePreview.isEmpty()) {
    // Set before the request, because the preview is raised while SolicitarReporte runs. The names
    // collected here are printed at the end.
    console->SetOnPreview([&](reporting::Report& r) {
      previewFiles = SavePreview(r.PreparedPages(), o.savePreview);
    });
  }
  Print(stderr, QStringLiteral("Generando el reporte..."));
  // Receives the text of the statement counted above, so the report is asked for on the same
  // selection.
  const int result = SolicitarReporte(cnx, report, nullptr, path, o.layout, o.output, o.type,
                                      o.from, o.to, dtm.QryQbe->CommandText());

  // Closing the window tells the server the program is left; its errors do not matter here.
  try {
    Variant program(s.gStNombProg);
    cnx.AppServer().Call(QStringLiteral("ActualizarSalidas"), {program});
  } catch (const Exception& e) {
    Print(stderr, QStringLiteral("orvane-report: ActualizarSalidas: ") + e.Message());
  }
  // Tested only after the server has been told that the program is left, so that a failed report
  // sends that notice as well.
  if (result != 0) return kExitError;
  // Standard output carries file names and nothing else. A prepared report without --save-preview
  // leaves no file, so nothing is printed for it.
  if (o.output == 0) {
    for (const QString& file : previewFiles) Print(stdout, file);
  } else {
    Print(stdout, path);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A console program: it draws only into files.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  rtl::PrepareRuntimeFolder();
  // Qt picks its platform plugin while this object is built, so the variable above has to be set
  // first; a value already in the environment is kept.
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvane-report"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
  const Options options = ReadOptions(app);
  QString password;
  // Comes after ReadOptions, so a wrong command line is reported without waiting for a password.
  if (!rtl::ReadPasswordLine(&password))
    UsageError(QStringLiteral("no password on standard input"));

  ui::ConsoleDialogs console(stderr);
  // Declared after console, so it is destroyed first and the dialogs are never left pointing at a
  // console that is gone. The console writes to standard error to keep the file names on standard
  // output apart.
  ui::ScopedDialogs installed(console);
  // Both kinds of failure end with the same exit code; an empty Failure message prints nothing,
  // not even a blank line.
  try {
    return Run(options, password);
  } catch (const Failure& f) {
    if (!f.message.isEmpty()) Print(stderr, f.message);
  } catch (const Exception& e) {
    Print(stderr, e.Message());
  }
  return kExitError;
}
