/*
 * Runs the database layer on PostgreSQL through libpq. One connection object owns the server
 * handle, and its queries and bulk inserts borrow it, so they must be destroyed before it. A query
 * is prepared, takes its parameters as text or raw bytes by the types the server reports, and
 * streams its rows one at a time; a bulk insert feeds a COPY. Since the handle can do one thing at
 * a time, Acquire() arbitrates: it moves the rest of a running stream into memory, refuses while a
 * COPY is open, and reconnects after a loss outside a transaction. Inside a transaction statements
 * run under savepoints, so that a failed one does not spoil the work before it.
 */
#include <libpq-fe.h>

#include <QHash>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <deque>

#include "platform/db/backends.h"
#include "platform/db/database.h"
#include "platform/db/pg_compat.h"
#include "platform/rtl/date_time.h"

namespace orvane::db {

namespace {

// Type identifiers of pg_type that the layer reads and writes.
enum PgType : Oid {
  // Built-in types have the same numbers on every server, so they can be compiled in and compared
  // with what PQftype and PQparamtype return.
  kBool = 16,
  kBytea = 17,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kNumeric = 1700,
};

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;
// Takes ownership of the result. A null result is allowed: libpq reports its status as a fatal
// error, so Failed() is true for it.
ResultPtr Wrap(PGresult* result) { return ResultPtr(result, &PQclear); }

// A field the server did not send, or a null result, comes back as an empty string, which
// ErrorOf() relies on.
QString Field(const PGresult* result, int code) {
  const char* text = PQresultErrorField(result, code);
  return text ? QString::fromUtf8(text) : QString();
}

// The text comes from the result when it has a primary message and otherwise from the connection,
// which is where a broken link is described. The reason follows from the SQLSTATE; the state of
// the connection is consulted after the specific codes, so a recognised violation keeps its
// reason. Call it before the result is cleared and before another command overwrites the
// connection's message.
SqlError ErrorOf(const PGresult* result, PGconn* conn) {
  const QString state = Field(result, PG_DIAG_SQLSTATE);
  QString message = Field(result, PG_DIAG_MESSAGE_PRIMARY);
  if (message.isEmpty()) message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
  const QString detail = Field(result, PG_DIAG_MESSAGE_DETAIL);
  if (!detail.isEmpty()) message += QStringLiteral(" (%1)").arg(detail);
  SqlError::Reason reason = SqlError::Reason::Other;
  if (state == QLatin1String("23505")) {
    reason = SqlError::Reason::UniqueViolation;
  } else if (state == QLatin1String("23502")) {
    reason = SqlError::Reason::NotNullViolation;
  } else if (state == QLatin1String("23503")) {
    reason = SqlError::Reason::ForeignKeyViolation;
  } else if (state == QLatin1String("23514")) {
    reason = SqlError::Reason::CheckViolation;
  } else if (state == QLatin1String("25006")) {
    reason = SqlError::Reason::ReadOnly;
  } else if (state == QLatin1String("55P03") || state == QLatin1String("40P01") ||
             state == QLatin1String("40001")) {
    // Lock not available, deadlock detected and serialization failure: the statement itself may be
    // fine, and the same work can succeed when it is tried again.
    reason = SqlError::Reason::Busy;
  } else if (PQstatus(conn) == CONNECTION_BAD || state.startsWith(QLatin1String("08"))) {
    reason = SqlError::Reason::ConnectionLost;
  }
  return SqlError(message, reason, state);
}

// An empty statement counts as success. PGRES_COPY_IN counts as failure, so PgBulkInsert compares
// the status itself when it opens its COPY.
bool Failed(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE &&
         status != PGRES_EMPTY_QUERY;
}

// --- text forms of values ---

template <typename T>
bool ParseNumber(const char* text, int length, T* value) {
  // The number must reach to the last character. "12.5" read as an integer stops at the point and
  // gives false, although *value then already holds 12; on overflow *value keeps what it had.
  // from_chars ignores the locale, so the decimal sign is a point everywhere.
  const auto [end, ec] = std::from_chars(text, text + length, *value);
  return ec == std::errc() && end == text + length;
}

// Gives 0, without an error, for a text that is neither a number in the range of a double nor one
// of the special spellings below.
double ParseDouble(const char* text, int length) {
  double value = 0;
  if (ParseNumber(text, length, &value)) return value;
  const QByteArray t(text, length);
  if (t == "NaN") return std::nan("");
  if (t == "Infinity") return HUGE_VAL;
  if (t == "-Infinity") return -HUGE_VAL;
  return 0;
}

// "-1234.5" as ten-thousandths, exactly.
bool ParseScaled(const char* text, int length, int64_t* scaled) {
  // For "-1234.5" the sign is set aside, units becomes 1234 and fraction 5 after one digit;
  // padding to four digits makes the fraction 5000, and the result is -(1234 * 10000 + 5000) =
  // -12345000. Keeping the sign apart is what makes "-0.5" come out as -5000, since its whole part
  // is plain 0. Other characters, as in "NaN", give false and the caller falls back to a double.
  int i = 0;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t units = 0;
  for (; i < length && text[i] != '.'; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    units = units * 10 + (text[i] - '0');
  }
  int64_t fraction = 0;
  int digits = 0;
  // The loop above stops at the end or at the point, so a remaining character here is the point.
  if (i < length) ++i;
  for (; i < length; ++i, ++digits) {
    if (text[i] < '0' || text[i] > '9') return false;
    // Digits after the fourth are checked but dropped, not rounded: "0.12349" gives 1234.
    if (digits < 4) fraction = fraction * 10 + (text[i] - '0');
  }
  for (; digits < 4; ++digits) fraction *= 10;
  *scaled = (units * 10000 + fraction) * (negative ? -1 : 1);
  return true;
}

// The reverse of ParseScaled(), with four decimals in the result: 5 gives "0.0005" and -12345000
// gives "-1234.5000". The magnitude is taken in unsigned arithmetic because the lowest int64 has
// no positive counterpart.
QByteArray ScaledText(int64_t scaled) {
  const bool negative = scaled < 0;
  const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
  QByteArray text = QByteArray::number(qulonglong(magnitude / 10000)) + '.' +
                    QByteArray::number(qulonglong(magnitude % 10000)).rightJustified(4, '0');
  return negative ? '-' + text : text;
}

// to_chars writes the shortest text that reads back as the same double, without regard to the
// locale, and 32 characters are enough for it. NaN and the infinities are spelled the way
// PostgreSQL reads them.
QByteArray DoubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QByteArray(buffer, int(end - buffer));
}

// "2026-03-05", "2026-03-05 10:30:15.25", with an offset or " BC" that the layer ignores.
bool ParseTimestamp(const char* text, int length, double* value) {
  int i = 0;
  // Reads up to maxDigits digits from the current position and fails when there is none. It stops
  // at the limit, so a longer run of digits is caught by the separator check that follows it.
  auto number = [&](int maxDigits, int* out) {
    int digits = 0;
    *out = 0;
    while (i < length && digits < maxDigits && text[i] >= '0' && text[i] <= '9') {
      *out = *out * 10 + (text[i++] - '0');
      ++digits;
    }
    return digits > 0;
  };
  int year, month, day, hour = 0, minute = 0, second = 0;
  // PostgreSQL writes years beyond 9999 with more digits, hence six. A text that does not start as
  // a date, such as "infinity", fails here and ReadValue() hands it on as text.
  if (!number(6, &year) || i >= length || text[i++] != '-' || !number(2, &month) || i >= length ||
      text[i++] != '-' || !number(2, &day)) {
    return false;
  }
  int64_t msec = 0;
  // A space starts a time only when a digit follows. In "0044-03-15 BC" a letter follows, so the
  // value is read as a date alone.
  if (i < length && text[i] == ' ' && i + 1 < length && text[i + 1] >= '0' && text[i + 1] <= '9') {
    ++i;
    if (!number(2, &hour) || i >= length || text[i++] != ':' || !number(2, &minute) ||
        i >= length || text[i++] != ':' || !number(2, &second)) {
      return false;
    }
    msec = (hour * 3600 + minute * 60 + second) * int64_t(1000);
    if (i < length && text[i] == '.') {
      ++i;
      int micros = 0, digits = 0;
      while (i < length && text[i] >= '0' && text[i] <= '9') {
        // Digits after the sixth are passed over without being added, which keeps micros within
        // its range.
        if (digits < 6) micros = micros * 10 + (text[i] - '0');
        ++i;
        ++digits;
      }
      for (; digits < 6; ++digits) micros *= 10;
      // Rounds to the nearest millisecond: ".25" is padded to 250000 and gives 250. ".9996" gives
      // (999600 + 500) / 1000 = 1000, a whole second, which carries over by itself because msec
      // counts from midnight. For 23:59:59.9996 the sum reaches a full day, and the check further
      // down moves it to the next date.
      msec += (micros + 500) / 1000;
    }
  }
  double date = 0;
  if (!rtl::TryEncodeDate(year, month, day, &date)) return false;
  if (msec >= rtl::kMSecsPerDayInt) {  // rounding reached midnight
    date += 1;
    msec -= rtl::kMSecsPerDayInt;
  }
  *value = rtl::ComposeDateTime(date, double(msec) / rtl::kMSecsPerDay);
  return true;
}

// Writes the year first, so that the session's DMY setting, meant for texts like '01/02/2020', has
// no say in how the value is read. Times carry milliseconds, and dateOnly drops the time of day.
QByteArray TimestampText(double value, bool dateOnly) {
  const rtl::DateParts p = rtl::DecodeDateTime(value);
  char buffer[40];
  if (dateOnly) {
    snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", p.year, p.month, p.day);
  } else {
    snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day,
             p.hour, p.minute, p.second, p.msec);
  }
  return QByteArray(buffer);
}

