/*
 * Checks the text of numbers from the two formatters: FormatFloat with digit patterns and Format
 * with percent specifiers and a list of arguments. Both take separators and currency layout from
 * the settings, and both round by the same decimal rule, so 1.075 gives 1.07 in each. The tables
 * run from plain cases to carries, empty sections and values beyond the digit limit. A separate
 * table fixes the messages for arguments that are missing or of the wrong kind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"

namespace orvane::rtl {
namespace {

class NumberFormatTest : public ::testing::Test {
 protected:
  FormatSettings s_ = FormatSettings::Invariant();
};

TEST_F(NumberFormatTest, FormatFloatPatterns) {
  struct Case {
    const char* pattern;
    double value;
    const char* text;
  } cases[] = {
      {"#,##0.##", 1234.5, "1,234.5"},
      {"#,##0.##", 1234567.891, "1,234,567.89"},
      {"#,##0.##", 1, "1"},  // no decimal point without decimals
      {"#,##0.##", 0, "0"},
      {"#,##0.##", -1234.5, "-1,234.5"},
      {"#,##0.##", 0.004, "0"},  // rounds to zero: no sign, no point
      {"#,##0.##", -0.004, "0"},
      {"#,##0.00", 999.999, "1,000.00"},  // carry through every digit and a new group
      {"0", 2.5, "3"},                    // halves away from zero
      {"0", -2.5, "-3"},
      {"0", 0.49, "0"},
      {"0.00", 0.125, "0.13"},  // decimal halves round up
      {"0.00", 2.675, "2.67"},  // 2.675 is 2.67499… as a double
      {"0.00", 1.075, "1.07"},  // 1.07499999999999996 at 18 digits, not 1.0750000000000000 at 17
      {"0.00", -1.075, "-1.07"},
      {"00#", 7, "007"},
      {"00#", 12345, "12345"},
      {"#", 0, ""},
      {"#.##", 0.5, ".5"},
      {".00", 12.5, "12.50"},
      {"0.0#", 1.5, "1.5"},
      {"0.0#", 1.256, "1.26"},
      {"000-000", 12345, "012-345"},  // digits flow around literals
      {"0 'kg'", 3, "3 kg"},
      {"\"$\"#,##0", 1500, "$1,500"},
      {"0;(0)", -5, "(5)"},  // negative section: no minus sign
      {"0;(0);'cero'", 0, "cero"},
      {"0.0;(0.0);'cero'", -0.01, "cero"},  // rounds to zero: zero section
      {"0;;'cero'", -5, "-5"},              // empty negative section: the positive one
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.00E+00", 0.00012345, "1.23E-04"},
      {"0.0E-0", 1234.5, "1.2E3"},
      {"##0.0E+0", 1234.5, "123.5E+1"},
      {"0.00E+00", 0, "0.00E+00"},
      {"0.0E+00000", 0.125, "1.3E-00001"},  // every 0 of the exponent is an exponent digit
      {"#,##0.0E+00", 1, "1,000.0E-03"},    // grouping before an exponent
      {"", 1234.5, "1234.5"},               // empty pattern: general text
      {";0", 1.5, "1.5"},
      {"#,##0", 1e18, "1E18"},  // beyond 18 digits: general text
  };
  // The section is chosen after rounding: -0.01 with "0.0" rounds to zero and takes the third
  // section, not the negative one. Before an exponent the digit places to the left of the point
  // set the size of the mantissa: "##0.0E+0" has three, so 1234.5 becomes 123.45 with exponent 1
  // and rounds to "123.5E+1". Digits that do not fit the pattern are still written, as 12345 with
  // "00#" shows.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.pattern), c.value, s_), QString::fromUtf8(c.text))
        << c.pattern << " " << c.value;
  }
  // NaN and the infinities have fixed texts that ignore the pattern.
  EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::numeric_limits<double>::quiet_NaN(), s_),
            QStringLiteral("NAN"));
  EXPECT_EQ(FormatFloat(QStringLiteral("0"), -std::numeric_limits<double>::infinity(), s_),
            QStringLiteral("-INF"));
}

TEST_F(NumberFormatTest, FormatFloatUsesTheSettingsSeparators) {
  s_.DecimalSeparator = QLatin1Char(',');
  s_.ThousandSeparator = QLatin1Char('.');
  EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234567.5, s_), QStringLiteral("1.234.567,50"));
}

TEST_F(NumberFormatTest, FormatSpecifiers) {
  // The arguments are typed, and their type matters: -1 as an int gives 8 hex digits, -1LL gives
  // 16. A precision on %d pads with zeros and does not count the sign, so -7 becomes "-007". The
  // star takes the width from the list before the value. An explicit index also moves the position
  // for what follows: after "%0:s" a plain "%s" takes argument 1.
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* text;
  } cases[] = {
      {"%d", {42}, "42"},
      {"%.3d", {7}, "007"},
      {"%.3d", {-7}, "-007"},
      {"%5d|%-5d|", {42, 42}, "   42|42   |"},
      {"%*d", {4, 7}, "   7"},
      {"%s_%s", {"Reporte", "001"}, "Reporte_001"},
      {"%s%s_%s%s", {"/tmp/", "Reporte", "001", ".xls"}, "/tmp/Reporte_001.xls"},
      {"%.2s", {"abc"}, "ab"},
      {"%.4x%.4x", {0x0c0a, 0x04e4}, "0C0A04E4"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {-1LL}, "FFFFFFFFFFFFFFFF"},
      {"%u", {-1}, "4294967295"},
      {"%f", {1234.567}, "1234.57"},
      {"%.0f", {2.5}, "3"},
      {"%.2f", {1.075}, "1.07"},  // the 18-digit rule of FormatFloat
      {"%.3f", {-0.0001}, "0.000"},
      {"%f", {3}, "3.00"},  // an integer where a number is asked
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {0.00012345}, "1.23E-004"},
      {"%g", {1234.5}, "1234.5"},
      {"%g", {1e20}, "1E20"},
      {"%g", {0.00015}, "0.00015"},
      {"%.3g", {1234.5}, "1.23E3"},
      {"%m", {1234.5}, "$1,234.50"},
      {"%m", {-1234.5}, "-$1,234.50"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"100%%", {}, "100%"},
      {"%D", {5}, "5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args, s_), QString::fromUtf8(c.text))
        << c.format;
  }
}

TEST_F(NumberFormatTest, FormatRefusesWhatItCannotWrite) {
  // The message quotes the whole format and not just the specifier that failed, as "%s %s" with
  // one argument shows. An integer is accepted for %f, but a fraction is refused for %d and a
  // number for %s, so nothing is converted silently at the cost of digits.
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* message;
  } cases[] = {
      {"%d", {}, "No argument for format '%d'"},
      {"%s %s", {"x"}, "No argument for format '%s %s'"},
      {"%d", {"x"}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"%s", {5}, "Format '%s' invalid or incompatible with argument"},
      {"%f", {"1.5"}, "Format '%f' invalid or incompatible with argument"},
      {"%q", {5}, "Format '%q' invalid or incompatible with argument"},
      {"abc%", {}, "Format 'abc%' invalid or incompatible with argument"},
  };
  for (const auto& c : cases) {
    try {
      Format(QString::fromUtf8(c.format), c.args, s_);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.format << " did not raise";
    } catch (const ConvertError& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
  }
}

TEST_F(NumberFormatTest, CurrencyLayouts) {
  s_.CurrencyString = QStringLiteral("€");
  // Layout 3 puts the symbol after the amount with a blank between them; the negative layout 8
  // does the same with a minus sign in front.
  s_.CurrencyFormat = 3;
  s_.NegCurrFormat = 8;
  s_.DecimalSeparator = QLatin1Char(',');
  s_.ThousandSeparator = QLatin1Char('.');
  EXPECT_EQ(Format(QStringLiteral("%m"), {1234.5}, s_), QStringLiteral("1.234,50 €"));
  EXPECT_EQ(Format(QStringLiteral("%m"), {-1234.5}, s_), QStringLiteral("-1.234,50 €"));
  // The negative layout is independent of the positive one: 0 puts the symbol first and uses
  // parentheses instead of a minus sign, although positive amounts still end with the symbol.
  s_.NegCurrFormat = 0;
  EXPECT_EQ(Format(QStringLiteral("%.0m"), {-3}, s_), QStringLiteral("(€3)"));
}

}  // namespace
}  // namespace orvane::rtl
