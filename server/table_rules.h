#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/db/sql_dialect.h"

namespace orvane::db {
class Connection;
}

// What the clients' statements may read and change of each table, by row, as the database engine
// enforces it (row-level policies on PostgreSQL; views, triggers and the authorizer on SQLite).
// The rules are made at start from the tables the database holds: a table added to the schema
// with a COD_EMPR column is guarded by company at once.
namespace orvane::server {

// Conditions over a table's own columns, in the engine's SQL, on the user the call runs for: on
// SQLite orv_client_user(), on PostgreSQL orvane.orv_client_user() (upper case; NULL without a
// user). Empty: no condition.
struct TableRule {
  QString table;            // upper case
  QString readCondition;    // the rows a user sees
  QString changeCondition;  // of those, the rows it may add, change and delete
  bool readOnly = false;    // clients change nothing of it
  // A column readable only in the rows where the condition holds (NULL elsewhere).
  QString privateColumn, privateCondition;
};

// Users, rights, sessions, the companies' report folders and the cancellations of remote
// processes: the server's alone to change.
QStringList ReadOnlyTables();

// Every rule for the database's tables: company isolation for each table with COD_EMPR (read
// with rights in the company, change where the user may run processes there: type D, or C with
// PER_EJEC "S"; nothing for a blocked user), the read-only tables, and the mailbox password
// readable in its owner's row only; the process registry's rows changed by their user only. Rules
// of other kinds (a row readable by its author only) join this list.
std::vector<TableRule> TableRules(db::Connection& owner);

// The record notes: a private note, its files and its employees are its author's alone
// (table_rules_notes.cpp).
void AddNoteRules(db::Connection& owner, std::vector<TableRule>& rules);

}  // namespace orvane::server
