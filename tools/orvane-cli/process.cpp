// orvane-cli process: a server process run from the command line, as a process window runs it.

#include "process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "module/SessionContext.h"
#include "platform/data/field.h"
#include "platform/data/params.h"
#include "platform/rpc/class_registry.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/exception.h"
#include "process/TnxProcesoClient.h"
#include "remote/TnxParametros.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"

namespace orvane::cli {

namespace {

// The signal handler does no more than raise this flag, since little else is allowed inside a
// handler. A timer in RunProcess polls it and sends the cancel request from normal code.
std::atomic<bool> gCancelar{false};

void AlInterrumpir(int) {
  gCancelar = true;
  std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the program at once
}

// Does not return, so code after a failed check can rely on what was checked.
[[noreturn]] void Mal(const QString& texto) { rtl::CommandLineError(texto); }

// NAME=TYPE:VALUE with TYPE string, smallint, integer or float.
void AgregarParametro(TnxParametros& params, const QString& texto) {
  // The colon is looked for only after the equals sign, so the value may hold more of either:
  // HORA=string:10:30 gives HORA, string and "10:30". A position of 0 or less means an empty name
  // or no equals sign.
  const int igual = texto.indexOf(u'=');
  const int dosPuntos = texto.indexOf(u':', igual + 1);
  if (igual <= 0 || dosPuntos < 0)
    Mal(QStringLiteral("--param %1: expected NAME=TYPE:VALUE").arg(texto));
  const QString nombre = texto.left(igual);
  const QString tipo = texto.mid(igual + 1, dosPuntos - igual - 1).toLower();
  const QString valor = texto.mid(dosPuntos + 1);
  // Starts true because the string branch converts nothing and cannot fail.
  bool ok = true;
  if (tipo == QLatin1String("string")) {
    params.SetParam(nombre, Variant(valor));
  } else if (tipo == QLatin1String("smallint")) {
    // Text outside -32768 to 32767, such as 40000, makes toShort return 0 and clear ok. The 0 is
    // stored for a moment, but the check at the end stops the program before it can be used.
    params.SetParam(nombre, Variant::FromInt16(static_cast<int16_t>(valor.toShort(&ok))));
  } else if (tipo == QLatin1String("integer")) {
    params.SetParam(nombre, Variant::FromInt32(valor.toInt(&ok)));
  } else if (tipo == QLatin1String("float")) {
    params.SetParam(nombre, Variant::FromDouble(valor.toDouble(&ok)));
  } else {
    Mal(QStringLiteral("--param %1: the type is string, smallint, integer or float").arg(texto));
  }
  if (!ok) Mal(QStringLiteral("--param %1: %2 is not a valid %3").arg(texto, valor, tipo));
}

// Hours are neither padded nor wrapped at a day: 3725 seconds gives 1:02:05 and 90000 gives
// 25:00:00.
QString Duracion(qint64 segundos) {
  return QStringLiteral("%1:%2:%3")
      .arg(segundos / 3600)
      .arg(segundos / 60 % 60, 2, 10, QChar(u'0'))
      .arg(segundos % 60, 2, 10, QChar(u'0'));
}

// One line that rewrites itself: bar, count, elapsed and remaining time, last record.
void MostrarAvance(int hechos, int total, qint64 ms, const QString& ultimo) {
  const int ancho = 30;
  // Capped at 1 so that a count beyond the total cannot make the unfilled part of the bar negative
  // in length; a total of zero draws an empty bar. With 45 of 120 the share is 0.375, which fills
  // 11 of the 30 places and prints 37%.
  const double parte = total > 0 ? std::min(1.0, double(hechos) / total) : 0;
  const int llenos = static_cast<int>(parte * ancho);
  QString barra = QString(llenos, u'#') + QString(ancho - llenos, u'.');
  QString restante = QStringLiteral("--:--:--");
  // Assumes the remaining records take as long on average as those done: 45 of 120 after 90000 ms
  // gives 90000 * 75 / 45 / 1000 = 150 seconds, shown as 0:02:30. Before the first record there is
  // no average, and the dashes stay.
  if (hechos > 0 && total >= hechos) restante = Duracion(ms * (total - hechos) / hechos / 1000);
  // The carriage return goes back to the start of the line and the closing escape sequence erases
  // what a longer earlier line left behind. It goes to standard error so that standard output
  // holds only the results.
  std::fprintf(stderr, "\r[%s] %d de %d %3d%%  transcurrido %s  restante %s  %s\033[K",
               qPrintable(barra), hechos, total, static_cast<int>(parte * 100),
               qPrintable(Duracion(ms / 1000)), qPrintable(restante), qPrintable(ultimo.left(40)));
  std::fflush(stderr);
}

}  // namespace

// Works in stages that depend on each other: check the options, log in, open the records, set up
// the process, run it while two timers watch, then print the results. The login must come before
// the progress query, which uses the session number it returns.
int RunProcess(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "orvane-cli process: runs a server process over worker threads, as a process window does.\n"
      "The records come from --query (one worker each range of them); Ctrl-C asks the server to "
      "cancel. Exit code: 0 done, 1 failed, 130 cancelled, 2 wrong command line."));
  parser.addHelpOption();
  parser.addOptions({
      {QStringLiteral("server"), QStringLiteral("The application server."),
       QStringLiteral("host[:port]")},
      {QStringLiteral("alias"), QStringLiteral("Connection alias."), QStringLiteral("alias"),
       QStringLiteral("ORVANE")},
      {QStringLiteral("user"), QStringLiteral("User code."), QStringLiteral("user")},
      {QStringLiteral("password-stdin"), QStringLiteral("Read the password from standard input.")},
      {QStringLiteral("company"), QStringLiteral("Company number."), QStringLiteral("n"),
       QStringLiteral("1")},
      {QStringLiteral("program"), QStringLiteral("Program whose process runs (default ZPelcora)."),
       QStringLiteral("code"), QStringLiteral("ZPelcora")},
      {QStringLiteral("function"),
       QStringLiteral("Server function each worker calls (default Procesar: the program's)."),
       QStringLiteral("name"), QStringLiteral("Procesar")},
      {QStringLiteral("threads"), QStringLiteral("Workers, 1 to 20 (default 1)."),
       QStringLiteral("n"), QStringLiteral("1")},
      {QStringLiteral("key"),
       QStringLiteral("Key fields, ;-separated: records sharing them stay in "
                      "one worker."),
       QStringLiteral("fields")},
      {QStringLiteral("query"), QStringLiteral("SQL of the records to process."),
       QStringLiteral("sql")},
      {QStringLiteral("param"),
       QStringLiteral("A named parameter of the process, NAME=TYPE:VALUE (string, smallint, "
                      "integer, float)."),
       QStringLiteral("param")},
      {QStringLiteral("transaction"), QStringLiteral("Each worker's work in one transaction.")},
      {QStringLiteral("send-data"), QStringLiteral("Send each worker its records as XML data.")},
      {QStringLiteral("progress-buffer"), QStringLiteral("Records between progress reports."),
       QStringLiteral("n"), QStringLiteral("1")},
  });
  // parse() takes the first item for the program's name and skips it, so the application path is
  // put in front; without it the first real option would be lost. Unlike process(), it reports
  // errors back, which lets Mal word them.
  if (!parser.parse(QStringList{QCoreApplication::applicationFilePath()} + arguments)) {
    Mal(parser.errorText());
  }
  // Handled before the required options are checked, so --help works alone; showHelp ends the
  // program.
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  if (!parser.positionalArguments().isEmpty()) Mal(QStringLiteral("process takes no arguments"));
  const QString server = parser.value(QStringLiteral("server"));
  if (server.isEmpty()) Mal(QStringLiteral("--server is required"));
  if (const QString problema = rtl::ServerAddressProblem(server); !problema.isEmpty()) {
    Mal(QStringLiteral("--server: ") + problema);
  }
  if (!parser.isSet(QStringLiteral("user")) || !parser.isSet(QStringLiteral("password-stdin"))) {
    Mal(QStringLiteral("--user and --password-stdin are required"));
  }
  bool ok = false;
  const int empresa = parser.value(QStringLiteral("company")).toInt(&ok);
  if (!ok) Mal(QStringLiteral("--company must be a company number"));
  const int hilos = parser.value(QStringLiteral("threads")).toInt(&ok);
  if (!ok || hilos < 1 || hilos > 20) Mal(QStringLiteral("--threads must be 1 to 20"));
  const int buffer = parser.value(QStringLiteral("progress-buffer")).toInt(&ok);
  if (!ok || buffer < 1) Mal(QStringLiteral("--progress-buffer must be a positive number"));
  // Workers divide the records of the query among them, so without a query there is nothing for a
  // second one to do.
  if (hilos > 1 && !parser.isSet(QStringLiteral("query"))) {
    Mal(QStringLiteral("several --threads need the --query of their records"));
  }
  QString clave;
  // Read after the option checks above, so that those errors are reported without waiting for
  // input.
  if (!rtl::ReadPasswordLine(&clave)) Mal(QStringLiteral("no password on standard input"));

  // The session values a process window would hold.
  SessionContext& s = Session();
  s.gStProtocolo = QStringLiteral("DCOM");
  s.gStParSrv = server;
  s.gStAliasCnx = parser.value(QStringLiteral("alias"));
  s.gStCodiUsua = parser.value(QStringLiteral("user")).trimmed().toUpper();
  s.gStPassUsua = clave;
  s.gStNombProg = parser.value(QStringLiteral("program"));
  s.gStCodiEmpr = QString::number(empresa);
  s.gStDirIP = QStringLiteral("127.0.0.1");

  VDCOMConnection cnx;
  cnx.SetName(QStringLiteral("DCOMCnction"));
  ConfigurarConexionDCOM(
      cnx, {s.gStProtocolo, server, QString::fromLatin1(rpc::kPelcoraServerClassId),
            QString::fromLatin1(rpc::kPelcoraServerProgId), QString(), QString(), QString()});
  ConectarDCOM(cnx, s.gStProtocolo, server);
  Variant datos{Variant(s.gStAliasCnx), Variant(s.gStCodiUsua),      Variant(clave),
                Variant(QString()),     Variant::FromInt32(empresa), Variant(s.gStNombProg),
                Variant(s.gStDirIP),    Variant(s.gStProtocolo)};
  Variant respuesta = Variant::EmptyArray(), error = Variant(QString());
  // A result other than 0 means that the login failed, and the reason is then in error.
  if (cnx.AppServer().Call(QStringLiteral("ProgramLogin"), {datos, respuesta, error}).ToInt() !=
      0) {
    std::fprintf(stderr, "orvane-cli: Error al iniciar sesión: %s\n", qPrintable(error.ToString()));
    return 1;
  }
  if (respuesta.Count() > 12 && respuesta[4].ToBool()) {
    std::fprintf(stderr, "orvane-cli: %s\n", qPrintable(respuesta[3].ToString()));
    return 1;
  }
  s.gInSessionID = respuesta[12].ToInt();
  s.gStTipoUsuario.clear();  // the server takes the user's type in the company

  VClientDataSet registros;
  registros.SetRemoteServer(&cnx);
  registros.SetProviderName(QStringLiteral("DtsPTemporal"));
  // Without --query the dataset stays closed, and the Active() test further down leaves the
  // process without a record source.
  if (parser.isSet(QStringLiteral("query"))) {
    registros.SetCommandText(parser.value(QStringLiteral("query")));
    registros.Open();
  }

  // Holds pointers to cnx and, later, to registros. Both are declared earlier and so are destroyed
  // after it; keep that order.
  TnxProcesoClient proceso(nullptr, &cnx);
  proceso.Init();
  for (const QString& p : parser.values(QStringLiteral("param")))
    AgregarParametro(*proceso.nxParams, p);
  if (registros.Active()) proceso.setConsulta(&registros, parser.value(QStringLiteral("key")));
  proceso.setNumHilos(hilos)
      .setManejaTrnx(parser.isSet(QStringLiteral("transaction")))
      .setEnviaData(parser.isSet(QStringLiteral("send-data")))
      .SetProgressBuffer(buffer);
  // Only the record count is handed over here; the progress line is drawn by MostrarAvance from
  // the timers' side.
  proceso.setBarraProgreso(nullptr, proceso.InCantReg(), nullptr, nullptr, nullptr, nullptr);

  // The registry's figures twice a second while the workers run.
  VClientDataSet avance;
  avance.SetRemoteServer(&cnx);
  avance.SetProviderName(QStringLiteral("DtsPGnRgpro"));
  avance.Params()
      .CreateParam(data::FieldType::Smallint, QStringLiteral("PSM_COD_EMPR"))
      .SetAsSmallInt(empresa);
  // The session number from the login is part of the key of the progress figures, next to the
  // company.
  avance.Params()
      .CreateParam(data::FieldType::Integer, QStringLiteral("PIN_RMT_IPRO"))
      .SetAsInteger(s.gInSessionID);
  QElapsedTimer reloj;
  // Timer callbacks run only when this thread processes events, so both the figures and the answer
  // to Ctrl-C depend on events being processed during Procesar.
  QTimer vigia;
  bool cancelacionPedida = false;
  // Ctrl-C is answered within a moment, whatever the pace of the figures.
  QTimer atento;
  QObject::connect(&atento, &QTimer::timeout, [&] {
    // gCancelar stays true once raised, so cancelacionPedida is what keeps the request from being
    // sent again at each 20 ms tick.
    if (gCancelar && !cancelacionPedida) {
      cancelacionPedida = true;
      std::fprintf(stderr, "\norvane-cli: cancelación solicitada\n");
      proceso.SolicitarCancelacion();
    }
  });
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    // Closing and reopening the dataset fetches fresh figures from the server. That call can fail,
    // and an exception must not escape from a slot into Qt's event loop.
    try {
      avance.Close();
      avance.Open();
      // The local record count serves as the total until the server reports a positive one of its
      // own.
      int total = proceso.InCantReg(), hechos = 0;
      QString ultimo;
      if (!avance.IsEmpty()) {
        hechos = avance.FieldByName(QStringLiteral("NRO_REGI"))->AsInteger();
        if (const int n = avance.FieldByName(QStringLiteral("NUM_RGPR"))->AsInteger(); n > 0)
          total = n;
        ultimo = avance.FieldByName(QStringLiteral("NOM_EMPL"))->AsString().trimmed();
      }
      MostrarAvance(hechos, total, reloj.elapsed(), ultimo);
    } catch (const Exception&) {
      // the figures show again at the next tick
    }
  });
  // The clock and the timers start here and not earlier, so connecting and opening the query do
  // not count as elapsed time. If the run never gets this far, reloj stays invalid and no closing
  // progress line is drawn.
  proceso.SetOnBeforeProceso([&](QObject*) {
    reloj.start();
    MostrarAvance(0, proceso.InCantReg(), 0, QString());
    atento.start(20);
    vigia.start(500);
  });
  // Kept until the program ends: a Ctrl-C after the run only finds it done.
  std::signal(SIGINT, AlInterrumpir);
  // Up to the signal call above, Ctrl-C kept its default action and ended the program during login
  // or query. From here the first one only asks for a cancel.
  proceso.Procesar(parser.value(QStringLiteral("function")));
  // Stopped before the last line is drawn, so that no late tick can overwrite it.
  vigia.stop();
  atento.stop();
  // A run shorter than a tick, or whose last figures fell between ticks, still ends on its count.
  if (!proceso.ProcesoCancelado() && reloj.isValid()) {
    MostrarAvance(proceso.TotalRegistros(), proceso.TotalRegistros(), reloj.elapsed(), QString());
  }
  std::fprintf(stderr, "\n");

  // Printed after the run, so the parameters show the values they hold at its end. Each line is a
  // name, a tab and a value, which scripts can split.
  for (int i = 0; i < proceso.nxParams->Count(); ++i) {
    std::printf("%s\t%s\n", qPrintable(proceso.nxParams->ByIndex(i)->Nombre()),
                qPrintable(proceso.nxParams->ByIndex(i)->AsString()));
  }
  std::printf("REGISTROS\t%d\nHILOS\t%d\nTIEMPO\t%s\n", proceso.TotalRegistros(),
              proceso.NumeroHilos(), qPrintable(proceso.TimeEllapsed()));
  std::fflush(stdout);
  QString errores = proceso.StError().trimmed();
  if (!errores.isEmpty()) {
    // CR LF pairs are replaced first; the other way round each pair would turn into two line
    // breaks.
    errores.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    std::fprintf(stderr, "orvane-cli: %s\n", qPrintable(errores));
  }
  // Tested before the result, so a cancelled run gives 130 whatever result it left. The number
  // follows the shell convention of 128 plus the signal, SIGINT being 2.
  if (proceso.ProcesoCancelado()) {
    std::fprintf(stderr, "orvane-cli: proceso cancelado\n");
    return 130;
  }
  // Other results are folded into 1, which keeps them from being mistaken for 2 or 130.
  return proceso.InResultado() == 0 ? 0 : 1;
}

}  // namespace orvane::cli
