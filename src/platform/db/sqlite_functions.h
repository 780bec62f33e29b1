#pragma once

struct sqlite3;

namespace orvane::db {

// Registers the functions the translated dialect calls (Unicode UPPER and LOWER, CHR,
// orv_extract, orv_trunc_date, orv_trunc); returns an SQLite result code.
int RegisterDialectFunctions(sqlite3* db);

}  // namespace orvane::db