// "\x4142" becomes the two bytes 0x41 and 0x42, and "\x" alone becomes an empty array.
// fromRawData() does not copy the text, which is enough because fromHex() has read it before this
// returns.
QByteArray HexDecode(const char* text, int length) {
  if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
    return QByteArray::fromHex(QByteArray::fromRawData(text + 2, length - 2));
  }
  return QByteArray(text, length);  // escape format is never asked for
}

bool IsDateType(Oid type) { return type == kDate || type == kTimestamp || type == kTimestampTz; }
bool IsNumberType(Oid type) {
  return type == kInt2 || type == kInt4 || type == kInt8 || type == kOid || type == kFloat4 ||
         type == kFloat8 || type == kNumeric;
}

// The text form of a value for a parameter or column of the given type. Texts go as they are:
// PostgreSQL reads them by the type, as Oracle would convert them.
QByteArray ValueText(const Variant& value, Oid type) {
  // Both the kind of the value and the type it meets decide the form. A number that meets a date
  // is taken as a day count and written as a timestamp, and a date that meets a number is written
  // as its day count, as in the suite's date arithmetic. Send() skips blank values before it calls
  // this.
  switch (value.Type()) {
    case VarType::Boolean:
      if (type == kBool) return value.ToBool() ? "t" : "f";
      return value.ToBool() ? "1" : "0";
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
      if (IsDateType(type)) return TimestampText(double(value.ToInt64()), type == kDate);
      return QByteArray::number(qlonglong(value.ToInt64()));
    case VarType::UInt64: return value.ToString().toUtf8();
    case VarType::Single:
    case VarType::Double:
      if (IsDateType(type)) return TimestampText(value.ToDouble(), type == kDate);
      // The shortest text of a double can be "1e+06", which PostgreSQL does not accept for an
      // integer type, so the value is made whole first.
      if (type == kInt2 || type == kInt4 || type == kInt8) {
        return QByteArray::number(qlonglong(value.ToInt64()));
      }
      return DoubleText(value.ToDouble());
    case VarType::Currency:
      // For the same reason as with doubles: ScaledText() would give "5.0000", which an integer
      // type refuses.
      if (type == kInt2 || type == kInt4 || type == kInt8) {
        return QByteArray::number(qlonglong(value.ToInt64()));
      }
      return ScaledText(value.CurrencyScaled());
    case VarType::Date:
      if (IsNumberType(type)) return DoubleText(value.ToDateTime());
      return TimestampText(value.ToDateTime(), type == kDate);
    case VarType::String: return value.StringRef().toUtf8();
    case VarType::Bytes: return value.BytesRef();
    case VarType::Array:
      throw SqlError(QStringLiteral("An array cannot be bound as a parameter value"));
    case VarType::Empty:
    case VarType::Null: break;
  }
  return {};
}

// Types to give when PostgreSQL cannot tell a parameter's type from the statement: numbers,
// dates and bytes by their kind; texts and nulls stay for PostgreSQL to tell.
Oid TypeOfValue(const Variant& value) {
  // PostgreSQL has no unsigned types, so an unsigned value gets the next wider one: UInt16 reaches
  // 65535, beyond smallint, and goes as integer, while UInt64 needs numeric. InvalidOid tells the
  // server to work out the type itself.
  switch (value.Type()) {
    case VarType::Boolean: return kBool;
    case VarType::Int8:
    case VarType::Int16:
    case VarType::UInt8: return kInt2;
    case VarType::Int32:
    case VarType::UInt16: return kInt4;
    case VarType::Int64:
    case VarType::UInt32: return kInt8;
    case VarType::UInt64:
    case VarType::Currency: return kNumeric;
    case VarType::Single:
    case VarType::Double: return kFloat8;
    case VarType::Date: return kTimestamp;
    case VarType::Bytes: return kBytea;
    default: return InvalidOid;
  }
}

// Spells a server type as SQL, which ColumnTypeOf() turns into the layer's type, size and scale.
// The modifier is PostgreSQL's atttypmod, -1 when the type was declared without a length or
// precision. Types that are not listed give an empty string.
QString DeclaredType(Oid type, int modifier) {
  switch (type) {
    case kBool: return QStringLiteral("BOOLEAN");
    case kBytea: return QStringLiteral("BYTEA");
    case kInt8: return QStringLiteral("BIGINT");
    case kInt2: return QStringLiteral("SMALLINT");
    case kInt4:
    case kOid: return QStringLiteral("INTEGER");
    case kText: return QStringLiteral("TEXT");
    case kFloat4: return QStringLiteral("REAL");
    case kFloat8: return QStringLiteral("DOUBLE PRECISION");
    case kBpchar:
      return modifier > 4 ? QStringLiteral("CHAR(%1)").arg(modifier - 4) : QStringLiteral("CHAR");
    case kVarchar:
      // The modifier of a character type is its length plus 4, so VARCHAR(20) arrives as 24.
      return modifier > 4 ? QStringLiteral("VARCHAR(%1)").arg(modifier - 4)
                          : QStringLiteral("VARCHAR");
    case kDate: return QStringLiteral("DATE");
    case kTime: return QStringLiteral("TIME");
    case kTimestamp: return QStringLiteral("TIMESTAMP");
    case kTimestampTz: return QStringLiteral("TIMESTAMP WITH TIME ZONE");
    case kNumeric:
      // Precision sits in the upper 16 bits and scale in the lower, with 4 added to the whole.
      // NUMERIC(10,2) arrives as 10 * 65536 + 2 + 4 = 655366; less 4, the shift gives 10 and the
      // mask gives 2.
      if (modifier < 4) return QStringLiteral("NUMERIC");
      return QStringLiteral("NUMERIC(%1,%2)")
          .arg(((modifier - 4) >> 16) & 0xffff)
          .arg((modifier - 4) & 0xffff);
    default: return {};
  }
}

