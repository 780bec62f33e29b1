/*
 * Checks the conversions between values and text that depend on FormatSettings: date and time
 * patterns, reading dates and numbers, and settings derived from a locale. Most tests change the
 * fixture's own settings and pass them in, so the expected text does not depend on the machine.
 * Many cases write a value or read a text and compare it with one built by EncodeDate and
 * EncodeTime. The later tests change the C library's number locale to show that it has no
 * influence, and check that settings taken from real locales can read what they write.
 */
#include "platform/rtl/formatting.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/rtl/exception.h"

namespace orvane::rtl {
namespace {

class FormattingTest : public ::testing::Test {
 protected:
  // Each test runs on a new fixture object, so a test may change these settings without affecting
  // the next one.
  FormatSettings s_ = FormatSettings::Invariant();
};

TEST_F(FormattingTest, DatePatterns) {
  // The hour, minute, second and millisecond all differ, so a pattern that picks the wrong field
  // gives a different text.
  const DateTime v = EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 9, 45);
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"dd/mm/yyyy", "05/03/2026"},
      {"d/m/yy", "5/3/26"},
      {"YYYYMMDD", "20260305"},
      {"hh:nn:ss.zzz", "14:07:09.045"},
      {"hh:mm", "14:07"},  // minutes after an hour
      {"h:nn am/pm", "2:07 pm"},
      {"hh AMPM", "02 PM"},
      {"dddd d 'de' mmmm", "Thursday 5 de March"},
      {"ddd mmm", "Thu Mar"},
      {"\"at\" t", "at 14:07"},
      {"", "05/03/2026 14:07:09"},
      {"c", "05/03/2026 14:07:09"},
  };
  // An am/pm marker turns the hour to the 12-hour clock even though it comes after it: 14 is
  // written as "2" or "02". An empty pattern means the same as "c", the short date followed by the
  // long time.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), v, s_), QString::fromUtf8(c.text))
        << c.pattern;
  }
  // At midnight "c" leaves out the time, so a pure date prints without 00:00:00.
  EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2026, 3, 5), s_),
            QStringLiteral("05/03/2026"));
  // The slash in a pattern stands for the date separator of the settings and is not copied as it
  // is.
  s_.DateSeparator = QLatin1Char('-');
  EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy"), v, s_), QStringLiteral("05-03-2026"));
}

TEST_F(FormattingTest, ReadsDatesByTheShortFormat) {
  DateTime v = 0;
  ASSERT_TRUE(TryStrToDate(QStringLiteral("05/03/2026"), &v, s_));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5));
  // The format decides the order of the fields: "03-05-2026" is now 5 March, where day first would
  // make it 3 May.
  s_.ShortDateFormat = QStringLiteral("mm-dd-yyyy");
  ASSERT_TRUE(TryStrToDate(QStringLiteral("03-05-2026"), &v, s_));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5));
  s_.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
  ASSERT_TRUE(TryStrToDateTime(QStringLiteral("2026/03/05 10:30:15"), &v, s_));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5) + EncodeTime(10, 30, 15, 0));
  // The year-first format set above still applies here, so "2026/02/30" fails only because
  // February has no day 30.
  for (const char* bad : {"", "abc", "32/01/2026", "2026/02/30", "05/03/2026x"}) {
    EXPECT_FALSE(TryStrToDate(QString::fromUtf8(bad), &v, s_)) << bad;
  }
}

