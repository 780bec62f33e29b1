#include "platform/rtl/formatting.h"

#include <gtest/gtest.h>

namespace orvane::rtl {
namespace {

class FormattingTest : public ::testing::Test {
 protected:
  FormatSettings s_ = FormatSettings::Invariant();
};

TEST_F(FormattingTest, DatePatterns) {
  const DateTime v = EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 9, 45);
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"dd/mm/yyyy", "05/03/2026"},
      {"d/m/yy", "5/3/26"},
      {"YYYYMMDD", "20260305"},
      {"hh:nn:ss.zzz", "14:07:09.045"},
      {"hh:mm", "14:07"},        // minutes after an hour
      {"h:nn am/pm", "2:07 pm"},
      {"hh AMPM", "02 PM"},
      {"dddd d 'de' mmmm", "Thursday 5 de March"},
      {"ddd mmm", "Thu Mar"},
      {"\"at\" t", "at 14:07"},
      {"", "05/03/2026 14:07:09"},
      {"c", "05/03/2026 14:07:09"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), v, s_), QString::fromUtf8(c.text)) << c.pattern;
  }
  EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2026, 3, 5), s_), QStringLiteral("05/03/2026"));
  s_.DateSeparator = QLatin1Char('-');
  EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy"), v, s_), QStringLiteral("05-03-2026"));
}

TEST_F(FormattingTest, ReadsDatesByTheShortFormat) {
  DateTime v = 0;
  ASSERT_TRUE(TryStrToDate(QStringLiteral("05/03/2026"), &v, s_));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5));
  s_.ShortDateFormat = QStringLiteral("mm-dd-yyyy");
  ASSERT_TRUE(TryStrToDate(QStringLiteral("03-05-2026"), &v, s_));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5));
  s_.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
  ASSERT_TRUE(TryStrToDateTime(QStringLiteral("2026/03/05 10:30:15"), &v, s_));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5) + EncodeTime(10, 30, 15, 0));
  for (const char* bad : {"", "abc", "32/01/2026", "2026/02/30", "05/03/2026x"}) {
    EXPECT_FALSE(TryStrToDate(QString::fromUtf8(bad), &v, s_)) << bad;
  }
}

TEST_F(FormattingTest, NumbersFromText) {
  double d = 0;
  EXPECT_TRUE(TryStrToFloat(QStringLiteral(" -12.5 "), &d, s_));
  EXPECT_EQ(d, -12.5);
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("12,5"), &d, s_));
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("1e999"), &d, s_));
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("-"), &d, s_));
  qint64 i = 0;
  EXPECT_TRUE(TryStrToInt64(QStringLiteral("$ff"), &i));
  EXPECT_EQ(i, 255);
  EXPECT_FALSE(TryStrToInt64(QStringLiteral("99999999999999999999"), &i));
  EXPECT_FALSE(TryStrToInt64(QStringLiteral("1.5"), &i));
}

}  // namespace
}  // namespace orvane::rtl
