#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <vector>

#include "platform/db/database.h"
#include "qt_printers.h"

class QTemporaryDir;

namespace orvane::test {

// The engines the database tests run on: SQLite always, PostgreSQL when ORVANE_TEST_PG_URL names
// the test cluster (./test starts one).
std::vector<db::Engine> TestEngines();

// A fresh, empty database for one test. SQLite: a new file in a temporary folder. PostgreSQL:
// the test program's own database on the test cluster (created on first use, dropped when the
// program ends), emptied of every table.
class TestDatabase {
 public:
  explicit TestDatabase(db::Engine engine);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  db::Engine GetEngine() const { return engine_; }
  // The URL that orvane-appserver --db takes.
  const QString& Url() const { return url_; }
  // A new connection to the database.
  std::unique_ptr<db::Connection> Connect() const;

 private:
  db::Engine engine_;
  QString url_;
  std::unique_ptr<QTemporaryDir> dir_;
};

// Test names by engine: INSTANTIATE_TEST_SUITE_P(Engines, X, ValuesIn(TestEngines()), EngineName).
std::string EngineName(const testing::TestParamInfo<db::Engine>& info);

}  // namespace orvane::test
