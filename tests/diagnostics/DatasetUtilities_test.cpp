/*
 * Exercises the dataset helpers on small in-memory tables built afresh for each test, so nothing
 * carries over between them. Reading helpers turn the current record, or a range of records, into
 * a key array, a list of missing names or an XML packet, which a second dataset loads back for
 * checking. Copying helpers are checked through the target's state, cursor and field values.
 * Throughout, cursors are parked on a known record first, so that a helper which moves one without
 * putting it back is noticed.
 */
#include "diagnostics/DatasetUtilities.h"

#include <gtest/gtest.h>

#include "platform/data/client_dataset.h"
#include "platform/data/data_source.h"

namespace orvane {
namespace {

using data::ClientDataSet;
using data::FieldType;

// COD integer, NOM text, SAL float (read-only once filled), FOTO blob; records 1..n.
std::unique_ptr<ClientDataSet> Workers(int n) {
  auto ds = std::make_unique<ClientDataSet>();
  ds->FieldDefs().Add("COD", FieldType::Integer, 0, true);
  ds->FieldDefs().Add("NOM", FieldType::String, 20);
  ds->FieldDefs().Add("SAL", FieldType::Float, 0, true);
  ds->FieldDefs().Add("FOTO", FieldType::Blob);
  ds->CreateDataSet();
  for (int i = 1; i <= n; ++i) {
    ds->AppendRecord(
        {i, QStringLiteral("Trabajador %1").arg(i), i * 100.0, QByteArray("\x01\x02", 2)});
  }
  ds->MergeChangeLog();
  // Must come after the records are in; RangeAsXml later leaves this column null because of the
  // flag.
  ds->FieldByName("SAL")->SetReadOnly(true);
  ds->First();
  return ds;
}

// Counts the notifications a data-bound control would receive. The counters are public so that a
// test can zero them after attaching.
class HeardLink : public data::DataLink {
 public:
  int changes = 0, scrolls = 0;

