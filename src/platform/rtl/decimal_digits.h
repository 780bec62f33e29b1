#pragma once

#include <QChar>
#include <QString>
#include <string>

// The decimal digits every number text is made from. A double is first written with 18
// significant digits, as the platform writes its numbers, and only those digits are rounded
// (halves away from zero): 1.075 is 1.07499999999999996 and gives 1.07 at two decimals. The
// digits come from std::to_chars, so the C library's locale never changes them.
namespace orvane::rtl::detail {

// value = 0.digits × 10^exponent, without leading or trailing zeros; zero has no digits.
struct Decimal {
  std::string digits;
  int exponent = 0;
  bool IsZero() const { return digits.empty(); }
};

Decimal ToDecimal(double magnitude);  // of a finite value >= 0
// Keeps the first `keep` significant digits (none when keep <= 0), rounding the rest half up.
void RoundTo(Decimal* d, int keep);
QString IntegerDigits(const Decimal& d);  // "" below 1
QString FractionDigits(const Decimal& d, int count);

// General text with `precision` significant digits at most: "1234.5", "1.5E20", "1E-5", "NAN",
// "INF", "-INF".
QString GeneralText(double value, int precision, QChar decimalSeparator);

}  // namespace orvane::rtl::detail
