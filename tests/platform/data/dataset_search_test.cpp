/*
 * Checks how a dataset finds, orders, filters and loads records. The search, order and filter
 * tests share one five-row table and compare the COD values that remain visible, or the record
 * under the cursor, with lists worked out from its rows. Index and filter settings change the view
 * that Column() walks, while the natural order stays available underneath. The load tests declare
 * columns, call BeginLoad, add rows and then Open, and compare values loaded raw with the same
 * values loaded as Variants.
 */
#include <gtest/gtest.h>

#include "dataset_fixture.h"
#include "platform/data/client_dataset.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace orvane::data {
namespace {

using test::Column;
using test::MakeEmployees;

// The rows are picked for their edge cases: SAL has ties at 100 and 300, "ana" and "Ana" differ
// only in case, two names have accents, and record 2 has no date. The expected lists below depend
// on this order, so a changed row affects many of them.
std::unique_ptr<ClientDataSet> Staff() {
  const double d = rtl::EncodeDate(2020, 3, 1);
  return MakeEmployees({Variant({3, "Peña", 300.0, d}), Variant({1, "ana", 100.0, d + 1}),
                        Variant({2, "Ana", 300.0, Variant::Null()}),
                        Variant({4, "Andrés", 100.0, d + 2}), Variant({5, "Luis", 200.0, d})});
}

TEST(DataSetOrder, IndexFieldNamesSortsStablyAndKeepsOrderWhileEditing) {
  auto ds = Staff();
  ds->SetIndexFieldNames("SAL");
  EXPECT_EQ(Column(*ds, "COD"), QStringList({"1", "4", "5", "3", "2"}));  // ties keep their order
  ds->SetIndexFieldNames("SAL;NOM");
  // Within SAL 100 "Andrés" comes before "ana" because capitals sort first here; a comparison
  // blind to case would put "ana" first, as "a" precedes "d" in the third letter.
  EXPECT_EQ(Column(*ds, "NOM"), QStringList({"Andrés", "ana", "Luis", "Ana", "Peña"}));

  // A posted record takes its place at once, and the cursor follows it.
  ds->First();
  ds->Edit();
  ds->FieldByName("SAL")->SetAsFloat(250);
  ds->Post();
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Andrés");
  // With SAL at 250 Andrés moves from place 1 to place 3, behind ana (100) and Luis (200) and
  // ahead of the two at 300.
  EXPECT_EQ(ds->RecNo(), 3);
  ds->AppendRecord({6, "Zoe", 50.0});
  EXPECT_EQ(ds->RecNo(), 1);

  // Nulls come first; an empty list gives the natural order back.
  ds->SetIndexFieldNames("FEC");
  // Records 2 and 6 have no date and keep their natural order between them; record 6 was appended
  // without one.
  EXPECT_EQ(Column(*ds, "COD").first(2), QStringList({"2", "6"}));
  ds->SetIndexFieldNames("");
  EXPECT_EQ(Column(*ds, "COD"), QStringList({"3", "1", "2", "4", "5", "6"}));
  EXPECT_THROW(ds->SetIndexFieldNames("NADA"), DatabaseError);
  // The refused name is not kept, so the empty setting from before still holds.
  EXPECT_EQ(ds->IndexFieldNames(), "");
}

TEST(DataSetLocate, OptionsAndSeveralFields) {
  auto ds = Staff();
  // Where several records match, the first in the current order wins: "ANA" without regard to case
  // finds "ana" (1) before "Ana" (2), and the partial key "An" finds "Ana" (2) before "Andrés"
  // (4). Search values are converted to the field's type, so "5" finds COD 5, and a null value
  // finds the record with a null field.
  const struct {
    const char* fields;
    Variant values;
    LocateOptions options;
    int found;  // COD of the record found, 0 for none
  } cases[] = {
      {"NOM", "Ana", {}, 2},
      {"NOM", "ANA", {}, 0},
      {"NOM", "ANA", LocateOption::CaseInsensitive, 1},
      {"NOM", "An", {}, 0},
      {"NOM", "An", LocateOption::PartialKey, 2},
      {"NOM", "an", LocateOption::CaseInsensitive | LocateOption::PartialKey, 1},
      {"NOM", "ANDR", LocateOption::CaseInsensitive | LocateOption::PartialKey, 4},
      {"SAL;NOM", Variant({300, "Ana"}), {}, 2},
      {"SAL;nom", Variant({"300", "peña"}), LocateOption::CaseInsensitive, 3},
      {"COD", 5, {}, 5},
      {"COD", "5", {}, 5},
      {"COD", 7.0, {}, 0},
      {"FEC", Variant::Null(), {}, 2},
      {"FEC", Variant::FromDate(rtl::EncodeDate(2020, 3, 3)), {}, 4},
  };
  for (const auto& c : cases) {
    // Gives every case the same starting point, whatever the one before it found.
    ds->First();
    const bool found = ds->Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.found != 0) << c.fields << " " << c.values.DebugText().toStdString();
    if (found) {
      EXPECT_EQ(ds->FieldByName("COD")->AsInteger(), c.found) << c.fields;
    }
  }
  // Not found: the cursor stays.
  ds->SetRecNo(4);
  EXPECT_FALSE(ds->Locate("NOM", "Nadie"));
  EXPECT_EQ(ds->RecNo(), 4);
  // Text that cannot become a number throws instead of counting as not found.
  EXPECT_THROW(ds->Locate("COD", "cinco"), ConvertError);
  // Two fields need two values; a single value for a pair of fields is an error.
  EXPECT_THROW(ds->Locate("SAL;NOM", 300), DatabaseError);
}

