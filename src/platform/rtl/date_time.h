#pragma once

#include <QDateTime>
#include <cstdint>

// The date-time value of the system: a double counting days since 30 December 1899, with the
// time of day as its fraction. Dates before that day are negative; their time of day is still the
// positive fraction (-1.25 is 29 December 1899, 06:00).
namespace orvane::rtl {

using DateTime = double;

constexpr double kMSecsPerDay = 86400000.0;
constexpr int64_t kMSecsPerDayInt = 86400000;
// 1 January 0001 and 31 December 9999: the values that have a date.
constexpr double kMinDateTime = -693593.0;
constexpr double kMaxDateTime = 2958465.0;

bool IsLeapYear(int year);  // Gregorian rule
int DaysInMonth(int year, int month);

// Whole-day value of a date; raises ConvertError "Invalid argument to date encode" when the
// date does not exist (years 1 to 9999).
DateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, DateTime* result);

// Fraction of a day; raises ConvertError "Invalid argument to time encode" for an hour of 24 or
// more, a minute or second of 60 or more, or 1000 milliseconds or more.
DateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeTime(int hour, int minute, int second, int msec, DateTime* result);

// Joins a date and a time of day the way the value stores them (also for negative dates).
DateTime ComposeDateTime(DateTime date, DateTime time);

// Decoding raises ConvertError "Invalid argument to date decode" for a value without a date
// (before year 1, after year 9999, not a number).
struct DateParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, msec = 0;
};
DateParts DecodeDateTime(DateTime value);
void DecodeDate(DateTime value, int* year, int* month, int* day);
void DecodeTime(DateTime value, int* hour, int* minute, int* second, int* msec);

DateTime DateOf(DateTime value);  // the day, time dropped
DateTime TimeOf(DateTime value);  // the time of day, date dropped

// Milliseconds on one time line (whole days times 86,400,000 plus the time of day), so that two
// values subtract to their real distance also before 30 December 1899.
qint64 DateTimeToMSecs(DateTime value);

// 1 = Sunday … 7 = Saturday.
int DayOfWeek(DateTime value);

// The same day n months later (or earlier), clamped to the last day of the target month; the
// time of day is kept.
DateTime IncMonth(DateTime value, int months);

DateTime Now();
DateTime Today();

// Conversions to and from Qt's local date-times (the value carries no zone).
QDateTime ToQDateTime(DateTime value);
DateTime FromQDateTime(const QDateTime& value);
QDate ToQDate(DateTime value);
DateTime FromQDate(const QDate& value);

}  // namespace orvane::rtl
