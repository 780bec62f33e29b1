// orvane-bridge: the local bridge component. Clients in bridge mode connect here; Set_Appserver
// names the application server that the connection's calls go on to.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "bridge_service.h"
#include "connection_registry.h"
#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/command_line.h"
#include "server_runner.h"

using namespace orvane;

int main(int argc, char** argv) {
  server::PrepareServerProcess();

  rtl::PrepareRuntimeFolder();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvane-bridge"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The Orvane local bridge."));
  parser.addHelpOption();
  parser.addVersionOption();
  const auto entry =
      rpc::ClassRegistry::Instance().FindByClassId(QString::fromLatin1(rpc::kPelcoraBridgeClassId));
  // The default port comes from the registry entry of the bridge's class, the same registry that
  // the bridge consults when a client connects, so the number is not repeated here.
  const QCommandLineOption listen(
      QStringLiteral("listen"),
      QStringLiteral("Loopback address to listen on (port 0: a free one)."),
      QStringLiteral("host:port"), QStringLiteral("127.0.0.1:%1").arg(entry->port));
  const QCommandLineOption idle(QStringLiteral("idle-timeout"),
                                QStringLiteral("Seconds after which an idle connection expires."),
                                QStringLiteral("seconds"), QStringLiteral("180"));
  const QCommandLineOption ca(QStringLiteral("tls-ca"),
                              QStringLiteral("Certificate authorities for remote servers (PEM)."),
                              QStringLiteral("file"));
  parser.addOptions({listen, idle, ca});
  rtl::ParseCommandLine(parser, app);
  if (!parser.positionalArguments().isEmpty())
    rtl::CommandLineError(
        QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));
  bool ok = false;
  // The option has a default of 180, so there is a value to parse whether or not it was given. A
  // text such as "3m" leaves ok false and is refused like 0.
  const int seconds = parser.value(idle).toInt(&ok);
  if (!ok || seconds <= 0) {
    std::fprintf(stderr, "orvane-bridge: --idle-timeout must be a positive number\n");
    return 2;
  }
  // Set before serving starts, since channels to application servers are opened only when a
  // Set_Appserver call arrives.
  if (parser.isSet(ca)) rpc::SetTlsRootCertificatesFile(parser.value(ca));

  // Declared before bridge, which keeps a reference to it, so that it is destroyed after the
  // bridge.
  server::ConnectionRegistry connections{std::chrono::seconds(seconds)};
  server::BridgeService bridge(connections);
  // Certificate and key are empty here, as --tls-ca concerns only the connections going out. The
  // callback takes the id of a connection that has expired, so that its upstream is dropped as
  // well.
  return server::RunServer({parser.value(listen), QString(), QString(), false}, bridge.Service(),
                           connections, [&](const std::string& id) { bridge.Release(id); });
}