TEST(DataSetLocate, LookupReadsWithoutMoving) {
  auto ds = Staff();
  ds->SetRecNo(2);
  EXPECT_EQ(ds->Lookup("COD", 5, "NOM").ToString(), "Luis");
  // Several result fields come back as one array Variant in the order asked for, while a single
  // field gives its plain value.
  const Variant both = ds->Lookup("NOM", "Peña", "COD;SAL");
  EXPECT_EQ(both.Count(), 2);
  EXPECT_EQ(both[0].ToInt(), 3);
  EXPECT_DOUBLE_EQ(both[1].ToDouble(), 300);
  EXPECT_TRUE(ds->Lookup("COD", 42, "NOM").IsNull());
  EXPECT_EQ(ds->RecNo(), 2);
}

TEST(DataSetKeys, FindKeyAndFindNearestSearchTheIndex) {
  auto ds = Staff();
  EXPECT_THROW(ds->FindKey({1}), DatabaseError);  // no index
  // The index order is now 1, 4, 5, 2, 3: SAL 100 twice, then 200, then 300 twice, with ties
  // settled by COD.
  ds->SetIndexFieldNames("SAL;COD");
  EXPECT_TRUE(ds->FindKey({300, 3}));
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Peña");
  EXPECT_TRUE(ds->FindKey({200}));  // on the first index field only
  EXPECT_EQ(ds->FieldByName("COD")->AsInteger(), 5);
  EXPECT_FALSE(ds->FindKey({150}));
  // No record has 150, so the cursor goes to the next one above it, the 200 of record 5. FindKey
  // with the same value only reports false.
  ds->FindNearest({150});
  EXPECT_EQ(ds->FieldByName("COD")->AsInteger(), 5);
  ds->SetKey();
  EXPECT_EQ(ds->State(), DataSetState::SetKey);
  // In SetKey state this fills the search key and leaves the record alone. GotoKey then looks for
  // SAL 100 and stops at record 1, the first of the two that have it.
  ds->FieldByName("SAL")->SetAsFloat(100);
  EXPECT_TRUE(ds->GotoKey());
  EXPECT_EQ(ds->FieldByName("COD")->AsInteger(), 1);
  EXPECT_EQ(ds->State(), DataSetState::Browse);
}

