/*
 * Converts numbers, dates and times to text and back, following a FormatSettings that is either
 * passed in or the process-wide one. Number text comes from the decimal digit helpers; date text
 * comes from DateFormatter, which walks a pattern and appends to one output string. Reading dates
 * and times goes through Scanner, a cursor that ScanDate and ScanTime share, so a time can
 * continue where a date stopped. The Try functions return false on bad input and write the result
 * only on success; the StrTo functions wrap them and throw ConvertError, and the Def ones return a
 * default instead.
 */
#include "platform/rtl/formatting.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/rtl/decimal_digits.h"
#include "platform/rtl/exception.h"

namespace orvane::rtl {

// ---------------------------------------------------------------------------------------------
// Numbers

namespace {

QString GeneralFloat(double value, int precision, QChar decimalSeparator) {
  return detail::GeneralText(value, precision, decimalSeparator);
}

}  // namespace

// Fifteen significant digits hide the binary noise of a double: 0.1 + 0.2, held as
// 0.30000000000000004, prints as 0.3.
QString FloatToStr(double value, const FormatSettings& settings) {
  return GeneralFloat(value, 15, settings.DecimalSeparator);
}

QString FloatToStr(double value) { return FloatToStr(value, CurrentFormatSettings()); }

// The float is widened to double, which exposes digits it never held accurately (0.1f is about
// 0.10000000149); rounding to seven digits drops them again.
QString SingleToStr(float value) {
  return GeneralFloat(value, 7, CurrentFormatSettings().DecimalSeparator);
}

// Rounds to four decimals, halves away from zero, before printing: 1.23456 becomes 12346 and
// prints as 1.2346.
QString CurrToStr(double value) { return CurrScaledToStr(std::llround(value * 10000.0)); }

// Takes the amount in ten-thousandths. The magnitude is negated as an unsigned number because the
// lowest qint64 has no positive counterpart.
QString CurrScaledToStr(qint64 scaled) {
  // Currency is fixed point: print the exact four-decimal value, without trailing zeros.
  const qulonglong magnitude = scaled < 0 ? 0ULL - static_cast<qulonglong>(scaled) : scaled;
  QString out = QString::number(magnitude / 10000);
  // The padding keeps the zeros after the point: for -10500 the remainder 500 becomes "0500", then
  // "05", and the result is -1.05.
  QString fraction = QString::number(magnitude % 10000).rightJustified(4, QLatin1Char('0'));
  while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
  if (!fraction.isEmpty()) out += CurrentFormatSettings().DecimalSeparator + fraction;
  return scaled < 0 ? QLatin1Char('-') + out : out;
}

// Rewrites the text as plain ASCII with '.' as the decimal point, then parses it with from_chars,
// which ignores the C locale. Thousand separators are refused, as is '.' when the settings use
// another decimal separator.
bool TryStrToFloat(const QString& text, double* value, const FormatSettings& settings) {
  const QString s = text.trimmed();
  if (s.isEmpty()) return false;
  QByteArray ascii;
  ascii.reserve(s.size());
  bool seenDigit = false;
  for (QChar c : s) {
    if (c == settings.DecimalSeparator) {
      ascii += '.';
    } else if (c.unicode() < 128 &&
               (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
                c == QLatin1Char('e') || c == QLatin1Char('E'))) {
      seenDigit = seenDigit || c.isDigit();
      ascii += static_cast<char>(c.unicode());
    } else {
      return false;
    }
  }
  if (!seenDigit) return false;
  const char* begin = ascii.constData();
  const char* end = begin + ascii.size();
  // from_chars takes no plus sign; a second sign after it stays an error
  if (*begin == '+' && ascii.size() > 1 && begin[1] != '-' && begin[1] != '+') ++begin;
  double parsed = 0;
  const auto r = std::from_chars(begin, end, parsed);
  // Stopping before the end means leftover characters, as in "1-2", and a number beyond the range
  // of a double, such as 1e999, comes back as an error code.
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

bool TryStrToFloat(const QString& text, double* value) {
  return TryStrToFloat(text, value, CurrentFormatSettings());
}

double StrToFloat(const QString& text) {
  double value = 0;
  if (!TryStrToFloat(text, &value)) {
    throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
  }
  return value;
}

// Accepts an optional sign, then an optional hexadecimal prefix ($ or 0x), then digits: "-$10" is
// -16. The sign is handled apart so the magnitude can be parsed as unsigned and checked against
// the signed range afterwards.
bool TryStrToInt64(const QString& text, qint64* value) {
  QString s = text.trimmed();
  if (s.isEmpty()) return false;
  bool negative = false;
  if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
    negative = s.at(0) == QLatin1Char('-');
    s.remove(0, 1);
  }
  int base = 10;
  if (s.startsWith(QLatin1Char('$'))) {
    base = 16;
    s.remove(0, 1);
  } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    s.remove(0, 2);
  }
  if (s.isEmpty()) return false;
  // toULongLong is more lenient than this function: it would take another sign, a blank or a
  // second 0x. Checking each character first refuses texts such as "--5" and "$0x10".
  for (QChar c : s) {
    if (!(c.unicode() < 128 &&
          (c.isDigit() || (base == 16 && QStringLiteral("abcdefABCDEF").contains(c))))) {
      return false;
    }
  }
  bool ok = false;
  const qulonglong magnitude = s.toULongLong(&ok, base);
  if (!ok) return false;
  if (negative) {
    // The negative side reaches one further than the positive, so 9223372036854775808 is accepted
    // here; the unsigned subtraction below then wraps to the lowest qint64 without signed
    // overflow.
    if (magnitude > static_cast<qulonglong>(std::numeric_limits<qint64>::max()) + 1) return false;
    *value = static_cast<qint64>(0 - magnitude);
  } else {
    if (magnitude > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return false;
    *value = static_cast<qint64>(magnitude);
  }
  return true;
}

qint64 StrToInt64(const QString& text) {
  qint64 value = 0;
  if (!TryStrToInt64(text, &value)) {
    throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  }
  return value;
}

// Parses at 64 bits and then checks the range, so "$FFFFFFFF" is 4294967295 and is refused, not
// read as -1.
bool TryStrToInt(const QString& text, int* value) {
  qint64 wide = 0;
  if (!TryStrToInt64(text, &wide) || wide < std::numeric_limits<int>::min() ||
      wide > std::numeric_limits<int>::max()) {
    return false;
  }
  *value = static_cast<int>(wide);
  return true;
}

int StrToInt(const QString& text) {
  int value = 0;
  if (!TryStrToInt(text, &value)) {
    throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  }
  return value;
}

// The default covers every failure alike: empty text, stray characters and numbers outside the
// range of int.
int StrToIntDef(const QString& text, int defaultValue) {
  int value = 0;
  return TryStrToInt(text, &value) ? value : defaultValue;
}

qint64 StrToInt64Def(const QString& text, qint64 defaultValue) {
  qint64 value = 0;
  return TryStrToInt64(text, &value) ? value : defaultValue;
}

double StrToFloatDef(const QString& text, double defaultValue) {
  double value = 0;
  return TryStrToFloat(text, &value) ? value : defaultValue;
}

// ---------------------------------------------------------------------------------------------
// Date and time texts

namespace {

// Formats one value with one pattern. It keeps a reference to the settings, so they must outlive
// it, and out_ is not cleared between runs, so each formatter serves a single Run.
class DateFormatter {
 public:
  DateFormatter(DateTime value, const FormatSettings& settings)
      : value_(value), settings_(settings), parts_(DecodeDateTime(value)) {}

