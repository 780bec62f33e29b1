// A first start with --init-demo checks what it needs before it writes, and a start that fails
// leaves the database, the folders and the logins as they were.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "schema/schema.h"
#include "test_database.h"
#include "test_paths.h"
#include "test_server.h"

namespace orvane {
namespace {

// Runs the real server program against a new test database and judges it by its exit code, its
// error output and what it leaves behind. Config writes the settings file, Start runs the server
// to its end, and ExpectUntouched then looks for tables, folders and the login. The first two
// tests need starts that fail; the last lets one succeed and checks where its report folders went.
// All folders lie under one temporary directory, but a PostgreSQL role belongs to the whole
// database server, so it is dropped before and after each test.
constexpr char kLogin[] = "orvane_first_start";

// code stays -1 for a process that crashed or was killed, which keeps it apart from the exit code
// 2 that the tests expect for refused settings.
struct StartResult {
  int code = -1;
  QString err;
};

class FirstStartTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Only the working folder is made here. Data() and Home() must not exist yet, because their
    // presence later is taken as the server's doing.
    QDir().mkpath(Work());
    database_ = std::make_unique<test::TestDatabase>(GetParam());
    DropLogin();
  }
  void TearDown() override { DropLogin(); }

  // PostgreSQL refuses to drop a role that still owns objects or holds rights, so DROP OWNED comes
  // first. That command has no IF EXISTS form, hence the DO block. The name is unquoted in the
  // commands but compared as text in PG_ROLES, so kLogin must stay in lower case for both to mean
  // the same role.
  void DropLogin() const {
    if (!Pg()) return;
    database_->Connect()->ExecuteScript(
        QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM PG_CATALOG.PG_ROLES WHERE ROLNAME = "
                       "'%1') THEN EXECUTE 'DROP OWNED BY %1'; END IF; END $$;"
                       "DROP ROLE IF EXISTS %1")
            .arg(QLatin1String(kLogin)));
  }

  bool Pg() const { return GetParam() == db::Engine::PostgreSQL; }
  QString Work() const { return dir_.filePath(QStringLiteral("work")); }  // its working folder
  QString Data() const { return dir_.filePath(QStringLiteral("data")); }  // data_dir
  QString Home() const { return dir_.filePath(QStringLiteral("home")); }  // XDG_DATA_HOME

  QString Config(const QString& login, bool dataDir = true) const {
    const QString path = dir_.filePath(QStringLiteral("server.ini"));
    // QSettings keeps the keys already in a file. Without the removal, a login from an earlier
    // call in the same test would survive into a Config that is meant to name none.
    QFile::remove(path);
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("server/idle_timeout"), 180);  // a file even without the rest
    if (!login.isEmpty()) {
      ini.setValue(QStringLiteral("server/pg_client_user"), login);
      ini.setValue(QStringLiteral("server/pg_client_password"), QStringLiteral("first-Start-1"));
    }
    if (dataDir) ini.setValue(QStringLiteral("server/data_dir"), Data());
    // Writes the file out before the path is handed on, since another process will read it.
    ini.sync();
    return path;
  }

  // The server started once in Work(), until it ends by itself.
  StartResult Start(const QStringList& args) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sends the server's per-user data into the temporary directory, away from the real home of
    // whoever runs the tests.
    env.insert(QStringLiteral("XDG_DATA_HOME"), Home());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(Work());
    p.start(test::BinDir() + QStringLiteral("/orvane-appserver"),
            QStringList{QStringLiteral("--db"), database_->Url(), QStringLiteral("--init-demo")} +
                args);
    // Waits up to two minutes. After a kill it waits again, so that the process is gone before its
    // QProcess is destroyed.
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "the server did not end";
    }
    // An exit code has meaning only after a normal exit.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
  }

  // Nothing of the demo: no tables, no folders, no login made by the start.
  void ExpectUntouched() const {
    auto db = database_->Connect();
    EXPECT_TRUE(server::schema::IsEmpty(*db));
    // Hidden entries count too, so a stray dot file in the working folder also fails the check.
    EXPECT_TRUE(QDir(Work()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_FALSE(QFileInfo::exists(Data()));
    EXPECT_FALSE(QFileInfo::exists(Home()));
    // Roles are looked up in the server-wide catalog; a null value means that no row has this
    // name.
    if (Pg()) {
      EXPECT_TRUE(db->SelectValue(QStringLiteral("SELECT 1 FROM PG_CATALOG.PG_ROLES WHERE "
                                                 "ROLNAME = :N"),
                                  {{QStringLiteral("N"), Variant(QLatin1String(kLogin))}})
                      .IsNull());
    }
  }

  QTemporaryDir dir_;
  std::unique_ptr<test::TestDatabase> database_;
};

TEST_P(FirstStartTest, APortInUseTakesTheNewDemoBack) {
  // Holds a port for the whole test, so the server started below cannot listen on it.
  test::TestServer other;
  const StartResult r =
      Start({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(other.Port()),
             QStringLiteral("--config"), Config(QLatin1String(kLogin))});
  // Only a non-zero code is asked for, so the text "cannot listen" is what ties the failure to the
  // port.
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(r.err.contains(QStringLiteral("cannot listen"))) << r.err.toStdString();
  ExpectUntouched();
}

TEST_P(FirstStartTest, SettingsThatCannotWorkAreRefusedBeforeAnythingIsWritten) {
  StartResult r = Start({QStringLiteral("--listen"), QStringLiteral("nonsense"),
                         QStringLiteral("--config"), Config(QLatin1String(kLogin))});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("invalid listen address 'nonsense'")))
      << r.err.toStdString();
  ExpectUntouched();

  // A data folder that cannot be made.
  QFile blocker(dir_.filePath(QStringLiteral("file")));
  // An ordinary file stands where a parent folder would be needed, so making "file/sub" fails
  // whatever rights the user has.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Replaces the data_dir that Config has just written. The temporary QSettings saves when it is
  // destroyed at the end of this statement. The start below passes the path itself, since another
  // call to Config would write the file anew and lose the change.
  QSettings(Config(QLatin1String(kLogin)), QSettings::IniFormat)
      .setValue(QStringLiteral("server/data_dir"), blocker.fileName() + QStringLiteral("/sub"));
  r = Start({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"),
             dir_.filePath(QStringLiteral("server.ini"))});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("Cannot create the report folders")))
      << r.err.toStdString();
  ExpectUntouched();

  // The remaining cases concern the PostgreSQL client login, which SQLite does not have.
  if (!Pg()) return;
  // No client login named, and one that could read the hashes.
  r = Start({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"),
             Config(QString())});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("pg_client_user"))) << r.err.toStdString();
  ExpectUntouched();

  // The role exists before the start this time, with rights that let it read every table.
  database_->Connect()->ExecuteScript(
      QStringLiteral("CREATE ROLE %1 LOGIN SUPERUSER").arg(QLatin1String(kLogin)));
  r = Start({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"),
             Config(QLatin1String(kLogin))});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("it is a superuser"))) << r.err.toStdString();
  // ExpectUntouched does not fit here: it wants the role to be absent, but this test made it.
  // TearDown drops it.
  EXPECT_TRUE(server::schema::IsEmpty(*database_->Connect()));
  EXPECT_FALSE(QFileInfo::exists(Data()));
}

