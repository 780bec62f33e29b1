#include <gtest/gtest.h>

#include "dataset_fixture.h"
#include "platform/data/data_source.h"
#include "platform/rtl/exception.h"

namespace orvane::data {
namespace {

using test::MakeEmployees;

// A link that writes down what it hears, the way a grid would.
class RecordingLink : public DataLink {
 public:
  QStringList heard;

 protected:
  void ActiveChanged() override { heard << (Active() ? "active" : "inactive"); }
  void EditingChanged() override { heard << (Editing() ? "editing" : "browsing"); }
  void DataSetChanged() override { heard << "dataset"; }
  void DataSetScrolled(int distance) override {
    heard << QStringLiteral("scroll %1").arg(distance);
  }
  void RecordChanged(Field* field) override {
    heard << (field ? "field " + field->FieldName() : QStringLiteral("record"));
  }
  void LayoutChanged() override { heard << "layout"; }
};

std::unique_ptr<ClientDataSet> TwoEmployees() {
  return MakeEmployees({Variant({1, "Ana", 10.0}), Variant({2, "Luis", 20.0})});
}

TEST(DataLinks, HearActivationMovesEditsAndLayout) {
  auto ds = TwoEmployees();
  DataSource source;
  RecordingLink link;
  link.SetDataSource(&source);
  source.SetDataSet(ds.get());
  EXPECT_EQ(link.heard, QStringList({"active", "dataset"}));
  EXPECT_EQ(link.DataSet(), ds.get());

  const struct {
    const char* what;
    std::function<void()> action;
    QStringList heard;
  } cases[] = {
      {"next", [&] { ds->Next(); }, {"scroll 1"}},
      {"first", [&] { ds->First(); }, {"dataset"}},
      {"edit", [&] { ds->Edit(); }, {"editing", "record"}},
      {"write", [&] { ds->FieldByName("NOM")->SetAsString("Anabel"); }, {"field NOM"}},
      {"post", [&] { ds->Post(); }, {"browsing", "dataset"}},
      {"hide a field", [&] { ds->FieldByName("SAL")->SetVisible(false); }, {"layout"}},
      {"disabled controls",
       [&] {
         ds->DisableControls();
         ds->Next();
         ds->Prior();
         ds->EnableControls();
       },
       {"dataset"}},
      {"close", [&] { ds->Close(); }, {"inactive"}},
  };
  for (const auto& c : cases) {
    link.heard.clear();
    c.action();
    EXPECT_EQ(link.heard, c.heard) << c.what;
  }
}

TEST(DataLinks, DisabledSourceLooksInactiveAndLinksMayDetachWhileHearing) {
  auto ds = TwoEmployees();
  DataSource source;
  source.SetDataSet(ds.get());
  RecordingLink link;
  link.SetDataSource(&source);
  EXPECT_TRUE(link.Active());
  source.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(source.State(), DataSetState::Inactive);
  link.heard.clear();
  ds->Next();
  EXPECT_TRUE(link.heard.isEmpty());
  source.SetEnabled(true);

  auto second = std::make_unique<RecordingLink>();
  second->SetDataSource(&source);
  int dataChanges = 0;
  source.SetOnDataChange([&](DataSource*, Field*) {
    ++dataChanges;
    second.reset();  // a control goes away in the middle of a notification
  });
  ds->Prior();
  EXPECT_EQ(dataChanges, 1);
  EXPECT_EQ(source.Links().size(), 1u);
  ds.reset();  // the dataset goes away before its source
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
}

TEST(FieldDataLinks, ReadOneFieldAndWriteItBackBeforePost) {
  auto ds = TwoEmployees();
  DataSource source;
  source.SetDataSet(ds.get());
  FieldDataLink link;
  QString editText;  // what an edit box would show
  link.SetOnDataChange([&] { editText = link.Field() ? link.Field()->Text() : QString(); });
  link.SetOnUpdateData([&] { link.Field()->SetText(editText); });
  link.SetDataSource(&source);
  link.SetFieldName("NOM");
  EXPECT_EQ(editText, "Ana");
  ds->Next();
  EXPECT_EQ(editText, "Luis");

  // The user types: the link asks for edit state, then the text goes in when the dataset posts.
  ASSERT_TRUE(link.Edit());
  EXPECT_EQ(ds->State(), DataSetState::Edit);
  editText = "Luisa";
  link.Modified();
  ds->Post();
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Luisa");
  EXPECT_FALSE(link.IsModified());

  // Without AutoEdit, or on a read-only field, the link cannot start editing.
  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  source.SetAutoEdit(true);
  ds->FieldByName("NOM")->SetReadOnly(true);
  EXPECT_FALSE(link.CanModify());
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds->State(), DataSetState::Browse);

  // A required field left empty asks its control for the focus.
  bool focused = false;
  link.SetOnFocusControl([&] { focused = true; });
  link.SetFieldName("COD");
  ds->Append();
  EXPECT_THROW(ds->Post(), DatabaseError);
  EXPECT_TRUE(focused);
}

}  // namespace
}  // namespace orvane::data
