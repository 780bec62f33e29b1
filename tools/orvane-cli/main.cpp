// orvane-cli: the application server from the command line, through the module's own connection
// and remote dataset.
//
//   orvane-cli --server HOST[:PORT] [--bridge] --alias A --user U --password-stdin --company N
//              ping | login | query [--provider P] [--param NAME=TYPE:VALUE]… SQL
//              [--format table|csv|xml] | exec SQL
//              | call FUNCTION [--param NAME=TYPE:VALUE]… [--trace]
//   orvane-cli packet FILE [--format table|csv]
//   orvane-cli attachment OPERATION [--set NAME=VALUE]… [--file F] [--output F] (see --help)
//   orvane-cli process --server … --threads N --key K --query SQL [--param …] (see --help)

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSysInfo>
#include <QTextStream>
#include <cstdio>

#include "attachment.h"
#include "process.h"
#include "diagnostics/TnxDevLog.h"
#include "diagnostics/TnxLogErrores.h"
#include "output.h"
#include "platform/data/field.h"
#include "platform/rpc/class_registry.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/formatting.h"
#include "remote/TnxDCOM.h"
#include "remote/TnxParametros.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"

using namespace orvane;

namespace {

// Carries a message and the exit code main returns: 1 unless set otherwise, 2 when it comes from
// Usage. main catches it in a handler of its own, separate from Exception.
struct Failure {
  QString message;
  int code = 1;
};

[[noreturn]] void Usage(const QString& message) { throw Failure{message, 2}; }

// Buffered apart from stdio and from the stream of the same name in attachment.cpp, so main and
// CallFunction flush it before they write to standard error.
QTextStream& Out() {
  static QTextStream out(stdout);
  return out;
}

QString ReadPassword() {
  QString password;
  if (!rtl::ReadPasswordLine(&password)) Usage(QStringLiteral("no password on standard input"));
  return password;
}

// One --param option. Either value is final after ParseParam, or dateText holds a date that can
// only be read with the format from the login answer; Run then fills value from it before the
// parameter is used. type is set in both cases.
struct Param {
  QString name;
  data::FieldType type;
  Variant value;
  QString dateText;  // a date in the server's short date format, read once it is known
};

// A date or date-time in ISO 8601 ("2025-01-31", "2025-01-31T08:30:00", "2025-01-31 08:30:00");
// invalid when it is not one.
QDateTime IsoDateTime(const QString& value) {
  // The forms are tried in turn, and a date without a time becomes midnight. For text such as
  // 31/01/2025 all attempts fail, and the invalid result tells ParseParam to keep the text for the
  // server's format.
  QDateTime dt = QDateTime::fromString(value, Qt::ISODate);
  if (!dt.isValid()) dt = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!dt.isValid()) {
    const QDate date = QDate::fromString(value, Qt::ISODate);
    if (date.isValid()) dt = QDateTime(date, QTime(0, 0));
  }
  return dt;
}

// A date in the short date format the server gave at login ("dd/MM/yyyy"), with a time after it
// for a date-time.
bool ServerDate(const QString& value, const QString& format, rtl::DateTime* date) {
  rtl::FormatSettings settings = rtl::FormatSettings::Invariant();
  settings.ShortDateFormat = format;
  // The separator is the first character that is neither a letter nor a quote: dd/MM/yyyy gives a
  // slash, yyyy-MM-dd a hyphen. Without this the invariant separator would stay, which need not
  // match the format.
  for (QChar c : format) {
    if (!c.isLetter() && c != u'\'' && c != u'"') {
      settings.DateSeparator = c;
      break;
    }
  }
  return rtl::TryStrToDateTime(value, date, settings);
}