TEST_F(FormattingTest, TwoDigitYearsFallInTheCenturyWindow) {
  // With the window of 50 the two-digit years cover the 50 years before this year to 49 after.
  const int year = QDate::currentDate().year();
  const int threshold = year - 50;
  // Keeps the leading zero: 2005 gives "05", where the bare remainder would give the single digit
  // "5".
  auto twoDigits = [](int y) {
    return QString::number(y % 100).rightJustified(2, QLatin1Char('0'));
  };
  struct Case {
    QString format;
    QString text;
    int expectedYear;
  } cases[] = {
      {"dd/mm/yyyy", "01/02/" + twoDigits(threshold), threshold},
      {"dd/mm/yyyy", "01/02/" + twoDigits(threshold - 1), threshold + 99},
      {"dd/mm/yy", "1/2/" + twoDigits(year), year},
      {"yyyy/mm/dd", twoDigits(year) + "/02/01", year},  // the year first counts as well
      {"dd/mm/yyyy", "01/02/0026", 26},                  // four digits are taken as written
  };
  // In 2026, for example, the threshold is 1976: "76" is read as 1976, while "75" lies before the
  // window and becomes 2075, which is the threshold plus 99.
  for (const auto& c : cases) {
    s_.ShortDateFormat = c.format;
    DateTime v = 0;
    ASSERT_TRUE(TryStrToDate(c.text, &v, s_)) << c.text.toStdString();
    EXPECT_EQ(DecodeDateTime(v).year, c.expectedYear) << c.text.toStdString();
  }
  s_.TwoDigitYearCenturyWindow = 0;  // 0: always the current century
  s_.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  DateTime v = 0;
  ASSERT_TRUE(TryStrToDate("01/02/" + twoDigits(threshold), &v, s_));
  // In 2026 this is 2000 + 76 = 2076, although the window of 50 would have given 1976 for the same
  // text.
  EXPECT_EQ(DecodeDateTime(v).year, year / 100 * 100 + threshold % 100);
}

TEST_F(FormattingTest, DatesAndTimesTogetherAndAlone) {
  s_.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
  DateTime v = 0;
  // Blanks around the numbers and separators are skipped, and the hour may be a single digit.
  ASSERT_TRUE(TryStrToDateTime(QStringLiteral(" 5 - 3 - 2026  2:07 pm "), &v, s_));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 0, 0));
  ASSERT_TRUE(TryStrToDate(QStringLiteral("5-3"), &v, s_));  // day and month: this year
  EXPECT_EQ(v, EncodeDate(QDate::currentDate().year(), 3, 5));
  ASSERT_TRUE(TryStrToTime(QStringLiteral("23:59:59.999"), &v, s_));
  EXPECT_EQ(v, EncodeTime(23, 59, 59, 999));
  // On the 12-hour clock 12 AM is midnight, so the hour becomes 0; in the same way "am 12:15"
  // below is a quarter past midnight.
  ASSERT_TRUE(TryStrToTime(QStringLiteral("12 AM"), &v, s_));
  EXPECT_EQ(v, 0.0);
  ASSERT_TRUE(TryStrToTime(QStringLiteral("PM 10:30"), &v, s_));  // the marker before the time
  EXPECT_EQ(v, EncodeTime(22, 30, 0, 0));
  ASSERT_TRUE(TryStrToDateTime(QStringLiteral("5-3-2026 am 12:15"), &v, s_));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5) + EncodeTime(0, 15, 0, 0));
  // A lone number is neither a date nor a time, and an hour above 12 cannot have a marker.
  // "05/03/2026" fails because the short format now has dashes, although the date separator of the
  // settings is still a slash. A good date does not save a text whose time is wrong.
  for (const char* bad :
       {"10", "24:00", "13 pm", "10:61", "05/03/2026", "5-3-2026 25:00", "PM 10:30 PM"}) {
    EXPECT_FALSE(TryStrToDateTime(QString::fromUtf8(bad), &v, s_)) << bad;
  }
  EXPECT_THROW(StrToDate(QStringLiteral("no es fecha")), ConvertError);
  try {
    StrToDateTime(QStringLiteral("x"));
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("'x' is not a valid date and time"));
  }
}

