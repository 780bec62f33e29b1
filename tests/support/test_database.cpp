/*
 * Gives a test an empty database for the engine it asks for. SQLite gets a file in a temporary
 * folder the TestDatabase owns; PostgreSQL gets the one database of this process, made on the
 * cluster at first use and emptied again by each construction. Because that database is shared, a
 * second PostgreSQL TestDatabase drops the tables of the first, so only one may be in use at a
 * time.
 */
#include "test_database.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

namespace orvane::test {

namespace {

QString ClusterUrl() { return QString::fromLocal8Bit(qgetenv("ORVANE_TEST_PG_URL")); }

QString WithDatabase(const QString& url, const QString& database) {
  QUrl parsed(url);
  parsed.setPath(u'/' + database);
  return parsed.toString();
}

// This program's database on the cluster; dropped at exit.
struct ProgramDatabase {
  QString name;
  QString url;

  ProgramDatabase() {
    // Read through /proc because it works without a QCoreApplication object, unlike
    // applicationFilePath().
    QString program =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).completeBaseName();
    if (program.isEmpty()) program = QStringLiteral("test");
    program = program.toLower();
    // The name enters the SQL unquoted, hence lower case and no punctuation: "db-test" in process
    // 4711 gives orvane_db_test_4711.
    for (QChar& c : program) {
      if (!c.isLetterOrNumber()) c = u'_';
    }
    // PostgreSQL cuts identifiers at 63 bytes; a short program part keeps the process id, which
    // tells parallel runs apart.
    name = QStringLiteral("orvane_%1_%2")
               .arg(program.left(30))
               .arg(QCoreApplication::applicationPid());
    auto admin = db::Connection::Open(ClusterUrl());
    admin->ExecuteScript(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    // template0 accepts any encoding, where template1 insists on its own.
    admin->ExecuteScript(
        QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    url = WithDatabase(ClusterUrl(), name);
  }

  // Dropped as the program ends, while the name is still alive (an atexit handler registered in
  // here would run after this destructor).
  ~ProgramDatabase() {
    // An exception leaving a destructor would end the program.
    try {
      auto admin = db::Connection::Open(ClusterUrl());
      // FORCE ends sessions still connected, which would otherwise make the drop fail.
      admin->ExecuteScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    } catch (const std::exception& e) {
      fprintf(stderr, "test database not dropped: %s\n", e.what());
    }
  }
};

ProgramDatabase& Program() {
  // Built at the first call, so a run on SQLite alone makes no database on the cluster.
  static ProgramDatabase database;
  return database;
}

}  // namespace

std::vector<db::Engine> TestEngines() {
  std::vector<db::Engine> engines{db::Engine::SQLite};
  if (!ClusterUrl().isEmpty()) engines.push_back(db::Engine::PostgreSQL);
  return engines;
}

TestDatabase::TestDatabase(db::Engine engine) : engine_(engine) {
  if (engine == db::Engine::SQLite) {
    dir_ = std::make_unique<QTemporaryDir>();
    url_ = QStringLiteral("sqlite:") + dir_->filePath(QStringLiteral("orvane.db"));
    return;
  }
  url_ = Program().url;
  // Empty it of what earlier tests left; the engine's compatibility objects stay.
  Connect()->ExecuteScript(QStringLiteral(R"(
    DO $$
    DECLARE t record;
    BEGIN
      FOR t IN SELECT schemaname, tablename FROM pg_tables
               WHERE schemaname NOT IN ('pg_catalog', 'information_schema') LOOP
        EXECUTE format('DROP TABLE IF EXISTS %I.%I CASCADE', t.schemaname, t.tablename);
      END LOOP;
    END $$;)"));
}

TestDatabase::~TestDatabase() = default;

std::unique_ptr<db::Connection> TestDatabase::Connect() const { return db::Connection::Open(url_); }

std::string EngineName(const testing::TestParamInfo<db::Engine>& info) {
  return info.param == db::Engine::SQLite ? "SQLite" : "PostgreSQL";
}

}  // namespace orvane::test