  QString Run(const QString& pattern) {
    Append(pattern.isEmpty() ? QStringLiteral("C") : pattern, 0);
    return out_;
  }

 private:
  // The width is a minimum: month 12 with width 1 still prints both digits.
  void Number(int n, int digits) {
    out_ += QString::number(n).rightJustified(digits, QLatin1Char('0'));
  }

  static bool StartsWithCI(const QString& s, int at, const char* what) {
    return QStringView(s).mid(at).startsWith(QLatin1String(what), Qt::CaseInsensitive);
  }

  // True when an am/pm marker follows before the next hour specifier (outside quotes).
  static bool TwelveHourAhead(const QString& s, int from) {
    bool quoted = false;
    for (int i = from; i < s.size(); ++i) {
      const QChar c = s.at(i);
      if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        quoted = !quoted;
      } else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A'))) {
        // The first unquoted a settles the matter, whether or not it begins a marker.
        return StartsWithCI(s, i, "am/pm") || StartsWithCI(s, i, "a/p") ||
               StartsWithCI(s, i, "ampm");
      } else if (!quoted && (c == QLatin1Char('h') || c == QLatin1Char('H'))) {
        // A later hour specifier makes its own search for a marker.
        return false;
      }
    }
    return false;
  }

  // A pattern may name other patterns (c, t, ddddd…) one level deep; deeper names print nothing,
  // so settings that name each other cannot loop.
  void Append(const QString& f, int level) {
    if (level >= 2) return;
    int i = 0;
    const int n = f.size();
    QChar lastToken;
    while (i < n) {
      const QChar starter = f.at(i);
      QChar token = starter.toUpper();
      if (token.unicode() >= 'A' && token.unicode() <= 'Z') {
        // An m run whose preceding letter run was the hour means minutes, so "hh:mm" prints hours
        // and minutes while "dd/mm" prints a month. Separators and quoted text leave lastToken
        // alone, so the ':' between them does not matter.
        if (token == QLatin1Char('M') && lastToken == QLatin1Char('H')) token = QLatin1Char('N');
        lastToken = token;
      }
      int count = 1;
      // Counts a run of the same character in the same case; "dD" is therefore two runs of one.
      auto takeCount = [&]() {
        while (i + count < n && f.at(i + count) == starter) ++count;
      };
      switch (token.unicode()) {
        case 'Y':
          takeCount();
          // Up to two letters give the last two digits of the year, three or more the full year:
          // 2024 prints as 24 or 2024.
          if (count <= 2)
            Number(parts_.year % 100, 2);
          else
            Number(parts_.year, 4);
          i += count;
          break;
        case 'M':
          takeCount();
          if (count <= 2)
            Number(parts_.month, count);
          else if (count == 3)
            out_ += settings_.ShortMonthNames[parts_.month - 1];
          else
            out_ += settings_.LongMonthNames[parts_.month - 1];
          i += count;
          break;
        case 'D':
          takeCount();
          // The run length picks the form: one or two letters the day number, three the short
          // name, four the long name, five the short date pattern, and six or more the long date
          // pattern.
          if (count <= 2)
            Number(parts_.day, count);
          else if (count == 3)
            out_ += settings_.ShortDayNames[DayOfWeek(value_) - 1];
          else if (count == 4)
            out_ += settings_.LongDayNames[DayOfWeek(value_) - 1];
          else if (count == 5)
            Append(settings_.ShortDateFormat, level + 1);
          else
            Append(settings_.LongDateFormat, level + 1);
          i += count;
          break;
        case 'H': {
          takeCount();
          int h = parts_.hour;
          // The search starts after this run, otherwise it would find the run itself and stop.
          // With a marker ahead, hour 0 prints as 12, 12 stays 12 and 15 becomes 3.
          if (TwelveHourAhead(f, i + count)) {
            if (h == 0)
              h = 12;
            else if (h > 12)
              h -= 12;
          }
          Number(h, std::min(count, 2));
          i += count;
          break;
        }
        case 'N':
          takeCount();
          Number(parts_.minute, std::min(count, 2));
          i += count;
          break;
        case 'S':
          takeCount();
          Number(parts_.second, std::min(count, 2));
          i += count;
          break;
        case 'Z':
          takeCount();
          // Five milliseconds print as "5" with z and as "005" with zzz.
          Number(parts_.msec, std::min(count, 3));
          i += count;
          break;
        case 'T':
          takeCount();
          Append(count == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, level + 1);
          i += count;
          break;
        case 'C':
          takeCount();
          Append(settings_.ShortDateFormat, level + 1);
          // A value at exactly midnight prints as a date alone, without the blank or the time.
          if (parts_.hour || parts_.minute || parts_.second || parts_.msec) {
            out_ += QLatin1Char(' ');
            Append(settings_.LongTimeFormat, level + 1);
          }
          i += count;
          break;
        // For "am/pm" and "a/p" the output is cut from the pattern, so its case is kept: "AM/PM"
        // prints "PM" at 15:00, while "ampm" uses the strings in the settings. "aaaa" must be
        // tested before "aaa", which would match its first three letters and leave the fourth to
        // be printed as text.
        case 'A':
          if (StartsWithCI(f, i, "am/pm")) {
            out_ += f.mid(parts_.hour >= 12 ? i + 3 : i, 2);
            i += 5;
          } else if (StartsWithCI(f, i, "a/p")) {
            out_ += f.mid(parts_.hour >= 12 ? i + 2 : i, 1);
            i += 3;
          } else if (StartsWithCI(f, i, "ampm")) {
            out_ += parts_.hour < 12 ? settings_.TimeAMString : settings_.TimePMString;
            i += 4;
          } else if (StartsWithCI(f, i, "aaaa")) {
            out_ += settings_.LongDayNames[DayOfWeek(value_) - 1];
            i += 4;
          } else if (StartsWithCI(f, i, "aaa")) {
            out_ += settings_.ShortDayNames[DayOfWeek(value_) - 1];
            i += 3;
          } else {
            out_ += starter;
            ++i;
          }
          break;
        case '/':
          // A null separator prints nothing; the pattern character is consumed either way.
          if (!settings_.DateSeparator.isNull()) out_ += settings_.DateSeparator;
          ++i;
          break;
        case ':':
          if (!settings_.TimeSeparator.isNull()) out_ += settings_.TimeSeparator;
          ++i;
          break;
        case '\'':
        case '"': {
          // Text runs to the next quote of the same kind, so the other kind can appear inside it.
          // Without a closing quote the rest of the pattern is literal.
          int j = i + 1;
          while (j < n && f.at(j) != starter) ++j;
          out_ += QStringView(f).mid(i + 1, j - i - 1);
          i = j < n ? j + 1 : n;
          break;
        }
        // Characters without a meaning, letters included, are copied in their original case.
        default: out_ += starter; ++i;
      }
    }
  }

