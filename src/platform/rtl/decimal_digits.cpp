/*
 * Turns a double into decimal digits plus an exponent and builds number text from that pair.
 * ToDecimal produces the digits, RoundTo shortens them in place, and IntegerDigits and
 * FractionDigits read them by position, writing 0 where no digit is stored. GeneralText runs these
 * steps in that order and adds the sign itself, because the digits carry none.
 */
#include "platform/rtl/decimal_digits.h"

#include <charconv>
#include <cmath>

namespace orvane::rtl::detail {

Decimal ToDecimal(double magnitude) {
  Decimal d;
  if (magnitude == 0) return d;
  char buffer[48];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17)
          .ptr;
  const char* p = buffer;
  while (p < end && *p != 'e') {
    if (*p != '.') d.digits += *p;
    ++p;
  }
  int exponent = 0;
  if (p < end) {
    ++p;
    if (p < end && *p == '+') ++p;
    std::from_chars(p, end, exponent);
  }
  // to_chars writes one digit before the point, while Decimal has the point before its first
  // digit, hence the + 1: 1234.5 is written as 1.2345 with e+03 and becomes digits 12345 with
  // exponent 4.
  d.exponent = exponent + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

void RoundTo(Decimal* d, int keep) {
  if (static_cast<int>(d->digits.size()) <= keep) return;
  if (keep < 0) {
    d->digits.clear();
    return;
  }
  const bool up = d->digits[static_cast<size_t>(keep)] >= '5';
  d->digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d->digits[static_cast<size_t>(i)] == '9') --i;
    // The kept digits were all nines, or there were none, so the carry becomes a new leading
    // digit: 996 with exponent 1 (9.96) kept to two digits becomes 1 with exponent 2, which is 10.
    if (i < 0) {
      d->digits.assign(1, '1');
      ++d->exponent;
    } else {
      d->digits.resize(static_cast<size_t>(i) + 1);
      ++d->digits.back();
    }
  }
  while (!d->digits.empty() && d->digits.back() == '0') d->digits.pop_back();
}

QString IntegerDigits(const Decimal& d) {
  if (d.IsZero() || d.exponent <= 0) return QString();
  QString out;
  out.reserve(d.exponent);
  for (int i = 0; i < d.exponent; ++i) {
    out +=
        QLatin1Char(i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0');
  }
  return out;
}

QString FractionDigits(const Decimal& d, int count) {
  QString out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    const int index = d.exponent + i;
    out += QLatin1Char(index >= 0 && index < static_cast<int>(d.digits.size())
                           ? d.digits[static_cast<size_t>(index)]
                           : '0');
  }
  return out;
}

QString GeneralText(double value, int precision, QChar decimalSeparator) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  Decimal d = ToDecimal(std::fabs(value));
  RoundTo(&d, precision);
  if (d.IsZero()) return QStringLiteral("0");
  const QString digits =
      QString::fromLatin1(d.digits.data(), static_cast<qsizetype>(d.digits.size()));
  QString out;
  if (value < 0) out += QLatin1Char('-');
  // Fixed notation reaches down to 0.0001, whose exponent is -3; 0.00001 has -4 and gives 1E-5.
  if (d.exponent > precision || d.exponent < -3) {
    out += digits.at(0);
    if (digits.size() > 1) {
      out += decimalSeparator;
      out += QStringView(digits).mid(1);
    }
    out += QLatin1Char('E');
    out += QString::number(d.exponent - 1);
    return out;
  }
  const QString integer = IntegerDigits(d);
  out += integer.isEmpty() ? QStringLiteral("0") : integer;
  const int decimals = static_cast<int>(d.digits.size()) - d.exponent;
  if (decimals > 0) {
    out += decimalSeparator;
    out += FractionDigits(d, decimals);
  }
  return out;
}

}  // namespace orvane::rtl::detail
