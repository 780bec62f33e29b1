/*
 * Runs one operation of a SOAP file service from command-line words and prints its answer. The
 * operation's description in the registry drives it: Run builds one value per parameter,
 * SetArgument and SetFile fill those values in place, and the same vector goes to the client's
 * Invoke. The answer leaves through PrintRecord as text lines or through WriteBytes as raw bytes.
 * Bad input travels as UsageError, which RunAttachment keeps apart from Exception when it picks
 * the exit code.
 */
#include "attachment.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

#include "notes/AttachmentContract.h"
#include "notes/VHTTPRIOServiceManager.h"
#include "notes/VMTOMServiceManager.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/paths.h"

namespace orvane::cli {

namespace {

// Thrown from any depth below Run for a mistake in the command line or its input. It has a handler
// of its own in RunAttachment and gives exit code 2.
struct UsageError {
  QString message;
};

// Built on first use, with a buffer on top of stdio's. main.cpp flushes a different stream of the
// same name, which does not empty this one.
QTextStream& Out() {
  static QTextStream out(stdout);
  return out;
}

// An empty line gives an empty string; end of input with nothing read, or a read error, throws.
// fgets keeps the line end, so the loop strips it. One call takes at most 4095 bytes, as the
// buffer also holds the closing zero.
QString ReadLine() {
  char buffer[4096];
  if (!std::fgets(buffer, sizeof buffer, stdin))
    throw UsageError{QStringLiteral("nothing on standard input")};
  QString line = QString::fromUtf8(buffer);
  while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return line;
}

QString ElementList(const soap::RemotableClass& cls) {
  QStringList names;
  for (const soap::ElementInfo& e : cls.elements) names << e.xmlName;
  return names.join(QStringLiteral(", "));
}

// NAME=VALUE: an argument of the operation, or an element of its record argument by its path
// (EMPRESA, InfoFile.NOMBRE_ARCHIVO, or with the argument's name: P_KEY_FILE.EMPRESA).
void SetArgument(const soap::OperationInfo& op, std::vector<soap::Value>& args,
                 const QString& assignment) {
  // Only the first equals sign separates, so CONN=a=b sets CONN to a=b. The test below refuses
  // both a missing sign (-1) and an empty name (0).
  const int eq = assignment.indexOf(QLatin1Char('='));
  if (eq <= 0) throw UsageError{QStringLiteral("--set %1: expected NAME=VALUE").arg(assignment)};
  QStringList path = assignment.left(eq).split(QLatin1Char('.'));
  const QString value = assignment.mid(eq + 1);
  // Index of the record parameter, or -1. The scan goes on after finding one, so a plain argument
  // declared later still wins; the record's elements are tried only when none matched.
  int record = -1;
  for (size_t i = 0; i < op.params.size(); ++i) {
    const soap::ParamInfo& p = op.params[i];
    if (p.type.kind == soap::ValueKind::Record) {
      record = static_cast<int>(i);
      // With a parameter named P_KEY_FILE, P_KEY_FILE.EMPRESA is cut to EMPRESA, the short form. A
      // name standing alone is kept, because the walk below needs at least one part.
      if (path.size() > 1 && path.front() == p.name) path.removeFirst();
    } else if (path.size() == 1 && p.name == path.front()) {
      if (p.type.kind == soap::ValueKind::Bytes)
        throw UsageError{QStringLiteral("%1 is a file: give it with --file").arg(p.name)};
      if (p.type.kind == soap::ValueKind::String) {
        args[i] = soap::Value::Text(value);
        return;
      }
      bool ok = false;
      const qint64 n = value.trimmed().toLongLong(&ok);
      // The cast shows whether the number fits 32 bits: 2147483648 comes back as -2147483648,
      // differs and is refused. Kinds other than Int32 keep the 64-bit range here.
      if (!ok || (p.type.kind == soap::ValueKind::Int32 && n != static_cast<qint32>(n)))
        throw UsageError{QStringLiteral("%1: '%2' is no %3").arg(p.name, value, p.type.Name())};
      args[i] = soap::Value::Int(n);
      return;
    }
  }
  if (record < 0) {
    QStringList names;
    for (const soap::ParamInfo& p : op.params) names << p.name;
    throw UsageError{QStringLiteral("%1 has no argument %2 (%3)")
                         .arg(op.name, path.join(QLatin1Char('.')),
                              names.isEmpty() ? QStringLiteral("it takes none")
                                              : QStringLiteral("its arguments: ") +
                                                    names.join(QStringLiteral(", ")))};
  }
  soap::Remotable* target = args[record].record.get();
  // Each part but the last has to name a record. For InfoFile.NOMBRE_ARCHIVO the first pass moves
  // target to the InfoFile record and the second sets NOMBRE_ARCHIVO in it.
  for (int i = 0; i < path.size(); ++i) {
    const int index = target->Class().IndexOf(path[i]);
    if (index < 0) {
      throw UsageError{QStringLiteral("%1 has no element %2 (its elements: %3)")
                           .arg(target->Class().xmlType, path[i], ElementList(target->Class()))};
    }
    const soap::TypeRef& type = target->Class().elements[index].type;
    if (i + 1 < path.size()) {
      if (type.kind != soap::ValueKind::Record)
        throw UsageError{QStringLiteral("%1 is no record").arg(path.mid(0, i + 1).join('.'))};
      target = &target->RecordAt(index);
      continue;
    }
    if (type.kind == soap::ValueKind::Record)
      throw UsageError{QStringLiteral("%1 is a record: set its elements (%2)")
                           .arg(path[i], ElementList(*type.record))};
    if (type.kind == soap::ValueKind::Bytes)
      throw UsageError{QStringLiteral("%1 is a file: give it with --file").arg(path[i])};
    // A text that does not convert to the element's type is a command-line mistake, so
    // ConvertError becomes UsageError and the exit code is 2.
    try {
      target->SetFromText(index, value);
    } catch (const ConvertError& e) {
      throw UsageError{e.Message()};
    }
  }
}

// The file goes to the operation's byte-array argument, or to its record's.
void SetFile(const soap::OperationInfo& op, std::vector<soap::Value>& args, const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly))
    throw UsageError{QStringLiteral("--file: cannot read %1: %2").arg(name, file.errorString())};
  const QByteArray data = file.readAll();
  for (size_t i = 0; i < op.params.size(); ++i) {
    const soap::ParamInfo& p = op.params[i];
    if (p.type.kind == soap::ValueKind::Bytes) {
      args[i] = soap::Value::Bytes(data);
      return;
    }
    if (p.type.kind == soap::ValueKind::Record) {
      // The first byte-array slot in declaration order gets the file. Only the record's direct
      // elements are looked at; records nested inside it are not entered.
      soap::Remotable& record = *args[i].record;
      for (size_t e = 0; e < record.Class().elements.size(); ++e) {
        if (record.Class().elements[e].type.kind == soap::ValueKind::Bytes) {
          record.Set(static_cast<int>(e), soap::Value::Bytes(data));
          return;
        }
      }
    }
  }
  throw UsageError{QStringLiteral("%1 takes no file").arg(op.name)};
}