  DateTime value_;
  const FormatSettings& settings_;
  DateParts parts_;
  QString out_;
};

}  // namespace

QString FormatDateTime(const QString& pattern, DateTime value, const FormatSettings& settings) {
  return DateFormatter(value, settings).Run(pattern);
}

QString FormatDateTime(const QString& pattern, DateTime value) {
  return FormatDateTime(pattern, value, CurrentFormatSettings());
}

QString DateToStr(DateTime value) {
  return FormatDateTime(CurrentFormatSettings().ShortDateFormat, value);
}

QString TimeToStr(DateTime value) {
  return FormatDateTime(CurrentFormatSettings().LongTimeFormat, value);
}

// The empty pattern makes Run use "C": the short date, followed by the long time unless the value
// is at midnight.
QString DateTimeToStr(DateTime value) { return FormatDateTime(QString(), value); }

// ---------------------------------------------------------------------------------------------
// Reading dates and times

namespace {

// A cursor over a text that must outlive it, since it holds a reference. Each read skips blanks
// first, and a failed read consumes nothing else, so optional parts can be tried one after
// another.
class Scanner {
 public:
  explicit Scanner(const QString& s) : s_(s) {}

  void Blanks() {
    while (pos_ < s_.size() && s_.at(pos_) == QLatin1Char(' ')) ++pos_;
  }
  // Takes at most four digits and leaves the rest for the next read. "20240131" therefore fails as
  // a date, because a digit stands where the separator is expected. length may be null.
  bool Number(int* value, int* length) {
    Blanks();
    int v = 0, digits = 0;
    while (pos_ < s_.size() && s_.at(pos_).unicode() >= '0' && s_.at(pos_).unicode() <= '9' &&
           digits < 4) {
      v = v * 10 + (s_.at(pos_).unicode() - '0');
      ++pos_;
      ++digits;
    }
    if (digits == 0) return false;
    *value = v;
    if (length) *length = digits;
    return true;
  }
  bool Char(QChar c) {
    Blanks();
    if (pos_ < s_.size() && s_.at(pos_) == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Word(const QString& w) {
    Blanks();
    // An empty word must not match: with an empty TimeAMString, ScanMarker would otherwise report
    // AM for any time.
    if (!w.isEmpty() && QStringView(s_).mid(pos_).startsWith(w, Qt::CaseInsensitive)) {
      pos_ += w.size();
      return true;
    }
    return false;
  }
  bool AtEnd() {
    Blanks();
    return pos_ >= s_.size();
  }
  int Pos() const { return pos_; }
  void SetPos(int p) { pos_ = p; }

 private:
  const QString& s_;
  int pos_ = 0;
};

enum class DateOrder { MDY, DMY, YMD };

// The first d, m or y in the format decides the order; a format without them reads as month, day,
// year.
DateOrder OrderOf(const QString& format) {
  for (QChar c : format) {
    switch (c.toUpper().unicode()) {
      case 'D': return DateOrder::DMY;
      case 'M': return DateOrder::MDY;
      case 'Y': return DateOrder::YMD;
      default: break;
    }
  }
  return DateOrder::MDY;
}

// The separator a short date format writes: its first character that is not a specifier letter.
QChar SeparatorOf(const FormatSettings& settings) {
  for (QChar c : settings.ShortDateFormat) {
    if (c.isLetter() || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char(' ')) {
      continue;
    }
    // "/" stands for the separator in the settings, while any other character stands for itself:
    // "dd-mm-yyyy" reads dates with '-'.
    return c == QLatin1Char('/') ? settings.DateSeparator : c;
  }
  return settings.DateSeparator;
}

// Reads two or three numbers in the order of the short date format. With "dd/mm/yyyy", "3/4/2024"
// is 3 April. No range check on day or month happens here; the result is whatever TryEncodeDate
// returns.
bool ScanDate(Scanner& sc, const FormatSettings& settings, DateTime* value) {
  const DateOrder order = OrderOf(settings.ShortDateFormat);
  const QChar sep = SeparatorOf(settings);
  int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l3 = 0;
  if (!(sc.Number(&n1, &l1) && sc.Char(sep) && sc.Number(&n2, nullptr))) return false;
  int y = 0, m = 0, d = 0;
  if (sc.Char(sep)) {
    if (!sc.Number(&n3, &l3)) return false;
    int yearDigits = l3;
    switch (order) {
      case DateOrder::MDY:
        y = n3;
        m = n1;
        d = n2;
        break;
      case DateOrder::DMY:
        y = n3;
        m = n2;
        d = n1;
        break;
      case DateOrder::YMD:
        y = n1;
        m = n2;
        d = n3;
        yearDigits = l1;
        break;
    }
    // The number of digits typed decides, not the value: "24" gets a century, "0024" stays year
    // 24. In 2024 with a window of 50 the threshold is 1974, so 80 becomes 1980, and 24 becomes
    // first 1924, then 2024 because 1924 lies below the threshold.
    if (yearDigits <= 2) {
      int threshold = QDate::currentDate().year() - settings.TwoDigitYearCenturyWindow;
      y += threshold / 100 * 100;
      if (settings.TwoDigitYearCenturyWindow > 0 && y < threshold) y += 100;
    }
  } else {
    // Without a third number the current year is used, and year-first formats read the pair as
    // month and day.
    y = QDate::currentDate().year();
    if (order == DateOrder::DMY) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  }
  return TryEncodeDate(y, m, d, value);
}

// The marker of a twelve-hour time: 0 for AM, 12 for PM, -1 for none.
int ScanMarker(Scanner& sc, const FormatSettings& settings) {
  if (sc.Word(settings.TimeAMString) || sc.Word(QStringLiteral("AM"))) return 0;
  if (sc.Word(settings.TimePMString) || sc.Word(QStringLiteral("PM"))) return 12;
  return -1;
}

// Reads an hour with optional minutes, seconds and milliseconds, and a marker before or after
// them. A bare number is not a time: "10" is refused, while "10 PM" is 22:00.
bool ScanTime(Scanner& sc, const FormatSettings& settings, DateTime* value) {
  int h = 0, n = 0, s = 0, z = 0;
  int base = ScanMarker(sc, settings);  // the marker may come first
  if (!sc.Number(&h, nullptr)) return false;
  bool separated = false;
  if (sc.Char(settings.TimeSeparator)) {
    separated = true;
    if (!sc.Number(&n, nullptr)) return false;
    if (sc.Char(settings.TimeSeparator)) {
      if (!sc.Number(&s, nullptr)) return false;
      if (sc.Char(settings.DecimalSeparator) && !sc.Number(&z, nullptr)) return false;
    }
  }
  if (base < 0) base = ScanMarker(sc, settings);
  if (base >= 0) {
    // With a marker the hour must be 1 to 12. Twelve counts as zero before the marker's offset is
    // added, so 12 AM is hour 0 and 12 PM is hour 12.
    if (h == 0 || h > 12) return false;
    if (h == 12) h = 0;
    h += base;
  } else if (!separated) {
    return false;
  }
  return TryEncodeTime(h, n, s, z, value);
}

}  // namespace

bool TryStrToDate(const QString& text, DateTime* value, const FormatSettings& settings) {
  Scanner sc(text);
  DateTime d = 0;
  // AtEnd refuses text left after the date, so "3/4/2024 10:30" is not accepted as a date.
  if (!ScanDate(sc, settings, &d) || !sc.AtEnd()) return false;
  *value = d;
  return true;
}

bool TryStrToDate(const QString& text, DateTime* value) {
  return TryStrToDate(text, value, CurrentFormatSettings());
}

bool TryStrToTime(const QString& text, DateTime* value, const FormatSettings& settings) {
  Scanner sc(text);
  DateTime t = 0;
  if (!ScanTime(sc, settings, &t) || !sc.AtEnd()) return false;
  *value = t;
  return true;
}

bool TryStrToTime(const QString& text, DateTime* value) {
  return TryStrToTime(text, value, CurrentFormatSettings());
}

bool TryStrToDateTime(const QString& text, DateTime* value, const FormatSettings& settings) {
  Scanner sc(text);
  DateTime d = 0, t = 0;
  // Once a date has been read, the rest must be empty or a time; the text is not tried again as a
  // time alone.
  if (ScanDate(sc, settings, &d)) {
    if (sc.AtEnd()) {
      *value = d;
      return true;
    }
    if (ScanTime(sc, settings, &t) && sc.AtEnd()) {
      *value = ComposeDateTime(d, t);
      return true;
    }
    return false;
  }
  // The failed date scan may have consumed characters: for "10:30" it has read the 10 before
  // missing the date separator. The time scan must start from the beginning.
  sc.SetPos(0);
  if (ScanTime(sc, settings, &t) && sc.AtEnd()) {
    *value = t;
    return true;
  }
  return false;
}

bool TryStrToDateTime(const QString& text, DateTime* value) {
  return TryStrToDateTime(text, value, CurrentFormatSettings());
}

DateTime StrToDate(const QString& text) {
  DateTime value = 0;
  if (!TryStrToDate(text, &value)) {
    // The message quotes the text as the caller gave it.
    throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
  }
  return value;
}

DateTime StrToTime(const QString& text) {
  DateTime value = 0;
  if (!TryStrToTime(text, &value)) {
    throw ConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
  }
  return value;
}

DateTime StrToDateTime(const QString& text) {
  DateTime value = 0;
  if (!TryStrToDateTime(text, &value)) {
    throw ConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
  }
  return value;
}

}  // namespace orvane::rtl
