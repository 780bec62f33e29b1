/*
 * Builds the format settings from a Qt locale and holds the one copy that the whole process
 * shares. FromLocale starts from Invariant, overwrites what the locale supplies, translates Qt's
 * patterns with QtPatternToPlatform and works out the currency layouts from sample amounts.
 * CurrentFormatSettings owns the shared object; SetFormatSettings assigns into it, and
 * ScopedFormatSettings swaps it for the length of a scope.
 */
#include "platform/rtl/format_settings.h"

#include <QLocale>

namespace orvane::rtl {

FormatSettings FormatSettings::Invariant() {
  FormatSettings s;
  s.LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
  const QLocale c = QLocale::c();
  for (int m = 0; m < 12; ++m) {
    s.ShortMonthNames[m] = c.monthName(m + 1, QLocale::ShortFormat);
    s.LongMonthNames[m] = c.monthName(m + 1, QLocale::LongFormat);
  }
  for (int d = 0; d < 7; ++d) {
    const int qtDay = d == 0 ? 7 : d;  // Qt counts Monday = 1 … Sunday = 7
    s.ShortDayNames[d] = c.dayName(qtDay, QLocale::ShortFormat);
    s.LongDayNames[d] = c.dayName(qtDay, QLocale::LongFormat);
  }
  return s;
}

// Works letter by letter and copies quoted text unchanged. Qt tells months from minutes by case,
// the platform by letter, so M becomes m and m becomes n: "h:mm AP" gives "h:nn ampm".
QString QtPatternToPlatform(const QString& qtPattern) {
  QString out;
  out.reserve(qtPattern.size());
  bool quoted = false;
  for (int i = 0; i < qtPattern.size(); ++i) {
    const QChar c = qtPattern.at(i);
    if (c == QLatin1Char('\'')) {
      quoted = !quoted;
      out += c;
      continue;
    }
    if (quoted) {
      out += c;
      continue;
    }
    switch (c.unicode()) {
      case 'M': out += QLatin1Char('m'); break;  // month
      case 'm': out += QLatin1Char('n'); break;  // minutes
      case 'H': out += QLatin1Char('h'); break;
      case 'A':
      case 'a':  // AP / ap
        out += QStringLiteral("ampm");
        if (i + 1 < qtPattern.size() &&
            (qtPattern.at(i + 1) == QLatin1Char('P') || qtPattern.at(i + 1) == QLatin1Char('p'))) {
          ++i;
        }
        break;
      case 't': break;  // time zone: not in the platform's language
      default: out += c;
    }
  }
  // A dropped time zone leaves its brackets or blanks behind ("H:mm:ss (t)").
  out.remove(QStringLiteral("()"));
  // simplified() also turns non-breaking blanks into plain ones, which matters to later code that
  // compares with ' '.
  return out.simplified();
}

const char* const kCurrencyLayouts[4] = {"$1", "1$", "$ 1", "1 $"};
const char* const kNegativeCurrencyLayouts[16] = {
    "($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
    "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)",
};

namespace {

// Finds the platform's layout numbers by writing one amount the locale's way and reducing it to
// the sign and a "1"; layouts the platform cannot express keep the defaults.
void ReadCurrencyLayouts(const QLocale& locale, FormatSettings* s) {
  const QString symbol = locale.currencySymbol();
  if (symbol.isEmpty()) return;
  // Replaces each run of digits and separators with a single 1, so "-1.234,50 €" becomes "-1 $",
  // negative layout 8. The separators in s must already be the locale's, or the number would break
  // into several runs.
  auto reduce = [&](double amount) {
    QString text = locale.toCurrencyString(amount, symbol, 2);
    text.replace(symbol, QStringLiteral("$"));
    QString out;
    bool inNumber = false;
    for (QChar c : text) {
      const bool numberChar = c.isDigit() || c == s->DecimalSeparator || c == s->ThousandSeparator;
      if (numberChar) {
        if (!inNumber) out += QLatin1Char('1');
        inNumber = true;
        continue;
      }
      inNumber = false;
      // Locales write non-breaking blanks; the layouts know only the plain one.
      out += c.isSpace() ? QChar(QLatin1Char(' ')) : c;
    }
    return out;
  };
  // The amount is large enough to show a thousand separator and has decimals, so both separators
  // are exercised.
  const QString positive = reduce(1234.5);
  for (int i = 0; i < 4; ++i) {
    if (positive == QLatin1String(kCurrencyLayouts[i])) s->CurrencyFormat = i;
  }
  const QString negative = reduce(-1234.5);
  for (int i = 0; i < 16; ++i) {
    if (negative == QLatin1String(kNegativeCurrencyLayouts[i])) s->NegCurrFormat = i;
  }
}

}  // namespace

FormatSettings FormatSettings::FromLocale(const QLocale& locale) {
  // Fields that the locale does not supply, such as CurrencyDecimals and
  // TwoDigitYearCenturyWindow, keep their values from here.
  FormatSettings s = Invariant();
  if (locale.language() == QLocale::C) return s;
  s.DecimalSeparator =
      locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
  s.ThousandSeparator =
      locale.groupSeparator().isEmpty() ? QLatin1Char(',') : locale.groupSeparator().at(0);
  s.ShortDateFormat = QtPatternToPlatform(locale.dateFormat(QLocale::ShortFormat));
  s.LongDateFormat = QtPatternToPlatform(locale.dateFormat(QLocale::LongFormat));
  s.ShortTimeFormat = QtPatternToPlatform(locale.timeFormat(QLocale::ShortFormat));
  s.LongTimeFormat = QtPatternToPlatform(locale.timeFormat(QLocale::LongFormat));
  // The separator is the first character that is neither a letter nor a quote. It has to be found
  // before the replacement below turns it into "/": "dd.mm.yyyy" sets '.' and is then stored as
  // "dd/mm/yyyy".
  for (QChar c : s.ShortDateFormat) {
    if (!c.isLetter() && c != QLatin1Char('\'') && c != QLatin1Char('"')) {
      s.DateSeparator = c;
      break;
    }
  }
  for (QChar c : s.LongTimeFormat) {
    if (!c.isLetter() && c != QLatin1Char(' ')) {
      s.TimeSeparator = c;
      break;
    }
  }
  // The platform's patterns spell separators as "/" and ":".
  s.ShortDateFormat.replace(s.DateSeparator, QLatin1Char('/'));
  s.ShortTimeFormat.replace(s.TimeSeparator, QLatin1Char(':'));
  s.LongTimeFormat.replace(s.TimeSeparator, QLatin1Char(':'));
  s.TimeAMString = locale.amText();
  s.TimePMString = locale.pmText();
  s.CurrencyString = locale.currencySymbol();
  ReadCurrencyLayouts(locale, &s);
  for (int m = 0; m < 12; ++m) {
    s.ShortMonthNames[m] = locale.monthName(m + 1, QLocale::ShortFormat);
    s.LongMonthNames[m] = locale.monthName(m + 1, QLocale::LongFormat);
  }
  for (int d = 0; d < 7; ++d) {
    const int qtDay = d == 0 ? 7 : d;
    s.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
    s.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
  }
  return s;
}

// The system locale is read on the first call. Callers get a reference to the shared object
// itself, so a later SetFormatSettings shows through references they still hold.
FormatSettings& CurrentFormatSettings() {
  static FormatSettings settings = FormatSettings::FromLocale(QLocale::system());
  return settings;
}

void SetFormatSettings(const FormatSettings& settings) { CurrentFormatSettings() = settings; }

// saved_ is copied before the body replaces the settings. Nested scopes must end in reverse order,
// as local variables do, or an inner object would restore settings that an outer one has already
// replaced.
ScopedFormatSettings::ScopedFormatSettings(const FormatSettings& settings)
    : saved_(CurrentFormatSettings()) {
  SetFormatSettings(settings);
}

ScopedFormatSettings::~ScopedFormatSettings() { SetFormatSettings(saved_); }

}  // namespace orvane::rtl