// Without data_dir the folders go beside an SQLite file, or into the server's own per-user data
// folder: never into the folder the server was started from.
TEST_P(FirstStartTest, ReportFoldersNeverDefaultToTheWorkingFolder) {
  // The server is given no folder or environment of its own here, so the test changes its own for
  // the child to inherit, and keeps the old values to put back.
  const QString previous = QDir::currentPath();
  const QByteArray home = qgetenv("XDG_DATA_HOME");
  ASSERT_TRUE(QDir::setCurrent(Work()));
  qputenv("XDG_DATA_HOME", Home().toLocal8Bit());
  {
    // The inner block ends this object's life before the database and folders are examined.
    test::ServerProcess server(
        QStringLiteral("orvane-appserver"),
        {QStringLiteral("--db"), database_->Url(), QStringLiteral("--init-demo"),
         QStringLiteral("--demo-employees"), QStringLiteral("7"), QStringLiteral("--listen"),
         QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"),
         Config(Pg() ? QLatin1String(kLogin) : QString(), /*dataDir=*/false)});
  }
  // Later tests share this process, and the temporary folder is deleted with the fixture, so the
  // process must not stay in it.
  QDir::setCurrent(previous);
  // A null value means the variable was not set at all, so it is removed again and not left behind
  // as an empty one.
  home.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", home);

  const QString folder =
      database_->Connect()
          ->SelectValue(QStringLiteral("SELECT ARC_PHAT FROM GN_PAKAC WHERE COD_EMPR = 1"))
          .ToString()
          .trimmed();
  // With PostgreSQL the path lies under Home(), as in home/orvane-appserver/reportes/empresa1.
  // With SQLite, mid(7) skips the first seven characters of the URL to get the file's path, and
  // reportes/empresa1 is expected in that file's folder.
  const QString expected = Pg() ? Home() + QStringLiteral("/orvane-appserver/reportes/empresa1")
                                : QFileInfo(database_->Url().mid(7)).absolutePath() +
                                      QStringLiteral("/reportes/empresa1");
  // Both sides are normalized, so a doubled slash or a "." in a path makes no difference.
  EXPECT_EQ(QDir::cleanPath(folder), QDir::cleanPath(expected));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_TRUE(QDir(Work()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  // --demo-employees sizes the first company only.
  EXPECT_EQ(database_->Connect()
                ->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1"))
                .ToInt(),
            7);
  // A start that succeeds leaves the login with rights in this database. This clears them but
  // keeps the role, which TearDown drops.
  if (Pg())
    database_->Connect()->ExecuteScript(
        QStringLiteral("DROP OWNED BY %1").arg(QLatin1String(kLogin)));
}

INSTANTIATE_TEST_SUITE_P(Engines, FirstStartTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane
