#include "platform/rtl/date_time.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/rtl/exception.h"

namespace orvane::rtl {

namespace {
// QDate's Julian day of 30 December 1899.
constexpr qint64 kJulianDayOfZero = 2415019;

// Splits a value into whole days and milliseconds of the day, rounding to the millisecond as
// the platform does (so 23:59:59.9999 becomes the next day). Values whose day lies outside the
// years 1 to 9999 (or not a number) have no date and raise the conversion error; the first day
// is -693593 and its noon -693593.5, as a negative value keeps its time of day as a fraction.
void Split(DateTime value, qint64* days, qint64* msecs) {
  if (!(value > kMinDateTime - 1 && value < kMaxDateTime + 1)) {
    throw ConvertError(QStringLiteral("Invalid argument to date decode"));
  }
  const qint64 total = std::llround(value * kMSecsPerDay);
  *days = total / kMSecsPerDayInt;
  *msecs = std::llabs(total) % kMSecsPerDayInt;
  if (*days < kMinDateTime || *days > kMaxDateTime) {
    throw ConvertError(QStringLiteral("Invalid argument to date decode"));
  }
}

// Looks the time zone up again at most once a second: a lookup checks the zone file on disk, which
// costs more than everything else in reading the clock.
void RefreshTimeZone(time_t now) {
  static std::atomic<time_t> lastCheck{0};
  time_t last = lastCheck.load(std::memory_order_relaxed);
  if (now != last && lastCheck.compare_exchange_strong(last, now)) tzset();
}
}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0)); }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return (month == 2 && IsLeapYear(year)) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, DateTime* result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return false;
  }
  *result = static_cast<double>(QDate(year, month, day).toJulianDay() - kJulianDayOfZero);
  return true;
}

DateTime EncodeDate(int year, int month, int day) {
  DateTime value = 0;
  if (!TryEncodeDate(year, month, day, &value)) {
    throw ConvertError(QStringLiteral("Invalid argument to date encode"));
  }
  return value;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, DateTime* result) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
      msec < 0 || msec >= 1000) {
    return false;
  }
  *result = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

DateTime EncodeTime(int hour, int minute, int second, int msec) {
  DateTime value = 0;
  if (!TryEncodeTime(hour, minute, second, msec, &value)) {
    throw ConvertError(QStringLiteral("Invalid argument to time encode"));
  }
  return value;
}

DateTime ComposeDateTime(DateTime date, DateTime time) {
  const double day = std::trunc(date);
  const double fraction = std::fabs(time - std::trunc(time));
  return day >= 0 ? day + fraction : day - fraction;
}

DateParts DecodeDateTime(DateTime value) {
  qint64 days = 0, msecs = 0;
  Split(value, &days, &msecs);
  DateParts parts;
  const QDate date = QDate::fromJulianDay(kJulianDayOfZero + days);
  parts.year = date.year();
  parts.month = date.month();
  parts.day = date.day();
  parts.hour = static_cast<int>(msecs / 3600000);
  parts.minute = static_cast<int>(msecs / 60000 % 60);
  parts.second = static_cast<int>(msecs / 1000 % 60);
  parts.msec = static_cast<int>(msecs % 1000);
  return parts;
}

void DecodeDate(DateTime value, int* year, int* month, int* day) {
  const DateParts p = DecodeDateTime(value);
  *year = p.year;
  *month = p.month;
  *day = p.day;
}

void DecodeTime(DateTime value, int* hour, int* minute, int* second, int* msec) {
  const DateParts p = DecodeDateTime(value);
  *hour = p.hour;
  *minute = p.minute;
  *second = p.second;
  *msec = p.msec;
}

DateTime DateOf(DateTime value) {
  qint64 days = 0, msecs = 0;
  Split(value, &days, &msecs);
  return static_cast<double>(days);
}

DateTime TimeOf(DateTime value) {
  qint64 days = 0, msecs = 0;
  Split(value, &days, &msecs);
  return static_cast<double>(msecs) / kMSecsPerDay;
}

int DayOfWeek(DateTime value) {
  qint64 days = 0, msecs = 0;
  Split(value, &days, &msecs);
  // 30 December 1899 was a Saturday (7).
  qint64 index = (days + 6) % 7;
  if (index < 0) index += 7;
  return static_cast<int>(index) + 1;
}

qint64 DateTimeToMSecs(DateTime value) {
  qint64 days = 0, msecs = 0;
  Split(value, &days, &msecs);
  return days * kMSecsPerDayInt + msecs;
}

DateTime IncMonth(DateTime value, int months) {
  const DateParts p = DecodeDateTime(value);
  int total = p.year * 12 + (p.month - 1) + months;
  int year = total / 12;
  int month = total % 12 + 1;
  int day = std::min(p.day, DaysInMonth(year, month));
  return ComposeDateTime(EncodeDate(year, month, day), TimeOf(value));
}

DateTime Now() {
  timespec clock{};
  clock_gettime(CLOCK_REALTIME, &clock);
  RefreshTimeZone(clock.tv_sec);
  tm local{};
  localtime_r(&clock.tv_sec, &local);
  // a leap second reads as the second before it
  const int msecs = ((local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 1000 +
                    static_cast<int>(clock.tv_nsec / 1000000);
  return ComposeDateTime(FromQDate(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)),
                         msecs / kMSecsPerDay);
}

DateTime Today() { return FromQDate(QDate::currentDate()); }

QDate ToQDate(DateTime value) {
  qint64 days = 0, msecs = 0;
  Split(value, &days, &msecs);
  return QDate::fromJulianDay(kJulianDayOfZero + days);
}

DateTime FromQDate(const QDate& value) {
  return static_cast<double>(value.toJulianDay() - kJulianDayOfZero);
}

QDateTime ToQDateTime(DateTime value) {
  qint64 days = 0, msecs = 0;
  Split(value, &days, &msecs);
  return QDateTime(QDate::fromJulianDay(kJulianDayOfZero + days),
                   QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

DateTime FromQDateTime(const QDateTime& value) {
  const QTime t = value.time();
  return ComposeDateTime(FromQDate(value.date()), t.msecsSinceStartOfDay() / kMSecsPerDay);
}

}  // namespace orvane::rtl