TEST_F(FormattingTest, PatternsNamingPatterns) {
  // Hour, minute and second have one digit each, which shows where a pattern pads with a zero and
  // where it does not.
  const DateTime v = EncodeDate(2026, 3, 5) + EncodeTime(9, 5, 3, 0);
  s_.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
  s_.LongDateFormat = QStringLiteral("dddd d mmmm");
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"ddddd", "2026-03-05"},
      {"dddddd", "Thursday 5 March"},
      {"c", "2026-03-05 09:05:03"},
      {"tt", "09:05:03"},
      {"h:m", "9:5"},  // m right after an hour is the minute
      {"m/d h", "3/5 9"},
      {"hh mm", "09 05"},  // also across a blank
      {"zzz", "000"},
      {"yy", "26"},
      {"'dd' \"mm\"", "dd mm"},
      {"a/p A/P", "a A"},
      {"wxq-", "wxq-"},
  };
  // "ddddd" stands for the short date, "dddddd" for the long date and "tt" for the long time, each
  // expanded from the settings. In "m/d h" the m comes before the hour and is therefore the month.
  // Letters without a meaning are copied.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), v, s_), QString::fromUtf8(c.text))
        << c.pattern;
  }
  // Settings that name each other stop one level down instead of looping.
  s_.ShortDateFormat = QStringLiteral("c");
  // The value has no time of day, so the outer "c" writes only the short date, and the "c" nested
  // in it adds nothing.
  EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2026, 3, 5), s_), QString());
}

TEST_F(FormattingTest, ValuesWithoutADateRaise) {
  // One value lies before year 1, one after year 9999, and NaN compares false with every limit, so
  // a plain range test written as two comparisons would let it through.
  for (double bad : {-700000.0, 3000000.0, std::nan("")}) {
    EXPECT_THROW(FormatDateTime(QStringLiteral("dd/mm/yyyy"), bad, s_), ConvertError) << bad;
  }
  EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy"), kMinDateTime, s_),
            QStringLiteral("01/01/0001"));
  // The limit is the start of the last day, so a time within that day must still be accepted.
  EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy"), kMaxDateTime + 0.5, s_),
            QStringLiteral("31/12/9999"));
  // The first day keeps its time of day like every day before 1899 (a negative value).
  DateTime noon = 0;
  ASSERT_TRUE(TryStrToDateTime(QStringLiteral("01/01/0001 12:00"), &noon, s_));
  // Before day 0 the time of day moves the value away from zero. Noon of the first day is
  // therefore less than kMinDateTime, and a lower limit set at exactly kMinDateTime would refuse
  // it.
  EXPECT_EQ(noon, kMinDateTime - 0.5);
  EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), noon, s_),
            QStringLiteral("01/01/0001 12:00"));
  EXPECT_THROW(DecodeDateTime(kMinDateTime - 1), ConvertError);
}

TEST_F(FormattingTest, DefaultsForBadNumbers) {
  EXPECT_EQ(StrToIntDef(QStringLiteral("12a"), 65), 65);
  EXPECT_EQ(StrToIntDef(QStringLiteral(" 0x10 "), 65), 16);
  EXPECT_EQ(StrToIntDef(QStringLiteral("99999999999"), 65), 65);  // out of range
  // The digits without the sign are one more than the largest qint64, so reading them as a
  // positive number and negating it afterwards would overflow.
  EXPECT_EQ(StrToInt64Def(QStringLiteral("-9223372036854775808"), 0),
            std::numeric_limits<qint64>::min());
  // StrToFloatDef gets no settings here, so the scoped object supplies the ones in force; with a
  // decimal point "1,5" is no number and the default comes back.
  ScopedFormatSettings invariant(FormatSettings::Invariant());
  EXPECT_EQ(StrToFloatDef(QStringLiteral("1,5"), -1), -1);
}

TEST_F(FormattingTest, NumbersFromText) {
  double d = 0;
  EXPECT_TRUE(TryStrToFloat(QStringLiteral(" -12.5 "), &d, s_));
  EXPECT_EQ(d, -12.5);
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("12,5"), &d, s_));
  // A value too large for a double is refused instead of being returned as infinity.
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("1e999"), &d, s_));
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("-"), &d, s_));
  qint64 i = 0;
  EXPECT_TRUE(TryStrToInt64(QStringLiteral("$ff"), &i));
  EXPECT_EQ(i, 255);
  EXPECT_FALSE(TryStrToInt64(QStringLiteral("99999999999999999999"), &i));
  EXPECT_FALSE(TryStrToInt64(QStringLiteral("1.5"), &i));
}

