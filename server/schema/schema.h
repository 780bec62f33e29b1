#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace orvane::db {
class Connection;
}

// The suite's tables and the demonstration data of a new database, on every engine.
namespace orvane::server::schema {

// The suite's tables, in the order they are created.
QStringList TableNames();
// Creates every table with its keys and indexes, in one transaction; the database must not hold
// them yet.
void CreateTables(db::Connection& db);
// True when the database has none of the suite's tables.
bool IsEmpty(db::Connection& db);
// Makes again, in one transaction, the indexes that a database made by an earlier version holds
// otherwise than defined here (or lacks): the reports rely on them. Returns their names.
QStringList UpdateIndexes(db::Connection& db);

struct DemoOptions {
  QString password;  // every demo user's
  // Turns a password into what GN_USUAR.PAS_USUA stores.
  std::function<QString(const QString&)> hashPassword;
  // Employees of company 1 (company 2 has 40); the report benchmark asks for thousands.
  int employees = 150;
  // The day the data is made for: the movements cover the previous and the current year of it,
  // and the last days before it. 0: today.
  double today = 0;
  // The companies' report folders (GN_PAKAC) are made under it; empty: the folder of an SQLite
  // database file, else the current folder.
  QString dataFolder;
};
// The deterministic demonstration data: the same rows on every run for the same day, size and
// folder. Everything is written in one transaction.
void InsertDemoData(db::Connection& db, const DemoOptions& options);

}  // namespace orvane::server::schema
