#pragma once

#include <QString>

// Internal to the database layer: the objects PostgreSQL needs to run the suite's dialect.
namespace orvane::db {

// Schema of the application's tables and of the compatibility objects; sessions put it before
// pg_catalog in their search path so that its operators and functions win.
inline constexpr char kPgSchema[] = "orvane";
inline constexpr int kPgCompatVersion = 1;

// The script that creates or updates the compatibility objects. collation: a collation whose
// case mapping knows every letter ("und-x-icu", "C.utf8"), or empty for the database's own.
QString PgCompatScript(const QString& collation);

}  // namespace orvane::db