TEST(DataSetFilter, TextFiltersSelectRecords) {
  // Date texts in the filters are read with these settings. '02/03/2020' has to mean 2 March; read
  // month first it would be 3 February and records 3 and 5 would match too.
  rtl::ScopedFormatSettings dates(rtl::FormatSettings::Invariant());  // dd/mm/yyyy
  auto ds = Staff();
  // A trailing star in an equality matches a beginning unless NoPartialCompare makes it an
  // ordinary character. A null field fails comparisons such as FEC >= a date, so record 2 turns up
  // only through "is null". For the products case, record 3 gives 600 - 300 = 300 and just passes,
  // while record 5 gives 400 - 500 = -100.
  const struct {
    const char* filter;
    FilterOptions options;
    QStringList cods;
  } cases[] = {
      {"SAL > 150", {}, {"3", "2", "5"}},
      {"sal >= 300 and NOM <> 'Ana'", {}, {"3"}},
      {"NOM = 'ana'", {}, {"1"}},
      {"NOM = 'ana'", FilterOption::CaseInsensitive, {"1", "2"}},
      {"NOM = 'An*'", {}, {"2", "4"}},
      {"NOM = 'An*'", FilterOption::NoPartialCompare, {}},
      {"NOM like '%a'", {}, {"3", "1", "2"}},
      {"FEC is null or COD = 5", {}, {"2", "5"}},
      {"not (COD in (1, 2, 3))", {}, {"4", "5"}},
      {"FEC >= '02/03/2020'", {}, {"1", "4"}},
      {"UPPER(NOM) = 'PEÑA'", {}, {"3"}},
      {"[COD] = 4", {}, {"4"}},
      // negative numbers and arithmetic
      {"SAL - 250 > -100 and COD > -3", {}, {"3", "2", "5"}},
      {"-COD = -4", {}, {"4"}},
      {"SAL / 100 = 6 - COD", {}, {"3"}},
      {"SAL * 2 - COD * 100 >= 300", {}, {"3", "2"}},  // products before differences
      {"SAL - (COD + 1) * 50 < 0", {}, {"4", "5"}},
      {"NOM + '!' = 'Luis!'", {}, {"5"}},
      {"FEC + 1 = '03/03/2020'", {}, {"1"}},
      {"SAL / (COD - COD) = 1 or COD = 1", {}, {"1"}},  // a division by zero matches nothing
  };
  for (const auto& c : cases) {
    // Filtering is off at this point, so options and text are both in place before they are
    // applied together.
    ds->SetFilterOptions(c.options);
    ds->SetFilter(c.filter);
    ds->SetFiltered(true);
    EXPECT_EQ(Column(*ds, "COD"), c.cods) << c.filter;
    // RecordCount counts only the records that pass the filter while it is on.
    EXPECT_EQ(ds->RecordCount(), c.cods.size()) << c.filter;
    ds->SetFiltered(false);
  }
  EXPECT_EQ(ds->RecordCount(), 5);
}

TEST(DataSetFilter, PredicateAndPostedRecordsThatLeaveTheFilter) {
  auto ds = Staff();
  ds->SetOnFilterRecord([](DataSet* d, bool& accept) {
    // During the callback the dataset is in Filter state and its fields read the record under
    // test, not the one at the cursor.
    EXPECT_EQ(d->State(), DataSetState::Filter);
    accept = d->FieldByName("SAL")->AsFloat() < 250;
  });
  ds->SetFiltered(true);
  EXPECT_EQ(Column(*ds, "COD"), QStringList({"1", "4", "5"}));
  ds->First();
  ds->Edit();
  ds->FieldByName("SAL")->SetAsFloat(900);
  ds->Post();  // no longer passes: it leaves the view
  EXPECT_EQ(ds->RecordCount(), 2);
  // The edited record 1 has left the view, so the cursor lands on the record that followed it.
  EXPECT_EQ(ds->FieldByName("COD")->AsInteger(), 4);
  ds->SetFiltered(false);
  EXPECT_EQ(ds->RecordCount(), 5);
}

