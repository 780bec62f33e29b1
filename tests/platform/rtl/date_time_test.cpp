/*
 * Pins down the day count behind DateTime: day 0 is 30 December 1899 and the fraction is the time
 * of day. The tests cover conversion both ways, refusal of impossible dates and times, and
 * calendar steps.
 */
#include "platform/rtl/date_time.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace orvane::rtl {
namespace {

TEST(DateTime, EncodesAndDecodesAroundTheEpoch) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2026, 12, 22), 46378.0);
  // The whole part, -1, is 29 December; the fraction counts forward from midnight also in negative
  // values, so .25 is 06:00 and not 18:00.
  const DateParts p = DecodeDateTime(-1.25);
  EXPECT_EQ(p.year, 1899);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 6);
  EXPECT_EQ(ComposeDateTime(-1, 0.25), -1.25);
  // 23:59:59.9999 rounds to the next day, as the platform does.
  const DateParts q = DecodeDateTime(EncodeDate(2026, 1, 1) + 0.99999999999);
  EXPECT_EQ(q.day, 2);
  EXPECT_EQ(q.hour, 0);
}

TEST(DateTime, ImpossibleDatesAndTimesRaise) {
  EXPECT_THROW(EncodeDate(2023, 2, 29), ConvertError);
  EXPECT_THROW(EncodeDate(2024, 13, 1), ConvertError);
  EXPECT_THROW(EncodeDate(2024, 1, 0), ConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), ConvertError);
  EXPECT_THROW(EncodeTime(10, 60, 0, 0), ConvertError);
  EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
}

TEST(DateTime, DayOfWeekAndMonths) {
  EXPECT_EQ(DayOfWeek(0), 7);                         // Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 22)), 3);  // Tuesday
  // A day the target month lacks becomes its last day: 31 January plus one month gives 28
  // February.
  EXPECT_EQ(IncMonth(EncodeDate(2023, 1, 31), 1), EncodeDate(2023, 2, 28));
  EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 31), -1), EncodeDate(2024, 2, 29));
  EXPECT_EQ(IncMonth(EncodeDate(2024, 11, 15), 14), EncodeDate(2026, 1, 15));
  EXPECT_EQ(FromQDate(ToQDate(45000.75)), 45000.0);
}

}  // namespace
}  // namespace orvane::rtl