// How the text of a result column becomes a value.
enum class Reader : uint8_t {
  Bool,
  Int16,
  Int32,
  Int64,
  Float,
  Currency,
  NumericInt,
  Text,
  FixedText,
  Timestamp,
  Bytes,
};

// Chosen once per column when the statement is prepared, so that reading a row needs no look at
// types. It depends on the type, size and scale that Describe() has already put into the column.
Reader ReaderFor(Oid type, const Column& column) {
  switch (type) {
    case kBool: return Reader::Bool;
    case kInt2: return Reader::Int16;
    case kInt4:
    case kOid: return Reader::Int32;
    case kInt8: return Reader::Int64;
    case kFloat4:
    case kFloat8: return Reader::Float;
    case kNumeric:
      if (column.type != ColumnType::Numeric) return Reader::Float;
      // Eighteen digits fit an int64 whatever they are; nineteen may not. So NUMERIC(18,0) is read
      // as an integer and NUMERIC(19,0) as a double.
      if (column.scale == 0 && column.size <= 18) return Reader::NumericInt;
      // Up to four decimals fit the ten-thousandths of a currency value without loss:
      // NUMERIC(10,2) is read that way, NUMERIC(12,6) as a double.
      if (column.scale >= 1 && column.scale <= 4) return Reader::Currency;
      return Reader::Float;
    case kBpchar: return Reader::FixedText;
    case kDate:
    case kTimestamp:
    case kTimestampTz: return Reader::Timestamp;
    case kBytea: return Reader::Bytes;
    default: return Reader::Text;
  }
}

Variant ReadValue(const char* text, int length, Reader reader) {
  switch (reader) {
    case Reader::Bool: return Variant::FromBool(length > 0 && text[0] == 't');
    case Reader::Int16: {
      int16_t v = 0;
      ParseNumber(text, length, &v);
      return Variant::FromInt16(v);
    }
    case Reader::Int32: {
      int32_t v = 0;
      ParseNumber(text, length, &v);
      return Variant::FromInt32(v);
    }
    case Reader::Int64:
    case Reader::NumericInt: {
      int64_t v = 0;
      // A numeric column can hold NaN, which no integer can express, so such a text becomes a
      // double.
      if (!ParseNumber(text, length, &v)) return Variant::FromDouble(ParseDouble(text, length));
      return Variant::FromInt64(v);
    }
    case Reader::Float: return Variant::FromDouble(ParseDouble(text, length));
    case Reader::Currency: {
      int64_t scaled = 0;
      if (ParseScaled(text, length, &scaled)) return Variant::FromCurrencyScaled(scaled);
      return Variant::FromDouble(ParseDouble(text, length));
    }
    // The server pads CHAR(n) with blanks: 'AB' in a CHAR(5) arrives as "AB" and three spaces. A
    // value of blanks alone ends as an empty string.
    case Reader::FixedText:
      while (length > 0 && text[length - 1] == ' ') --length;
      return QString::fromUtf8(text, length);
    case Reader::Timestamp: {
      double value = 0;
      if (ParseTimestamp(text, length, &value)) return Variant::FromDate(value);
      return QString::fromUtf8(text, length);  // infinity and the like
    }
    case Reader::Bytes: return Variant::FromBytes(HexDecode(text, length));
    case Reader::Text: break;
  }
  return QString::fromUtf8(text, length);
}

class PgQuery;
class PgBulkInsert;

// What the layer knows of a table column, by table and column number.
struct Attribute {
  QString table;
  QString name;
  bool notNull = false;
  bool primaryKey = false;
};

// Whether the columns of pg_attribute `a` (of relation `c`) are required and part of the primary
// key. A view of another schema standing in for the application's table of its name (a restricted
// login's) has them of the table.
const char kColumnKeys[] =
    " a.attnotnull OR COALESCE(b.attnotnull, false),"
    " COALESCE(COALESCE(b.attnum, a.attnum) = ANY (i.indkey), false)"
    " FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
    " LEFT JOIN pg_catalog.pg_attribute b ON c.relkind = 'v'"
    " AND c.relnamespace <> pg_catalog.to_regnamespace('orvane')"
    " AND b.attrelid = pg_catalog.to_regclass(pg_catalog.format('orvane.%I', c.relname))"
    " AND b.attname = a.attname AND NOT b.attisdropped"
    " LEFT JOIN pg_catalog.pg_index i"
    " ON i.indrelid = COALESCE(b.attrelid, a.attrelid) AND i.indisprimary";

// Owns the libpq handle and the session around it. At most one query streams and at most one bulk
// insert runs at a time; both are remembered as plain pointers and sign themselves off. New code
// that talks to the server should go through Command() or Run(), or call Acquire() first, because
// a libpq call made while rows are still arriving would disturb them.
class PgConnection final : public Connection {
 public:
  PgConnection(const QString& url, const OpenOptions& options) : url_(url) {
    if (!options.firstSchema.isEmpty()) {
      // The name goes into SET search_path without quotes, so only a plain identifier is accepted,
      // in the lower case to which PostgreSQL folds unquoted names. "Sales" gives the path "sales,
      // orvane, pg_catalog". The check comes before the connection is opened, so throwing here
      // leaves nothing to close.
      if (!IsPlainName(options.firstSchema)) {
        throw SqlError(QStringLiteral("Not a schema name: %1").arg(options.firstSchema));
      }
      searchPath_ = options.firstSchema.toLower().toUtf8() + ", " + searchPath_;
    }
    conn_ = PQconnectdb(url.toUtf8().constData());
    // libpq returns a handle for a failed attempt too, and it must be released. The message is
    // copied first because it belongs to the handle.
    if (PQstatus(conn_) != CONNECTION_OK) {
      const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
      PQfinish(conn_);
      conn_ = nullptr;
      throw SqlError(QStringLiteral("Cannot connect to %1: %2").arg(RedactUrl(url), message),
                     SqlError::Reason::ConnectionLost);
    }
    try {
      SetUpSession();
    } catch (...) {
      // The destructor does not run for an object whose constructor throws, so the handle is
      // closed here.
      PQfinish(conn_);
      throw;
    }
  }

  ~PgConnection() override;

  Engine GetEngine() const override { return Engine::PostgreSQL; }
  QString DatabaseName() const override { return QString::fromUtf8(PQdb(conn_)); }
  QString ServerName() const override {
    const QString host = QString::fromUtf8(PQhost(conn_));
    // A host that begins with a slash is the directory of a Unix socket, which means this machine.
    return host.isEmpty() || host.startsWith(u'/') ? QStringLiteral("localhost") : host;
  }

  std::unique_ptr<Query> Prepare(const QString& sql) override;

  // The statements go to the server in one PQexec. Unless the script controls transactions itself,
  // PostgreSQL treats them as a single transaction, so a failure in the third undoes the first two
  // as well; inside a caller's transaction the savepoint of RunStatement() has the same effect.
  void ExecuteScript(const QString& sql) override {
    const QByteArray text = sql.toUtf8();
    RunStatement([&] { Command(text.constData()); });
  }

  void Begin() override {
    if (inTransaction_) throw SqlError(QStringLiteral("A transaction is already active"));
    Command("BEGIN");
    inTransaction_ = true;
  }

  void Commit() override {
    if (!inTransaction_) throw SqlError(QStringLiteral("No transaction is active"));
    inTransaction_ = false;
    Acquire();
    ResultPtr result = Wrap(PQexec(conn_, "COMMIT"));
    if (Failed(result.get())) throw ErrorOf(result.get(), conn_);
    // PostgreSQL answers COMMIT in a failed transaction with the tag ROLLBACK and no error.
    // Without this check the caller would believe that the work was kept.
    if (qstrcmp(PQcmdStatus(result.get()), "ROLLBACK") == 0) {
      throw SqlError(QStringLiteral("The transaction had failed and was rolled back"));
    }
  }

