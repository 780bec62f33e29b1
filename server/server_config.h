#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace orvane::server {

// What the server reads from its command line and configuration file.
struct ServerConfig {
  QString serverName = QStringLiteral("orvane-appserver");
  QString version;
  QDate releaseDate;
  QString alias = QStringLiteral("ORVANE");  // the connection alias clients log in with
  QString shortDateFormat = QStringLiteral("dd/MM/yyyy");
  // The separators of the amounts that reports print: the suite's Spanish regional settings
  // unless the configuration names others (the server process's own locale plays no part).
  QChar decimalSeparator = u',';
  QChar thousandSeparator = u'.';
  QString database;  // "sqlite:FILE" or "postgresql://…"
  QString listen = QStringLiteral("127.0.0.1:7211");
  QString dataFolder;  // report folders and other server files
  int idleTimeoutSeconds = 180;
  int storeConnections = 16;  // database connections the calls share
  int threads = 4;            // worker threads offered to remote processes
  bool trace = false;         // server-side tracing shown to clients
  QString tlsCertificateFile;
  QString tlsKeyFile;
  QByteArray secretKey;  // encrypts stored mailbox passwords; never logged
  // PostgreSQL's login for the clients' statements (see client_login.h); the password is never
  // logged
  QString pgClientUser;
  QString pgClientPassword;
};

}  // namespace orvane::server