 protected:
  void DataSetChanged() override { ++changes; }
  void DataSetScrolled(int) override { ++scrolls; }
};

TEST(DatasetKeyValues, OneValuePerNameNullForMissingFields) {
  auto ds = Workers(3);
  ds->Next();
  // The array keeps one slot per requested name, so positions match the list even when a field is
  // unknown. The blank before NOM is ignored.
  const Variant keys = KeyValues(ds.get(), "COD;NADA; NOM");
  ASSERT_EQ(keys.Count(), 3);
  EXPECT_EQ(keys[0].ToInt(), 2);
  EXPECT_TRUE(keys[1].IsNull());
  EXPECT_EQ(keys[2].ToString(), "Trabajador 2");
  EXPECT_EQ(KeyValues(ds.get(), "").Count(), 4);  // every field

  ClientDataSet closed;
  // Closed and empty datasets both give an array with no elements rather than a null, so callers
  // can count without checking first.
  EXPECT_TRUE(KeyValues(&closed, "COD").IsArray());
  EXPECT_EQ(KeyValues(&closed, "COD").Count(), 0);
  auto empty = Workers(0);
  EXPECT_EQ(KeyValues(empty.get(), "COD").Count(), 0);
}

TEST(DatasetMissingFields, NamesTheFieldsTheDatasetLacks) {
  auto ds = Workers(1);
  // Names match without regard to case, so "nom" finds NOM; the missing ones come back in the
  // order they were asked for.
  EXPECT_EQ(MissingFields(ds.get(), "COD;NADA;nom;OTRA"), "NADA;OTRA");
  EXPECT_EQ(MissingFields(ds.get(), "COD;NOM"), "");
  EXPECT_EQ(MissingFields(Workers(0).get(), "NADA"), "");  // no records: nothing is checked
}

TEST(DatasetMoveToRecord, MovesByTheDifferenceWithControlsQuiet) {
  auto ds = Workers(5);
  data::DataSource source;
  source.SetDataSet(ds.get());
  HeardLink link;
  link.SetDataSource(&source);
  // Attaching the link may notify by itself; from zero, only the moves count.
  link.changes = 0;
  MoveToRecord(ds.get(), 4);
  EXPECT_EQ(ds->RecNo(), 4);
  EXPECT_EQ(link.scrolls, 0);
  EXPECT_EQ(link.changes, 1);  // told once, when the controls come back
  // Position 0 is ignored. Had it moved the cursor, the next call would have had to return to 4
  // and the link would have heard more than one change.
  MoveToRecord(ds.get(), 0);
  MoveToRecord(ds.get(), 4);
  EXPECT_EQ(ds->RecNo(), 4);
  EXPECT_EQ(link.changes, 1);
  MoveToRecord(ds.get(), 2);
  EXPECT_EQ(ds->RecNo(), 2);
}

TEST(DatasetRangeAsXml, PacketOfTheRangeWithoutReadOnlyValues) {
  auto ds = Workers(5);
  // Parked outside the range 2..3, so the export has to restore the cursor for the next check to
  // hold.
  ds->SetRecNo(5);
  const QString xml = RangeAsXml(ds.get(), 2, 3);
  EXPECT_EQ(ds->RecNo(), 5);
  ClientDataSet range;
  range.SetXMLData(xml);
  ASSERT_EQ(range.RecordCount(), 2);
  EXPECT_EQ(range.FieldNames(), QStringList({"COD", "NOM", "SAL", "FOTO"}));
  EXPECT_EQ(range.FieldByName("COD")->AsInteger(), 2);
  EXPECT_TRUE(range.FieldByName("SAL")->IsNull());  // read-only in the source
  EXPECT_EQ(range.FieldByName("FOTO")->AsBytes(), QByteArray("\x01\x02", 2));
  range.Next();
  EXPECT_EQ(range.FieldByName("COD")->AsInteger(), 3);

  const struct {
    int first, last, rows;
  } cases[] = {{1, 5, 5}, {4, 99, 2}, {6, 9, 0}, {3, 2, 0}, {0, 1, 1}};
  for (const auto& c : cases) {
    ClientDataSet part;
    part.SetXMLData(RangeAsXml(ds.get(), c.first, c.last));
    EXPECT_EQ(part.RecordCount(), c.rows) << c.first << ".." << c.last;
  }
  ClientDataSet closed;
  EXPECT_EQ(RangeAsXml(&closed, 1, 2), "");
}

TEST(DatasetCopyRecord, CopiesSharedFieldsButNotExcludedOnesAndDoesNotPost) {
  auto source = Workers(2);
  source->Next();
  ClientDataSet target;
  target.FieldDefs().Add("COD", FieldType::Integer);
  target.FieldDefs().Add("NOM", FieldType::String, 20);
  target.FieldDefs().Add("FOTO", FieldType::Blob);
  target.FieldDefs().Add("SOLO_DESTINO", FieldType::String, 5);
  target.CreateDataSet();

  // Exclusions are trimmed and compared without case, so " nom " keeps NOM out. SAL has no
  // counterpart in the target and is skipped.
  CopyRecord(&target, source.get(), {" nom "});
  EXPECT_EQ(target.State(), data::DataSetState::Insert);  // an empty target appends
  EXPECT_EQ(target.FieldByName("COD")->AsInteger(), 2);
  EXPECT_TRUE(target.FieldByName("NOM")->IsNull());
  EXPECT_EQ(target.FieldByName("FOTO")->AsBytes(), QByteArray("\x01\x02", 2));
  target.FieldByName("SOLO_DESTINO")->SetAsString("x");
  // The copy leaves the insert pending, so the caller has to post it.
  target.Post();

  // A target with records goes to edit; equal values are not written again.
  int changes = 0;
  target.FieldByName("COD")->SetOnChange([&](data::Field*) { ++changes; });
  // COD is 2 on both sides and is left alone, while NOM, still null in the target, is filled this
  // time.
  CopyRecord(&target, source.get(), {});
  EXPECT_EQ(target.State(), data::DataSetState::Edit);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(target.FieldByName("NOM")->AsString(), "Trabajador 2");
  EXPECT_EQ(target.FieldByName("SOLO_DESTINO")->AsString(), "x");
  // Back to browse, so that the last check can tell whether copying from an empty source opens an
  // edit.
  target.Cancel();

  auto emptySource = Workers(0);
  CopyRecord(&target, emptySource.get(), {});
  EXPECT_EQ(target.State(), data::DataSetState::Browse);
}

TEST(DatasetCopyRecords, AppendsEveryRecordInOrderAndRestoresPositions) {
  auto source = Workers(3);
  source->SetRecNo(2);
  ClientDataSet target;
  // Field order differs from the source on purpose: values must be matched by name, not by
  // position.
  target.FieldDefs().Add("NOM", FieldType::String, 20);
  target.FieldDefs().Add("COD", FieldType::Integer);
  target.CreateDataSet();
  target.AppendRecord({"previo", 0});
  target.Edit();
  target.FieldByName("NOM")->SetAsString("sin guardar");

  CopyRecords(&target, source.get());
  EXPECT_EQ(target.RecordCount(), 4);
  EXPECT_EQ(target.RecNo(), 1);
  EXPECT_EQ(target.FieldByName("NOM")->AsString(), "previo");  // its pending edit was cancelled
  target.Last();
  EXPECT_EQ(target.FieldByName("COD")->AsInteger(), 3);
  EXPECT_EQ(source->RecNo(), 2);

  CopyRecords(&target, Workers(0).get());
  EXPECT_EQ(target.RecordCount(), 4);
}

}  // namespace
}  // namespace orvane
