#pragma once

#include <QString>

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
qint64 StrToInt64(const QString& text);                   // ConvertError "'x' is not a valid integer value"
bool TryStrToInt(const QString& text, int* value);
int StrToInt(const QString& text);

// Dates read by the short date format: the order of day, month and year and the separator come
// from the format; one or two numbers take the missing parts from today; two-digit years follow
// the settings' century window. Times: h[:n[:s[.z]]] with an optional AM/PM marker.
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