// NAME=TYPE:VALUE, TYPE one of string, smallint, integer, largeint, float, boolean, date,
// datetime; dates in ISO 8601 or in the server's short date format.
Param ParseParam(const QString& text) {
  const int eq = text.indexOf(QLatin1Char('='));
  // The colon is sought after the equals sign and only the first one splits, so
  // FECHA=datetime:2025-01-31T08:30:00 gives the type datetime and the value 2025-01-31T08:30:00
  // with its own colons intact.
  const int colon = text.indexOf(QLatin1Char(':'), eq + 1);
  if (eq <= 0 || colon < 0) Usage(QStringLiteral("--param %1: expected NAME=TYPE:VALUE").arg(text));
  Param p{text.left(eq), data::FieldType::Unknown, Variant(), QString()};
  const QString type = text.mid(eq + 1, colon - eq - 1).toLower();
  const QString value = text.mid(colon + 1);
  bool ok = true;
  if (type == QLatin1String("string")) {
    p.type = data::FieldType::String;
    p.value = Variant(value);
  } else if (type == QLatin1String("smallint") || type == QLatin1String("integer")) {
    p.type =
        type == QLatin1String("smallint") ? data::FieldType::Smallint : data::FieldType::Integer;
    p.value = Variant(value.toInt(&ok));
  } else if (type == QLatin1String("largeint")) {
    p.type = data::FieldType::LargeInt;
    p.value = Variant::FromInt64(value.toLongLong(&ok));
  } else if (type == QLatin1String("float")) {
    p.type = data::FieldType::Float;
    p.value = Variant(value.toDouble(&ok));
  } else if (type == QLatin1String("boolean")) {
    p.type = data::FieldType::Boolean;
    // The spelling is exact: TRUE or 1 is refused and not quietly taken as false, although the
    // type name itself may be in any case.
    ok = value == QLatin1String("true") || value == QLatin1String("false");
    p.value = Variant(value == QLatin1String("true"));
  } else if (type == QLatin1String("date") || type == QLatin1String("datetime")) {
    p.type = type == QLatin1String("date") ? data::FieldType::Date : data::FieldType::DateTime;
    const QDateTime dt = IsoDateTime(value);
    if (dt.isValid()) {
      p.value = Variant::FromDate(rtl::FromQDateTime(dt));
    } else {
      // No error yet, since the server's date format is not known before login. ok stays true and
      // value stays unset until Run converts the text.
      p.dateText = value;
    }
  } else {
    Usage(QStringLiteral("--param %1: unknown type %2").arg(text, type));
  }
  if (!ok) Usage(QStringLiteral("--param %1: %2 is not a valid %3").arg(text, value, type));
  return p;
}

// A value of a function's data-out as a line shows it: booleans true/false, dates in ISO 8601.
QString ValueText(const Variant& value) {
  if (value.IsBoolean()) return value.ToBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.IsDate()) {
    return rtl::ToQDateTime(value.ToDateTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  }
  QString text;
  if (value.TryToString(&text)) return text;
  return value.DebugText();  // arrays and bytes
}

// Has a buffer of its own, so it is flushed before fprintf writes to the same stderr; otherwise
// the lines could change order.
QTextStream& Err() {
  static QTextStream err(stderr);
  return err;
}

// A server function through Generic: the named parameters as its data-in; its data-out on
// standard output, a line per element (per parameter when it answers named parameters); its
// text, errors and warnings (and with --trace both sides' trace) on standard error.
int CallFunction(VDCOMConnection& cnx, const QString& name, const std::vector<Param>& params,
                 bool trace) {
  TnxDCOMClient dcom(nullptr, &cnx);
  dcom.nxLog->SetDebugMode(trace);
  for (const Param& p : params) dcom.nxParams->SetParam(p.name, p.value);
  // With no --param, vDataIn keeps the value the client object gave it. The debug marker is added
  // afterwards, so it joins the named parameters and is also sent when there are none.
  if (!params.empty()) dcom.nxParams->AssignToVarArray(dcom.vDataIn);
  if (trace)
    TnxDCOM::IncluirParametro(QStringLiteral("<%__DEBUGMODE%>"), QStringLiteral("1"), dcom.vDataIn);
  dcom.nxLog->Add(QStringLiteral("Ejecutando función Remota: ") + name);
  QString error;
  const int result = dcom.ExecRemoteFunction(name, dcom.vDataIn, dcom.vDataOut, error);

  if (result == 0) {
    // The answer comes in two shapes. Named parameters print as name, tab, value; a plain array
    // prints as index, tab, value, counting from 0. After a failed call vDataOut is not printed.
    if (TnxDCOM::ContieneParams(dcom.vDataOut)) {
      TnxParametros out;
      out.AssignFromVarArray(dcom.vDataOut);
      for (int i = 0; i < out.Count(); ++i) {
        Out() << out.ByIndex(i)->Nombre() << "\t" << ValueText(out.ByIndex(i)->Valor()) << "\n";
      }
    } else {
      for (int i = 0; i < dcom.vDataOut.Count(); ++i)
        Out() << i << "\t" << ValueText(dcom.vDataOut[i]) << "\n";
    }
  }
  Out().flush();
  const TnxLogErrores& errors = *dcom.nxLog->LogErrores();
  for (int i = 0; i < errors.Count(); ++i) {
    const QString row = errors.TextoCorto(i);
    // The row the server made of the failure itself says what the error text says.
    if (result == 0 || error.isEmpty() || !row.endsWith(error)) Err() << row << "\n";
  }
  if (trace) Err() << dcom.nxLog->GetLog().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Err().flush();
  // Thrown after the rows and the trace have been written, so a failed call still shows them. With
  // result 0 a remaining error text is only printed, and the exit code stays 0.
  if (result != 0)
    throw Failure{error.isEmpty() ? QStringLiteral("%1: resultado %2").arg(name).arg(result)
                                  : error};
  if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
  return 0;
}

