#pragma once

#include <QByteArray>
#include <QDate>
#include <QSettings>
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

  // How far one client can hold the server ([server] keys of the same names, see the README).
  struct Limits {
    int statementTimeout = 120;    // seconds a client's statement may run
    int poolWait = 15;             // seconds a call waits for a free database connection
    int sessionReserve = 2;        // database connections kept for logins and session calls
    int stallTimeout = 30;         // seconds a stream may go without its client reading or sending
    int maxMessageKb = 64 * 1024;  // largest message from a client
    int loginMessageKb = 64;       // largest request before the connection has logged in
    int loginWindow = 30;          // seconds a connection may live without a login
    int connectsPerSecond = 50;    // Connect calls per client address ...
    int connectBurst = 200;        // ... with this many at once
    int pendingPerAddress = 200;   // connections without a login per client address
    int loginFailures = 5;  // failed logins of a user from one address before they are held back
    int loginHold = 30;     // seconds the longest hold of a user lasts
  } limits;
};

// Reads the limits from the [server] group that `ini` has open; an error text for a value that
// is not a positive whole number, else empty.
QString ReadLimitSettings(const QSettings& ini, ServerConfig::Limits* limits);

}  // namespace orvane::server