  void Rollback() override {
    if (!inTransaction_) return;
    inTransaction_ = false;
    Command("ROLLBACK");
  }

  bool InTransaction() const override { return inTransaction_; }

  // Takes effect at once and is also appended to the reset script. After several calls the script
  // holds several SETs and the last one wins; PostgreSQL takes 0 as no limit.
  void SetStatementTimeout(std::chrono::milliseconds limit) override {
    const QByteArray set =
        "SET statement_timeout = " + QByteArray::number(qint64(limit.count())) + ";";
    Command(set.constData());
    resetScript_ += " " + set;  // RESET ALL forgets it
  }

  void ResetSession() override {
    // This comes before the look at the transaction status: a query still streaming makes the
    // connection look busy, and buffering it ends both its stream and its own read-only
    // transaction.
    Acquire();
    // A BEGIN sent as a statement leaves a transaction the layer does not know of.
    if (inTransaction_ || PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      inTransaction_ = false;
      Command("ROLLBACK");
    }
    // DISCARD ALL without DEALLOCATE ALL, which would drop the prepared queries, and then the
    // session's own settings again.
    Command(resetScript_.constData());
  }

  std::vector<Column> TableColumns(const QString& table) override {
    QString name = table.trimmed();
    // PostgreSQL stores unquoted names in lower case, so "ORDERS" is looked up as "orders"; a name
    // with quotes is passed as written. An unknown table makes to_regclass return null, which
    // matches no row, so the result is an empty list and not an error. PgBulkInsert uses that to
    // detect a missing table.
    if (!name.contains(u'"')) name = name.toLower();
    const QByteArray utf8 = name.toUtf8();
    const char* values[] = {utf8.constData()};
    static const QByteArray sql = QByteArray("SELECT a.attname, a.atttypid, a.atttypmod,") +
                                  kColumnKeys +
                                  " WHERE a.attrelid = pg_catalog.to_regclass($1) AND a.attnum > 0"
                                  " AND NOT a.attisdropped ORDER BY a.attnum";
    PGresult* raw = nullptr;
    RunStatement([&] { raw = Run(sql.constData(), 1, values); });
    ResultPtr result = Wrap(raw);
    std::vector<Column> columns;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      Column c;
      c.name = QString::fromUtf8(PQgetvalue(result.get(), r, 0)).toUpper();
      c.declaredType = DeclaredType(Oid(atol(PQgetvalue(result.get(), r, 1))),
                                    atoi(PQgetvalue(result.get(), r, 2)));
      c.type = ColumnTypeOf(c.declaredType, &c.size, &c.scale);
      c.nullable = PQgetvalue(result.get(), r, 3)[0] != 't';
      c.primaryKey = PQgetvalue(result.get(), r, 4)[0] == 't';
      c.table = table.trimmed().toUpper();
      c.sourceColumn = c.name;
      columns.push_back(std::move(c));
    }
    return columns;
  }

  std::unique_ptr<BulkInsert> BulkInsertInto(const QString& table,
                                             const QStringList& columns) override;

  QStringList TableNames() override {
    PGresult* raw = nullptr;
    RunStatement([&] {
      // The kinds are ordinary and partitioned tables; views such as dual are left out. The schema
      // is fixed, so tables of a first schema given at opening do not appear.
      raw = Run("SELECT upper(c.relname) FROM pg_catalog.pg_class c WHERE c.relnamespace ="
                " pg_catalog.to_regnamespace('orvane') AND c.relkind IN ('r', 'p') ORDER BY 1",
                0, nullptr);
    });
    ResultPtr result = Wrap(raw);
    QStringList names;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      names << QString::fromUtf8(PQgetvalue(result.get(), r, 0));
    }
    return names;
  }

  int BackendPid() const override { return PQbackendPID(conn_); }

  QString EncryptedPassword(const QString& user, const QString& password) override {
    // Given no algorithm, libpq asks the server for it over this connection, which therefore has
    // to be free.
    Acquire();
    // The algorithm is the server's password_encryption.
    char* encrypted = PQencryptPasswordConn(conn_, password.toUtf8().constData(),
                                            user.toUtf8().constData(), nullptr);
    if (!encrypted) {
      throw SqlError(QStringLiteral("Cannot encrypt a password: %1")
                         .arg(QString::fromUtf8(PQerrorMessage(conn_)).trimmed()));
    }
    const QString result = QString::fromUtf8(encrypted);
    PQfreemem(encrypted);
    return result;
  }

  // --- for the queries and bulk inserts ---

  PGconn* Handle() const { return conn_; }
  // Rises with each reconnection. Prepared statements live in the server session, so a query that
  // remembers a lower number knows that its statement is gone.
  uint64_t Generation() const { return generation_; }
  // The counter is not reset by a reconnection, so no two statements of this connection object
  // share a name.
  QByteArray NewStatementName() { return "orv_" + QByteArray::number(++statementCount_); }

  // Makes the connection free for a new command: the query whose rows are still arriving keeps
  // the rest in memory; a bulk insert must be finished first. A lost connection outside a
  // transaction is opened again.
  void Acquire() {
    if (bulk_) {
      throw SqlError(QStringLiteral("A bulk insert is in progress on this connection"));
    }
    // Buffering comes before the status check because reading the rest of the rows may be what
    // reveals a lost connection.
    if (streaming_) BufferStream();
    // Inside a transaction no new session is opened: the earlier statements went down with the old
    // one, and continuing would apply the later ones alone.
    if (PQstatus(conn_) == CONNECTION_BAD && !inTransaction_) {
      PQreset(conn_);
      if (PQstatus(conn_) != CONNECTION_OK) {
        throw SqlError(QString::fromUtf8(PQerrorMessage(conn_)).trimmed(),
                       SqlError::Reason::ConnectionLost);
      }
      // By now the handle is good again, so the Command() calls in SetUpSession(), which lead back
      // into this method, pass straight through.
      ++generation_;
      SetUpSession();
    }
  }
  void SetStreaming(PgQuery* query) { streaming_ = query; }
  void EndStreaming(PgQuery* query) {
    if (streaming_ == query) streaming_ = nullptr;
  }
  void SetBulk(PgBulkInsert* bulk) { bulk_ = bulk; }

  // A command without parameters or rows; SqlError when it fails.
  void Command(const char* sql) {
    Acquire();
    ResultPtr result = Wrap(PQexec(conn_, sql));
    if (Failed(result.get())) throw ErrorOf(result.get(), conn_);
    // Each statement of a script has its result; PQexec keeps the last, so an earlier failure
    // has stopped the script with its own error above.
  }

  // A statement with text parameters; SqlError when it fails.
  PGresult* Run(const char* sql, int count, const char* const* values) {
    Acquire();
    // With no types given the server works them out from the statement; lengths and formats are
    // left out because the parameters are text, and the results are text as well. The caller owns
    // the returned result, and the methods here wrap it at once.
    PGresult* result = PQexecParams(conn_, sql, count, nullptr, values, nullptr, nullptr, 0);
    if (Failed(result)) {
      SqlError error = ErrorOf(result, conn_);
      PQclear(result);
      throw error;
    }
    return result;
  }

  // Runs a statement so that, inside a transaction, its failure undoes it alone.
  template <typename F>
  void RunStatement(F&& statement) {
    if (!inTransaction_) {
      statement();
      return;
    }
    // In PostgreSQL an error makes the whole transaction refuse further statements until it is
    // rolled back, at least to a savepoint. This mark limits the damage to the statement that
    // failed.
    Command("SAVEPOINT orv_statement");
    try {
      statement();
    } catch (const SqlError&) {
      // ROLLBACK TO keeps the savepoint itself, so it is released too; otherwise a new one of the
      // same name would pile up with each failure.
      Command("ROLLBACK TO SAVEPOINT orv_statement; RELEASE SAVEPOINT orv_statement");
      throw;
    }
    Command("RELEASE SAVEPOINT orv_statement");
  }

  // Table and column names, nullability and keys of the given result columns.
  const Attribute* AttributeOf(Oid table, int column) {
    // Reads all columns of a table on the first request and answers later ones from the cache,
    // which lasts until the session is set up again. A table without matching rows is cached as
    // well, so it is not asked for twice. A miss runs a statement, so call this before sending a
    // query, and use the returned pointer before calling the connection again, since it points
    // into the cache.
    auto it = attributes_.find(table);
    if (it == attributes_.end()) {
      const QByteArray id = QByteArray::number(table);
      const char* values[] = {id.constData()};
      static const QByteArray sql = QByteArray("SELECT a.attnum, c.relname, a.attname,") +
                                    kColumnKeys + " WHERE a.attrelid = $1::oid AND a.attnum > 0";
      ResultPtr result = Wrap(Run(sql.constData(), 1, values));
      QHash<int, Attribute> byNumber;
      for (int r = 0; r < PQntuples(result.get()); ++r) {
        Attribute a;
        a.table = QString::fromUtf8(PQgetvalue(result.get(), r, 1)).toUpper();
        a.name = QString::fromUtf8(PQgetvalue(result.get(), r, 2)).toUpper();
        a.notNull = PQgetvalue(result.get(), r, 3)[0] == 't';
        a.primaryKey = PQgetvalue(result.get(), r, 4)[0] == 't';
        byNumber.insert(atoi(PQgetvalue(result.get(), r, 0)), a);
      }
      it = attributes_.insert(table, byNumber);
    }
    auto column_it = it->find(column);
    return column_it == it->end() ? nullptr : &*column_it;
  }

 private:
  void BufferStream();

  void SetUpSession() {
    attributes_.clear();
    // The dialect's objects come first, temporary tables last (so that none hides a table of the
    // application from a later statement); DMY reads the suite's date texts ('01/02/2020' is the
    // first of February), ISO writes them back readably.
    QByteArray settings = "SET search_path = " + searchPath_ + ", pg_temp" +
                          "; SET DateStyle = 'ISO, DMY';"
                          " SET client_encoding = 'UTF8'; SET standard_conforming_strings = on;"
                          " SET client_min_messages = warning; SET application_name = 'orvane';";
    Command(settings.constData());
    // SYSDATE is the local time of this process, as SQLite has it.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    const QByteArray setZone = "SET TimeZone = '" + zone + "';";
    // The name is put between quotes in the statement, so one that contains a quote is not used.
    // PQexec is called directly because an unknown zone should give a warning and not prevent the
    // connection.
    if (!zone.isEmpty() && !zone.contains('\'')) {
      ResultPtr result = Wrap(PQexec(conn_, setZone.constData()));
      if (Failed(result.get())) {
        qCWarning(lcDatabase) << "PostgreSQL does not know the time zone" << zone;
      } else {
        // Only a zone the server accepted joins the settings; a refused one would make every later
        // ResetSession() fail.
        settings += setZone;
      }
    }
    // The settings stand at the end because RESET ALL, just before them, takes them back to the
    // server's defaults.
    resetScript_ =
        "CLOSE ALL; UNLISTEN *; SELECT pg_catalog.pg_advisory_unlock_all(); DISCARD TEMP;"
        " DISCARD SEQUENCES; SET SESSION AUTHORIZATION DEFAULT; RESET ROLE; RESET ALL; " +
        settings;
    EnsureCompatibility();
  }

  void EnsureCompatibility() {
    // A missing function (or schema) fails the check, which means the same as an old version.
    const QByteArray check =
        "SELECT orvane.orv_compat_version() >= " + QByteArray::number(kPgCompatVersion);
    // Run with PQexec and not with Command(), as a failure is an expected answer. It can do no
    // harm to a caller's work, because a session is set up only while no transaction is active.
    ResultPtr version = Wrap(PQexec(conn_, check.constData()));
    if (!Failed(version.get()) && PQgetvalue(version.get(), 0, 0)[0] == 't') return;
    // The comparison in ORDER BY is true for the ICU collation, and descending order puts true
    // first, so it is preferred where it exists. Without any of the three the script gets an empty
    // name and uses the database's own case mapping.
    ResultPtr collation = Wrap(PQexec(conn_,
                                      "SELECT collname FROM pg_catalog.pg_collation"
                                      " WHERE collname IN ('und-x-icu', 'C.utf8', 'C.UTF-8')"
                                      " ORDER BY collname = 'und-x-icu' DESC LIMIT 1"));
    const QString collate = !Failed(collation.get()) && PQntuples(collation.get()) > 0
                                ? QString::fromUtf8(PQgetvalue(collation.get(), 0, 0))
                                : QString();
    // Several servers may start at once on a new database: one installs, the others wait.
    const QByteArray script = "BEGIN; SELECT pg_catalog.pg_advisory_xact_lock(7211);" +
                              PgCompatScript(collate).toUtf8() + "COMMIT;";
    // The advisory lock belongs to the transaction and goes with its COMMIT or ROLLBACK. A server
    // that had to wait does not check the version again but runs the script a second time, which
    // its OR REPLACE and IF EXISTS forms permit.
    ResultPtr result = Wrap(PQexec(conn_, script.constData()));
    if (Failed(result.get())) {
      // The error is taken before the ROLLBACK, which would replace the connection's message. The
      // ROLLBACK is needed because the script's own BEGIN leaves a failed transaction open.
      SqlError error = ErrorOf(result.get(), conn_);
      ResultPtr rollback = Wrap(PQexec(conn_, "ROLLBACK"));
      throw SqlError(QStringLiteral("Cannot create the PostgreSQL compatibility schema: %1")
                         .arg(error.Message()),
                     error.GetReason(), error.SqlState());
    }
  }

  static bool IsPlainName(const QString& name) {
    // PostgreSQL cuts identifiers at 63 bytes by default, so a longer name would silently mean
    // another schema. Only ASCII passes the loop below, which makes the count of characters the
    // count of bytes.
    if (name.isEmpty() || name.size() > 63 || name[0].isDigit()) return false;
    for (QChar c : name) {
      if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == u'_')) return false;
    }
    return true;
  }

  QString url_;
  // pg_catalog is named although PostgreSQL always searches it: left out, it would be searched
  // first, and its own trunc, upper and date operators would win over those of the suite.
  QByteArray searchPath_ = "orvane, pg_catalog";
  PGconn* conn_ = nullptr;
  bool inTransaction_ = false;
  uint64_t generation_ = 0;
  uint64_t statementCount_ = 0;
  PgQuery* streaming_ = nullptr;
  PgBulkInsert* bulk_ = nullptr;
  QHash<Oid, QHash<int, Attribute>> attributes_;
  QByteArray resetScript_;  // what ResetSession() runs: a clean session with the settings above
};

