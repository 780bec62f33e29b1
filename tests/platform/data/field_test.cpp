/*
 * Checks how fields and parameters convert, validate, format and clear their values according to
 * their data type. Most field tests build a one-field dataset that is ready for writing, write a
 * value in one form and read it back in another. Tables of cases run the same steps over many
 * types, and a fixture fixes the format settings that the expected texts depend on.
 */
#include <gtest/gtest.h>

#include "platform/data/client_dataset.h"
#include "platform/data/params.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace orvane::data {
namespace {

// A dataset with one field of the type, in edit state on its only record.
struct OneField {
  // Append leaves a new, unposted record open, so the field accepts writes at once. The field
  // pointer leads into ds, so a copied OneField would still point at the original's field.
  explicit OneField(FieldType type, int size = 0) {
    ds.FieldDefs().Add("X", type, size);
    ds.CreateDataSet();
    ds.Append();
    field = ds.FieldByName("X");
  }
  ClientDataSet ds;
  Field* field = nullptr;
};

class FieldTest : public ::testing::Test {
 protected:
  // Fixes date order and separators for each test, so that "05/03/2024" is read as 5 March
  // whatever the machine's locale.
  rtl::ScopedFormatSettings settings{rtl::FormatSettings::Invariant()};
};

TEST_F(FieldTest, TextIsReadAndWrittenByTheFieldsType) {
  const double date = rtl::EncodeDate(2024, 3, 5);
  // The written text and the text read back differ where the type changes the value: size 5 cuts
  // "abcdefg" to "abcde", Smallint ignores the spaces around 42, and Currency keeps four decimals,
  // turning 1.23456 into 1.2346.
  const struct {
    FieldType type;
    int size;
    const char* written;
    VarType kind;  // of Value() after writing the text
    const char* asString;
  } cases[] = {
      {FieldType::String, 5, "abcdefg", VarType::String, "abcde"},
      {FieldType::WideString, 3, "añ☃x", VarType::String, "añ☃"},
      {FieldType::Smallint, 0, " 42 ", VarType::Int16, "42"},
      {FieldType::Word, 0, "65535", VarType::UInt16, "65535"},
      {FieldType::LargeInt, 0, "9000000000", VarType::Int64, "9000000000"},
      {FieldType::Float, 0, "2.5", VarType::Double, "2.5"},
      {FieldType::Currency, 0, "1.23456", VarType::Currency, "1.2346"},
      {FieldType::Boolean, 0, "t", VarType::Boolean, "True"},
      {FieldType::Boolean, 0, "FALSE", VarType::Boolean, "False"},
      {FieldType::Date, 0, "05/03/2024", VarType::Date, "05/03/2024"},
      {FieldType::Time, 0, "13:45", VarType::Date, "13:45:00"},
      {FieldType::Memo, 0, "largo\r\ntexto", VarType::String, "largo\r\ntexto"},
      {FieldType::Blob, 0, "bytes", VarType::Bytes, "bytes"},
  };
  for (const auto& c : cases) {
    OneField f(c.type, c.size);
    f.field->SetAsString(c.written);
    EXPECT_EQ(f.field->Value().Type(), c.kind) << c.written;
    EXPECT_EQ(f.field->AsString(), c.asString) << c.written;
  }
  OneField d(FieldType::Date);
  // Adding 0.75 means 18:00 on the same day, which the date field drops.
  d.field->SetAsDateTime(date + 0.75);
  EXPECT_EQ(d.field->AsDateTime(), date);  // a date keeps no time of day
}

TEST_F(FieldTest, BadTextsAndOutOfRangeValuesAreRefused) {
  const struct {
    FieldType type;
    Variant value;
  } cases[] = {
      {FieldType::Integer, "doce"},   {FieldType::Smallint, 40000}, {FieldType::Byte, -1},
      {FieldType::Word, 70000},       {FieldType::Float, "1,5,0"},  {FieldType::Date, "31/02/2024"},
      {FieldType::Boolean, "quizás"},
  };
  for (const auto& c : cases) {
    OneField f(c.type);
    // Stores a valid value first, so that the last check can show that a refused write leaves it
    // untouched. It is read back because each type holds the 1 in its own form.
    f.field->SetAsInteger(1);
    const Variant before = f.field->Value();
    EXPECT_THROW(
        c.value.IsString() ? f.field->SetAsString(c.value.ToString()) : f.field->SetValue(c.value),
        ConvertError)
        << FieldTypeName(c.type).toStdString() << " " << c.value.DebugText().toStdString();
    EXPECT_TRUE(f.field->Value().Identical(before));
  }
}

TEST_F(FieldTest, NullsReadAsDefaultsAndEmptyTextClearsNumbers) {
  OneField f(FieldType::Integer);
  EXPECT_TRUE(f.field->IsNull());
  EXPECT_EQ(f.field->AsInteger(), 0);
  EXPECT_EQ(f.field->AsString(), "");
  EXPECT_FALSE(f.field->AsBoolean());
  f.field->SetAsInteger(3);
  // Empty text makes a number null, while the string field below keeps it as a value.
  f.field->SetAsString("");
  EXPECT_TRUE(f.field->IsNull());

  OneField s(FieldType::String, 10);
  s.field->SetAsString("");
  EXPECT_FALSE(s.field->IsNull());  // an empty text is a value
}

TEST_F(FieldTest, DisplayTextUsesOnGetTextFormatsAndBlobNames) {
  OneField f(FieldType::DateTime);
  f.field->SetAsDateTime(
      rtl::ComposeDateTime(rtl::EncodeDate(2024, 3, 5), rtl::EncodeTime(8, 5, 0, 0)));
  EXPECT_EQ(f.field->DisplayText(), "05/03/2024 08:05:00");
  // The display format changes DisplayText only. Text, the form used for editing, keeps the full
  // date and time.
  f.field->SetDisplayFormat("yyyy-mm-dd");
  EXPECT_EQ(f.field->DisplayText(), "2024-03-05");
  EXPECT_EQ(f.field->Text(), "05/03/2024 08:05:00");
  // Once set, this handler supplies both texts, and its display flag tells them apart. It takes
  // the first two characters of AsString, "05".
  f.field->SetOnGetText([](Field* field, QString& text, bool display) {
    text = (display ? "ver " : "editar ") + field->AsString().left(2);
  });
  EXPECT_EQ(f.field->DisplayText(), "ver 05");
  EXPECT_EQ(f.field->Text(), "editar 05");

  for (const auto& [type, empty, full] :
       {std::tuple{FieldType::Memo, "(Memo)", "(MEMO)"},
        std::tuple{FieldType::Blob, "(Blob)", "(BLOB)"},
        std::tuple{FieldType::WideMemo, "(WideMemo)", "(WIDEMEMO)"}}) {
    // The case of the placeholder tells whether there is content: "(Memo)" when null, "(MEMO)"
    // once something is stored.
    OneField b(type);
    EXPECT_EQ(b.field->DisplayText(), empty);
    b.field->SetAsString("x");
    EXPECT_EQ(b.field->DisplayText(), full);
  }

  OneField t(FieldType::String, 10);
  // SetText hands the text to this handler, which must store it itself. It does so with
  // SetAsString, which does not come back here.
  t.field->SetOnSetText(
      [](Field* field, const QString& text) { field->SetAsString(text.toUpper()); });
  t.field->SetText("abc");
  EXPECT_EQ(t.field->AsString(), "ABC");
}

TEST_F(FieldTest, ClassNamesAreThePlatforms) {
  const struct {
    FieldType type;
    const char* name;
  } cases[] = {
      {FieldType::String, "TStringField"},     {FieldType::WideString, "TWideStringField"},
      {FieldType::Smallint, "TSmallintField"}, {FieldType::Integer, "TIntegerField"},
      {FieldType::LargeInt, "TLargeintField"}, {FieldType::Float, "TFloatField"},
      {FieldType::Currency, "TCurrencyField"}, {FieldType::BCD, "TBCDField"},
      {FieldType::Date, "TDateField"},         {FieldType::DateTime, "TDateTimeField"},
      {FieldType::Boolean, "TBooleanField"},   {FieldType::Memo, "TMemoField"},
      {FieldType::OraClob, "TMemoField"},      {FieldType::WideMemo, "TWideMemoField"},
      {FieldType::Blob, "TBlobField"},
  };
  // The temporary dataset lives until the comparison is done, so its field pointer is still valid
  // when ClassName is called.
  for (const auto& c : cases) EXPECT_EQ(OneField(c.type).field->ClassName(), c.name);
}

TEST_F(FieldTest, IndexMovesAFieldAmongTheOthers) {
  ClientDataSet ds;
  ds.FieldDefs().Add("A", FieldType::Integer);
  ds.FieldDefs().Add("B", FieldType::Integer);
  ds.FieldDefs().Add("C", FieldType::Integer);
  ds.CreateDataSet();
  ds.AppendRecord({1, 2, 3});
  // Index counts from 0 and sets the order among the fields. FieldNo counts from 1 and keeps the
  // place in the definitions, so C comes first but is still number 3 and still reads 3.
  ds.FieldByName("C")->SetIndex(0);
  EXPECT_EQ(ds.FieldNames(), QStringList({"C", "A", "B"}));
  EXPECT_EQ(ds.Fields()[0]->AsInteger(), 3);
  EXPECT_EQ(ds.FieldByName("C")->FieldNo(), 3);
}

TEST(Params, FoundIgnoringCaseAndTypedByTheirWriters) {
  Params params;
  params.CreateParam(FieldType::Smallint, "PCOD_CONT");
  params.CreateParam(FieldType::Date, "PFEC_INIC");
  params.ParamByName("pcod_cont").SetValue(5);
  // Half a day is added to show that SetAsDate keeps only the date.
  params.ParamByName("PFEC_INIC").SetAsDate(rtl::EncodeDate(2024, 1, 31) + 0.5);
  EXPECT_EQ(params.FindParam("pCod_Cont")->AsInteger(), 5);
  EXPECT_EQ(params[1].AsDateTime(), rtl::EncodeDate(2024, 1, 31));
  EXPECT_EQ(params[0].ParamType(), ParamType::Input);
  EXPECT_EQ(params.FindParam("NADA"), nullptr);
  try {
    params.ParamByName("NADA");
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'NADA' not found");
  }
  // A parameter of Unknown type takes its type from what is written: String from "texto", then
  // Float from SetAsFloat, even though it was String before.
  Param& p = params.CreateParam(FieldType::Unknown, "LIBRE");
  p.SetValue("texto");
  EXPECT_EQ(p.DataType(), FieldType::String);
  EXPECT_THROW(p.AsInteger(), ConvertError);
  p.Clear();
  EXPECT_EQ(p.AsInteger(), 0);  // Null reads as the default
  p.SetAsFloat(2.5);
  EXPECT_EQ(p.DataType(), FieldType::Float);
  // The copy has its own parameters, so clearing LIBRE there leaves 2.5 in the original.
  Params copy = params;
  copy.ParamByName("LIBRE").Clear();
  EXPECT_TRUE(copy.ParamByName("LIBRE").IsNull());
  EXPECT_DOUBLE_EQ(params.ParamByName("LIBRE").AsFloat(), 2.5);
}

}  // namespace
}  // namespace orvane::data
