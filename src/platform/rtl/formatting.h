#pragma once

#include <QString>
#include <initializer_list>
#include <span>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

// Conversions between numbers, dates and text in the platform's pattern languages. Every
// function has a form that takes explicit settings; the short forms use CurrentFormatSettings().
namespace orvane::rtl {

// Shortest general text of a number: 15 significant digits (7 for single precision), no
// trailing zeros, scientific ("1.5E20", "1E-5") when the fixed form would not fit.
QString FloatToStr(double value);
QString FloatToStr(double value, const FormatSettings& settings);
QString SingleToStr(float value);
// Currency values (four decimals) in the same general form.
QString CurrToStr(double value);
QString CurrScaledToStr(qint64 scaled);  // the value times 10,000, printed exactly

// Number text by pattern. "0" shows a digit or 0, "#" a digit when there is one, the first "."
// places the decimal separator (written only when decimals follow), a "," anywhere groups the
// integer digits by thousands (also before an exponent); "E+", "E-", "e+", "e-" followed by 0s
// switch to scientific form with that many exponent digits at least ("+" always writes the sign);
// '…' and "…" are
// literals, every other character is copied. Up to three sections separated by ";": positive,
// negative (written without a minus sign), zero; a missing or empty section falls back to the
// first, and an empty first section (or pattern) gives FloatToStr's general text. The value is
// written with 18 significant digits first and those are rounded, halves away from zero (1.075,
// 1.07499999999999996, gives "1.07" at two decimals; every number text here follows that rule); a
// negative value that rounds to zero loses its sign (and takes the zero section when there is one).
// Values of 1E18 or more in a fixed pattern, and NAN or INF, get the general text. Examples:
// "#,##0.##" 1234.5 → "1,234.5"; "0" 2.5 → "3"; "00#" 7 → "007"; "#" 0 → "".
QString FormatFloat(const QString& pattern, double value);
QString FormatFloat(const QString& pattern, double value, const FormatSettings& settings);

// One argument of Format(): an integer (32 or 64 bits, signed or not), a floating-point number or
// a text. Booleans are refused at compile time, as they are no argument kind of the platform.
class FormatArg {
 public:
  enum class Kind { Int32, Int64, UInt64, Float, Text };

  FormatArg(int v) : kind_(Kind::Int32), i_(v) {}
  FormatArg(unsigned v) : kind_(Kind::Int64), i_(v) {}
  FormatArg(long v) : kind_(Kind::Int64), i_(v) {}
  FormatArg(long long v) : kind_(Kind::Int64), i_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::UInt64), u_(v) {}
  FormatArg(unsigned long long v) : kind_(Kind::UInt64), u_(v) {}
  FormatArg(double v) : kind_(Kind::Float), d_(v) {}
  FormatArg(long double v) : kind_(Kind::Float), d_(static_cast<double>(v)) {}
  FormatArg(const QString& v) : kind_(Kind::Text), s_(v) {}
  FormatArg(const char* utf8) : kind_(Kind::Text), s_(QString::fromUtf8(utf8)) {}
  FormatArg(QChar c) : kind_(Kind::Text), s_(c) {}
  FormatArg(bool) = delete;

  Kind Type() const { return kind_; }
  bool IsInteger() const { return kind_ != Kind::Float && kind_ != Kind::Text; }
  qint64 Int() const { return i_; }    // Int32 and Int64
  quint64 UInt() const { return u_; }  // UInt64
  double Float() const { return d_; }
  const QString& Text() const { return s_; }

 private:
  Kind kind_;
  union {
    qint64 i_;
    quint64 u_;
    double d_;
  };
  QString s_;
};

// printf-style text: "%" [index ":"] ["-"] [width] ["." precision] type, width and precision
// also as "*" (taken from the next argument), "%%" for a percent sign. Types (any case): d
// (integer; precision = least digits, zero-filled), u (as unsigned), x (upper-case hexadecimal;
// negative 32-bit numbers as 8 digits), s (text; precision = most characters), f (fixed,
// precision decimals, default 2), n (as f with thousands), e (scientific, precision = significant
// digits, default 15, exponent "E+ddd"), g (general, precision = significant digits, default 15),
// m (amount with the currency sign and layout of the settings, default CurrencyDecimals). An
// integer is accepted where a number is asked. A missing argument raises ConvertError "No
// argument for format '…'"; a wrong kind or type raises "Format '…' invalid or incompatible with
// argument".
QString Format(const QString& format, std::initializer_list<FormatArg> args);
QString Format(const QString& format, std::initializer_list<FormatArg> args,
               const FormatSettings& settings);
QString Format(const QString& format, std::span<const FormatArg> args,
               const FormatSettings& settings);

// Date-time text by pattern. Specifiers (any letter case): d dd ddd dddd ddddd dddddd, m mm mmm
// mmmm (minutes right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm;
// "/" and ":" are the settings' separators; '…' and "…" are literals. An empty pattern means "c".
QString FormatDateTime(const QString& pattern, DateTime value);
QString FormatDateTime(const QString& pattern, DateTime value, const FormatSettings& settings);
QString DateToStr(DateTime value);
QString TimeToStr(DateTime value);
QString DateTimeToStr(DateTime value);  // "c": short date, then the long time unless midnight

// Number text in the settings' decimal separator; leading and trailing blanks allowed.
bool TryStrToFloat(const QString& text, double* value);
bool TryStrToFloat(const QString& text, double* value, const FormatSettings& settings);
double StrToFloat(const QString& text);  // ConvertError "'x' is not a valid floating point value"
bool TryStrToInt64(const QString& text, qint64* value);  // decimal, or hexadecimal after "$"/"0x"
qint64 StrToInt64(const QString& text);  // ConvertError "'x' is not a valid integer value"
bool TryStrToInt(const QString& text, int* value);
int StrToInt(const QString& text);
// The value, or the default when the text does not convert.
int StrToIntDef(const QString& text, int defaultValue);
qint64 StrToInt64Def(const QString& text, qint64 defaultValue);
double StrToFloatDef(const QString& text, double defaultValue);

// Dates read by the short date format: the order of day, month and year and the separator come
// from the format ("/" standing for the settings' date separator); day and month alone take the
// current year; years of one or two digits fall within the settings' century window (with the
// window of 50, in 2026 "76" is 1976 and "75" is 2075). Blanks around the numbers are allowed.
// Times: h[:n[:s[.z]]] with an optional AM/PM marker before or after it ("PM 10:30", "10:30 PM");
// an hour alone needs the marker.
bool TryStrToDate(const QString& text, DateTime* value);
bool TryStrToDate(const QString& text, DateTime* value, const FormatSettings& settings);
bool TryStrToTime(const QString& text, DateTime* value);
bool TryStrToTime(const QString& text, DateTime* value, const FormatSettings& settings);
bool TryStrToDateTime(const QString& text, DateTime* value);
bool TryStrToDateTime(const QString& text, DateTime* value, const FormatSettings& settings);
DateTime StrToDate(const QString& text);      // ConvertError "'x' is not a valid date"
DateTime StrToTime(const QString& text);      // ConvertError "'x' is not a valid time"
DateTime StrToDateTime(const QString& text);  // ConvertError "'x' is not a valid date and time"

}  // namespace orvane::rtl