void WriteBytes(const QByteArray& data, const QString& output) {
  if (output == QLatin1String("-")) {
    // fwrite goes past the text stream's buffer. Without this flush, lines already printed with
    // Out could land after the bytes.
    Out().flush();
    std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), stdout);
    std::fflush(stdout);
    return;
  }
  QFile file(output);
  // Truncate drops what the file held before. write may return -1 or a smaller count, as on a full
  // disk, so anything but the full size counts as failure.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
    throw InOutError(QStringLiteral("Cannot write %1: %2").arg(output, file.errorString()));
  std::fprintf(stderr, "%lld bytes written to %s\n", static_cast<long long>(data.size()),
               qPrintable(output));
}

// Each specified element on a line of its own: its path, a tab and its value.
void PrintRecord(const soap::Remotable& record, const QString& prefix, const QString& output) {
  const soap::RemotableClass& cls = record.Class();
  for (size_t i = 0; i < cls.elements.size(); ++i) {
    const int index = static_cast<int>(i);
    if (!record.Specified(index)) continue;
    const soap::ElementInfo& e = cls.elements[i];
    const soap::Value& v = record.At(index);
    const QString name = prefix + e.xmlName;
    switch (e.type.kind) {
      case soap::ValueKind::Record:
        // The nested call gets the path so far as its prefix, so a line reads
        // InfoFile.NOMBRE_ARCHIVO, the form that --set accepts.
        if (v.record) PrintRecord(*v.record, name + QLatin1Char('.'), output);
        break;
      case soap::ValueKind::Bytes:
        // With --output the bytes go there and the element gets no line; without it only their
        // size is printed, because raw bytes would break the line format.
        if (!output.isEmpty()) {
          WriteBytes(v.bytes, output);
        } else {
          Out() << name << "\t" << v.bytes.size() << " bytes\n";
        }
        break;
      case soap::ValueKind::Enum:
        Out() << name << "\t" << e.type.enumType->names.value(static_cast<int>(v.integer)) << "\n";
        break;
      case soap::ValueKind::String: {
        // replace changes the string it is called on, so it works on a copy. Escaping line breaks
        // keeps one element on one line.
        QString text = v.text;
        Out() << name << "\t" << text.replace(QLatin1Char('\n'), QStringLiteral("\\n")) << "\n";
        break;
      }
      default: Out() << name << "\t" << v.integer << "\n"; break;
    }
  }
}

