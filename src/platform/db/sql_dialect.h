#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The suite writes its SQL in an Oracle-flavoured dialect (SYSDATE, NVL, EXTRACT(MONTH FROM …),
// CHR, ||, TRUNC of dates, :NAME parameters). Each engine runs a translation that means the same.
namespace orvane::db {

enum class Engine { SQLite, PostgreSQL };

struct TranslatedSql {
  QString text;            // the statement as the engine runs it
  QStringList paramNames;  // distinct :NAME parameters, upper case, in order of first appearance
  QString firstKeyword;    // first word of the statement, upper case (SELECT, WITH, INSERT, …)
  // By its words: a statement other than a plain query, or a WITH whose body inserts, updates,
  // deletes or merges (WITH … UPDATE … RETURNING answers rows and still writes).
  bool changesData = false;
  // Names written before a dot (schemas, tables, aliases), upper case, without their quotes.
  QStringList qualifiers;
  // SQLite keeps dates as Julian day numbers and cannot tell them from numbers in expressions
  // (MAX(FEC_PROC), SYSDATE - 5). These are the result columns that carry dates anyway, counted
  // from the first column, and from the last one for the select items after a "*".
  std::vector<int> dateColumnsFromStart;
  std::vector<int> dateColumnsFromEnd;
};

// dateColumns: upper-case names of the database's date and date-time columns. SQLite needs them to
// tell dates from numbers: TRUNC of a date, a date text compared with a date column
// (FEC_INGR = '01/02/2020'), date-valued select items.
TranslatedSql TranslateSql(const QString& sql, Engine engine,
                           const QSet<QString>& dateColumns = {});

// Julian day numbers (SQLite's REAL dates) and the system's date-time values.
double JulianFromDateTime(double dateTime);
double DateTimeFromJulian(double julian);  // rounded to the millisecond

}  // namespace orvane::db