TEST(DataSetFilter, EqualsFilterKeepsOneValueWhateverItHolds) {
  auto ds = Staff();
  // The name contains quotes and an "or" clause. Placed in the filter text without escaping, it
  // would end the literal early and turn the rest into a condition.
  ds->AppendRecord({6, "O'Brien' or 'a'='a", 1.0});
  ds->SetFiltered(true);
  const struct {
    Variant value;
    // "An*" finds nothing because EqualsFilter takes the star literally, whereas the plain filter
    // NOM = 'An*' matches beginnings. Null finds nothing because every record has a name.
    QStringList cods;
  } cases[] = {{"O'Brien' or 'a'='a", {"6"}}, {"Ana", {"2"}}, {"An*", {}}, {Variant::Null(), {}}};
  for (const auto& c : cases) {
    // Filtering is already on, so each new text takes effect at once.
    ds->SetFilter(DataSet::EqualsFilter("NOM", c.value));
    EXPECT_EQ(Column(*ds, "COD"), c.cods) << ds->Filter().toStdString();
  }
  ds->SetFilter(DataSet::EqualsFilter("SAL", 300.0));
  EXPECT_EQ(Column(*ds, "COD"), QStringList({"3", "2"}));
  ds->SetFilter(DataSet::EqualsFilter("FEC", Variant::Null()));
  EXPECT_EQ(Column(*ds, "COD"), QStringList({"2", "6"}));
  ds->SetFilter(DataSet::EqualsFilter("FEC", Variant::FromDate(rtl::EncodeDate(2020, 3, 2))));
  EXPECT_EQ(Column(*ds, "COD"), QStringList({"1"}));
}

TEST(DataSetFilter, BadFilterTextsAreRefusedClearly) {
  auto ds = Staff();
  for (const char* text : {"SAL >", "NOM = 'abc", "(COD = 1", "COD == 1", "FOO(COD) = 1"}) {
    EXPECT_THROW(ds->SetFilter(text), DatabaseError) << text;
  }
  // SetFilter checks only the syntax; field names are looked up when the filter is switched on, so
  // an unknown field passes here and throws on the next line.
  ds->SetFilter("NADA = 1");
  EXPECT_THROW(ds->SetFiltered(true), DatabaseError);
}

TEST(DataSetBulkLoad, RowsLoadWithoutEventsOrChangeLog) {
  ClientDataSet ds;
  int scrolls = 0;
  ds.SetAfterScroll([&](DataSet*) { ++scrolls; });
  ds.FieldDefs().Add("COD", FieldType::Smallint);
  ds.FieldDefs().Add("NOM", FieldType::String, 4);
  ds.BeginLoad();
  ds.LoadRow({7, "abcdef"});
  ds.LoadRow({"8", Variant::Null()});
  // A row must bring one value for each column. This row and the next are refused whole, which is
  // why the count is 2 after Open.
  EXPECT_THROW(ds.LoadRow({1}), DatabaseError);
  // 70000 does not fit a 16-bit column, whose largest value is 32767.
  EXPECT_THROW(ds.LoadRow({70000, "x"}), ConvertError);
  EXPECT_EQ(scrolls, 0);
  ds.Open();
  // Loading stays silent; opening raises the one scroll event.
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(ds.FieldByName("NOM")->AsString(), "abcd");  // cut to the size
  // Identical compares the type as well as the value, so the int passed in must have been stored
  // as a 16-bit integer.
  EXPECT_TRUE(ds.FieldByName("COD")->Value().Identical(Variant::FromInt16(7)));
  ds.Next();
  EXPECT_TRUE(ds.FieldByName("NOM")->IsNull());
}

