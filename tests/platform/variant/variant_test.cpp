/*
 * Pins down how a Variant converts to text, numbers, booleans and dates, how two of them compare,
 * and how arrays copy and grow. Several tests run a table of values through one operation and
 * print the value's debug text when a row fails. They share a fixture that fixes the format
 * settings, because the decimal separator is taken from the current settings and not from the
 * value.
 */
#include "platform/variant/variant.h"

#include <gtest/gtest.h>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace orvane {
namespace {

class VariantTest : public ::testing::Test {
 protected:
  // In place before the test body runs, so the expected texts do not depend on the settings of the
  // machine.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
};

// 1/3 stops at fifteen digits, and 0.1 shows no binary noise as a double or as a single. Small
// numbers change to exponent form between 0.0001 and 0.00001. Empty and Null both read as empty
// text, and a date at midnight prints no time.
TEST_F(VariantTest, TextOfEveryKind) {
  struct Case {
    Variant value;
    const char* text;
  } cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant::FromInt8(-5), "-5"},
      {Variant::FromUInt64(18446744073709551615ull), "18446744073709551615"},
      {Variant(42), "42"},
      {Variant(1234.5), "1234.5"},
      {Variant(0.1), "0.1"},
      {Variant(1e20), "1E20"},
      {Variant(0.00001), "1E-5"},
      {Variant(0.0001), "0.0001"},
      {Variant(-2.5e-7), "-2.5E-7"},
      {Variant(123456789012345.0), "123456789012345"},
      {Variant(1.0 / 3.0), "0.333333333333333"},
      {Variant::FromSingle(0.1f), "0.1"},
      {Variant::FromCurrency(12.3456), "12.3456"},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant("niño"), "niño"},
      {Variant::FromDate(rtl::EncodeDate(2026, 3, 5)), "05/03/2026"},
      {Variant::FromDate(rtl::EncodeDate(2026, 3, 5) + rtl::EncodeTime(10, 30, 15, 0)),
       "05/03/2026 10:30:15"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.ToString(), QString::fromUtf8(c.text)) << c.value.DebugText().toStdString();
  }
}

TEST_F(VariantTest, TextUsesTheCurrentDecimalSeparator) {
  rtl::FormatSettings comma = rtl::FormatSettings::Invariant();
  comma.DecimalSeparator = QLatin1Char(',');
  // Nested inside the fixture's own settings. The comma must work both ways, for writing 1234.5
  // and for reading "2,25".
  rtl::ScopedFormatSettings scoped(comma);
  EXPECT_EQ(Variant(1234.5).ToString(), QStringLiteral("1234,5"));
  EXPECT_DOUBLE_EQ(Variant("2,25").ToDouble(), 2.25);
}

TEST_F(VariantTest, NumericConversions) {
  EXPECT_EQ(Variant(2.5).ToInt(), 2);  // half to even
  EXPECT_EQ(Variant(3.5).ToInt(), 4);
  EXPECT_EQ(Variant(-2.5).ToInt(), -2);
  // True converts to -1, not 1, so adding up converted booleans counts downwards.
  EXPECT_EQ(Variant(true).ToInt(), -1);
  EXPECT_EQ(Variant().ToInt(), 0);
  // Blanks around the number are accepted, and a fraction in the text is rounded, not refused:
  // "12.7" gives 13.
  EXPECT_EQ(Variant(" 17 ").ToInt(), 17);
  EXPECT_EQ(Variant("12.7").ToInt(), 13);
  // The scale is 10,000, so 25000 is 2.5 and 35000 is 3.5: currency rounds half to even just as
  // doubles do.
  EXPECT_EQ(Variant::FromCurrencyScaled(25000).ToInt(), 2);
  EXPECT_EQ(Variant::FromCurrencyScaled(35000).ToInt(), 4);
  EXPECT_DOUBLE_EQ(Variant("1.5e3").ToDouble(), 1500.0);
  EXPECT_TRUE(Variant("true").ToBool());
  EXPECT_FALSE(Variant("0").ToBool());
  EXPECT_TRUE(Variant(7).ToBool());
}

TEST_F(VariantTest, FailedConversionsRaiseOrSayFalse) {
  // A marker value: a failed try must leave the caller's variable as it was.
  double d = 99;
  EXPECT_FALSE(Variant("abc").TryToDouble(&d));
  EXPECT_EQ(d, 99);
  EXPECT_FALSE(Variant::Null().TryToDouble(&d));
  int32_t i = 0;
  // 3e10 is beyond the 32-bit limit of 2147483647, so the try says false instead of wrapping.
  EXPECT_FALSE(Variant(3e10).TryToInt(&i));
  EXPECT_THROW(Variant("abc").ToInt(), ConvertError);
  // Null raises here, while an empty Variant converts to 0 in the test above.
  EXPECT_THROW(Variant::Null().ToDouble(), ConvertError);
  EXPECT_THROW(Variant(VariantList{1, 2}).ToString(), ConvertError);
  // Caught by hand because the message and the error kind are read too; FAIL covers the case where
  // nothing is raised.
  try {
    Variant::Null().ToInt();
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("Could not convert variant of type (Null) into type (Integer)"));
    EXPECT_EQ(e.Kind(), ErrorKind::Conversion);
  }
}

TEST_F(VariantTest, DatesFromText) {
  // The day comes first: 5 March, not 3 May.
  EXPECT_DOUBLE_EQ(Variant("05/03/2026").ToDateTime(), rtl::EncodeDate(2026, 3, 5));
  double d = 0;
  // Fits the pattern but is no real day; it must be refused, not rolled over into March.
  EXPECT_FALSE(Variant("31/02/2026").TryToDateTime(&d));
  EXPECT_FALSE(Variant("no es fecha").TryToDateTime(&d));
}