void Print(data::ClientDataSet& ds, const QString& format) {
  if (format == QLatin1String("csv")) {
    cli::WriteCsv(ds, Out());
  } else if (format == QLatin1String("xml")) {
    Out() << ds.XMLData() << "\n";
  } else {
    cli::WriteTable(ds, Out());
  }
}

// A connection that is logged in: the constructor connects, calls ProgramLogin and throws Failure
// when the login is refused, so code that holds a Session can go straight to the server. The
// object owns the connection, and the references it hands out are valid only while it lives.
class Session {
 public:
  Session(const QCommandLineParser& args, const QString& password) {
    const QString server = args.value(QStringLiteral("server"));
    if (server.isEmpty()) Usage(QStringLiteral("--server is required"));
    if (const QString problem = rtl::ServerAddressProblem(server); !problem.isEmpty()) {
      Usage(QStringLiteral("--server: ") + problem);
    }
    protocol_ =
        args.isSet(QStringLiteral("bridge")) ? QStringLiteral("BRIDGE") : QStringLiteral("DCOM");
    // The bridge class is registered with the chosen port before the connection is configured and
    // opened, so that the port is known by then. Ports 1 to 65535 are accepted. Without the option
    // nothing is registered here.
    if (args.isSet(QStringLiteral("bridge-port"))) {
      bool ok = false;
      const int port = args.value(QStringLiteral("bridge-port")).toInt(&ok);
      if (!ok || port <= 0 || port > 65535) Usage(QStringLiteral("--bridge-port: not a port"));
      rpc::ClassRegistry::Instance().Register({QString::fromLatin1(rpc::kPelcoraBridgeClassId),
                                               QString::fromLatin1(rpc::kPelcoraBridgeProgId),
                                               rpc::ServedBy::Bridge, port});
    }
    cnx_.SetName(QStringLiteral("DCOMCnction"));
    ConfigurarConexionDCOM(
        cnx_, {protocol_, server, QString::fromLatin1(rpc::kPelcoraServerClassId),
               QString::fromLatin1(rpc::kPelcoraServerProgId),
               QString::fromLatin1(rpc::kPelcoraBridgeClassId),
               QString::fromLatin1(rpc::kPelcoraBridgeProgId), QStringLiteral("7e29f1a08bd4c635")});
    ConectarDCOM(cnx_, protocol_, server);

    bool ok = false;
    const int company = args.value(QStringLiteral("company")).toInt(&ok);
    if (!ok) Usage(QStringLiteral("--company must be a company number"));
    // The elements have no names, so their order is the contract with ProgramLogin: alias at 0,
    // user at 1, password at 2, company at 4, protocol at 7. Inserting one would shift those after
    // it.
    Variant data{Variant(args.value(QStringLiteral("alias"))),
                 Variant(args.value(QStringLiteral("user"))),
                 Variant(password),
                 Variant(QString()),
                 Variant::FromInt32(company),
                 Variant(QStringLiteral("ORVCLI")),
                 Variant(QStringLiteral("127.0.0.1")),
                 Variant(protocol_)};
    answer_ = Variant::EmptyArray();
    Variant error = QString();
    if (cnx_.AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer_, error}).ToInt() !=
        0) {
      throw Failure{QStringLiteral("Error al iniciar sesión: ") + error.ToString()};
    }
    // A result of 0 can still be a refusal: element 4 true means the login is not accepted, and
    // element 3 holds the reason. A count above 4 guarantees that both indexes exist. main turns
    // the carriage return into a line break.
    if (answer_.Count() > 4 && answer_[4].ToBool()) {
      throw Failure{QStringLiteral("Orvane\r") + answer_[3].ToString()};
    }
  }

  VDCOMConnection& Connection() { return cnx_; }
  const Variant& Answer() const { return answer_; }

 private:
  VDCOMConnection cnx_;
  QString protocol_;
  Variant answer_;
};