// Values loaded as a wire or a database hands them over end up as their Variants would: the
// ones of the column's own kind straight into the record, the others through the conversions.
TEST(DataSetBulkLoad, ValuesWithoutVariantsLoadAsTheirVariantsWould) {
  using Kind = ValueView::Kind;
  const auto integer = ValueView::Integer;
  const auto real = ValueView::Real;
  const auto text = ValueView::Text;
  // UTF-16 units one byte off their alignment, as they may lie in a chunk
  static const char utf16[] = "\0N\0\xf3\0m\0\x01\x20|\0";  // "Nóm" and U+2001, then "|"
  // Read from offset 1 these are the units 61 00, F1 00 and 6F 00; the last zero is the terminator
  // the compiler adds to the literal.
  static const char latin16[] = "\0a\0\xf1\0o";             // "año"
  // Needs a variable of its own because the view is made from its address.
  const Variant array{Variant(1), Variant("x")};
  const ValueView other = ValueView::Of(&array);

  struct Case {
    FieldType type;
    int size;
    ValueView value;
  };
  const std::vector<Case> cases = {
      {FieldType::Smallint, 0, integer(VarType::Int16, -7)},
      {FieldType::Smallint, 0, integer(VarType::Int64, 300)},
      {FieldType::Integer, 0, integer(VarType::Int16, 12)},
      {FieldType::LargeInt, 0, integer(VarType::Int64, INT64_MIN)},
      {FieldType::Boolean, 0, integer(VarType::Boolean, 1)},
      {FieldType::Boolean, 0, integer(VarType::Int32, 0)},
      {FieldType::Float, 0, real(VarType::Double, 0.1)},
      {FieldType::Float, 0, integer(VarType::Int64, 3)},
      {FieldType::Currency, 0, integer(VarType::Currency, -12345)},
      {FieldType::Currency, 0, real(VarType::Double, 2.5)},
      {FieldType::DateTime, 0, real(VarType::Date, 46023.75)},
      {FieldType::Date, 0, real(VarType::Date, 46023.75)},  // cut to the day
      {FieldType::String, 6,
       text(Kind::Latin1,
            "Pe\xf1"
            "a",
            4)},
      {FieldType::String, 6, text(Kind::Utf8, "N\xc3\xb3mina", 7)},
      {FieldType::String, 3, text(Kind::Utf8, "N\xc3\xb3mina", 7)},   // cut
      {FieldType::String, 6, text(Kind::Utf8, "\xe2\x82\xac 5", 5)},  // beyond one byte
      {FieldType::String, 6, text(Kind::Utf8, "a\xc3", 2)},           // cut short
      {FieldType::String, 6, text(Kind::Utf8, "", 0)},
      {FieldType::FixedChar, 3, text(Kind::Latin1, "abcd", 4)},
      {FieldType::WideString, 6, text(Kind::Utf16, utf16 + 1, 4)},
      {FieldType::String, 6, text(Kind::Utf16, latin16 + 1, 3)},
      {FieldType::Memo, 0, text(Kind::Latin1, "memo", 4)},
      {FieldType::String, 6, integer(VarType::Int32, 42)},
      {FieldType::Blob, 0, text(Kind::Latin1, "\xff\x01", 2)},
      {FieldType::Integer, 0, ValueView{}},
      {FieldType::Memo, 0, other},
      {FieldType::Smallint, 0, integer(VarType::Int32, 70000)},  // out of range
      {FieldType::Integer, 0, text(Kind::Latin1, "x1", 2)},      // no number
  };

  // each case alone, and every case that loads in one row of them all
  ClientDataSet fast, slow;
  std::vector<ValueView> row;
  for (const Case& c : cases) {
    const ValueView& value = c.value;
    SCOPED_TRACE(value.ToVariant().DebugText().toStdString());
    // One takes the raw view, the other the Variant made from it. This "other" hides the ValueView
    // of the same name above.
    ClientDataSet one, other;
    one.FieldDefs().Add("V", c.type, c.size);
    other.FieldDefs().Add("V", c.type, c.size);
    one.BeginLoad();
    other.BeginLoad();
    bool converts = true;
    try {
      // The Variant path runs first and sets the expected result: if it throws ConvertError, the
      // raw path must throw it too.
      other.LoadRow({value.ToVariant()});
    } catch (const ConvertError&) {
      converts = false;
    }
    if (!converts) {
      EXPECT_THROW(one.LoadRow(&value, 1), ConvertError);
      // Keeps values that cannot be converted out of the shared row, where one of them would make
      // the whole load fail.
      continue;
    }
    one.LoadRow(&value, 1);
    one.Open();
    other.Open();
    EXPECT_TRUE(one.FieldByName("V")->Value().Identical(other.FieldByName("V")->Value()))
        << one.FieldByName("V")->Value().DebugText().toStdString();

    // The row's size before the push gives the column number, so names, columns and values stay in
    // step.
    const QString name = QStringLiteral("V%1").arg(row.size());
    fast.FieldDefs().Add(name, c.type, c.size);
    slow.FieldDefs().Add(name, c.type, c.size);
    row.push_back(value);
  }
  VariantList variants;
  for (const ValueView& v : row) variants.push_back(v.ToVariant());
  fast.BeginLoad();
  slow.BeginLoad();
  // Loads all kinds side by side, so a value written at the wrong place or width would show up in
  // a neighbouring column.
  fast.LoadRow(row.data(), static_cast<int>(row.size()));
  slow.LoadRow(variants);
  fast.Open();
  slow.Open();
  // Guards the loop below, which would prove little if few cases had made it into the row.
  ASSERT_GT(fast.FieldCount(), 20);
  for (size_t i = 0; i < fast.Fields().size(); ++i) {
    EXPECT_TRUE(fast.Fields()[i]->Value().Identical(slow.Fields()[i]->Value()))
        << fast.Fields()[i]->FieldName().toStdString();
  }
}