// Execute() prepares if needed, opens the savepoint or read-only transaction, sends the statement
// and waits for the first result. Next() then takes rows from pending_, from buffered_ and finally
// from the server, in the order in which they arrived. Finish() closes what Start() opened, at the
// end of the rows, on failure or in Close().
class PgQuery final : public Query {
 public:
  PgQuery(PgConnection* connection, QString sql, TranslatedSql translated)
      : Query(std::move(sql), std::move(translated)), connection_(connection) {}

  // An exception must not leave a destructor, so a failure to close or deallocate is logged
  // instead.
  ~PgQuery() override {
    try {
      Close();
      Deallocate();
    } catch (const std::exception& e) {
      qCWarning(lcDatabase) << "closing a query failed:" << e.what();
    }
  }

  void Execute() override {
    Close();
    const VariantList& values = BoundValues();
    if (ReadOnly() && !IsReadingStatement()) {
      throw SqlError(QStringLiteral("The statement changes data and the query is read-only"),
                     SqlError::Reason::ReadOnly);
    }
    connection_->Acquire();
    // Outside a transaction a failed preparation harms nothing; inside, it runs under the
    // statement's savepoint.
    const bool inTransaction = connection_->InTransaction();
    if (!inTransaction) Prepare(values);
    Start();
    try {
      if (inTransaction) Prepare(values);
      Send(values);
    } catch (const SqlError&) {
      // When Send() failed in EndOfStream(), Finish() has already run and this call does nothing.
      // It matters when preparation or sending failed before that, with the savepoint or
      // transaction still open.
      Finish(false);
      throw;
    }
  }

