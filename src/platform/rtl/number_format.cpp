// Number texts by pattern (FormatFloat) and printf-style texts (Format).

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/rtl/decimal_digits.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"

namespace orvane::rtl {

namespace {

using detail::Decimal;
using detail::FractionDigits;
using detail::IntegerDigits;
using detail::RoundTo;
using detail::ToDecimal;

// Inserts a separator wherever a multiple of three digits is still to come: "1234567" gets one
// after the 1 and one after the 4, "123" gets none. Expects bare digits without a sign or
// decimals.
QString Grouped(const QString& digits, QChar separator) {
  QString out;
  out.reserve(digits.size() + digits.size() / 3);
  for (int i = 0; i < digits.size(); ++i) {
    out += digits.at(i);
    const int remaining = digits.size() - 1 - i;
    if (remaining > 0 && remaining % 3 == 0) out += separator;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// FormatFloat

QList<QStringView> SplitSections(QStringView pattern) {
  // The views point into the caller's pattern, which must outlive them. A ";" inside quotes does
  // not split, so "0';'0" is one section, and an unclosed quote protects everything up to the end.
  QList<QStringView> sections;
  qsizetype start = 0;
  QChar quote;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern.at(i);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
    } else if (c == QLatin1Char(';')) {
      sections.append(pattern.mid(start, i - start));
      start = i + 1;
      // Text after a third ";" is ignored.
      if (sections.size() == 3) return sections;
    }
  }
  sections.append(pattern.mid(start));
  return sections;
}

// A piece of a scanned section, kept in pattern order so that literals between digits come out
// where they were written. A "," leaves no token and only sets Section::grouping.
struct Token {
  enum Type { Literal, IntDigit, Point, DecDigit, Exponent };
  explicit Token(Type t, QString literal = QString()) : type(t), text(std::move(literal)) {}
  Type type;
  QString text;       // Literal
  QChar letter;       // Exponent: 'E' or 'e'
  bool plus = false;  // Exponent: always write the sign
  int digits = 0;     // Exponent: least digits
};

// A section after scanning. The counts cover the whole section and have to be known before the
// first digit is written, because they decide how the number is rounded and how its digits are
// shared among the placeholders.
struct Section {
  std::vector<Token> tokens;
  int intCount = 0;  // digit placeholders before the decimal point
  int decCount = 0;  // digit placeholders after it
  int minInt = 0;    // integer digits always written (from the first "0")
  int minDec = 0;    // decimals always written (up to the last "0")
  bool grouping = false;
  bool scientific = false;
};

// Turns the section text into tokens and counts in one pass. "#,##0.0#" gives intCount 4, minInt
// 1, decCount 2 and minDec 1, with grouping on.
Section ScanSection(QStringView text) {
  Section s;
  int firstIntZero = -1;
  bool seenPoint = false;
  // Joins neighbouring literal characters into one token.
  auto literal = [&](QStringView part) {
    if (!s.tokens.empty() && s.tokens.back().type == Token::Literal) {
      s.tokens.back().text += part;
    } else {
      s.tokens.emplace_back(Token::Literal, part.toString());
    }
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    switch (c.unicode()) {
      case '0':
      case '#':
        if (seenPoint) {
          ++s.decCount;
          if (c == QLatin1Char('0')) s.minDec = s.decCount;
          s.tokens.emplace_back(Token::DecDigit);
        } else {
          if (c == QLatin1Char('0') && firstIntZero < 0) firstIntZero = s.intCount;
          ++s.intCount;
          s.tokens.emplace_back(Token::IntDigit);
        }
        break;
      case '.':
        // Later points are dropped and the digits after them still count as decimals, so "0.0.0"
        // acts as "0.00".
        if (!seenPoint) {
          seenPoint = true;
          s.tokens.emplace_back(Token::Point);
        }
        break;
      case ',': s.grouping = true; break;
      case '\'':
      case '"': {
        // Without a closing quote the literal runs to the end of the section, and the loop ends
        // with it.
        qsizetype j = i + 1;
        while (j < text.size() && text.at(j) != c) ++j;
        literal(text.mid(i + 1, j - i - 1));
        i = j;
        break;
      }
      case 'E':
      case 'e':
        // An "E" not followed by a sign, or one after the exponent has been set, is an ordinary
        // character.
        if (!s.scientific && i + 1 < text.size() &&
            (text.at(i + 1) == QLatin1Char('+') || text.at(i + 1) == QLatin1Char('-'))) {
          Token t(Token::Exponent);
          t.letter = c;
          t.plus = text.at(i + 1) == QLatin1Char('+');
          qsizetype j = i + 2;
          // every 0 of the exponent is one of its digits: none may become a digit placeholder
          while (j < text.size() && text.at(j) == QLatin1Char('0')) {
            ++t.digits;
            ++j;
          }
          s.tokens.push_back(t);
          s.scientific = true;
          // The loop's own increment then moves on to the first character after the exponent.
          i = j - 1;
          break;
        }
        literal(text.mid(i, 1));
        break;
      default: literal(text.mid(i, 1));
    }
  }
  // Each place from the first "0" to the point is always filled, even where the pattern says "#":
  // "0##" needs three digits, "##0" one.
  s.minInt = firstIntZero < 0 ? 0 : s.intCount - firstIntZero;
  return s;
}

// Writes the magnitude of value by one section; *zero tells whether every written digit is 0.
QString ApplySection(const Section& s, double magnitude, const FormatSettings& settings,
                     bool* zero) {
  // A Decimal's exponent is the number of digits before the point: 1234.5 has the digits 12345 and
  // exponent 4.
  Decimal d = ToDecimal(magnitude);
  int exponent = 0;
  if (s.scientific) {
    // Scientific form keeps as many significant digits as there are placeholders. For 12345 and
    // "0.00E+00" that is 123; exponent becomes 5 - 1 = 4 and one digit stays before the point,
    // giving "1.23E+04". The exponent is worked out after rounding because a carry, as in 9.996,
    // can raise it.
    RoundTo(&d, std::max(s.intCount + s.decCount, 1));
    if (!d.IsZero()) {
      exponent = d.exponent - s.intCount;
      d.exponent = s.intCount;
    }
  } else {
    // Integer digits plus decimals: 1234.567 at two decimals keeps 4 + 2 = 6 digits, 1234.57. The
    // count can fall below zero, as for 0.0004 (exponent -3) at two decimals, so RoundTo() has to
    // accept that.
    RoundTo(&d, d.exponent + s.decCount);
  }
  *zero = d.IsZero();

  QString integer = IntegerDigits(d);
  if (integer.size() < s.minInt)
    integer = QString(s.minInt - integer.size(), QLatin1Char('0')) + integer;
  QString fraction = FractionDigits(d, s.decCount);
  while (fraction.size() > s.minDec && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);

  QString out;
  int intSeen = 0;  // integer placeholders met so far
  int next = 0;     // next integer digit to write
  int decSeen = 0;
  bool integerWritten = false;
  // Grouping counts from the right end of the whole integer, zero fill included, so literals
  // between the placeholders do not shift the separators.
  auto writeDigit = [&](int index) {
    out += integer.at(index);
    const int remaining = integer.size() - 1 - index;
    if (s.grouping && remaining > 0 && remaining % 3 == 0) out += settings.ThousandSeparator;
  };
  for (const Token& t : s.tokens) {
    switch (t.type) {
      case Token::Literal: out += t.text; break;
      // Each later placeholder is left one digit. With "0-00" and 12345 the first writes "123",
      // the next two "4" and "5", giving "123-45". For a number shorter than the pattern last is
      // zero or negative at first, and those placeholders write nothing.
      case Token::IntDigit: {
        // The first placeholder takes every digit the pattern has no room for.
        const int last = integer.size() - (s.intCount - 1 - intSeen);
        while (next < last) writeDigit(next++);
        ++intSeen;
        integerWritten = true;
        break;
      }
      case Token::Point:
        // A pattern without integer placeholders still shows the integer part: ".00" and 12.5 give
        // "12.50".
        if (!integerWritten) {
          while (next < integer.size()) writeDigit(next++);
          integerWritten = true;
        }
        if (!fraction.isEmpty()) out += settings.DecimalSeparator;
        break;
      case Token::DecDigit:
        // Placeholders whose trailing zeros were cut off write nothing; literals among them still
        // appear.
        if (decSeen < fraction.size()) out += fraction.at(decSeen);
        ++decSeen;
        break;
      case Token::Exponent: {
        out += t.letter;
        if (exponent < 0) {
          out += QLatin1Char('-');
        } else if (t.plus) {
          out += QLatin1Char('+');
        }
        // The digit count is a minimum, so a longer exponent is written in full.
        out += QString::number(std::abs(exponent)).rightJustified(t.digits, QLatin1Char('0'));
        break;
      }
    }
  }
  return out;
}

}  // namespace

// Picks the section by the sign of the value, formats the magnitude with it, then settles the
// sign. NAN and INF leave first, as they have no digits to place.
QString FormatFloat(const QString& pattern, double value, const FormatSettings& settings) {
  if (!std::isfinite(value)) return FloatToStr(value, settings);
  const QList<QStringView> sections = SplitSections(pattern);
  auto usable = [&](int i) { return i < sections.size() && !sections[i].isEmpty(); };
  int chosen = value > 0 ? 0 : (value < 0 ? 1 : 2);
  // Tested twice on purpose: a missing negative or zero section falls back to the first, and only
  // if that is empty too does the general text apply.
  if (!usable(chosen)) chosen = 0;
  if (!usable(chosen)) return FloatToStr(value, settings);

  const Section section = ScanSection(sections[chosen]);
  if (!section.scientific && std::fabs(value) >= 1e18) return FloatToStr(value, settings);
  bool zero = false;
  QString out = ApplySection(section, std::fabs(value), settings, &zero);
  // Whether the value rounds to zero is known only after formatting, so the zero section is
  // applied in a second run. With "0.0;(0.0);'nil'" the value -0.01 gives "nil".
  if (zero && value != 0 && chosen != 2 && usable(2)) {
    return ApplySection(ScanSection(sections[2]), 0.0, settings, &zero);
  }
  // A negative section brings its own marks, so only the first section gets a minus. It goes
  // before any literals: "$0" and -5 give "-$5".
  if (value < 0 && chosen == 0 && !zero) out.prepend(QLatin1Char('-'));
  return out;
}

QString FormatFloat(const QString& pattern, double value) {
  return FormatFloat(pattern, value, CurrentFormatSettings());
}

// ---------------------------------------------------------------------------------------------
// Format

namespace {

// Being noreturn, it can end a switch branch without a return value, which NumberOf() relies on.
[[noreturn]] void Incompatible(const QString& format) {
  throw ConvertError(
      QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// Fixed notation with `decimals` decimals; values of 1E18 or more get the general text.
QString FixedText(double value, int decimals, bool grouping, const FormatSettings& settings) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e18) return FloatToStr(value, settings);
  Decimal d = ToDecimal(std::fabs(value));
  RoundTo(&d, d.exponent + decimals);
  QString integer = IntegerDigits(d);
  // Values below 1 have no integer digits here, yet fixed notation shows a zero before the
  // separator.
  if (integer.isEmpty()) integer = QStringLiteral("0");
  QString out = grouping ? Grouped(integer, settings.ThousandSeparator) : integer;
  if (decimals > 0) {
    out += settings.DecimalSeparator;
    out += FractionDigits(d, decimals);
  }
  // The sign is decided after rounding: -0.001 at two decimals is "0.00".
  if (value < 0 && !d.IsZero()) out.prepend(QLatin1Char('-'));
  return out;
}

// "-d.dddE+ddd" with `precision` significant digits.
QString ExponentText(double value, int precision, const FormatSettings& settings) {
  if (!std::isfinite(value)) return FloatToStr(value, settings);
  Decimal d = ToDecimal(std::fabs(value));
  // Precision must be at least 1, since the first digit is read without a check below; Format()
  // clamps it to 1 to 18.
  RoundTo(&d, precision);
  QString digits = QString::fromLatin1(d.digits.data(), static_cast<qsizetype>(d.digits.size()));
  // Fills up missing digits: 1500 with precision 4 turns "15" into "1500" and gives "1.500E+003".
  // Zero is filled the same way and takes exponent 0.
  digits = digits.leftJustified(precision, QLatin1Char('0'));
  const int exponent = d.IsZero() ? 0 : d.exponent - 1;
  QString out;
  if (value < 0 && !d.IsZero()) out += QLatin1Char('-');
  out += digits.at(0);
  if (precision > 1) {
    out += settings.DecimalSeparator;
    out += QStringView(digits).mid(1);
  }
  out += QLatin1Char('E');
  out += exponent < 0 ? QLatin1Char('-') : QLatin1Char('+');
  out += QString::number(std::abs(exponent)).rightJustified(3, QLatin1Char('0'));
  return out;
}

// Formats the magnitude and leaves the sign to the layout, in which "1" stands for the number and
// "$" for the currency string; other characters are copied. A layout "($1)" puts the amount in
// parentheses.
QString CurrencyText(double value, int decimals, const FormatSettings& settings) {
  const QString number = FixedText(std::fabs(value), decimals, true, settings);
  // Compares with the text of zero, so an amount that rounds to zero, such as -0.001 at two
  // decimals, takes the positive layout. Layout numbers outside the tables are clamped to the
  // nearest end.
  const bool negative = value < 0 && number != FixedText(0.0, decimals, true, settings);
  const char* layout = negative
                           ? kNegativeCurrencyLayouts[std::clamp(settings.NegCurrFormat, 0, 15)]
                           : kCurrencyLayouts[std::clamp(settings.CurrencyFormat, 0, 3)];
  QString out;
  for (const char* p = layout; *p; ++p) {
    if (*p == '1') {
      out += number;
    } else if (*p == '$') {
      out += settings.CurrencyString;
    } else {
      out += QLatin1Char(*p);
    }
  }
  return out;
}

QString GeneralText(double value, int precision, const FormatSettings& settings) {
  return detail::GeneralText(value, precision, settings.DecimalSeparator);
}

QString HexText(const FormatArg& arg) {
  quint64 bits = 0;
  if (arg.Type() == FormatArg::Kind::Int32) {
    // The argument is stored in 64 bits, so a negative int has to be cut back to 32 first: -1
    // gives "FFFFFFFF", whereas a 64-bit -1 gives sixteen F's.
    bits = static_cast<quint32>(static_cast<qint32>(arg.Int()));
  } else if (arg.Type() == FormatArg::Kind::Int64) {
    bits = static_cast<quint64>(arg.Int());
  } else {
    bits = arg.UInt();
  }
  return QString::number(bits, 16).toUpper();
}

// Reinterprets the bits at the argument's own width: -1 is 4294967295 as an int and
// 18446744073709551615 as a 64-bit integer.
QString UnsignedText(const FormatArg& arg) {
  if (arg.Type() == FormatArg::Kind::Int32) {
    return QString::number(static_cast<quint32>(static_cast<qint32>(arg.Int())));
  }
  if (arg.Type() == FormatArg::Kind::Int64) return QString::number(static_cast<quint64>(arg.Int()));
  return QString::number(arg.UInt());
}

QString SignedText(const FormatArg& arg, int leastDigits) {
  // UInt64 values sit in another union member and are never negative, so their kind is checked
  // before Int() is read.
  const bool negative = arg.Type() != FormatArg::Kind::UInt64 && arg.Int() < 0;
  // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose magnitude does
  // not fit a signed one.
  QString digits = arg.Type() == FormatArg::Kind::UInt64
                       ? QString::number(arg.UInt())
                       : QString::number(negative ? 0ULL - static_cast<quint64>(arg.Int())
                                                  : static_cast<quint64>(arg.Int()));
  // Zeros are added before the sign, so -7 with three digits is "-007". A missing precision comes
  // in as -1 and adds none.
  if (digits.size() < leastDigits)
    digits.prepend(QString(leastDigits - digits.size(), QLatin1Char('0')));
  return negative ? QLatin1Char('-') + digits : digits;
}

// Integers are accepted for floating-point types. Beyond 2^53 the conversion to double may lose
// the lowest digits.
double NumberOf(const FormatArg& arg, const QString& format) {
  switch (arg.Type()) {
    case FormatArg::Kind::Float: return arg.Float();
    case FormatArg::Kind::UInt64: return static_cast<double>(arg.UInt());
    case FormatArg::Kind::Text: Incompatible(format);
    default: return static_cast<double>(arg.Int());
  }
}

}  // namespace

QString Format(const QString& format, std::span<const FormatArg> args,
               const FormatSettings& settings) {
  QString out;
  out.reserve(format.size() + 16);
  // Next argument to use, counted from 0. An index in the format moves this cursor and later
  // specifiers carry on from there: "%1:s %s" with a, b, c gives "b c".
  size_t argIndex = 0;
  // Every call uses up an argument, so the order of calls is part of the format language: width,
  // precision, then the value. "%*.*f" with 8, 3 and 2.5 gives "2.500" padded to eight characters.
  auto nextArg = [&]() -> const FormatArg& {
    if (argIndex >= args.size()) {
      throw ConvertError(QStringLiteral("No argument for format '%1'").arg(format));
    }
    return args[argIndex++];
  };
  // Reads digits or a "*" at *i and moves past them. When neither is there it returns false and
  // leaves *value alone, so callers preset their default.
  auto readNumber = [&](qsizetype* i, int* value) {
    if (*i < format.size() && format.at(*i) == QLatin1Char('*')) {
      const FormatArg& a = nextArg();
      if (!a.IsInteger()) Incompatible(format);
      *value = static_cast<int>(a.Int());
      ++*i;
      return true;
    }
    bool any = false;
    int v = 0;
    while (*i < format.size() && format.at(*i).isDigit()) {
      // Capping at each step keeps the multiplication within int however many digits are written.
      v = std::min(v * 10 + format.at(*i).digitValue(), 100000);
      ++*i;
      any = true;
    }
    if (any) *value = v;
    return any;
  };

  const qsizetype n = format.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = format.at(i);
    if (c != QLatin1Char('%')) {
      out += c;
      continue;
    }
    ++i;
    if (i >= n) Incompatible(format);
    if (format.at(i) == QLatin1Char('%')) {
      out += QLatin1Char('%');
      continue;
    }
    // [index ":"] ["-"] [width] ["." precision] type
    int number = -1;
    // The first number may be an index or a width; only a following ":" tells. After an index the
    // state is reset so that "-" and a width can still come.
    bool haveNumber = readNumber(&i, &number);
    if (haveNumber && i < n && format.at(i) == QLatin1Char(':')) {
      argIndex = static_cast<size_t>(std::max(number, 0));
      haveNumber = false;
      number = -1;
      ++i;
    }
    bool leftAlign = false;
    if (!haveNumber && i < n && format.at(i) == QLatin1Char('-')) {
      leftAlign = true;
      ++i;
    }
    int width = 0;
    if (haveNumber) {
      width = number;
    } else {
      readNumber(&i, &width);
    }
    if (width < 0) {  // a negative "*" width aligns left, as printf does
      leftAlign = true;
      width = -width;
    }
    // -1 means no precision was given and selects each type's default. A "." without digits means
    // 0, so "%.f" and 2.5 give "3".
    int precision = -1;
    if (i < n && format.at(i) == QLatin1Char('.')) {
      ++i;
      precision = 0;
      readNumber(&i, &precision);
    }
    if (i >= n) Incompatible(format);
    const QChar type = format.at(i).toLower();
    // Fetched only now, after any "*" has taken its argument.
    const FormatArg& arg = nextArg();
    QString text;
    switch (type.unicode()) {
      case 'd':
        if (!arg.IsInteger()) Incompatible(format);
        text = SignedText(arg, precision);
        break;
      case 'u':
        if (!arg.IsInteger()) Incompatible(format);
        // A precision of -1 is below the text's length, so the justification changes nothing; the
        // same holds for "x".
        text = UnsignedText(arg).rightJustified(precision, QLatin1Char('0'));
        break;
      case 'x':
        if (!arg.IsInteger()) Incompatible(format);
        text = HexText(arg).rightJustified(precision, QLatin1Char('0'));
        break;
      case 's':
        if (arg.Type() != FormatArg::Kind::Text) Incompatible(format);
        text = precision >= 0 ? arg.Text().left(precision) : arg.Text();
        break;
      case 'f':
        text = FixedText(NumberOf(arg, format), precision < 0 ? 2 : std::min(precision, 18), false,
                         settings);
        break;
      case 'n':
        text = FixedText(NumberOf(arg, format), precision < 0 ? 2 : std::min(precision, 18), true,
                         settings);
        break;
      case 'e':
        // A precision of 0 is raised to 1, because this notation needs a leading digit.
        text = ExponentText(NumberOf(arg, format),
                            precision < 0 ? 15 : std::clamp(precision, 1, 18), settings);
        break;
      case 'g':
        text = GeneralText(NumberOf(arg, format), precision < 0 ? 15 : std::clamp(precision, 1, 18),
                           settings);
        break;
      case 'm':
        text = CurrencyText(NumberOf(arg, format),
                            precision < 0 ? settings.CurrencyDecimals : std::min(precision, 18),
                            settings);
        break;
      default: Incompatible(format);
    }
    // Width only pads and never cuts. It applies after the precision, so "%6.3d" and 7 give "007"
    // behind three blanks.
    if (text.size() < width) {
      text = leftAlign ? text.leftJustified(width, QLatin1Char(' '))
                       : text.rightJustified(width, QLatin1Char(' '));
    }
    out += text;
  }
  return out;
}

QString Format(const QString& format, std::initializer_list<FormatArg> args,
               const FormatSettings& settings) {
  // The span only refers to the list's elements, which live until this call returns.
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()), settings);
}

QString Format(const QString& format, std::initializer_list<FormatArg> args) {
  return Format(format, args, CurrentFormatSettings());
}

}  // namespace orvane::rtl
