// orvane-appserver: the application server of the costs module.

#include <signal.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>
#include <cstdio>

#include "app_server_service.h"
#include "server_context.h"
#include "server_runner.h"

#include <grpcpp/impl/codegen/service_type.h>

using namespace orvane::server;

namespace {

[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "orvane-appserver: %s\n", qPrintable(message));
  std::exit(2);
}

// The configuration file holds what must not travel on a command line (the secret key) and the
// values clients are told at login.
void ReadConfigFile(const QString& path, ServerConfig* config) {
  QSettings ini(path, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) Fail(QStringLiteral("cannot read %1").arg(path));
  ini.beginGroup(QStringLiteral("server"));
  config->serverName = ini.value(QStringLiteral("name"), config->serverName).toString();
  config->threads = ini.value(QStringLiteral("threads"), config->threads).toInt();
  config->trace = ini.value(QStringLiteral("trace"), config->trace).toBool();
  config->idleTimeoutSeconds =
      ini.value(QStringLiteral("idle_timeout"), config->idleTimeoutSeconds).toInt();
  config->dataFolder = ini.value(QStringLiteral("data_dir"), config->dataFolder).toString();
  config->tlsCertificateFile = ini.value(QStringLiteral("tls_cert")).toString();
  config->tlsKeyFile = ini.value(QStringLiteral("tls_key")).toString();
  const QString key = ini.value(QStringLiteral("secret_key")).toString();
  if (!key.isEmpty()) {
    config->secretKey = QByteArray::fromHex(key.toLatin1());
    if (config->secretKey.size() != 32) Fail(QStringLiteral("secret_key must be 64 hexadecimal digits"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread leaves SIGINT and SIGTERM to the runner.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

  QCoreApplication app(argc, argv);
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
  const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QStringLiteral("TLS private key (PEM)."),
                                  QStringLiteral("file"));
  parser.addOptions({db, listen, config, idle, tlsCert, tlsKey});
  parser.process(app);

  ServerConfig settings;
  settings.version = QStringLiteral(ORVANE_VERSION);
  if (parser.isSet(config)) ReadConfigFile(parser.value(config), &settings);
  settings.listen = parser.value(listen);
  if (parser.isSet(db)) settings.database = parser.value(db);
  if (parser.isSet(idle)) {
    bool ok = false;
    settings.idleTimeoutSeconds = parser.value(idle).toInt(&ok);
    if (!ok || settings.idleTimeoutSeconds <= 0) Fail(QStringLiteral("--idle-timeout must be a positive number"));
  }
  if (parser.isSet(tlsCert)) settings.tlsCertificateFile = parser.value(tlsCert);
  if (parser.isSet(tlsKey)) settings.tlsKeyFile = parser.value(tlsKey);

  ServerContext server(settings);
  std::unique_ptr<grpc::Service> service = MakeAppServerService(server);
  return RunServer({settings.listen, settings.tlsCertificateFile, settings.tlsKeyFile, true}, *service,
                   server.Connections());
}
