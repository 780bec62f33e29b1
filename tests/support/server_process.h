#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class QProcess;
class QTemporaryDir;

namespace orvane::test {

// A program of ours (orvane-appserver, orvane-bridge) started for a test: waits for its
// "listening on HOST:PORT" line and stops it (SIGTERM) when destroyed.
class ServerProcess {
 public:
  ServerProcess(const QString& program, const QStringList& args);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ServerProcess(ServerProcess&&) noexcept;

  const QString& Endpoint() const { return endpoint_; }  // "127.0.0.1:PORT"
  int Port() const { return port_; }
  bool Running() const;
  // Everything the program wrote to its error output so far (its log).
  QString Log() const;
  // Stops the program now and waits for it; its exit code (-1 when it crashed).
  int Stop();
  void Kill();

 private:
  std::unique_ptr<QProcess> process_;
  QString endpoint_;
  int port_ = 0;
  mutable QString log_;
};

// The real application server on a fresh database: a temporary SQLite file, or a fresh database
// of the PostgreSQL test cluster when `engine` is "PG".
struct TestServerOptions {
  QString engine = QStringLiteral("SQLITE");
  bool initDemo = true;
  QStringList extraArgs;
};

class TestServer {
 public:
  explicit TestServer(const TestServerOptions& options = {});
  ~TestServer();

  ServerProcess& Process() { return *process_; }
  const QString& Endpoint() const { return process_->Endpoint(); }
  int Port() const { return process_->Port(); }
  const QString& DatabaseUrl() const { return databaseUrl_; }
  const QString& Folder() const { return folder_; }  // temporary folder of this server's files
  // Starts the server again on the same database (after Process().Stop()).
  void Restart(const QStringList& extraArgs = {});

  // The demo users' password the test servers are started with.
  static QString DemoPassword();

 private:
  QStringList Args(bool initDemo, const QStringList& extra) const;
  TestServerOptions options_;
  std::unique_ptr<QTemporaryDir> dir_;
  QString folder_;
  QString databaseUrl_;
  std::unique_ptr<ServerProcess> process_;
};

// The engines the server tests run on: SQLite always, PostgreSQL when the test cluster is up.
QStringList TestEngines();
std::vector<std::string> TestEngineNames();  // the same, for parameterised tests

}  // namespace orvane::test
