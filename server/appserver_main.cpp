// orvane-appserver: the application server of the costs module.

#include <malloc.h>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSettings>
#include <cstdio>

#include "admin_commands.h"
#include "app_server_service.h"
#include "costs_report.h"
#include "demo_init.h"
#include "log.h"
#include "platform/db/database.h"
#include "platform/rtl/command_line.h"
#include "schema/schema.h"
#include "secrets.h"
#include "server_context.h"
#include "server_runner.h"
#include "store.h"

#include <grpcpp/impl/codegen/service_type.h>

using namespace orvane::server;

namespace {

// Ends the process at once with status 2. std::exit does not unwind the stack, so the destructors
// of main's locals do not run: whatever has to be undone, such as the demo data, must be undone
// before this is called.
[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "orvane-appserver: %s\n", qPrintable(message));
  std::exit(2);
}

// The configuration file holds what must not travel on a command line (the secret key) and the
// values clients are told at login.
void ReadConfigFile(const QString& path, ServerConfig* config) {
  // QSettings opens a path that does not exist as an empty configuration without an error, so a
  // mistyped file name would go unnoticed. The status check below covers a file that is there but
  // cannot be read or parsed.
  if (!QFileInfo(path).isFile())
    Fail(QStringLiteral("the configuration file %1 does not exist").arg(path));
  QSettings ini(path, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) Fail(QStringLiteral("cannot read %1").arg(path));
  // The group stays open to the end, and ReadLimitSettings receives ini with it still open. Where
  // a read passes the current value of config as its default, a missing key changes nothing.
  ini.beginGroup(QStringLiteral("server"));
  config->serverName = ini.value(QStringLiteral("name"), config->serverName).toString();
  // Must be read before store_connections, whose default is worked out from it: threads=8 gives at
  // least 2 * 8 + 4 = 20 connections. An explicit store_connections wins, even a smaller one,
  // though main raises anything under 4 to 4.
  config->threads = ini.value(QStringLiteral("threads"), config->threads).toInt();
  // Each worker of a remote process borrows connections: a run of `threads` workers needs them.
  config->storeConnections = ini.value(QStringLiteral("store_connections"),
                                       std::max(config->storeConnections, 2 * config->threads + 4))
                                 .toInt();
  config->trace = ini.value(QStringLiteral("trace"), config->trace).toBool();
  config->idleTimeoutSeconds =
      ini.value(QStringLiteral("idle_timeout"), config->idleTimeoutSeconds).toInt();
  config->dataFolder = ini.value(QStringLiteral("data_dir"), config->dataFolder).toString();
  config->alias = ini.value(QStringLiteral("alias"), config->alias).toString();
  config->shortDateFormat =
      ini.value(QStringLiteral("date_format"), config->shortDateFormat).toString();
  // An unquoted "," reads as a list of two empty texts.
  auto separator = [&ini](const QString& key, QChar current) {
    // For a bare comma QSettings gives a list of two empty texts, and joining them with a comma
    // gives the comma back. A missing key gives an empty text and so keeps the current character;
    // of a longer text only the first character counts.
    const QVariant v = ini.value(key);
    const QString text =
        v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString();
    return text.isEmpty() ? current : text.at(0);
  };
  config->decimalSeparator =
      separator(QStringLiteral("decimal_separator"), config->decimalSeparator);
  config->thousandSeparator =
      separator(QStringLiteral("thousand_separator"), config->thousandSeparator);
  // These four reads have no default: a missing key leaves the field empty, whatever config held
  // before. The user name loses surrounding blanks, while the password keeps its own.
  config->tlsCertificateFile = ini.value(QStringLiteral("tls_cert")).toString();
  config->tlsKeyFile = ini.value(QStringLiteral("tls_key")).toString();
  config->pgClientUser = ini.value(QStringLiteral("pg_client_user")).toString().trimmed();
  config->pgClientPassword = ini.value(QStringLiteral("pg_client_password")).toString();
  // The answer is a message for the operator; an empty one means that the limits were accepted.
  const QString limitError = ReadLimitSettings(ini, &config->limits);
  if (!limitError.isEmpty()) Fail(limitError);
  const QString key = ini.value(QStringLiteral("secret_key")).toString();
  if (!key.isEmpty()) {
    // The length is checked on the decoded bytes: 64 digits make 32 bytes, while 62 make 31 and
    // end the start. An empty or missing key skips this and leaves config->secretKey as it was.
    config->secretKey = QByteArray::fromHex(key.toLatin1());
    if (config->secretKey.size() != 32)
      Fail(QStringLiteral("secret_key must be 64 hexadecimal digits"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  PrepareServerProcess();

  // Reports are drawn with Qt's fonts and painters, which need a GUI application; a server has no
  // screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  orvane::rtl::PrepareRuntimeFolder();
  // The platform plugin is chosen in this constructor, so QT_QPA_PLATFORM has to be set before it.
  // A value already in the environment is kept.
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvane-appserver"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The Orvane application server."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption db(QStringLiteral("db"),
                              QStringLiteral("The database: sqlite:FILE or postgresql://…"),
                              QStringLiteral("url"));
  const QCommandLineOption listen(QStringLiteral("listen"),
                                  QStringLiteral("Address to listen on (port 0 picks a free one)."),
                                  QStringLiteral("host:port"), QStringLiteral("127.0.0.1:7211"));
  const QCommandLineOption config(QStringLiteral("config"),
                                  QStringLiteral("Configuration file (INI, section [server])."),
                                  QStringLiteral("file"));
  const QCommandLineOption idle(QStringLiteral("idle-timeout"),
                                QStringLiteral("Seconds after which an idle connection expires."),
                                QStringLiteral("seconds"));
  const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                   QStringLiteral("TLS certificate chain (PEM)."),
                                   QStringLiteral("file"));
  const QCommandLineOption tlsKey(QStringLiteral("tls-key"),
                                  QStringLiteral("TLS private key (PEM)."), QStringLiteral("file"));
  const QCommandLineOption initDemo(
      QStringLiteral("init-demo"),
      QStringLiteral("Create the tables and the demonstration data in an empty database."));
  const QCommandLineOption demoPassword(
      QStringLiteral("demo-password"),
      QStringLiteral("Password of the demonstration users (default: see the README)."),
      QStringLiteral("password"), QStringLiteral("orvane-demo"));
  const QCommandLineOption demoEmployees(
      QStringLiteral("demo-employees"),
      QStringLiteral("Employees of the first demonstration company (default 150)."),
      QStringLiteral("count"));
  parser.addOptions(
      {db, listen, config, idle, tlsCert, tlsKey, initDemo, demoPassword, demoEmployees});
  AddAdminOptions(parser);
  orvane::rtl::ParseCommandLine(parser, app);
  if (!parser.positionalArguments().isEmpty())
    orvane::rtl::CommandLineError(
        QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));

  ServerConfig settings;
  settings.version = QStringLiteral(ORVANE_VERSION);
  // The file is read first and the options are laid over it, so --db, --idle-timeout, --tls-cert
  // and --tls-key win when given. The listen address comes from the command line alone, or from
  // that option's default.
  if (parser.isSet(config)) ReadConfigFile(parser.value(config), &settings);
  settings.listen = parser.value(listen);
  if (parser.isSet(db)) settings.database = parser.value(db);
  if (parser.isSet(idle)) {
    bool ok = false;
    settings.idleTimeoutSeconds = parser.value(idle).toInt(&ok);
    if (!ok || settings.idleTimeoutSeconds <= 0)
      Fail(QStringLiteral("--idle-timeout must be a positive number"));
  }
  if (parser.isSet(tlsCert)) settings.tlsCertificateFile = parser.value(tlsCert);
  if (parser.isSet(tlsKey)) settings.tlsKeyFile = parser.value(tlsKey);

  // __DATE__ pads a one-digit day with a second blank, which simplified() reduces to one so that
  // the text fits the format. Its month names are English, hence the C locale whatever the
  // system's language.
  settings.releaseDate =
      QLocale::c().toDate(QStringLiteral(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
  if (settings.database.isEmpty()) Fail(QStringLiteral("--db is required"));
  // Users and rights are administered here, beside a running server.
  if (IsAdminCommand(parser)) {
    try {
      // One connection and an empty client login are enough, since only the owner's connection is
      // borrowed and StartClients is not called. The branch returns before anything here listens,
      // so it does not compete for the running server's port.
      Store admin(settings.database, ClientLogin{}, 1);
      return RunAdminCommand(parser, *admin.AcquireOwner(), settings.secretKey);
    } catch (const orvane::Exception& e) {
      Fail(e.Message());
    }
  }
  // Zero stands for an option not given and goes to InitDemo as it is. The option without
  // --init-demo is refused rather than ignored.
  int employees = 0;
  if (parser.isSet(demoEmployees)) {
    bool ok = false;
    employees = parser.value(demoEmployees).toInt(&ok);
    if (!ok || employees <= 0 || employees > 1000000)
      Fail(QStringLiteral("--demo-employees must be a number from 1 to 1000000"));
    if (!parser.isSet(initDemo)) Fail(QStringLiteral("--demo-employees needs --init-demo"));
  }

  const ListenOptions listenOptions{settings.listen, settings.tlsCertificateFile,
                                    settings.tlsKeyFile, true, settings.limits.maxMessageKb * 1024};
  // Checked before the database is opened, so listen settings that are rejected end the start
  // while nothing has been written yet.
  if (const QString problem = ListenProblem(listenOptions); !problem.isEmpty()) Fail(problem);

  ServerContext server(settings);
  RegisterReportMethods(server.Methods());
  std::unique_ptr<Store> store;
  DemoInit init;
  try {
    store = std::make_unique<Store>(settings.database,
                                    ClientLogin{settings.pgClientUser, settings.pgClientPassword},
                                    std::max(4, settings.storeConnections));
    store->SetLimits({std::chrono::seconds(settings.limits.statementTimeout),
                      std::chrono::seconds(settings.limits.poolWait),
                      settings.limits.sessionReserve});
    {
      // The inner block ends the lease before the store is used further. An empty database without
      // --init-demo ends the start, one with tables has its indexes brought up to date, and an
      // empty one with --init-demo is left to InitDemo below.
      Store::Lease db = store->AcquireOwner();
      if (!parser.isSet(initDemo) && schema::IsEmpty(*db)) {
        Fail(QStringLiteral("%1 has no tables: create them with --init-demo")
                 .arg(store->RedactedUrl()));
      }
      if (!schema::IsEmpty(*db)) {
        for (const QString& index : schema::UpdateIndexes(*db)) {
          qCInfo(lcServer).noquote() << "index" << index << "made again as this version defines it";
        }
      }
    }
    if (parser.isSet(initDemo)) {
      init = InitDemo(*store, parser.value(demoPassword),
                      DemoDataFolder(settings, settings.database), employees);
      malloc_trim(0);  // what making the data took goes back to the system before serving
    }
    // Comes after InitDemo: a first start has no tables before it, and a client login can be given
    // rights only on tables that exist.
    store->StartClients();
    // Ownership passes to the server context. From here on store is null, and the database is
    // reached through server.Database().
    server.SetStore(std::move(store));
  } catch (const orvane::Exception& e) {
    // A first start that fails leaves the database as it was.
    if (store) UndoInitDemo(*store, init);
    Fail(e.Message());
  }
  // The service is built on a reference to server, so it is declared after it and destroyed before
  // it.
  std::unique_ptr<grpc::Service> service = MakeAppServerService(server);
  const int code = RunServer(listenOptions, *service, server.Connections());
  // A port that another program holds: the first start takes its demo data back too.
  if (code != 0) UndoInitDemo(server.Database(), init);
  return code;
}
