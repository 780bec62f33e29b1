/*
 * Exercises the date, number, text and dataset helpers of TDtmGnLibre, largely as tables of cases
 * run in a loop against one library object per test. Times are compared as text rendered to the
 * millisecond, amounts as doubles within a small tolerance, and the library's own errors by their
 * exact message. Two things reach beyond the object under test: the stopwatch slots, which outlive
 * it and are shared between instances, and the server date format, which comes from an ini file
 * under folders set up for the test. The expected values record edge behaviour that callers may
 * depend on, so a changed result here is a changed contract.
 */
#include "library/TDtmGnLibre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/data/client_dataset.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/formatting.h"
#include "scoped_folders.h"

namespace orvane {
namespace {

using rtl::DateTime;
using rtl::EncodeDate;
using rtl::EncodeTime;

// Member order matters: the invariant format settings are installed before the library object is
// built and go away after it. Separators and date order in the expected texts rest on them.
class TDtmGnLibreTest : public ::testing::Test {
 protected:
  // Sums of dates and times are binary fractions of a day, so equal moments can differ in the last
  // bits. Comparing the text to the millisecond hides that difference and also makes failures
  // readable.
  static std::string Text(DateTime d) {
    return rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), d).toStdString();
  }
  // Runs the call and expects the given message.
  static void ExpectError(const std::function<void()>& call, const QString& message) {
    // The failure for a missing error does not stop the test, so later checks still run. An
    // exception of another type is not caught here and reaches the test framework.
    try {
      call();
      ADD_FAILURE() << "no error, expected " << message.toStdString();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  TDtmGnLibre lib_;
};

// Months are carried into years first, then the day is cut to the end of the resulting month.
// Month 0 is December of the year before, and month 25 of 2023 lies 24 months after January 2023,
// so it gives January 2025. Month -12 goes back 13 months from January 2023, to December 2021.
TEST_F(TDtmGnLibreTest, EncodeDateCNormalisesMonthsAndClampsDays) {
  struct Case {
    int16_t y, m, d;
    DateTime expected;
  } cases[] = {
      {2023, 2, 31, EncodeDate(2023, 2, 28)},  {2024, 2, 30, EncodeDate(2024, 2, 29)},
      {2023, 0, 15, EncodeDate(2022, 12, 15)}, {2023, -1, 15, EncodeDate(2022, 11, 15)},
      {2023, 13, 31, EncodeDate(2024, 1, 31)}, {2023, 25, 1, EncodeDate(2025, 1, 1)},
      {2023, -12, 1, EncodeDate(2021, 12, 1)}, {2023, 4, 31, EncodeDate(2023, 4, 30)},
      {2023, 1, 31, EncodeDate(2023, 1, 31)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lib_.EncodeDateC(c.y, c.m, c.d), c.expected) << c.y << "/" << c.m << "/" << c.d;
  }
  // Still impossible after the clamps: the platform's conversion error.
  for (auto [y, m, d] : {std::tuple{2023, 1, 0}, {2023, 1, 32}, {2100, 2, 29}}) {
    // The cut does not touch a day of 0 or a day of 32, so both reach the platform's encoder as
    // they are and it raises the error.
    EXPECT_THROW(lib_.EncodeDateC(y, m, d), ConvertError) << y << "/" << m << "/" << d;
  }
}

TEST_F(TDtmGnLibreTest, DatePartsAndMonthEnds) {
  // The afternoon hour is deliberate: the first and last days below are compared with bare dates,
  // so a result that kept the time would fail.
  const DateTime d = EncodeDate(2024, 2, 10) + EncodeTime(15, 0, 0, 0);
  EXPECT_EQ(lib_.Year(d), 2024);
  EXPECT_EQ(lib_.Month(d), 2);
  EXPECT_EQ(lib_.Day(d), 10);
  EXPECT_EQ(lib_.PrimerDiaDelMes(d), EncodeDate(2024, 2, 1));
  // The first, a middle and the last day must agree. Starting on the 29th shows that the last day
  // of a month does not roll over into the next one.
  for (int day : {1, 10, 29}) {
    EXPECT_EQ(lib_.UltimoDiaDelMes(EncodeDate(2024, 2, day)), EncodeDate(2024, 2, 29)) << day;
  }
  EXPECT_EQ(lib_.UltimoDiaDelMes(EncodeDate(2023, 12, 15)), EncodeDate(2023, 12, 31));
  EXPECT_EQ(lib_.UltimoDiaDelMes(EncodeDate(2023, 1, 31)), EncodeDate(2023, 1, 31));
  EXPECT_EQ(lib_.EneroPrimero(d), EncodeDate(2024, 1, 1));
  EXPECT_EQ(lib_.DiciembreUltimo(d), EncodeDate(2024, 12, 31));
  EXPECT_TRUE(lib_.EsBisiesto(1900));
  EXPECT_TRUE(lib_.EsBisiesto(2100));
  EXPECT_TRUE(lib_.EsBisiesto(2024));
  EXPECT_FALSE(lib_.EsBisiesto(2023));
}

TEST_F(TDtmGnLibreTest, MonthNames) {
  // Only a capital C asks for the full name; a small c or another letter gives the three-letter
  // form. Months outside 1 to 12 give an empty text rather than an error.
  EXPECT_EQ(lib_.NombreMes(9, QLatin1Char('C')), QStringLiteral("SEPTIEMBRE"));
  EXPECT_EQ(lib_.NombreMes(9, QLatin1Char('c')), QStringLiteral("SEP"));
  EXPECT_EQ(lib_.NombreMes(1, QLatin1Char('X')), QStringLiteral("ENE"));
  EXPECT_EQ(lib_.NombreMes(12, QLatin1Char('C')), QStringLiteral("DICIEMBRE"));
  EXPECT_EQ(lib_.NombreMes(13, QLatin1Char('C')), QString());
  EXPECT_EQ(lib_.NombreMes(0, QLatin1Char('C')), QString());
}

TEST_F(TDtmGnLibreTest, DateArithmetic) {
  const DateTime d = EncodeDate(2023, 5, 10) + EncodeTime(8, 30, 0, 0);
  // Unit letters work in either case. A month or year step keeps the day when it exists and
  // otherwise falls back to the month's end: 31 March 2024 less one month is 29 February. The
  // adjust flag moves the date one day on before the step, so 31 January becomes 1 February and
  // then 1 March; doing it after the step would also give 1 March here, but only by way of 28
  // February.
  struct Case {
    int16_t amount;
    char unit;
    DateTime date;
    bool adjust;
    DateTime expected;
  } cases[] = {
      {1, 'm', EncodeDate(2023, 1, 31), false, EncodeDate(2023, 2, 28)},
      {-1, 'M', EncodeDate(2024, 3, 31), false, EncodeDate(2024, 2, 29)},
      {13, 'M', EncodeDate(2023, 12, 15), false, EncodeDate(2025, 1, 15)},
      {1, 'A', EncodeDate(2024, 2, 29), false, EncodeDate(2025, 2, 28)},
      {-2, 'y', d, false, EncodeDate(2021, 5, 10)},  // years drop the time
      {2, 's', d, false, d + 14},                    // weeks keep it
      {1, 'D', d, true, d + 2},                      // one more day first
      {-3, 'd', d, false, d - 3},
      {1, 'M', EncodeDate(2023, 1, 31), true, EncodeDate(2023, 3, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(lib_.SumaAFecha(c.amount, QLatin1Char(c.unit), c.date, c.adjust)),
              Text(c.expected))
        << c.amount << c.unit << " " << Text(c.date);
  }
  // Both functions must raise the same text, so the message from the commercial variant also names
  // SumaAFecha.
  const QString unitMessage =
      QStringLiteral("Unidad de Tiempo inválida para la función SumaAFecha");
  ExpectError([&] { lib_.SumaAFecha(1, QLatin1Char('X'), d, false); }, unitMessage);
  ExpectError([&] { lib_.SumaAFechaComerc(1, QLatin1Char('X'), d, false, QLatin1Char('C')); },
              unitMessage);
}

TEST_F(TDtmGnLibreTest, CommercialDayArithmetic) {
  const DateTime jan1 = EncodeDate(2023, 1, 1);
  // For days on calendar C the plain sum moves one day further when a 31st is met on the way. From
  // 1 January, 60 days give 2 March, and 31 January lies between, so the answer is 3 March. The
  // start itself counts: zero days from 31 January give 1 February. With the adjust flag the start
  // moves first, so 31 December becomes 1 January and is not met, which leaves 30 January.
  struct Case {
    int16_t amount;
    char unit;
    DateTime date;
    bool adjust;
    char calendar;
    DateTime expected;
  } cases[] = {
      {30, 'D', jan1, false, 'C', EncodeDate(2023, 2, 1)},  // 31 January skipped
      {30, 'D', jan1, false, 'A', EncodeDate(2023, 1, 31)},
      {30, 'd', jan1, false, 'c', EncodeDate(2023, 1, 31)},  // calendar letters keep their case
      {0, 'D', EncodeDate(2023, 1, 31), false, 'C', EncodeDate(2023, 2, 1)},
      {60, 'D', jan1, false, 'C', EncodeDate(2023, 3, 3)},  // 31 Jan; 31 Mar not re-examined
      {-5, 'D', EncodeDate(2023, 2, 2), false, 'C', EncodeDate(2023, 1, 28)},  // backwards: nothing
      {29, 'D', EncodeDate(2022, 12, 31), true, 'C', EncodeDate(2023, 1, 30)},
      {1, 'M', EncodeDate(2023, 1, 31), false, 'C', EncodeDate(2023, 2, 28)},  // not days: plain
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(lib_.SumaAFechaComerc(c.amount, QLatin1Char(c.unit), c.date, c.adjust,
                                         QLatin1Char(c.calendar))),
              Text(c.expected))
        << c.amount << c.unit << " " << Text(c.date) << " " << c.calendar;
  }
}

TEST_F(TDtmGnLibreTest, CommercialMonthEnds) {
  // As an end date, the last day of February counts as the 30th, which is the 28th in 2023 but
  // only the 29th in 2024. As a start date, February is left alone and only a 31st becomes a 30th.
  struct Case {
    uint16_t y, m, d;
    uint16_t end, start;  // after ValidarLimFecCalCom, after ValidarLimFecCalComInic
  } cases[] = {
      {2023, 1, 31, 30, 30}, {2023, 4, 30, 30, 30}, {2023, 2, 28, 30, 28},
      {2024, 2, 28, 28, 28}, {2024, 2, 29, 30, 29}, {2023, 3, 15, 15, 15},
  };
  for (const auto& c : cases) {
    // The functions change their arguments in place, so each case works on copies and the
    // originals stay available for the messages.
    uint16_t y = c.y, m = c.m, d = c.d;
    lib_.ValidarLimFecCalCom(y, m, d);
    EXPECT_EQ(d, c.end) << c.y << "/" << c.m << "/" << c.d;
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    // The first call may have changed the day, so it is put back before the start-date rule is
    // tried. Year and month were just shown to be unchanged.
    d = c.d;
    lib_.ValidarLimFecCalComInic(y, m, d);
    EXPECT_EQ(d, c.start) << c.y << "/" << c.m << "/" << c.d;
  }
}

TEST_F(TDtmGnLibreTest, DaysBetween) {
  // Both ends are counted. On the commercial calendar 15 March to 14 April is one month of 30
  // days, less 1, plus 1, so 30. On calendar A the difference loses its fraction before the 1 is
  // added: from 18:00 on one day to 06:00 on the next is half a day, so 0 + 1 = 1. With the dates
  // reversed, DiasEntre gives 31 while DiasEntreConsol keeps the sign, -30 + 1 = -29.
  struct Case {
    DateTime start, end;
    const char* calendar;
    int16_t days, consolidated;
  } cases[] = {
      {EncodeDate(2023, 1, 1), EncodeDate(2023, 1, 31), "C", 30, 30},
      {EncodeDate(2023, 2, 1), EncodeDate(2023, 2, 28), "C", 30, 30},
      {EncodeDate(2023, 1, 1), EncodeDate(2023, 12, 31), "C", 360, 360},
      {EncodeDate(2023, 3, 15), EncodeDate(2023, 4, 14), "C", 30, 30},
      {EncodeDate(2023, 2, 28), EncodeDate(2024, 2, 28), "C", 360, 362},  // the February case
      {EncodeDate(2024, 2, 29), EncodeDate(2024, 2, 29), "C", 2, 2},  // February's end is the 30th
      {EncodeDate(2023, 1, 31), EncodeDate(2023, 3, 31), "Comercial", 61, 61},  // first letter
      {EncodeDate(2023, 3, 1), EncodeDate(2023, 3, 31), "A", 31, 31},
      {EncodeDate(2023, 3, 31), EncodeDate(2023, 3, 1), "A", 31, -29},  // either order / signed
      {EncodeDate(2023, 3, 1) + 0.75, EncodeDate(2023, 3, 2) + 0.25, "A", 1,
       1},                                                           // partial days drop
      {EncodeDate(2023, 3, 1), EncodeDate(2023, 3, 31), "c", 0, 0},  // calendar is case-sensitive
      {EncodeDate(2023, 3, 1), EncodeDate(2023, 3, 31), "X", 0, 0},
      {EncodeDate(2023, 3, 1), EncodeDate(2023, 3, 31), "", 0, 0},
  };
  for (const auto& c : cases) {
    const QString calendar = QString::fromUtf8(c.calendar);
    EXPECT_EQ(lib_.DiasEntre(c.start, c.end, calendar), c.days)
        << Text(c.start) << " " << Text(c.end) << " " << c.calendar;
    EXPECT_EQ(lib_.DiasEntreConsol(c.start, c.end, calendar), c.consolidated)
        << Text(c.start) << " " << Text(c.end) << " " << c.calendar;
  }
  // Before 30 December 1899 the time line still counts whole days.
  const DateTime noon28 = rtl::ComposeDateTime(EncodeDate(1899, 12, 28), 0.5);  // stored as -2.5
  // In this format the fraction of a negative date still runs forward, so noon on the 28th lies at
  // -1.5 on a true time line. To 31 December, which is 1, that makes 2.5 days, cut to 2, plus 1 is
  // 3. Subtracting the stored -2.5 directly would give 3.5 and an answer of 4.
  EXPECT_EQ(lib_.DiasEntre(noon28, EncodeDate(1899, 12, 31), QStringLiteral("A")), 3);
}

TEST_F(TDtmGnLibreTest, TimeArithmetic) {
  // Amounts larger than one unit are carried upwards: 90 minutes after 10:45 is minute 135, so two
  // hours and 15 minutes past 10:00. The letter L stands for milliseconds. The result is a bare
  // time of day, even when the unit is not recognised.
  struct Case {
    int16_t amount;
    char unit;
    DateTime time;
    DateTime expected;
  } cases[] = {
      {90, 'M', EncodeTime(10, 45, 0, 0), EncodeTime(12, 15, 0, 0)},
      {1500, 'L', EncodeTime(10, 0, 59, 0), EncodeTime(10, 1, 0, 500)},
      {3661, 's', EncodeTime(0, 0, 0, 0), EncodeTime(1, 1, 1, 0)},
      {1, 'h', EncodeDate(2023, 5, 1) + EncodeTime(8, 0, 0, 0),
       EncodeTime(9, 0, 0, 0)},  // date drops
      {5, 'X', EncodeDate(2023, 5, 1) + EncodeTime(8, 0, 0, 0),
       EncodeTime(8, 0, 0, 0)},  // no error
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(lib_.SumaATiempo(c.amount, QLatin1Char(c.unit), c.time)), Text(c.expected))
        << c.amount << c.unit;
  }
  // A result does not wrap past midnight and a negative part borrows nothing. Hour 25 and minute
  // -1 are both refused with the time encoder's message.
  const QString timeError = QStringLiteral("Invalid argument to time encode");
  ExpectError([&] { lib_.SumaATiempo(2, QLatin1Char('H'), EncodeTime(23, 0, 0, 0)); }, timeError);
  ExpectError([&] { lib_.SumaATiempo(-1, QLatin1Char('M'), EncodeTime(10, 0, 0, 0)); }, timeError);
}

TEST_F(TDtmGnLibreTest, ElapsedTimeAndStopwatches) {
  const DateTime start = EncodeDate(2023, 5, 1) + EncodeTime(22, 0, 0, 0);
  // The end falls on 3 May at 00:03:04.900, two calendar dates after the start, yet only one whole
  // day has passed. The days must therefore come from the elapsed time, and the 900 milliseconds
  // are dropped, not rounded up to a fifth second.
  const DateTime end = start + 1 + EncodeTime(2, 3, 4, 900);
  EXPECT_EQ(lib_.TimeEllapsed(start, end), QStringLiteral("1D:2H:3M:4S."));
  EXPECT_EQ(lib_.TimeEllapsed(start, start + EncodeTime(1, 5, 3, 0)),
            QStringLiteral("0D:1H:5M:3S."));
  EXPECT_EQ(lib_.TimeEllapsed(start, start), QStringLiteral("0D:0H:0M:0S."));

  // A stopwatch never started reads the time since 30 December 1899.
  const DateTime before = rtl::Now();
  // This needs slot 5 to be untouched in the whole process, since the slots are shared; a test
  // that started it earlier would break the bounds below.
  const DateTime sinceZero = lib_.GetTiempoCronometro(5);
  const DateTime started = lib_.Cronometro(3, QLatin1Char('I'));
  const DateTime elapsed = lib_.GetTiempoCronometro(3);
  TDtmGnLibre other;  // the slots are shared by every instance
  const DateTime elapsedOther = other.GetTiempoCronometro(3);
  const DateTime after = rtl::Now();
  // The readings are checked only against clock values taken around them, so a slow machine cannot
  // fail the test. The second instance reads slot 3 later than the first, hence its time may only
  // be equal or longer.
  EXPECT_GE(sinceZero, before);
  EXPECT_LE(sinceZero, started);
  EXPECT_LE(started, after);
  EXPECT_GE(elapsed, 0);
  EXPECT_LE(elapsed, elapsedOther);
  EXPECT_LE(elapsedOther, after - started);
  ExpectError([&] { lib_.Cronometro(1, QLatin1Char('X')); },
              QStringLiteral("Accion inválida para la función Cronometro"));
  // Valid slots run from 1 to 5, and the numbers just outside are refused whichever action is
  // asked for.
  EXPECT_THROW(lib_.Cronometro(0, QLatin1Char('I')), Exception);
  EXPECT_THROW(lib_.Cronometro(6, QLatin1Char('R')), Exception);
}

TEST_F(TDtmGnLibreTest, Rounding) {
  // The second field is the exponent of ten to round to: 2 means hundreds, 0 units and -1 tenths.
  // Halves go away from zero. Several cases have an even digit before the half, so rounding halves
  // to even would show up at once: 1250 would give 1200 and 0.125 would give 0.12.
  struct Power {
    Extended x;
    int16_t p;
    double expected;
  } powers[] = {
      {1234.5L, 0, 1235},
      {1234.56L, -1, 1234.6},
      {1250, 2, 1300},
      {1249, 2, 1200},
      {0.375L, -1, 0.4},
      // 10^-2 and 10^-3 are not exact: the halves below must still go up
      {0.125L, -2, 0.13},
      {0.625L, -2, 0.63},
      {0.0625L, -3, 0.063},
      // negative amounts round as their magnitude
      {-2.7L, 0, -3},
      {-2.5L, 0, -3},
      {-2.2L, 0, -2},
      {-2.5L, -2, -2.5},
      {-0.125L, -2, -0.13},
      {-1250, 2, -1300},
  };
  for (const auto& c : powers) {
    EXPECT_DOUBLE_EQ(static_cast<double>(lib_.RedondearFloat(c.x, c.p)), c.expected)
        << static_cast<double>(c.x) << " " << c.p;
  }
  // The step need not be a power of ten: 12.5 in steps of 5 goes up to 15. An exact multiple stays
  // put even when rounding up. Up and down refer to the magnitude, so -1201 goes up to -1300.
  struct Step {
    Extended x;
    int32_t step;
    TTipoRedondeo mode;
    double expected;
  } steps[] = {
      {1250, 100, trNormal, 1300},
      {1249, 100, trNormal, 1200},
      {1201, 100, trPorArriba, 1300},
      {1299, 100, trPorAbajo, 1200},
      {1200, 100, trPorArriba, 1200},
      {12.5L, 5, trPorArriba, 15},
      // negative amounts round as their magnitude
      {-1250, 100, trNormal, -1300},
      {-1249, 100, trNormal, -1200},
      {-1201, 100, trPorArriba, -1300},
      {-1299, 100, trPorAbajo, -1200},
      {-1200, 100, trPorArriba, -1200},
  };
  for (const auto& c : steps) {
    EXPECT_DOUBLE_EQ(static_cast<double>(lib_.RedondearValor(c.x, c.step, c.mode)), c.expected)
        << static_cast<double>(c.x) << " " << c.step << " " << c.mode;
  }
  // A step of zero has no multiples to round to and must raise an error instead of returning a
  // number.
  EXPECT_THROW(lib_.RedondearValor(10, 0, trNormal), Exception);

  // The cases fit rounding in two stages, first to three decimals and then to two: 1.2349 becomes
  // 1.235 and then 1.24, although rounding straight to two decimals would give 1.23. Merging the
  // stages would break this.
  struct Venez {
    Extended x;
    double expected;
  } venez[] = {{1.2349L, 1.24}, {1.2344L, 1.23},   {1.235L, 1.24},    {2.5L, 2.5},    {1.999L, 2.0},
               {1.2351, 1.24},  {-1.2349L, -1.24}, {-1.2344L, -1.23}, {-1.999L, -2.0}};
  for (const auto& c : venez) {
    EXPECT_DOUBLE_EQ(static_cast<double>(lib_.RedondearVenez(c.x)), c.expected)
        << static_cast<double>(c.x);
  }
}

TEST_F(TDtmGnLibreTest, NumbersAndTheirTexts) {
  // The number is formatted and the text read back, so the pattern decides the precision. Grouping
  // marks must not disturb the reading, but literal text in the pattern leaves something that is
  // not a number and raises a conversion error.
  EXPECT_DOUBLE_EQ(static_cast<double>(lib_.FormatearFloat(QStringLiteral("0.00"), 2.345L)), 2.35);
  EXPECT_DOUBLE_EQ(
      static_cast<double>(lib_.FormatearFloat(QStringLiteral("#,##0.00"), 1234567.891L)),
      1234567.89);
  EXPECT_DOUBLE_EQ(static_cast<double>(lib_.FormatearFloat(QStringLiteral("#"), 0.2L)), 0.0);
  EXPECT_THROW(lib_.FormatearFloat(QStringLiteral("'N°' 0"), 5), ConvertError);

  // A text that holds a number is converted and formatted; when the conversion fails or the value
  // is null, the default goes through the same pattern, so 7 comes out as 7.00.
  EXPECT_EQ(lib_.FormatFloatDef(QStringLiteral("#,##0.00"), Variant("1234.5"), 0),
            QStringLiteral("1,234.50"));
  EXPECT_EQ(lib_.FormatFloatDef(QStringLiteral("#,##0.00"), Variant("abc"), 7),
            QStringLiteral("7.00"));
  EXPECT_EQ(lib_.FormatFloatDef(QStringLiteral("0"), Variant::Null(), -1), QStringLiteral("-1"));

  rtl::FormatSettings comma = rtl::FormatSettings::Invariant();
  comma.DecimalSeparator = QLatin1Char(',');
  comma.ThousandSeparator = QLatin1Char('.');
  // These settings override the fixture's until the test ends. FStFormatearFlotante must still
  // write a point, whereas FormatearFloat must read back the same separators it has just written.
  rtl::ScopedFormatSettings scoped(comma);
  EXPECT_EQ(lib_.FStFormatearFlotante(1234.5L), QStringLiteral("1234.5"));
  EXPECT_EQ(lib_.FStFormatearFlotante(1e-10L), QStringLiteral("1E-10"));
  EXPECT_DOUBLE_EQ(static_cast<double>(lib_.FormatearFloat(QStringLiteral("#,##0.0"), 1234.56L)),
                   1234.6);
}

TEST_F(TDtmGnLibreTest, NumberAndDateTests) {
  // A value passes when it can be converted, whatever its type, so a plain number is also a date
  // and a date is also a number. The text date relies on the fixture's format settings.
  struct Case {
    Variant value;
    bool numero, fecha;
  } cases[] = {
      {Variant("abc"), false, false},
      {Variant("12.5"), true, false},
      {Variant("05/03/2026"), false, true},
      {Variant(42), true, true},
      {Variant::FromDate(EncodeDate(2026, 3, 5)), true, true},
      {Variant::Null(), false, false},
      {Variant(), true, true},  // unassigned converts to 0
      {Variant({1, 2}), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lib_.EsNumero(c.value), c.numero) << c.value.DebugText().toStdString();
    EXPECT_EQ(lib_.EsFecha(c.value), c.fecha) << c.value.DebugText().toStdString();
  }
}

TEST_F(TDtmGnLibreTest, RangeIntersection) {
  // The result runs from the greater start to the lesser end, so 1 to 10 and 5 to 20 share 5 to
  // 10. Ranges that touch share a single point, and separate ranges give null at both ends. Texts
  // and dates follow the same rule.
  struct Case {
    Variant a1, a2, b1, b2;
    Variant left, right;
  } cases[] = {
      {1, 10, 5, 20, 5, 10},
      {1, 4, 5, 20, Variant::Null(), Variant::Null()},
      {1, 5, 5, 9, 5, 5},
      {"B", "M", "A", "F", "B", "F"},
      {Variant::FromDate(EncodeDate(2026, 1, 1)), Variant::FromDate(EncodeDate(2026, 3, 31)),
       Variant::FromDate(EncodeDate(2026, 2, 1)), Variant::FromDate(EncodeDate(2026, 12, 31)),
       Variant::FromDate(EncodeDate(2026, 2, 1)), Variant::FromDate(EncodeDate(2026, 3, 31))},
  };
  for (const auto& c : cases) {
    const TArrayVar r = lib_.IntersecRangNum(c.a1, c.a2, c.b1, c.b2);
    EXPECT_TRUE(r[0].Identical(c.left)) << r[0].DebugText().toStdString();
    EXPECT_TRUE(r[1].Identical(c.right)) << r[1].DebugText().toStdString();
  }
}

TEST_F(TDtmGnLibreTest, TextLength) {
  struct Case {
    int16_t length;
    const char* text;
    char cut, fill, justify;
    const char* expected;
  } cases[] = {
      {5, "ab", 'D', '0', 'D', "000ab"},   {5, "ab", 'D', ' ', 'I', "ab   "},
      {3, "abcdef", 'D', ' ', 'D', "abc"}, {3, "abcdef", 'I', ' ', 'D', "def"},
      {2, "ab", 'X', ' ', 'X', "ab"},      {3, "abcdef", 'd', ' ', 'D', ""},
      {5, "ab", 'D', ' ', 'i', ""},        {-1, "ab", 'D', ' ', 'D', ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lib_.CorregirLongitud(c.length, QString::fromUtf8(c.text), QLatin1Char(c.cut),
                                    QLatin1Char(c.fill), QLatin1Char(c.justify)),
              QString::fromUtf8(c.expected))
        << c.length << " " << c.text << " " << c.cut << c.justify;
  }
}

TEST_F(TDtmGnLibreTest, Words) {
  EXPECT_EQ(lib_.SepararPalabras(QStringLiteral("  uno  dos   tres ")),
            QStringList({"uno", "dos", "tres"}));
  EXPECT_EQ(lib_.SepararPalabras(QString()), QStringList());
  // Only spaces separate words. Each piece then loses its outer white space and empty pieces are
  // dropped, so the lone tab and the line break vanish while the tab inside a word stays.
  EXPECT_EQ(lib_.SepararPalabras(QStringLiteral("a \t b\tc \r\n")), QStringList({"a", "b\tc"}));
}

TEST_F(TDtmGnLibreTest, WhereClause) {
  // The clause runs from WHERE up to ORDER BY, or up to GROUP BY when there is no ORDER BY; with
  // both present the grouping therefore stays in the result. Keywords match in either case and the
  // text keeps its own.
  struct Case {
    const char* command;
    const char* where;
  } cases[] = {
      {"SELECT * FROM BI_EMPLE WHERE COD_EMPR = 1\n", "WHERE COD_EMPR = 1"},
      {"SELECT * FROM BI_EMPLE WHERE COD_EMPR = 1", "WHERE COD_EMPR = 1"},  // no final break
      {"SELECT * FROM BI_EMPLE WHERE COD_EMPR = 1\r\n", "WHERE COD_EMPR = 1"},
      {"select * from bi_emple where cod_empr = 1 order by nom_empl\n", "where cod_empr = 1"},
      {"SELECT A, COUNT(*) FROM T WHERE A > 0 GROUP BY A ORDER BY A\n", "WHERE A > 0 GROUP BY A"},
      {"SELECT A FROM T WHERE A > 0 GROUP BY A\n", "WHERE A > 0"},
      {"SELECT * FROM BI_EMPLE\n", ""},
      {"SELECT * FROM T ORDER BY A WHERE", ""},  // the keywords in the wrong order give nothing
  };
  // Only the command text is used: the dataset has no connection and is never opened here, and one
  // object serves every case.
  data::ClientDataSet qry;  // what a remote dataset passes as
  for (const auto& c : cases) {
    qry.SetCommandText(QString::fromUtf8(c.command));
    EXPECT_EQ(lib_.SentenciaWhere(&qry), QString::fromUtf8(c.where)) << c.command;
  }
}

TEST_F(TDtmGnLibreTest, DatesByPatternAndServerFormat) {
  const DateTime d = EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 9, 0);
  EXPECT_EQ(lib_.FormatearFecha(d, QStringLiteral("YYYYMMDD")), QStringLiteral("20260305"));
  EXPECT_EQ(lib_.FormatearFecha(d, QStringLiteral("DD/MM/YYYY HH:NN")),
            QStringLiteral("05/03/2026 14:07"));

  // The folders start without the ini file, so the first call covers a missing file and the second
  // an empty value; both must give the same message.
  test::ScopedFolders folders;
  ExpectError([&] { lib_.FechaServidor(d); },
              QStringLiteral("No se ha configurado un formato para fecha de servidor"));
  folders.WriteRootFile(QStringLiteral("Version/Textos.ini"),
                        "[FormatoFechaServidor]\r\nFormato=\r\n");
  ExpectError([&] { lib_.FechaServidor(d); },
              QStringLiteral("No se ha configurado un formato para fecha de servidor"));
  // The same library object has already failed twice, so the format has to be read afresh on each
  // call. Section and key are in small letters here to show that the lookup ignores case.
  folders.WriteRootFile(
      QStringLiteral("Version/Textos.ini"),
      "[VERSION]\r\nMSSQL=80\r\n[formatofechaservidor]\r\nformato=YYYY/MM/DD HH:NN:SS\r\n");
  EXPECT_EQ(lib_.FechaServidor(d), QStringLiteral("2026/03/05 14:07:09"));
}

}  // namespace
}  // namespace orvane
