/*
 * Builds the SQL text that makes PostgreSQL answer Oracle-style statements: date arithmetic in
 * days, TRUNC, UPPER, LOWER, INSTR and the DUAL table, in a schema of their own. The order of the
 * statements matters, because the operators name functions that must already exist and
 * orv_days_add calls orv_add_days. Functions and the view are replaced in place, but CREATE
 * OPERATOR has no such form, so the operators are dropped and created again; this lets the script
 * run repeatedly on one database. Nothing is executed here: the connection runs the text in one
 * transaction when the installed version number is too low.
 */
#include "platform/db/pg_compat.h"

namespace orvane::db {

// Two placeholders are filled in order: the first arg() replaces both %1 marks, in upper and
// lower, and the second puts the version into %2. Any further percent sign followed by a digit in
// the SQL would be taken for a placeholder too. A change to the script needs a higher
// kPgCompatVersion, since a connection that finds an equal or higher number in the database leaves
// the installed objects as they are.
QString PgCompatScript(const QString& collation) {
  // With "und-x-icu" the body of upper becomes pg_catalog.upper($1 COLLATE "und-x-icu"); with an
  // empty name the clause vanishes and it is pg_catalog.upper($1). The double quotes are needed
  // because the hyphens, the point and the capitals in such names would not survive as a plain
  // identifier.
  const QString collate =
      collation.isEmpty() ? QString() : QStringLiteral(" COLLATE \"%1\"").arg(collation);
  // Operators inside the bodies are named with their schema: the session's search path would
  // otherwise find the ones defined here.
  return QStringLiteral(R"SQL(
CREATE SCHEMA IF NOT EXISTS orvane;

-- SYSDATE: the local date and time of the statement.
CREATE OR REPLACE FUNCTION orvane.orv_sysdate() RETURNS timestamp
  LANGUAGE sql STABLE PARALLEL SAFE
  AS $$ SELECT CAST(pg_catalog.statement_timestamp() AS timestamp(3)) $$;

-- Dates count in days: a date minus a date is a number of days, a date plus or minus a number
-- moves it by that many days (fractions are times of day).
CREATE OR REPLACE FUNCTION orvane.orv_days_between(a timestamp, b timestamp)
  RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT pg_catalog.date_part('epoch', a OPERATOR(pg_catalog.-) b)
               OPERATOR(pg_catalog./) 86400.0::double precision $$;
CREATE OR REPLACE FUNCTION orvane.orv_add_days(a timestamp, days double precision)
  RETURNS timestamp LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT a OPERATOR(pg_catalog.+)
               pg_catalog.make_interval(secs => days OPERATOR(pg_catalog.*) 86400) $$;
CREATE OR REPLACE FUNCTION orvane.orv_sub_days(a timestamp, days double precision)
  RETURNS timestamp LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT a OPERATOR(pg_catalog.-)
               pg_catalog.make_interval(secs => days OPERATOR(pg_catalog.*) 86400) $$;
CREATE OR REPLACE FUNCTION orvane.orv_days_add(days double precision, a timestamp)
  RETURNS timestamp LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT orvane.orv_add_days(a, days) $$;

DROP OPERATOR IF EXISTS orvane.- (timestamp, timestamp);
DROP OPERATOR IF EXISTS orvane.- (timestamp, double precision);
DROP OPERATOR IF EXISTS orvane.+ (timestamp, double precision);
DROP OPERATOR IF EXISTS orvane.+ (double precision, timestamp);
CREATE OPERATOR orvane.- (LEFTARG = timestamp, RIGHTARG = timestamp,
                          FUNCTION = orvane.orv_days_between);
CREATE OPERATOR orvane.- (LEFTARG = timestamp, RIGHTARG = double precision,
                          FUNCTION = orvane.orv_sub_days);
CREATE OPERATOR orvane.+ (LEFTARG = timestamp, RIGHTARG = double precision,
                          FUNCTION = orvane.orv_add_days, COMMUTATOR = OPERATOR(orvane.+));
CREATE OPERATOR orvane.+ (LEFTARG = double precision, RIGHTARG = timestamp,
                          FUNCTION = orvane.orv_days_add, COMMUTATOR = OPERATOR(orvane.+));

-- TRUNC of a date, to the day or to the unit of an Oracle format.
CREATE OR REPLACE FUNCTION orvane.trunc(timestamp) RETURNS timestamp
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT pg_catalog.date_trunc('day', $1) $$;
CREATE OR REPLACE FUNCTION orvane.trunc(timestamp, text) RETURNS timestamp
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT pg_catalog.date_trunc(
          CASE pg_catalog.upper(pg_catalog.btrim($2))
            WHEN 'DD' THEN 'day' WHEN 'DDD' THEN 'day' WHEN 'J' THEN 'day'
            WHEN 'MM' THEN 'month' WHEN 'MON' THEN 'month' WHEN 'MONTH' THEN 'month'
            WHEN 'RM' THEN 'month' WHEN 'Q' THEN 'quarter'
            WHEN 'YYYY' THEN 'year' WHEN 'YEAR' THEN 'year' WHEN 'YYY' THEN 'year'
            WHEN 'YY' THEN 'year' WHEN 'Y' THEN 'year' WHEN 'SYYYY' THEN 'year'
            WHEN 'HH' THEN 'hour' WHEN 'HH12' THEN 'hour' WHEN 'HH24' THEN 'hour'
            WHEN 'MI' THEN 'minute'
            ELSE 'unknown date format ' OPERATOR(pg_catalog.||) $2 END, $1) $$;

-- UPPER and LOWER of every letter, whatever the collation of the column.
CREATE OR REPLACE FUNCTION orvane.upper(text) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT pg_catalog.upper($1%1) $$;
CREATE OR REPLACE FUNCTION orvane.lower(text) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT pg_catalog.lower($1%1) $$;

CREATE OR REPLACE FUNCTION orvane.instr(text, text) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT pg_catalog.strpos($1, $2) $$;

CREATE OR REPLACE VIEW orvane.dual AS SELECT CAST('X' AS varchar(1)) AS dummy;

CREATE OR REPLACE FUNCTION orvane.orv_compat_version() RETURNS integer
  LANGUAGE sql IMMUTABLE AS $$ SELECT %2 $$;
)SQL")
      .arg(collate)
      .arg(kPgCompatVersion);
}

}  // namespace orvane::db