TEST_F(VariantTest, ArraysHaveCopySemantics) {
  Variant a = Variant::NewArray(3);
  EXPECT_EQ(a.Count(), 3);
  EXPECT_TRUE(a[2].IsEmpty());
  a[0] = 1;
  // From here on nothing done to b may show through a, neither the assignment nor the append.
  Variant b = a;
  b[0] = QStringLiteral("x");
  b.Append(Variant::Null());
  EXPECT_TRUE(a[0].Identical(Variant(1)));
  EXPECT_EQ(a.Count(), 3);
  EXPECT_EQ(b.Count(), 4);
  EXPECT_TRUE(b[3].IsNull());
  EXPECT_THROW(a.At(3), ConvertError);
  EXPECT_THROW(a.At(-1), ConvertError);
  EXPECT_EQ(Variant::EmptyArray().Count(), 0);
  EXPECT_TRUE(Variant::EmptyArray().IsArray());
  EXPECT_EQ(Variant(5).Count(), 0);
  // Appending an element of the array itself.
  b.Append(b[0]);
  // The argument refers into the array that is growing, so its value must survive a move of the
  // storage.
  EXPECT_EQ(b[4].ToString(), QStringLiteral("x"));
}

// Null and empty are equal and sort before numbers. The largest UInt64 against -1 guards the sign:
// compared as raw 64-bit patterns the two would be equal.
TEST_F(VariantTest, Comparison) {
  struct Case {
    Variant a, b;
    int expected;
  } cases[] = {
      {Variant(1), Variant(1.0), 0},
      {Variant(1), Variant(2), -1},
      {Variant("10"), Variant(9), 1},  // the text reads as a number
      {Variant("abc"), Variant("abd"), -1},
      {Variant("B"), Variant("a"), -1},  // case-sensitive by code unit
      {Variant::Null(), Variant::Null(), 0},
      {Variant(), Variant::Null(), 0},
      {Variant::Null(), Variant(0), -1},
      {Variant(5), Variant(), 1},
      {Variant::FromDate(rtl::EncodeDate(2026, 1, 2)),
       Variant::FromDate(rtl::EncodeDate(2026, 1, 1)), 1},
      {Variant::FromDate(rtl::EncodeDate(2026, 1, 2)), Variant("01/02/2026"),
       -1},  // text as a date: 1 February
      {Variant::FromUInt64(18446744073709551615ull), Variant::FromInt64(-1), 1},
      {Variant(VariantList{1, 2}), Variant(VariantList{1, 3}), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Variant::Compare(c.a, c.b), c.expected)
        << c.a.DebugText().toStdString() << " vs " << c.b.DebugText().toStdString();
    // Swapping the operands must flip the sign; sorting relies on it.
    EXPECT_EQ(Variant::Compare(c.b, c.a), -c.expected);
  }
  EXPECT_EQ(Variant::CompareText(Variant("ABC"), Variant("abc"), true), 0);
}

// The C++ type of the argument picks the kind. The literal "x" is the delicate row, since a
// pointer converts to bool by a standard conversion.
TEST_F(VariantTest, KindsOfTheImplicitConstructors) {
  struct Case {
    Variant value;
    VarType type;
  } cases[] = {
      {Variant(5), VarType::Int32},
      {Variant(5u), VarType::UInt32},
      {Variant(int64_t{5}), VarType::Int64},
      {Variant(uint64_t{5}), VarType::UInt64},
      {Variant(size_t{5}), VarType::UInt64},
      {Variant(5.0), VarType::Double},
      {Variant(true), VarType::Boolean},
      {Variant("x"), VarType::String},
      {Variant(QByteArray("x")), VarType::Bytes},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.value.Type(), c.type) << c.value.DebugText().toStdString();
  // Above the signed 32-bit maximum, so a detour through int32_t would turn it negative.
  EXPECT_EQ(Variant(4000000000u).ToInt64(), 4000000000LL);
}

TEST_F(VariantTest, ClearedAndBlank) {
  EXPECT_TRUE(Variant().IsClear());
  EXPECT_FALSE(Variant::Null().IsClear());
  EXPECT_TRUE(Variant::Null().IsBlank());
  // Blank does not mean false or zero: these all hold a value.
  for (const Variant& v : {Variant(0), Variant(""), Variant::EmptyArray(), Variant(false)}) {
    EXPECT_FALSE(v.IsBlank()) << v.DebugText().toStdString();
  }
}

// Stricter than Compare, which finds 1 and 1.0 equal: the kinds must match as well.
TEST_F(VariantTest, IdenticalKeepsKinds) {
  EXPECT_FALSE(Variant(1).Identical(Variant(1.0)));
  EXPECT_FALSE(Variant::FromDate(1).Identical(Variant(1.0)));
  EXPECT_TRUE(
      Variant(VariantList{1, "a", Variant::Null()}).Identical(Variant({1, "a", Variant::Null()})));
}

TEST_F(VariantTest, AsTypeChecksRanges) {
  EXPECT_EQ(Variant(200).AsType(VarType::UInt8).Type(), VarType::UInt8);
  // 300 does not fit in 0 to 255 and must raise; wrapping would give 44 without a word.
  EXPECT_THROW(Variant(300).AsType(VarType::UInt8), ConvertError);
  EXPECT_THROW(Variant(-1).AsType(VarType::UInt32), ConvertError);
  EXPECT_EQ(Variant("12").AsType(VarType::Int16).ToInt(), 12);
  EXPECT_TRUE(Variant(1.5).AsType(VarType::Date).IsDate());
}

}  // namespace
}  // namespace orvane
