#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <array>

namespace orvane::rtl {

// The process-wide format settings that the conversions of dates and numbers read, in the
// platform's pattern language (d, m, y for dates; h, n, s, z for times; "/" and ":" stand for
// the separators below). Initialised from the user's locale; code may change them (the login
// sets the short date format), so read them where they are used, do not cache them.
struct FormatSettings {
  QChar DecimalSeparator = QLatin1Char('.');
  QChar ThousandSeparator = QLatin1Char(',');
  QChar DateSeparator = QLatin1Char('/');
  QChar TimeSeparator = QLatin1Char(':');
  QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  QString LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QString TimeAMString = QStringLiteral("AM");
  QString TimePMString = QStringLiteral("PM");
  QString CurrencyString = QStringLiteral("$");
  // Where the currency sign goes, as the platform numbers the layouts: positive 0 "$1", 1 "1$",
  // 2 "$ 1", 3 "1 $"; negative 0 "($1)" to 15 "(1 $)" (see Format's %m).
  int CurrencyFormat = 0;
  int NegCurrFormat = 1;
  int CurrencyDecimals = 2;
  std::array<QString, 12> ShortMonthNames;  // index 0 = January
  std::array<QString, 12> LongMonthNames;
  std::array<QString, 7> ShortDayNames;  // index 0 = Sunday
  std::array<QString, 7> LongDayNames;
  // Two-digit years are read as the year within this many years before today (0 = current century).
  int TwoDigitYearCenturyWindow = 50;

  // Fixed settings that do not depend on the machine: "." decimal, "," thousands, "/" and ":"
  // separators, "dd/mm/yyyy" and "hh:nn:ss", English names.
  static FormatSettings Invariant();
  // Settings taken from a locale (Qt's date patterns translated to the platform's).
  static FormatSettings FromLocale(const QLocale& locale);
};

// The layouts that CurrencyFormat (0–3) and NegCurrFormat (0–15) number: "1" stands for the
// amount, "$" for the currency sign.
extern const char* const kCurrencyLayouts[4];
extern const char* const kNegativeCurrencyLayouts[16];

// The process-wide settings. Read from any thread; changed only by the user-interface thread
// before work starts.
FormatSettings& CurrentFormatSettings();
void SetFormatSettings(const FormatSettings& settings);

// Translates a Qt date-time pattern ("dd/MM/yyyy HH:mm") into the platform's ("dd/mm/yyyy hh:nn").
QString QtPatternToPlatform(const QString& qtPattern);

// Keeps the current settings and puts them back when it goes out of scope (tests, reports).
class ScopedFormatSettings {
 public:
  explicit ScopedFormatSettings(const FormatSettings& settings);
  ~ScopedFormatSettings();
  ScopedFormatSettings(const ScopedFormatSettings&) = delete;
  ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

 private:
  FormatSettings saved_;
};

}  // namespace orvane::rtl