  bool Next() override {
    row_.reset();
    if (pending_) {
      row_ = std::move(pending_);
      return true;
    }
    if (!buffered_.empty()) {
      row_ = std::move(buffered_.front());
      buffered_.pop_front();
      return true;
    }
    // An error met while buffering is reported after the rows that came before it, just as it
    // would have been without buffering, and once only.
    if (bufferedError_) {
      const SqlError error = *bufferedError_;
      bufferedError_.reset();
      throw error;
    }
    if (!streaming_) return false;
    ResultPtr result = Wrap(PQgetResult(connection_->Handle()));
    if (result && PQresultStatus(result.get()) == PGRES_SINGLE_TUPLE) {
      row_ = std::move(result);
      return true;
    }
    // Throws when the statement failed on the way, so rows already delivered do not mean that it
    // succeeded.
    EndOfStream(std::move(result));
    return false;
  }

  Variant Value(int column) const override {
    if (!row_) throw SqlError(QStringLiteral("The query is not on a row"));
    if (column < 0 || column >= int(readers_.size())) {
      throw SqlError(QStringLiteral("Column index %1 out of range").arg(column));
    }
    // For a null libpq returns an empty text, which could not be told from an empty value without
    // this test. The row index is 0 because in single-row mode a result holds one row.
    if (PQgetisnull(row_.get(), 0, column)) return Variant::Null();
    return ReadValue(PQgetvalue(row_.get(), 0, column), PQgetlength(row_.get(), 0, column),
                     readers_[column]);
  }

  // Gives the UTF-8 text without copying it; the pointer is good until the next Next(), Execute()
  // or Close(). False means that the column is not a text, is null or is out of range, or that
  // there is no row, and Value() is the way to find out which.
  bool TextValue(int column, const char** utf8, int* bytes) const override {
    if (!row_ || column < 0 || column >= int(readers_.size())) return false;
    const Reader reader = readers_[column];
    if ((reader != Reader::Text && reader != Reader::FixedText) ||
        PQgetisnull(row_.get(), 0, column)) {
      return false;
    }
    const char* text = PQgetvalue(row_.get(), 0, column);
    int n = PQgetlength(row_.get(), 0, column);
    if (reader == Reader::FixedText) {
      while (n > 0 && text[n - 1] == ' ') --n;
    }
    *utf8 = text;
    *bytes = n;
    return true;
  }

  void Close() override {
    row_.reset();
    pending_.reset();
    buffered_.clear();
    bufferedError_.reset();
    if (!streaming_) return;
    // Stop the server sending the rest, then drop what is under way.
    if (PGcancel* cancel = PQgetCancel(connection_->Handle())) {
      char error[256];
      PQcancel(cancel, error, sizeof error);
      PQfreeCancel(cancel);
    }
    // The cancel request travels separately and may come too late, so the results show what
    // happened. If it stopped the statement, the failure makes Finish() roll back, which also
    // undoes the changes of a data-changing statement whose returned rows were not read to the
    // end. The loop must run until there is no more result, or the connection stays busy.
    bool failed = false;
    while (PGresult* result = PQgetResult(connection_->Handle())) {
      failed = failed || Failed(result);
      PQclear(result);
    }
    streaming_ = false;
    connection_->EndStreaming(this);
    Finish(!failed);
  }

  // Another command needs the connection: the rest of the rows wait in memory.
  void Buffer() {
    // EndOfStream() clears streaming_, which ends the loop.
    while (streaming_) {
      ResultPtr result = Wrap(PQgetResult(connection_->Handle()));
      if (result && PQresultStatus(result.get()) == PGRES_SINGLE_TUPLE) {
        buffered_.push_back(std::move(result));
        continue;
      }
      try {
        EndOfStream(std::move(result));
      } catch (const SqlError& e) {
        // The command that needed the connection is not to blame for this error, so it waits for
        // the query's own Next().
        bufferedError_ = e;
      }
    }
  }

 private:
  bool IsReadingStatement() const { return !Translated().changesData; }

  // Commands around the statement: a read-only query runs in a read-only transaction (or, inside
  // the caller's, under a savepoint that is rolled back); any statement inside a transaction runs
  // under a savepoint, so that its failure undoes it alone.
  void Start() {
    // Inside a caller's transaction the savepoint is used for read-only queries too, because
    // PostgreSQL does not nest transactions.
    wrapped_ = connection_->InTransaction() ? Wrapping::Savepoint
               : ReadOnly()                 ? Wrapping::ReadOnlyTransaction
                                            : Wrapping::None;
    switch (wrapped_) {
      case Wrapping::Savepoint:
        connection_->Command(ReadOnly() ? "SAVEPOINT orv_statement;"
                                          " SET LOCAL transaction_read_only = on"
                                        : "SAVEPOINT orv_statement");
        break;
      case Wrapping::ReadOnlyTransaction: connection_->Command("BEGIN READ ONLY"); break;
      case Wrapping::None: break;
    }
  }

  void Finish(bool success) {
    // Cleared before the command runs, so a second call finds nothing to undo, even when the
    // command throws.
    const Wrapping wrapped = wrapped_;
    wrapped_ = Wrapping::None;
    switch (wrapped) {
      case Wrapping::Savepoint:
        // Rolling back to the savepoint also takes back SET LOCAL transaction_read_only. Releasing
        // it after a successful read-only query would leave the rest of the caller's transaction
        // unable to write.
        connection_->Command(success && !ReadOnly() ? "RELEASE SAVEPOINT orv_statement"
                                                    : "ROLLBACK TO SAVEPOINT orv_statement;"
                                                      " RELEASE SAVEPOINT orv_statement");
        break;
      case Wrapping::ReadOnlyTransaction:
        connection_->Command(success ? "COMMIT" : "ROLLBACK");
        break;
      case Wrapping::None: break;
    }
  }