// A Qt program takes the C library's locale from the environment; under the users' regional
// settings that locale writes and reads numbers with a comma, which must change no text here.
class CommaDecimalCLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because the next setlocale call may overwrite the text the returned
    // pointer refers to.
    saved_ = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "es_CO.UTF-8"), nullptr)
        << "the locale es_CO.UTF-8 is missing (scripts/install-deps installs locales-all)";
  }
  // The C locale belongs to the whole process, so it must be put back for later tests. This also
  // runs when SetUp fails, and saved_ is already filled by then.
  void TearDown() override { std::setlocale(LC_NUMERIC, saved_.c_str()); }

  std::string saved_;
};

TEST_F(CommaDecimalCLocale, NumberTextsFollowOnlyTheSettings) {
  const FormatSettings point = FormatSettings::Invariant();
  FormatSettings spanish = point;
  spanish.DecimalSeparator = QLatin1Char(',');
  spanish.ThousandSeparator = QLatin1Char('.');

  EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5, point), QStringLiteral("1,234.50"));
  EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234567.891, spanish),
            QStringLiteral("1.234.567,89"));
  EXPECT_EQ(FloatToStr(0.25, point), QStringLiteral("0.25"));
  EXPECT_EQ(FloatToStr(-123.45, spanish), QStringLiteral("-123,45"));
  // Without a precision %e writes 15 significant digits, and its exponent has at least three.
  EXPECT_EQ(Format(QStringLiteral("%.2f %e %g"), {2.5, 1234.5, 0.00015}, point),
            QStringLiteral("2.50 1.23450000000000E+003 0.00015"));

  double d = 0;
  EXPECT_TRUE(TryStrToFloat(QStringLiteral("1.5"), &d, point));
  EXPECT_EQ(d, 1.5);
  EXPECT_TRUE(TryStrToFloat(QStringLiteral("+2,25E1"), &d, spanish));
  EXPECT_EQ(d, 22.5);
  // The point is the thousand separator here; reading does not skip it, so the text is refused
  // rather than taken as 15.
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.5"), &d, spanish));
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("+-1"), &d, point));
}

}  // namespace
}  // namespace orvane::rtl

namespace orvane::rtl {
namespace {

TEST(FormatSettingsFromLocale, PatternsAndSeparatorsOfRealLocales) {
  struct Case {
    const char* locale;
    char decimal, date;
    const char* shortDate;
    const char* longTime;
    bool readsBack;  // times with words between the numbers are written, not read
  } cases[] = {
      {"en_US", '.', '/', "m/d/yy", "h:nn:ss ampm", true},
      {"es_ES", ',', '/', "d/m/yy", "h:nn:ss", true},  // Qt's "(t)" time zone is dropped
      {"de_DE", ',', '.', "dd/mm/yy", "hh:nn:ss", true},
      {"ja_JP", '.', '/', "yyyy/mm/dd", "h時nn分ss秒", false},
  };
  // No milliseconds, because the long time patterns below have no field for them and the value
  // could not come back equal.
  const DateTime v = EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 9, 0);
  for (const auto& c : cases) {
    const FormatSettings s = FormatSettings::FromLocale(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(s.DecimalSeparator, QLatin1Char(c.decimal)) << c.locale;
    EXPECT_EQ(s.DateSeparator, QLatin1Char(c.date)) << c.locale;
    EXPECT_EQ(s.ShortDateFormat, QString::fromUtf8(c.shortDate)) << c.locale;
    EXPECT_EQ(s.LongTimeFormat, QString::fromUtf8(c.longTime)) << c.locale;
    if (!c.readsBack) continue;
    // What the settings write, they read back.
    DateTime back = 0;
    // The formats with "yy" write only "26", so the century window has to bring back 2026 for the
    // values to match.
    ASSERT_TRUE(TryStrToDateTime(FormatDateTime(QStringLiteral("c"), v, s), &back, s)) << c.locale;
    EXPECT_EQ(back, v) << c.locale;
  }
}

}  // namespace
}  // namespace orvane::rtl
