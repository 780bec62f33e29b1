#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "server_process.h"
#include "test_database.h"

class QTemporaryDir;

namespace orvane::rpc {
class DcomConnection;
}

namespace orvane::test {

// The real application server on a fresh database of the engine (see TestDatabase), waiting for
// its ready line. Run the server tests on every engine with
//   INSTANTIATE_TEST_SUITE_P(Engines, X, ValuesIn(TestEngines()), EngineName).
struct TestServerOptions {
  db::Engine engine = db::Engine::SQLite;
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
  // The arguments with, on PostgreSQL, the configuration file that names the login the server
  // runs the clients' statements under (a --config among them is copied into it).
  QStringList WithClientLogin(const QStringList& extra = {}) const;

 private:
  QStringList Args(bool initDemo, const QStringList& extra) const;
  TestServerOptions options_;
  std::unique_ptr<QTemporaryDir> dir_;
  QString folder_;
  std::unique_ptr<TestDatabase> database_;
  QString databaseUrl_;
  std::unique_ptr<ServerProcess> process_;
};

// Runs orvane-appserver on the server's database for one administration command (--grant, …)
// with `input` on its standard input; its exit code, and its standard error in *errors.
int RunAdmin(const TestServer& server, const QStringList& args, const QByteArray& input = {},
             QString* errors = nullptr);

// One server on the demo data per engine, for suites whose tests only read: started at its first
// use and kept until StopSharedServers, which a suite's TearDownTestSuite calls so that a server
// that ends badly fails the suite.
TestServer& SharedServer(db::Engine engine);
void StopSharedServers();

// Points the connection at the test server (direct mode), connects and logs a demo user in to
// company 1 with program "ZPelcora"; fails the test when the login is refused.
void LoginAs(rpc::DcomConnection& connection, const TestServer& server,
             const QString& user = QStringLiteral("ADMIN"), int company = 1);

// How many notes of the form the connection's user sees (GN_NOTAS).
int CountNotes(rpc::DcomConnection& connection, const char* form);

}  // namespace orvane::test