QString OperationsHelp() {
  QString text;
  for (const soap::InterfaceInfo* iface : soap::InvokableRegistry::Instance().Interfaces()) {
    text += QStringLiteral("\n%1:\n").arg(iface->name);
    for (const soap::OperationInfo& op : iface->operations) {
      QStringList args;
      for (const soap::ParamInfo& p : op.params) args << p.name + QLatin1Char(':') + p.type.Name();
      text += QStringLiteral("  %1(%2)%3\n")
                  .arg(op.name, args.join(QStringLiteral(", ")),
                       op.result ? QStringLiteral(" -> ") + op.result->Name() : QString());
    }
  }
  return text;
}

int Run(const QStringList& arguments) {
  // Registration comes first: OperationsHelp, called while the description is built, and the
  // lookup by operation name both read the registry.
  RegisterVMTOMServiceManager();
  RegisterVHTTPRIOServiceManager();
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("orvane-cli attachment OPERATION: one operation of the suite's file "
                     "service; prints its T_SALIDA answer (or the record it answers) as "
                     "NAME<tab>VALUE lines.\nThe service is configured in section ADJUNTOS of "
                     "the configuration file (URLMTOM, URLHTTPRIO, NAMESPACEHOST, CONNECTTIMEOUT, "
                     "TIMEOUT, CAFILE); the options override it.\n") +
      OperationsHelp());
  parser.addHelpOption();
  parser.addOptions({
      {QStringLiteral("config"),
       QStringLiteral("The configuration file (default: Version/Textos.ini of the installation)."),
       QStringLiteral("file")},
      {QStringLiteral("url"), QStringLiteral("The endpoint of the operation's interface."),
       QStringLiteral("url")},
      {QStringLiteral("namespace-host"),
       QStringLiteral("Host part of the data-contract namespace."), QStringLiteral("host")},
      {QStringLiteral("connect-timeout"), QStringLiteral("Milliseconds to connect."),
       QStringLiteral("ms")},
      {QStringLiteral("timeout"), QStringLiteral("Milliseconds for the whole call."),
       QStringLiteral("ms")},
      {QStringLiteral("tls-ca"), QStringLiteral("Certificate authorities of the service (PEM)."),
       QStringLiteral("file")},
      {QStringLiteral("set"),
       QStringLiteral("An argument (CONN=…) or an element of the record argument (EMPRESA=1, "
                      "InfoFile.NOMBRE_ARCHIVO=…, OptionsFile=SaveAll)."),
       QStringLiteral("name=value")},
      {QStringLiteral("file"), QStringLiteral("The file the operation sends."),
       QStringLiteral("file")},
      {QStringLiteral("output"),
       QStringLiteral("Where a file the service answers goes (- for standard output)."),
       QStringLiteral("file")},
      {QStringLiteral("password-stdin"),
       QStringLiteral("Read the credential (PASSWORD, or CONN) from standard input.")},
  });
  parser.addPositionalArgument(QStringLiteral("operation"), QStringLiteral("The operation."));
  // parse, unlike process, reports errors to the caller and does not end the program, so they can
  // leave as UsageError. It takes the first list entry for the program name, which is why one is
  // put in front.
  if (!parser.parse(QStringList{QStringLiteral("orvane-cli attachment")} + arguments))
    throw UsageError{parser.errorText()};
  if (parser.isSet(QStringLiteral("help"))) {
    QString help = parser.helpText();
    help.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                 QStringLiteral("Usage: orvane-cli attachment"));
    Out() << help;
    return 0;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 1)
    throw UsageError{QStringLiteral("attachment takes one operation (see attachment --help)")};
  const QString name = positional[0];
  const soap::InterfaceInfo* iface = soap::InvokableRegistry::Instance().InterfaceOf(name);
  if (!iface) throw UsageError{QStringLiteral("no operation %1 (see attachment --help)").arg(name)};
  const soap::OperationInfo& op = *iface->Operation(name);

  QString config;
  if (parser.isSet(QStringLiteral("config"))) {
    config = parser.value(QStringLiteral("config"));
    if (!QFileInfo(config).isFile())
      throw UsageError{QStringLiteral("--config: no file %1").arg(config)};
  }
  soap::ServiceSettings settings = attachments::ServiceSettingsFor(iface->name, config);
  auto number = [&](const QString& option, int* target) {
    if (!parser.isSet(option)) return;
    bool ok = false;
    *target = parser.value(option).toInt(&ok);
    if (!ok || *target < 0)
      throw UsageError{QStringLiteral("--%1: not a number of milliseconds").arg(option)};
  };
  if (parser.isSet(QStringLiteral("url"))) settings.url = parser.value(QStringLiteral("url"));
  if (parser.isSet(QStringLiteral("namespace-host")))
    settings.namespaceHost = parser.value(QStringLiteral("namespace-host"));
  if (parser.isSet(QStringLiteral("tls-ca")))
    settings.caFile = parser.value(QStringLiteral("tls-ca"));
  number(QStringLiteral("connect-timeout"), &settings.connectTimeoutMs);
  number(QStringLiteral("timeout"), &settings.timeoutMs);
  if (settings.url.isEmpty()) {
    // Derives the configuration key from the interface name: a name such as IMTOMServiceManager
    // loses its first letter and the 14 characters of ServiceManager, which leaves MTOM and so
    // URLMTOM.
    QString key = iface->name.mid(1);
    key.chop(QStringLiteral("ServiceManager").size());
    throw UsageError{QStringLiteral("no address for %1: give --url, or set URL%2 in section "
                                    "ADJUNTOS of %3")
                         .arg(iface->name, key,
                              config.isEmpty() ? rtl::Paths::Map(QStringLiteral(
                                                     "C:\\Orvane\\Version\\Textos.ini"))
                                               : config)};
  }

  // One value per parameter, at the same index. Record parameters get an empty record here because
  // SetArgument and SetFile write into it without checking that there is one.
  std::vector<soap::Value> args(op.params.size());
  for (size_t i = 0; i < op.params.size(); ++i) {
    if (op.params[i].type.kind == soap::ValueKind::Record)
      args[i] = soap::Value::Record(op.params[i].type.record->create());
  }
  for (const QString& s : parser.values(QStringLiteral("set"))) SetArgument(op, args, s);
  if (parser.isSet(QStringLiteral("file"))) SetFile(op, args, parser.value(QStringLiteral("file")));
  if (parser.isSet(QStringLiteral("password-stdin"))) {
    if (!op.carriesCredentials)
      throw UsageError{QStringLiteral("%1 carries no credential").arg(op.name)};
    const bool password = std::any_of(op.params.begin(), op.params.end(), [](const auto& p) {
      return p.name == QLatin1String("PASSWORD");
    });
    // Going through SetArgument gives the credential the same checks as --set. Equals signs inside
    // it survive, since only the first one splits.
    SetArgument(op, args,
                (password ? QStringLiteral("PASSWORD=") : QStringLiteral("CONN=")) + ReadLine());
  }
  const QString output = parser.value(QStringLiteral("output"));
  // Checked before the call, so no request goes out for an answer that has nowhere to go. A file
  // inside a record needs no --output.
  const bool answersFile = op.result && op.result->kind == soap::ValueKind::Bytes;
  if (answersFile && output.isEmpty())
    throw UsageError{QStringLiteral("%1 answers a file: name it with --output").arg(op.name)};

  const soap::ServiceClient client(*iface, settings);
  soap::Value result = client.Invoke(op.name, args);
  // For such an operation the answer is taken from the first argument, which Invoke got by way of
  // args, and the returned value is not used.
  if (op.literalRecord) {
    if (args[0].record) PrintRecord(*args[0].record, QString(), output);
  } else if (answersFile) {
    WriteBytes(result.bytes, output);
  } else if (op.result && op.result->kind == soap::ValueKind::Record) {
    if (result.record) PrintRecord(*result.record, QString(), output);
  } else if (op.result) {
    Out() << op.ResultName() << "\t" << result.integer << "\n";
  }
  Out().flush();
  return 0;
}

}  // namespace

// Output printed so far is flushed before the error message, so the two keep their order.
// Exceptions of other types pass through to the caller.
int RunAttachment(const QStringList& arguments) {
  try {
    return Run(arguments);
  } catch (const UsageError& e) {
    Out().flush();
    std::fprintf(stderr, "orvane-cli: %s\n", qPrintable(e.message));
    return 2;
  } catch (const Exception& e) {
    Out().flush();
    QString text = e.Message();
    // Pairs are replaced before lone carriage returns. In the other order a CR LF pair would turn
    // into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "orvane-cli: %s\n", qPrintable(text));
    return 1;
  }
}

}  // namespace orvane::cli