  // Prepares on first use, and again after a reconnection or when the parameter types that had
  // to be given change.
  void Prepare(const VariantList& values) {
    PGconn* conn = connection_->Handle();
    if (!name_.isEmpty() && generation_ == connection_->Generation()) {
      // The server worked the types out from the statement alone, so other values do not change
      // them.
      if (givenTypes_.empty()) return;
      bool same = true;
      for (size_t i = 0; i < values.size() && same; ++i) {
        const Oid type = TypeOfValue(values[i]);
        // A text may have been left open (InvalidOid) or given as kText, depending on the attempt
        // that succeeded, and it fits both. Other changes, such as an Int32 where a Double was, or
        // a null where a number was, lead to a new preparation.
        same = type == givenTypes_[i] ||
               (type == InvalidOid && values[i].IsString() && givenTypes_[i] == kText);
      }
      if (same) return;
    }
    Deallocate();
    const QByteArray name = connection_->NewStatementName();
    const QByteArray text = Translated().text.toUtf8();
    const int count = int(values.size());
    // PostgreSQL tells the parameters' types from the statement, as Oracle converts values to
    // what they meet. Where it cannot, the values' kinds are given: numbers, dates and bytes
    // first, then texts as well.
    for (int attempt = 0;; ++attempt) {
      givenTypes_.clear();
      if (attempt > 0) {
        for (const Variant& v : values) {
          const Oid type = TypeOfValue(v);
          givenTypes_.push_back(type == InvalidOid && attempt > 1 && v.IsString() ? kText : type);
        }
      }
      ResultPtr prepared = Wrap(PQprepare(conn, name.constData(), text.constData(), count,
                                          givenTypes_.empty() ? nullptr : givenTypes_.data()));
      if (!Failed(prepared.get())) break;
      // Undetermined, inconsistent or ambiguous types, or no operator for them.
      static const QByteArrayList kTypeStates = {"42P18", "42P08", "42725", "42883", "42804"};
      const QByteArray state = PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE);
      // Types cannot help a statement without parameters, the third attempt has already given all
      // that is known, and other errors, such as a missing table, have nothing to do with types.
      if (count == 0 || attempt == 2 || !kTypeStates.contains(state)) {
        throw ErrorOf(prepared.get(), conn);
      }
      // The failed attempt has put the transaction into its error state, and the next needs it
      // usable. The savepoint survives the rollback, but the read-only setting made after it does
      // not and is set again. Outside a transaction Execute() prepares before Start(), so there is
      // nothing to roll back.
      if (wrapped_ == Wrapping::Savepoint) {
        connection_->Command(ReadOnly() ? "ROLLBACK TO SAVEPOINT orv_statement;"
                                          " SET LOCAL transaction_read_only = on"
                                        : "ROLLBACK TO SAVEPOINT orv_statement");
      }
    }
    // Set after success, so a failed preparation leaves no name for Deallocate() to drop.
    name_ = name;
    generation_ = connection_->Generation();
    // Asks for the parameter types and result columns without running the statement. ValueText()
    // needs the first, and the second are known even when no row comes.
    ResultPtr description = Wrap(PQdescribePrepared(conn, name_.constData()));
    if (Failed(description.get())) throw ErrorOf(description.get(), conn);
    paramTypes_.assign(count, kText);
    for (int i = 0; i < count && i < PQnparams(description.get()); ++i) {
      paramTypes_[i] = PQparamtype(description.get(), i);
    }
    Describe(description.get());
  }

  void Describe(const PGresult* description) {
    const int n = PQnfields(description);
    columns_.clear();
    readers_.clear();
    for (int i = 0; i < n; ++i) {
      Column c;
      c.name = QString::fromUtf8(PQfname(description, i)).toUpper();
      const Oid type = PQftype(description, i);
      c.declaredType = DeclaredType(type, PQfmod(description, i));
      c.type = ColumnTypeOf(c.declaredType, &c.size, &c.scale);
      // A computed column belongs to no table and keeps the default key and nullability of Column.
      // AttributeOf() may run a statement of its own, which works here because the query has not
      // been sent yet.
      if (const Oid table = PQftable(description, i); table != InvalidOid) {
        if (const Attribute* a = connection_->AttributeOf(table, PQftablecol(description, i))) {
          c.table = a->table;
          c.sourceColumn = a->name;
          c.primaryKey = a->primaryKey;
          c.nullable = !a->notNull;
        }
      }
      readers_.push_back(ReaderFor(type, c));
      columns_.push_back(std::move(c));
    }
  }

  void Send(const VariantList& values) {
    PGconn* conn = connection_->Handle();
    const int count = int(values.size());
    // These hold the characters that pointers refers to, so they must live until the send call
    // returns; the vector has its full size from the start and does not move them.
    std::vector<QByteArray> texts(count);
    std::vector<const char*> pointers(count, nullptr);
    std::vector<int> lengths(count, 0);
    std::vector<int> formats(count, 0);
    for (int i = 0; i < count; ++i) {
      // The pointer stays null, which libpq sends as SQL NULL.
      if (values[i].IsBlank()) continue;
      texts[i] = ValueText(values[i], paramTypes_[i]);
      pointers[i] = texts[i].constData();
      lengths[i] = int(texts[i].size());
      // Bytes go in binary format, which spares the hex escape. libpq uses the length for this
      // format and ignores it for text, which ends at its zero byte.
      formats[i] = paramTypes_[i] == kBytea ? 1 : 0;
    }
    if (!PQsendQueryPrepared(conn, name_.constData(), count, pointers.data(), lengths.data(),
                             formats.data(), 0)) {
      throw SqlError(QString::fromUtf8(PQerrorMessage(conn)).trimmed(),
                     SqlError::Reason::ConnectionLost);
    }
    // Has to follow the send directly, before the first result is fetched; otherwise libpq would
    // collect the whole result in memory.
    PQsetSingleRowMode(conn);
    streaming_ = true;
    connection_->SetStreaming(this);
    // Waiting for the first result here lets a failing statement throw from Execute() and makes
    // the count of affected rows available when it returns. A first row is kept for Next(), and
    // the count is -1 because it is not known.
    ResultPtr first = Wrap(PQgetResult(conn));
    if (first && PQresultStatus(first.get()) == PGRES_SINGLE_TUPLE) {
      pending_ = std::move(first);
      rowsAffected_ = -1;
      return;
    }
    EndOfStream(std::move(first));
  }

  // The last result of the statement arrived (or none): collect the end, undo or keep the work.
  void EndOfStream(ResultPtr last) {
    PGconn* conn = connection_->Handle();
    std::optional<SqlError> error;
    if (last && Failed(last.get())) error = ErrorOf(last.get(), conn);
    if (last && PQresultStatus(last.get()) == PGRES_COMMAND_OK) {
      rowsAffected_ = atoll(PQcmdTuples(last.get()));
    } else if (last && PQresultStatus(last.get()) == PGRES_TUPLES_OK) {
      rowsAffected_ = -1;
    }
    last.reset();
    // libpq accepts no new command until it has returned null, so the rest is read even after an
    // error. The first error is the one reported.
    while (PGresult* rest = PQgetResult(conn)) {
      if (!error && Failed(rest)) error = ErrorOf(rest, conn);
      PQclear(rest);
    }
    // The stream is signed off before Finish(), whose command goes through Acquire() and would
    // otherwise try to buffer this same query. The error is thrown last, when its savepoint has
    // been rolled back and the caller can go on.
    streaming_ = false;
    connection_->EndStreaming(this);
    Finish(!error);
    if (error) throw *error;
  }

  void Deallocate() {
    if (name_.isEmpty()) return;
    // After a reconnection the server does not know the name, and on a broken connection Command()
    // would open a new session just to drop it. In both cases forgetting the name is enough.
    if (generation_ == connection_->Generation() &&
        PQstatus(connection_->Handle()) == CONNECTION_OK) {
      connection_->Command(("DEALLOCATE " + name_).constData());
    }
    name_.clear();
  }

  enum class Wrapping { None, Savepoint, ReadOnlyTransaction };

  PgConnection* connection_;
  QByteArray name_;  // of the prepared statement
  uint64_t generation_ = 0;
  std::vector<Oid> paramTypes_;  // as PostgreSQL took them
  std::vector<Oid> givenTypes_;  // the types given at preparation, when it could not tell
  std::vector<Reader> readers_;
  Wrapping wrapped_ = Wrapping::None;
  bool streaming_ = false;
  ResultPtr pending_{nullptr, &PQclear};  // the first row, read by Execute()
  ResultPtr row_{nullptr, &PQclear};
  std::deque<ResultPtr> buffered_;
  std::optional<SqlError> bufferedError_;
};

PgConnection::~PgConnection() {
  // Must happen while the handle is still open: the query reads the rest of its results through
  // it.
  if (streaming_) streaming_->Close();
  PQfinish(conn_);
}