TEST(DataSetStructure, FieldsMadeByCodeBindByNameAndSurviveReopening) {
  ClientDataSet ds;
  // The pointer is used again after Open, so opening must bind this same field object and not
  // replace it.
  Field* nom = ds.AddField("NOM", FieldType::String, 10);
  nom->SetDisplayLabel("Nombre");
  Field* calc = ds.AddField("LARGO", FieldType::Integer, 0, FieldKind::Calculated);
  ds.SetOnCalcFields([](DataSet* d) {
    d->FieldByName("LARGO")->SetAsInteger(
        static_cast<int>(d->FieldByName("NOM")->AsString().size()));
  });
  ds.FieldDefs().Add("COD", FieldType::Integer);
  ds.FieldDefs().Add("NOM", FieldType::String, 10);
  ds.BeginLoad();
  // Values follow the order of FieldDefs, COD then NOM, not that of the fields made by code; NOM
  // finds its column by name.
  ds.LoadRow({1, "Ana"});
  ds.Open();
  // Only the fields made by code exist; COD stays a column without a field.
  EXPECT_EQ(ds.FieldNames(), QStringList({"NOM", "LARGO"}));
  EXPECT_EQ(nom->AsString(), "Ana");
  EXPECT_EQ(nom->DisplayLabel(), "Nombre");
  // Calculated by the handler from the loaded name: "Ana" has 3 characters.
  EXPECT_EQ(calc->AsInteger(), 3);
  ds.Close();
  ds.FieldDefs().Clear();
  ds.FieldDefs().Add("NOM", FieldType::Integer);
  EXPECT_THROW(ds.BeginLoad(), DatabaseError);  // type mismatch with the field made by code
}

}  // namespace
}  // namespace orvane::data
