/*
 * Gives an SQLite connection the text, date and number functions that translated statements call.
 * RegisterDialectFunctions binds each SQL name and argument count to a callback here; SQLite then
 * passes the arguments in argv and takes the answer from ctx. Dates travel as Julian day numbers:
 * DateArgument turns one into the system's date-time value, the callbacks take it apart with the
 * rtl helpers, and TruncDate converts its result back. The callbacks share no state and report bad
 * input through sqlite3_result_error, since an exception must not cross SQLite's C code.
 */
#include "platform/db/sqlite_functions.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <cmath>

#include "platform/db/sql_dialect.h"
#include "platform/rtl/date_time.h"

namespace orvane::db {

namespace {

// SQLITE_TRANSIENT makes SQLite take its own copy before this returns, which is needed because the
// callers pass temporaries and locals.
void ResultText(sqlite3_context* ctx, const QByteArray& utf8) {
  sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// UPPER and LOWER of every letter, not only the ASCII ones (Ñ, É, Ü …).
template <bool kUpper>
void ChangeCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  // Asked for after sqlite3_value_text, which may convert the value; the count is then that of the
  // UTF-8 text.
  const int bytes = sqlite3_value_bytes(argv[0]);
  bool ascii = true;
  // Stops at the first byte of 0x80 or above. Text without one is changed byte by byte and skips
  // the trip through UTF-16.
  for (int i = 0; i < bytes && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
  if (ascii) {
    QByteArray out(text, bytes);
    for (char& c : out) {
      if (kUpper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (!kUpper && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    ResultText(ctx, out);
    return;
  }
  const QString s = QString::fromUtf8(text, bytes);
  ResultText(ctx, (kUpper ? s.toUpper() : s.toLower()).toUtf8());
}

void Chr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const sqlite3_int64 code = sqlite3_value_int64(argv[0]);
  // Checked on the 64-bit value, before the cast, so that a negative or huge number cannot wrap
  // into a valid character.
  if (code < 0 || code > 0x10FFFF) {
    sqlite3_result_error(ctx, "CHR: character code out of range", -1);
    return;
  }
  const char32_t c = char32_t(code);
  ResultText(ctx, QString::fromUcs4(&c, 1).toUtf8());
}

// The system's date-time value of a Julian day argument; false for NULL and non-dates.
bool DateArgument(sqlite3_value* value, double* dateTime) {
  const int type = sqlite3_value_type(value);
  // Text is refused even when it looks like a number, so EXTRACT and TRUNC answer NULL for it.
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return false;
  // Years 1 to 9999 only: nothing here may raise through SQLite's C frames.
  *dateTime = DateTimeFromJulian(sqlite3_value_double(value));
  // The upper bound is exclusive so that times within the last day still pass: 2958465.75 is
  // accepted, 2958466.0 is not.
  return *dateTime >= -693593.0 && *dateTime < 2958466.0;
}

QByteArray UpperArgument(sqlite3_value* value) {
  // NULL becomes an empty array, which equals none of the names the callers compare with.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text ? QByteArray(text).trimmed().toUpper() : QByteArray();
}

// EXTRACT(field FROM date), translated to orv_extract('FIELD', date).
void Extract(sqlite3_context* ctx, int, sqlite3_value** argv) {
  double value = 0;
  // Tested before the field name, so a NULL date gives NULL even when the field is unknown.
  if (!DateArgument(argv[1], &value)) {
    sqlite3_result_null(ctx);
    return;
  }
  const rtl::DateParts p = rtl::DecodeDateTime(value);
  const QByteArray field = UpperArgument(argv[0]);
  int result = 0;
  if (field == "YEAR") {
    result = p.year;
  } else if (field == "MONTH") {
    result = p.month;
  } else if (field == "DAY") {
    result = p.day;
  } else if (field == "HOUR") {
    result = p.hour;
  } else if (field == "MINUTE") {
    result = p.minute;
  } else if (field == "SECOND") {
    result = p.second;
  } else {
    sqlite3_result_error(ctx, ("EXTRACT: unknown field " + field).constData(), -1);
    return;
  }
  sqlite3_result_int64(ctx, result);
}

// TRUNC(date[, format]): the date cut to the day, or to the unit of an Oracle format.
void TruncDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  double value = 0;
  if (!DateArgument(argv[0], &value)) {
    sqlite3_result_null(ctx);
    return;
  }
  const QByteArray format = argc > 1 ? UpperArgument(argv[1]) : QByteArray("DD");
  const rtl::DateParts p = rtl::DecodeDateTime(value);
  double result = 0;
  if (format == "DD" || format == "DDD" || format == "J") {
    result = rtl::EncodeDate(p.year, p.month, p.day);
  } else if (format == "MM" || format == "MON" || format == "MONTH" || format == "RM") {
    result = rtl::EncodeDate(p.year, p.month, 1);
  } else if (format == "Q") {
    // Integer division finds the quarter's first month: August gives (8 - 1) / 3 * 3 + 1 = 7.
    result = rtl::EncodeDate(p.year, (p.month - 1) / 3 * 3 + 1, 1);
  } else if (format == "YYYY" || format == "YEAR" || format == "YYY" || format == "YY" ||
             format == "Y" || format == "SYYYY") {
    result = rtl::EncodeDate(p.year, 1, 1);
  } else if (format == "HH" || format == "HH12" || format == "HH24") {
    result = rtl::ComposeDateTime(rtl::EncodeDate(p.year, p.month, p.day),
                                  rtl::EncodeTime(p.hour, 0, 0, 0));
  } else if (format == "MI") {
    result = rtl::ComposeDateTime(rtl::EncodeDate(p.year, p.month, p.day),
                                  rtl::EncodeTime(p.hour, p.minute, 0, 0));
  } else {
    sqlite3_result_error(ctx, ("TRUNC: unknown date format " + format).constData(), -1);
    return;
  }
  sqlite3_result_double(ctx, JulianFromDateTime(result));
}

// TRUNC(number[, decimals]): cut towards zero.
void TruncNumber(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // Text that looks like a number counts as one here, so '12' is taken as an integer.
  const int type = sqlite3_value_numeric_type(argv[0]);
  if (type == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
    sqlite3_result_null(ctx);
    return;
  }
  const int decimals = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
  // A whole number has nothing to cut at zero or more decimals; returning it as int64 keeps digits
  // that a double would lose above 2^53.
  if (type == SQLITE_INTEGER && decimals >= 0) {
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    return;
  }
  // -2.567 with 1 decimal becomes -25.67, then -25, then -2.5. Negative decimals cut before the
  // point: 1234 with -2 gives 12.34, 12 and 1200.
  const double factor = std::pow(10.0, decimals);
  sqlite3_result_double(ctx, std::trunc(sqlite3_value_double(argv[0]) * factor) / factor);
}

}  // namespace

int RegisterDialectFunctions(sqlite3* db) {
  // Deterministic lets SQLite reuse a result for equal arguments and allows use in indexes, so a
  // callback added here must depend on its arguments alone.
  constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  struct Function {
    const char* name;
    int args;
    void (*call)(sqlite3_context*, int, sqlite3_value**);
  };
  // SQLite picks a function by name and argument count, so an optional argument needs two rows
  // with the same callback, which then looks at argc.
  const Function functions[] = {
      {"upper", 1, ChangeCase<true>},
      {"lower", 1, ChangeCase<false>},
      {"chr", 1, Chr},
      {"orv_extract", 2, Extract},
      {"orv_trunc_date", 1, TruncDate},
      {"orv_trunc_date", 2, TruncDate},
      {"orv_trunc", 1, TruncNumber},
      {"orv_trunc", 2, TruncNumber},
  };
  for (const Function& f : functions) {
    // Registering upper and lower overrides SQLite's built-in ones on this connection. On a
    // failure the rows before it stay registered.
    const int rc = sqlite3_create_function_v2(db, f.name, f.args, kPure, nullptr, f.call, nullptr,
                                              nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace orvane::db
