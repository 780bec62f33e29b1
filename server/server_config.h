#pragma once

#include <QByteArray>
#include <QString>

namespace orvane::server {

// What the server reads from its command line and configuration file.
struct ServerConfig {
  QString serverName = QStringLiteral("orvane-appserver");
  QString version;
  QString database;     // "sqlite:FILE" or "postgresql://…"
  QString listen = QStringLiteral("127.0.0.1:7211");
  QString dataFolder;   // report folders and other server files
  int idleTimeoutSeconds = 180;
  int threads = 4;      // worker threads offered to remote processes
  bool trace = false;   // server-side tracing shown to clients
  QString tlsCertificateFile;
  QString tlsKeyFile;
  QByteArray secretKey;  // encrypts stored mailbox passwords; never logged
};

}  // namespace orvane::server