void PgConnection::BufferStream() {
  PgQuery* query = streaming_;
  query->Buffer();
}

// PostgreSQL sees the statement at the first Execute(), so an unknown table or column is reported
// there and not here.
std::unique_ptr<Query> PgConnection::Prepare(const QString& sql) {
  return std::make_unique<PgQuery>(this, sql, TranslateSql(sql, Engine::PostgreSQL));
}

// COPY … FROM STDIN in its text format.
class PgBulkInsert final : public BulkInsert {
 public:
  PgBulkInsert(PgConnection* connection, const QString& table, const QStringList& names)
      : connection_(connection) {
    const std::vector<Column> columns = connection->TableColumns(table);
    if (columns.empty()) throw SqlError(QStringLiteral("No table %1").arg(table));
    for (const QString& name : names) {
      // Finds the column whatever the case of the name and takes its type. The types follow the
      // order of the given names, and the values of AddRow() must come in that order too.
      auto it = std::find_if(columns.begin(), columns.end(), [&](const Column& c) {
        return c.name.compare(name, Qt::CaseInsensitive) == 0;
      });
      if (it == columns.end()) {
        throw SqlError(QStringLiteral("No column %1 in table %2").arg(name, table));
      }
      types_.push_back(it->type);
    }
    // A COPY that fails would put the caller's whole transaction into the error state, so it gets
    // a savepoint, which stays open until Finish() or Undo().
    savepoint_ = connection->InTransaction();
    if (savepoint_) connection->Command("SAVEPOINT orv_bulk");
    const QByteArray copy =
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, names.join(u", ")).toUtf8();
    connection->Acquire();
    ResultPtr result = Wrap(PQexec(connection->Handle(), copy.constData()));
    // Readiness to receive rows is the one good answer here. The error is read before Undo() runs
    // further commands.
    if (PQresultStatus(result.get()) != PGRES_COPY_IN) {
      SqlError error = ErrorOf(result.get(), connection->Handle());
      Undo();
      throw error;
    }
    // Registered last: from here on Acquire() refuses other commands, which would have stopped the
    // SAVEPOINT and the Undo() above as well.
    connection->SetBulk(this);
    copying_ = true;
  }

  ~PgBulkInsert() override {
    if (!copying_ && finished_) return;
    try {
      // Ending the COPY with a reason makes the server fail it and discard the rows sent so far,
      // so an insert that is dropped without Finish() leaves no rows behind.
      if (copying_) End("dropped without finishing");
      Undo();
    } catch (const std::exception& e) {
      qCWarning(lcDatabase) << "dropping a bulk insert failed:" << e.what();
    }
  }

  void AddRow(const VariantList& values) override {
    if (!copying_) throw SqlError(QStringLiteral("The bulk insert is over"));
    if (values.size() != types_.size()) {
      throw SqlError(QStringLiteral("A row of %1 values for %2 columns")
                         .arg(values.size())
                         .arg(types_.size()));
    }
    // The line is complete before it joins the buffer: a value that does not convert leaves
    // nothing half-written.
    QByteArray line;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) line += '\t';
      AppendValue(values[i], types_[i], &line);
    }
    line += '\n';
    buffer_ += line;
    // Rows travel in blocks of about 256 KiB. The server's verdict on them is collected in
    // Finish(), so a duplicate key shows there and not at the row that caused it.
    if (buffer_.size() >= 256 * 1024) Flush();
  }

  void Finish() override {
    if (!copying_) throw SqlError(QStringLiteral("The bulk insert is over"));
    Flush();
    // End() also signs the insert off, which lets the savepoint commands below pass Acquire().
    const std::optional<SqlError> error = End(nullptr);
    if (error) {
      Undo();
      throw *error;
    }
    if (savepoint_) connection_->Command("RELEASE SAVEPOINT orv_bulk");
    finished_ = true;
  }

 private:
  static void AppendValue(const Variant& value, ColumnType type, QByteArray* out) {
    // \N without further escaping is the null of COPY's text format. A text that reads \N has its
    // backslash doubled below and so stays a text.
    if (value.IsBlank()) {
      *out += "\\N";
      return;
    }
    switch (type) {
      case ColumnType::Date:
      case ColumnType::DateTime:
        *out += TimestampText(value.ToDateTime(), type == ColumnType::Date);
        return;
      case ColumnType::SmallInt:
      case ColumnType::Integer:
      case ColumnType::LargeInt: *out += QByteArray::number(qlonglong(value.ToInt64())); return;
      case ColumnType::Float:
      // A currency value is written from its ten-thousandths, exactly, and does not pass through a
      // double.
      case ColumnType::Numeric:
        *out += value.Type() == VarType::Currency ? ScaledText(value.CurrencyScaled())
                                                  : DoubleText(value.ToDouble());
        return;
      case ColumnType::Boolean: *out += value.ToBool() ? 't' : 'f'; return;
      // The literal stands for two backslashes and an x. COPY turns the pair into one, and the
      // bytea type then sees its hex form: the bytes 0x41 0x42 travel as \\x4142 and are read as
      // \x4142.
      case ColumnType::Blob: *out += "\\\\x" + value.ToBytes().toHex(); return;
      default: break;
    }
    // A tab ends a column and a line feed ends a row, so within a value they are written as
    // escapes. Going byte by byte is correct for UTF-8, where the bytes of a longer character
    // never equal these ASCII codes.
    for (const char c : value.ToString().toUtf8()) {
      switch (c) {
        case '\\': *out += "\\\\"; break;
        case '\t': *out += "\\t"; break;
        case '\n': *out += "\\n"; break;
        case '\r': *out += "\\r"; break;
        default: *out += c;
      }
    }
  }

  void Flush() {
    if (buffer_.isEmpty()) return;
    // The connection is in blocking mode, so the call waits for room and 1 is the answer on
    // success. The buffer is emptied after that.
    if (PQputCopyData(connection_->Handle(), buffer_.constData(), int(buffer_.size())) != 1) {
      throw SqlError(QString::fromUtf8(PQerrorMessage(connection_->Handle())).trimmed(),
                     SqlError::Reason::ConnectionLost);
    }
    buffer_.clear();
  }

  // Ends the copy (failing it on purpose when a reason is given) and says how it went.
  std::optional<SqlError> End(const char* failure) {
    PGconn* conn = connection_->Handle();
    // Both marks are cleared before the outcome is known, because the COPY is over either way and
    // the commands that follow need the connection.
    copying_ = false;
    connection_->SetBulk(nullptr);
    PQputCopyEnd(conn, failure);
    std::optional<SqlError> error;
    while (PGresult* result = PQgetResult(conn)) {
      if (!error && Failed(result)) error = ErrorOf(result, conn);
      PQclear(result);
    }
    return error;
  }

  void Undo() {
    finished_ = true;
    // Without a savepoint the COPY was a transaction of its own, and its failure has already
    // undone it.
    if (savepoint_) {
      connection_->Command("ROLLBACK TO SAVEPOINT orv_bulk; RELEASE SAVEPOINT orv_bulk");
    }
  }

  PgConnection* connection_;
  std::vector<ColumnType> types_;
  QByteArray buffer_;
  bool savepoint_ = false;
  bool copying_ = false;
  bool finished_ = false;
};

std::unique_ptr<BulkInsert> PgConnection::BulkInsertInto(const QString& table,
                                                         const QStringList& columns) {
  return std::make_unique<PgBulkInsert>(this, table, columns);
}

}  // namespace

// Returns a connection whose session is set up and whose compatibility objects are installed, or
// throws SqlError.
std::unique_ptr<Connection> OpenPostgres(const QString& url, const OpenOptions& options) {
  return std::make_unique<PgConnection>(url, options);
}

}  // namespace orvane::db
