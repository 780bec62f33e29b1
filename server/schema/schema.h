#pragma once

#include <QString>
#include <functional>

namespace orvane::db {
class Connection;
}

// The suite's tables and the demonstration data of a new database.
namespace orvane::server::schema {

// Creates every table with its keys; the database must not hold them yet.
void CreateTables(db::Connection& db);
// True when the database has none of the suite's tables.
bool IsEmpty(db::Connection& db);

struct DemoOptions {
  QString password;  // every demo user's
  // Turns a password into what GN_USUAR.PAS_USUA stores.
  std::function<QString(const QString&)> hashPassword;
};
// The deterministic demonstration data (same rows on every run).
void InsertDemoData(db::Connection& db, const DemoOptions& options);

}  // namespace orvane::server::schema