// The command, its argument count, the format and the form of the parameters are checked before
// the password is read and the session opened, so such a mistake costs no login. packet leaves
// before that point, since it needs no server.
int Run(QCoreApplication& app) {
  // The file service has a command line of its own.
  const QStringList all = QCoreApplication::arguments();
  // This command and process are recognised only as the first word, ahead of the parser below,
  // which does not know all their options. mid(2) drops the program name and the command word.
  if (all.size() > 1 && all[1] == QLatin1String("attachment"))
    return cli::RunAttachment(all.mid(2));
  if (all.size() > 1 && all[1] == QLatin1String("process")) return cli::RunProcess(all.mid(2));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The Orvane application server from the command line.\n\nCommands:\n"
      "  ping                 the server's name, version and time\n"
      "  login                the login answer, element by element\n"
      "  query SQL            rows of a statement (--provider, --param, --format)\n"
      "  exec SQL             runs a statement without rows; prints the rows affected\n"
      "  call FUNCTION        a server function through Generic (--param, --trace)\n"
      "  packet FILE          an XML data packet file, without a server (--format)\n"
      "  attachment OPERATION an operation of the file service (attachment --help)"));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({
      {QStringLiteral("server"), QStringLiteral("The application server."),
       QStringLiteral("host[:port]")},
      {QStringLiteral("bridge"), QStringLiteral("Go through the local bridge.")},
      {QStringLiteral("bridge-port"), QStringLiteral("Port of the local bridge (default 7212)."),
       QStringLiteral("port")},
      {QStringLiteral("alias"), QStringLiteral("Connection alias."), QStringLiteral("alias"),
       QStringLiteral("ORVANE")},
      {QStringLiteral("user"), QStringLiteral("User code."), QStringLiteral("user")},
      {QStringLiteral("password-stdin"),
       QStringLiteral("Read the password from the first line of standard input (asked for without "
                      "echo on a terminal).")},
      {QStringLiteral("company"), QStringLiteral("Company number."), QStringLiteral("n"),
       QStringLiteral("1")},
      {QStringLiteral("provider"), QStringLiteral("Provider of query (default DtsPTemporal)."),
       QStringLiteral("name"), QStringLiteral("DtsPTemporal")},
      {QStringLiteral("param"),
       QStringLiteral("A parameter of the statement or function, NAME=TYPE:VALUE (string, "
                      "smallint, integer, largeint, float, boolean, date, datetime). Dates in "
                      "ISO 8601 (2025-01-31, 2025-01-31T08:30:00) or in the server's short date "
                      "format (31/01/2025, 31/01/2025 08:30:00)."),
       QStringLiteral("param")},
      {QStringLiteral("trace"),
       QStringLiteral("call: ask for the server's trace and print it with the client's.")},
      {QStringLiteral("format"), QStringLiteral("table, csv or xml."), QStringLiteral("format"),
       QStringLiteral("table")},
      {QStringLiteral("tls-ca"),
       QStringLiteral("Certificate authorities of a remote server (PEM)."), QStringLiteral("file")},
  });
  parser.addPositionalArgument(QStringLiteral("command"),
                               QStringLiteral("ping, login, query, exec, call or packet"));
  rtl::ParseCommandLine(parser, app);

  const QStringList positional = parser.positionalArguments();
  if (positional.isEmpty()) Usage(QStringLiteral("no command given (see --help)"));
  const QString command = positional[0];
  const QString format = parser.value(QStringLiteral("format"));
  if (format != QLatin1String("table") && format != QLatin1String("csv") &&
      format != QLatin1String("xml")) {
    Usage(QStringLiteral("--format must be table, csv or xml"));
  }
  if (parser.isSet(QStringLiteral("tls-ca")))
    rpc::SetTlsRootCertificatesFile(parser.value(QStringLiteral("tls-ca")));

  if (command == QLatin1String("packet")) {
    if (positional.size() != 2) Usage(QStringLiteral("packet takes one file"));
    if (format == QLatin1String("xml")) Usage(QStringLiteral("packet prints table or csv"));
    data::ClientDataSet ds;
    ds.LoadFromFile(positional[1]);
    Print(ds, format);
    return 0;
  }

  static const QStringList known{QStringLiteral("ping"), QStringLiteral("login"),
                                 QStringLiteral("query"), QStringLiteral("exec"),
                                 QStringLiteral("call")};
  if (!known.contains(command)) Usage(QStringLiteral("unknown command %1").arg(command));
  if (!parser.isSet(QStringLiteral("password-stdin")) || !parser.isSet(QStringLiteral("user"))) {
    Usage(QStringLiteral("--user and --password-stdin are required"));
  }
  const bool wantsSql = command == QLatin1String("query") || command == QLatin1String("exec");
  const bool wantsArgument = wantsSql || command == QLatin1String("call");
  // The first comparison is true when an argument is missing or unwanted: query alone and ping
  // with one extra word both fail it. The second catches ping with two extra words, where the size
  // is 3. An SQL statement therefore has to be one quoted word.
  if (wantsArgument != (positional.size() == 2) || positional.size() > 2) {
    Usage(wantsSql ? QStringLiteral("%1 takes one SQL statement").arg(command)
          : command == QLatin1String("call") ? QStringLiteral("call takes one function name")
                                             : QStringLiteral("%1 takes no argument").arg(command));
  }
  std::vector<Param> params;
  for (const QString& p : parser.values(QStringLiteral("param"))) params.push_back(ParseParam(p));

  Session session(parser, ReadPassword());
  // Element 13 of the login answer is the server's short date format. A shorter answer falls back
  // to dd/MM/yyyy; the guard keeps the index in range.
  const QString dateFormat = session.Answer().Count() > 13 ? session.Answer()[13].ToString()
                                                           : QStringLiteral("dd/MM/yyyy");
  // Settles the dates ParseParam put off, before CallFunction or the dataset reads the values. A
  // date that fits neither form ends with exit code 2, though the login has been made.
  for (Param& p : params) {
    if (p.dateText.isEmpty()) continue;
    rtl::DateTime date = 0;
    if (!ServerDate(p.dateText, dateFormat, &date)) {
      Usage(QStringLiteral("--param %1: %2 is neither an ISO date (yyyy-MM-dd) nor one in the "
                           "server's format %3")
                .arg(p.name, p.dateText, dateFormat));
    }
    p.value = Variant::FromDate(date);
  }

  if (command == QLatin1String("login")) {
    const Variant& a = session.Answer();
    for (int i = 0; i < a.Count(); ++i) {
      const QString text = a[i].IsBoolean()
                               ? (a[i].ToBool() ? QStringLiteral("true") : QStringLiteral("false"))
                               : a[i].ToString();
      Out() << i << "\t" << text << "\n";
    }
    return 0;
  }
  if (command == QLatin1String("ping")) {
    Variant request{Variant(QStringLiteral("&Ping"))}, response = Variant::EmptyArray();
    const int result = session.Connection()
                           .AppServer()
                           .Call(QStringLiteral("Generic"), {request, response})
                           .ToInt();
    // On failure the first element of the response, if there is one, is the message. On success
    // elements 1 to 3 are read as name, version and time, so a zero result has to come with at
    // least four elements.
    if (result != 0)
      throw Failure{response.Count() > 0 ? response[0].ToString() : QStringLiteral("ping failed")};
    Out() << response[1].ToString() << " " << response[2].ToString() << " "
          << rtl::ToQDateTime(response[3].ToDateTime()).toString(Qt::ISODate) << "\n";
    return 0;
  }

  if (command == QLatin1String("call")) {
    return CallFunction(session.Connection(), positional[1], params,
                        parser.isSet(QStringLiteral("trace")));
  }

  // Declared after session, so it is destroyed first and does not outlive the connection it points
  // to.
  VClientDataSet ds;
  ds.SetName(QStringLiteral("CdsTemporal"));
  ds.SetRemoteServer(&session.Connection());
  // --provider applies to query; exec goes to DtsPTemporal whatever the option says.
  ds.SetProviderName(command == QLatin1String("exec") ? QStringLiteral("DtsPTemporal")
                                                      : parser.value(QStringLiteral("provider")));
  ds.SetCommandText(positional[1]);
  for (const Param& p : params) ds.Params().CreateParam(p.type, p.name).SetValue(p.value);
  if (command == QLatin1String("exec")) {
    Out() << ds.Execute() << "\n";
    return 0;
  }
  ds.Open();
  Print(ds, format);
  return 0;
}

}  // namespace

// Returns Run's code, the code a Failure carries, or 1 for an Exception. Standard output is
// flushed on each of these paths, and before the message in the two handlers, so partial results
// come ahead of it.
int main(int argc, char** argv) {
  rtl::PrepareRuntimeFolder();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvane-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
  try {
    const int code = Run(app);
    Out().flush();
    return code;
  } catch (const Failure& f) {
    Out().flush();
    QString text = f.message;
    // Messages such as the login refusal separate their lines with a lone carriage return, which
    // would make a terminal overwrite the line.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "orvane-cli: %s\n", qPrintable(text));
    return f.code;
  } catch (const Exception& e) {
    Out().flush();
    // the system's texts break lines with carriage returns alone
    QString text = e.Message();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "orvane-cli: %s\n", qPrintable(text));
    return 1;
  }
}
