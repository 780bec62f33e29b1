/*
 * Checks that values survive being encoded and decoded, both as protobuf messages and in the
 * compact row format. One list of sample values feeds both, so a kind added there is tested in
 * both. Row chunks are written, finished and then read either as Variants or as views, until the
 * reader stands at the end. Damaged chunks must raise an exception whichever way they are read.
 */
#include <gtest/gtest.h>

#include "platform/rpc/row_codec.h"
#include "platform/rpc/wire_variant.h"
#include "platform/rtl/exception.h"
#include "proto/orvane.pb.h"

namespace orvane::rpc {
namespace {

// One value of every kind, with the edges of the integer widths.
VariantList EveryKind() {
  // Values are compared with Identical, so an empty Variant and a Null, or the same number in two
  // widths, must not be mistaken for each other. The byte array is given its length because it
  // starts with a zero byte.
  return {Variant(),
          Variant::Null(),
          Variant::FromInt8(-128),
          Variant::FromInt16(-32768),
          Variant::FromInt16(150),  // the widths of a short varint
          Variant::FromInt32(-8192),
          Variant::FromInt32(8192),
          Variant::FromInt32(INT32_MIN),
          Variant::FromInt64(INT64_MIN),
          Variant::FromUInt8(255),
          Variant::FromUInt16(65535),
          Variant::FromUInt32(UINT32_MAX),
          Variant::FromUInt64(UINT64_MAX),
          Variant::FromSingle(1.5f),
          Variant::FromDouble(-0.1),
          Variant::FromCurrency(-922337203685477.5807),
          Variant::FromDate(46086.4375),
          Variant::FromBool(true),
          Variant(QStringLiteral("Nómina – 漢字 😀")),
          Variant(QString()),
          Variant(QByteArray("\0\x01\xff", 3)),
          Variant::EmptyArray(),
          Variant{Variant(1), Variant{Variant(QStringLiteral("x")), Variant::Null()}, Variant()}};
}

TEST(WireVariantTest, EveryKindSurvivesTheTrip) {
  for (const Variant& v : EveryKind()) {
    wire::Variant w;
    ToWire(v, &w);
    std::string bytes;
    ASSERT_TRUE(w.SerializeToString(&bytes));
    wire::Variant back;
    // Parsed into a fresh message, so that nothing can remain from the one that was written.
    ASSERT_TRUE(back.ParseFromString(bytes));
    EXPECT_TRUE(FromWire(back).Identical(v)) << v.DebugText().toStdString();
  }
}

TEST(RowCodecTest, EveryKindSurvivesTheTrip) {
  std::string data;
  RowWriter writer(&data);
  const VariantList values = EveryKind();
  for (const Variant& v : values) writer.Write(v);
  // The length is in bytes, not characters: "a" takes one and "ñ" two in UTF-8.
  writer.WriteUtf8("añ", 3);
  writer.Finish();
  RowReader reader(data);
  for (const Variant& v : values) {
    EXPECT_TRUE(reader.Read().Identical(v)) << v.DebugText().toStdString();
  }
  EXPECT_TRUE(reader.Read().Identical(Variant(QStringLiteral("añ"))));
  // Reaching the end exactly shows that each read took just the bytes its value was written with.
  EXPECT_TRUE(reader.AtEnd());

  // read without Variants, for loading: the same values
  RowReader loading(data);
  for (const Variant& v : values) {
    ValueView value;
    Variant spare;
    loading.Read(&value, &spare);
    EXPECT_TRUE(value.ToVariant().Identical(v)) << v.DebugText().toStdString();
  }
  ValueView text;
  Variant spare;
  loading.Read(&text, &spare);
  EXPECT_TRUE(text.ToVariant().Identical(Variant(QStringLiteral("añ"))));
  EXPECT_TRUE(loading.AtEnd());

  // the views written again make the same chunk
  std::string again;
  RowWriter rewriter(&again);
  RowReader views(data);
  while (!views.AtEnd()) {
    ValueView value;
    Variant held;
    views.Read(&value, &held);
    rewriter.Write(value);
  }
  rewriter.Finish();
  // Comparing bytes is stricter than comparing values: a view that lost its width or kind would be
  // written differently.
  EXPECT_EQ(again, data);
}

TEST(RowCodecTest, AChunkWrittenOverAnEarlierOneHoldsOnlyItsOwnValues) {
  std::string data;
  RowWriter writer(&data);
  for (int i = 0; i < 10000; ++i) writer.Write(Variant(QStringLiteral("una fila larga %1").arg(i)));
  writer.Finish();
  // The same string is used again after some 10000 long texts. Leftovers from them would show as
  // extra values after the two short ones, which the AtEnd check would catch.
  writer.Restart(&data);
  writer.WriteInteger(VarType::Int16, 7);
  writer.WriteUtf8("fin", 3);
  writer.Finish();
  RowReader reader(data);
  EXPECT_TRUE(reader.Read().Identical(Variant::FromInt16(7)));
  EXPECT_TRUE(reader.Read().Identical(Variant("fin")));
  EXPECT_TRUE(reader.AtEnd());
}

TEST(RowCodecTest, MalformedChunksRaiseInsteadOfReadingPastTheEnd) {
  std::string good;
  RowWriter writer(&good);
  writer.Write(Variant(QStringLiteral("abcdef")));
  writer.Finish();
  const std::vector<std::string> bad = {
      good.substr(0, good.size() - 1),         // text cut short
      std::string("\x0b\x01", 2),              // double cut short
      std::string("\x11\xff\xff\xff\x0f", 5),  // array claiming more elements than bytes
      std::string("\x63", 1),                  // no such kind
      std::string("\x05\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12),  // endless varint
  };
  for (const std::string& chunk : bad) {
    // Each way of reading gets its own reader, since a failed read says nothing about where the
    // reader stands afterwards.
    RowReader reader(chunk);
    EXPECT_THROW(reader.Read(), Exception);
    RowReader loading(chunk);
    ValueView value;
    Variant spare;
    EXPECT_THROW(loading.Read(&value, &spare), Exception);
  }
  std::string nested;  // arrays of one array, nested far too deep
  // Each of the 100 levels is complete and claims just one element, so the sizes are all right and
  // only the depth is left to be refused.
  for (int i = 0; i < 100; ++i) nested += std::string("\x11\x01", 2);
  // Added as a character; as a C string literal the zero byte would end the text and add nothing.
  nested += '\x00';
  RowReader reader(nested);
  EXPECT_THROW(reader.Read(), Exception);
}

}  // namespace
}  // namespace orvane::rpc
