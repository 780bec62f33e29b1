/*
 * Runs orvane-appserver as a child process on a TestDatabase, and lets tests restart it, log in to
 * it and run administration commands on its database. The constructor makes the folder, then the
 * database, then the process, whose arguments need both. Members are destroyed in reverse order,
 * so the process object goes before the database and the files it uses. Restart keeps folder and
 * database and starts only a new process.
 */
#include "test_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <map>

#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"
#include "test_paths.h"

namespace orvane::test {

namespace {

// The login PostgreSQL test servers run the clients' statements under; they make it themselves on
// the test cluster, whose owner login may.
const char kClientUser[] = "orvane_test_client";
const char kClientPassword[] = "client-Orvane-2026";

}  // namespace

QString TestServer::DemoPassword() { return QStringLiteral("demo-Orvane-2026"); }

TestServer::TestServer(const TestServerOptions& options)
    : options_(options), dir_(std::make_unique<QTemporaryDir>()), folder_(dir_->path()) {
  database_ = std::make_unique<TestDatabase>(options.engine);
  databaseUrl_ = database_->Url();
  process_ = std::make_unique<ServerProcess>(QStringLiteral("orvane-appserver"),
                                             Args(options.initDemo, options.extraArgs));
}

TestServer::~TestServer() = default;

QStringList TestServer::Args(bool initDemo, const QStringList& extra) const {
  // Port 0 lets the system choose a free port, so servers can run side by side; Endpoint() and
  // Port() tell which one it became.
  QStringList args{QStringLiteral("--db"), databaseUrl_, QStringLiteral("--listen"),
                   QStringLiteral("127.0.0.1:0")};
  if (initDemo)
    args << QStringLiteral("--init-demo") << QStringLiteral("--demo-password") << DemoPassword();
  return args + WithClientLogin(extra);
}

// On PostgreSQL the client login goes into the configuration file: the test's own, if it gives
// one, copied.
QStringList TestServer::WithClientLogin(const QStringList& extra) const {
  if (options_.engine != db::Engine::PostgreSQL) return extra;
  QStringList args = extra;
  const QString config = QDir(folder_).filePath(QStringLiteral("server-pg.ini"));
  // QFile::copy does not overwrite, and a restart finds the file of the previous start here.
  QFile::remove(config);
  const qsizetype given = args.indexOf(QStringLiteral("--config"));
  if (given >= 0 && given + 1 < args.size()) {
    EXPECT_TRUE(QFile::copy(args[given + 1], config)) << args[given + 1].toStdString();
    // Option and path go together, since --config is added again at the end with the copy's path.
    args.remove(given, 2);
  }
  QSettings ini(config, QSettings::IniFormat);
  // The part before the slash is the section: this writes pg_client_user under [server].
  ini.setValue(QStringLiteral("server/pg_client_user"), QLatin1String(kClientUser));
  ini.setValue(QStringLiteral("server/pg_client_password"), QLatin1String(kClientPassword));
  // The report folders of each server apart, in its own temporary folder.
  if (!ini.contains(QStringLiteral("server/data_dir")))
    ini.setValue(QStringLiteral("server/data_dir"), folder_);
  // Written here so that status() can report a failure; the destructor would save the file without
  // telling.
  ini.sync();
  EXPECT_EQ(ini.status(), QSettings::NoError);
  return args << QStringLiteral("--config") << config;
}

void TestServer::Restart(const QStringList& extraArgs) {
  // Destroyed first, because the assignment alone would start the new process while the old object
  // still exists.
  process_.reset();
  // Without --init-demo: the database already holds what the first start put there.
  process_ = std::make_unique<ServerProcess>(QStringLiteral("orvane-appserver"),
                                             Args(false, options_.extraArgs + extraArgs));
}

void LoginAs(rpc::DcomConnection& connection, const TestServer& server, const QString& user,
             int company) {
  connection.SetComputerName(server.Endpoint());
  connection.SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
  Variant data{Variant(QStringLiteral("ORVANE")),    Variant(user),
               Variant(TestServer::DemoPassword()),  Variant(QStringLiteral("D")),
               Variant::FromInt32(company),          Variant(QStringLiteral("ZPelcora")),
               Variant(QStringLiteral("127.0.0.1")), Variant(QStringLiteral("DCOM"))};
  Variant answer = Variant::EmptyArray(), error = QString();
  const int result =
      connection.AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt();
  // ASSERT_EQ leaves only this function. The calling test goes on after a refused login unless it
  // checks HasFatalFailure().
  ASSERT_EQ(result, 0) << error.ToString().toStdString();
}

namespace {
std::map<db::Engine, std::unique_ptr<TestServer>>& SharedServers() {
  static std::map<db::Engine, std::unique_ptr<TestServer>> servers;
  return servers;
}
}  // namespace

TestServer& SharedServer(db::Engine engine) {
  std::unique_ptr<TestServer>& server = SharedServers()[engine];
  // Later calls get the same server until StopSharedServers; the next call then starts another. On
  // PostgreSQL, do not make a separate TestServer while this one is in use: its TestDatabase would
  // empty the database they share.
  if (!server) server = std::make_unique<TestServer>(TestServerOptions{engine, true, {}});
  return *server;
}

void StopSharedServers() { SharedServers().clear(); }

int CountNotes(rpc::DcomConnection& connection, const char* form) {
  // COUNT(*) without GROUP BY gives exactly one row, so rows[0][0] exists even when no note
  // matches.
  return connection
      .ProviderOpenAll({QStringLiteral("DtsPTemporal"),
                        QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS WHERE FOR_NOTA = :F"),
                        {{QStringLiteral("F"), rpc::FieldType::String, Variant(form)}}})
      .rows[0][0]
      .ToInt();
}

int RunAdmin(const TestServer& server, const QStringList& args, const QByteArray& input,
             QString* errors) {
  QProcess p;
  p.start(BinDir() + QStringLiteral("/orvane-appserver"),
          QStringList{QStringLiteral("--db"), server.DatabaseUrl()} + args);
  p.write(input);
  // Ends the input, so a command that reads to the end does not wait for more.
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) p.kill();
  if (errors) *errors = QString::fromUtf8(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace orvane::test
