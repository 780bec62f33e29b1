/*
 * Checks how a client dataset logs changes, undoes or settles them, and hands them to a provider.
 * The tests start from a small table whose log has already been merged, so the change count begins
 * at zero and shows only the test's own edits. Edits work on the current record, so the cursor
 * position left by one step decides what the next one touches. The reconcile tests override
 * ApplyDelta to refuse some rows; ApplyUpdates then brings refusals to the handler, whose action
 * settles what becomes of the change.
 */
#include <gtest/gtest.h>

#include "dataset_fixture.h"
#include "platform/data/client_dataset.h"
#include "platform/rtl/exception.h"

namespace orvane::data {
namespace {

using test::Column;
using test::MakeEmployees;

std::unique_ptr<ClientDataSet> ThreeEmployees() {
  return MakeEmployees(
      {Variant({1, "Ana", 10.0}), Variant({2, "Luis", 20.0}), Variant({3, "Marta", 30.0})});
}

// Writes to the current record, so callers place the cursor first. Each call that alters the text
// is one post, and so one step for UndoLastChange.
void SetName(DataSet& ds, const char* name) {
  ds.Edit();
  ds.FieldByName("NOM")->SetAsString(name);
  ds.Post();
}

TEST(ChangeLog, CountsChangedRecordsAndUndoesThemInOrder) {
  auto ds = ThreeEmployees();
  EXPECT_EQ(ds->ChangeCount(), 0);
  SetName(*ds, "Anabel");
  SetName(*ds, "Anabela");  // the same record again
  // The count goes by record, not by post: two posts on one record give 1, though both can still
  // be undone separately further down.
  EXPECT_EQ(ds->ChangeCount(), 1);
  EXPECT_EQ(ds->UpdateStatus(), UpdateStatus::Modified);
  // The old value is the one from the last merge, not the "Anabel" of the post in between.
  EXPECT_EQ(ds->FieldByName("NOM")->OldValue().ToString(), "Ana");
  ds->AppendRecord({4, "Nuevo"});
  ds->SetRecNo(2);
  ds->Delete();
  EXPECT_EQ(ds->ChangeCount(), 3);

  ds->Edit();  // an edit without changes logs nothing
  ds->Post();
  EXPECT_EQ(ds->ChangeCount(), 3);

  // With true the cursor goes to the restored record, so the next line can read Luis without
  // moving.
  EXPECT_TRUE(ds->UndoLastChange(true));  // the delete
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Luis");
  EXPECT_TRUE(ds->UndoLastChange(false));  // the insert
  EXPECT_EQ(Column(*ds, "NOM"), QStringList({"Anabela", "Luis", "Marta"}));
  // Column() left the cursor on the last record; reading "Anabel" next works only because the undo
  // moves back to the first one.
  EXPECT_TRUE(ds->UndoLastChange(true));
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Anabel");
  EXPECT_TRUE(ds->UndoLastChange(true));
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Ana");
  EXPECT_EQ(ds->UpdateStatus(), UpdateStatus::Unmodified);
  // Three changed records took four undo steps, as the first had been posted twice. With the log
  // empty the call returns false.
  EXPECT_FALSE(ds->UndoLastChange(true));
}

TEST(ChangeLog, RewritingTheSameWideTextLogsNothing) {
  auto ds = ThreeEmployees();
  SetName(*ds, "☃ Ümit");  // kept as UTF-16, after an odd number of fixed bytes
  // Makes the wide text the baseline. Without this the first SetName would already leave a count
  // of 1 and hide what the loop checks.
  ds->MergeChangeLog();
  for (int i = 0; i < 20; ++i) SetName(*ds, "☃ Ümit");
  EXPECT_EQ(ds->ChangeCount(), 0);
}

TEST(ChangeLog, CancelMergeAndRevert) {
  auto ds = ThreeEmployees();
  SetName(*ds, "X");
  ds->AppendRecord({4, "Nuevo"});
  ds->First();
  ds->Next();
  ds->Delete();
  ds->CancelUpdates();
  EXPECT_EQ(ds->ChangeCount(), 0);
  EXPECT_EQ(Column(*ds, "NOM"), QStringList({"Ana", "Luis", "Marta"}));

  SetName(*ds, "X");  // on Marta, the last record after Column()
  ds->AppendRecord({4, "Nuevo"});
  ds->Delete();  // an insert deleted again counts for nothing
  EXPECT_EQ(ds->ChangeCount(), 1);
  ds->Last();
  ds->RevertRecord();
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Marta");
  EXPECT_EQ(ds->ChangeCount(), 0);

  ds->First();
  ds->Delete();
  // Deleting Ana leaves the cursor on the record after it, so this renames Luis.
  SetName(*ds, "Luisa");
  ds->MergeChangeLog();
  EXPECT_EQ(ds->ChangeCount(), 0);
  EXPECT_EQ(ds->UpdateStatus(), UpdateStatus::Unmodified);
  EXPECT_EQ(Column(*ds, "NOM"), QStringList({"Luisa", "Marta"}));
  ds->CancelUpdates();  // nothing left to undo
  EXPECT_EQ(Column(*ds, "NOM"), QStringList({"Luisa", "Marta"}));
}

TEST(ChangeLog, WithoutLoggingChangesAreFinal) {
  auto ds = ThreeEmployees();
  ds->SetLogChanges(false);
  SetName(*ds, "X");
  ds->AppendRecord({4, "Nuevo"});
  // AppendRecord leaves the cursor on the new record, so this removes record 4 and the three
  // others stay.
  ds->Delete();
  EXPECT_EQ(ds->ChangeCount(), 0);
  ds->CancelUpdates();
  EXPECT_EQ(Column(*ds, "NOM"), QStringList({"X", "Luis", "Marta"}));
}

TEST(ChangeLog, DeltaHoldsKindsAndOriginalAndNewValues) {
  auto ds = ThreeEmployees();
  ds->Edit();
  ds->FieldByName("SAL")->Clear();
  ds->Post();
  ds->Next();
  ds->Delete();
  ds->AppendRecord({4, "Nuevo", 40.0});
  const Delta delta = ds->GetDelta();
  // Stops the test here if the count is off, since the lines below index rows 0 to 2.
  ASSERT_EQ(delta.Rows.size(), 3u);
  EXPECT_EQ(delta.Columns.Count(), 4);
  EXPECT_EQ(delta.ColumnIndex("sal"), 2);

  const DeltaRow& modified = delta.Rows[0];
  EXPECT_EQ(modified.Kind, UpdateKind::Modify);
  EXPECT_DOUBLE_EQ(modified.OldValues[2].ToDouble(), 10);
  EXPECT_TRUE(modified.NewValues[2].IsNull());
  EXPECT_TRUE(modified.Changed(2));
  EXPECT_FALSE(modified.Changed(1));

  EXPECT_EQ(delta.Rows[1].Kind, UpdateKind::Delete);
  EXPECT_EQ(delta.Rows[1].OldValues[1].ToString(), "Luis");
  // A deleted row has no new values at all, so code that walks a delta must look at Kind before it
  // indexes NewValues.
  EXPECT_TRUE(delta.Rows[1].NewValues.empty());
  EXPECT_EQ(delta.Rows[2].Kind, UpdateKind::Insert);
  EXPECT_EQ(delta.Rows[2].NewValues[1].ToString(), "Nuevo");
  EXPECT_TRUE(delta.Rows[2].Changed(0));
  // FEC was not given for the new record, and a column left null in an insert does not count as
  // changed.
  EXPECT_FALSE(delta.Rows[2].Changed(3));
}

// A provider that refuses the rows whose NOM starts with "!", and knows the current value of
// the records it refuses.
class RefusingDataSet : public ClientDataSet {
 public:
  // Counts accepted rows over the life of the object, across calls to ApplyUpdates.
  int applied = 0;

 protected:
  std::vector<UpdateError> ApplyDelta(const Delta& delta, int) override {
    std::vector<UpdateError> errors;
    for (size_t i = 0; i < delta.Rows.size(); ++i) {
      const DeltaRow& row = delta.Rows[i];
      // Deleted rows carry only old values, so their name has to be read from there; indexing
      // NewValues would run past an empty list.
      const VariantList& values = row.Kind == UpdateKind::Delete ? row.OldValues : row.NewValues;
      if (values[1].ToString().startsWith('!')) {
        UpdateError e;
        // The index into delta.Rows ties the error to its change; a row without an error counts as
        // applied.
        e.Row = static_cast<int>(i);
        e.Message = "Registro bloqueado";
        e.ErrorCode = 7;
        // One value per column, in the order COD, NOM, SAL, FEC.
        e.CurrentValues = {values[0], "Servidor", 99.0, Variant::Null()};
        errors.push_back(e);
      } else {
        ++applied;
      }
    }
    return errors;
  }
};

// Builds its own table because MakeEmployees creates a plain ClientDataSet, which lacks the
// override. NOM has to stay the second column, as ApplyDelta reads it by position.
std::unique_ptr<RefusingDataSet> Refusing() {
  auto ds = std::make_unique<RefusingDataSet>();
  ds->FieldDefs().Add("COD", FieldType::Integer);
  ds->FieldDefs().Add("NOM", FieldType::String, 20);
  ds->FieldDefs().Add("SAL", FieldType::Float);
  ds->FieldDefs().Add("FEC", FieldType::Date);
  ds->CreateDataSet();
  ds->AppendRecord({1, "Ana", 1.0});
  ds->AppendRecord({2, "Luis", 2.0});
  ds->MergeChangeLog();
  ds->First();
  return ds;
}

TEST(Reconcile, AppliedRowsAreMergedAndRefusedOnesFollowTheAction) {
  // Only Skip, Abort and Correct keep the change in the log. Merge drops it but keeps the new
  // value, Cancel goes back to the old value, and Refresh takes the provider's current one.
  const struct {
    ReconcileAction action;
    int changesLeft;
    const char* nameAfter;
  } cases[] = {
      {ReconcileAction::Skip, 1, "!Ana"},  {ReconcileAction::Abort, 1, "!Ana"},
      {ReconcileAction::Merge, 0, "!Ana"}, {ReconcileAction::Correct, 1, "Corregido"},
      {ReconcileAction::Cancel, 0, "Ana"}, {ReconcileAction::Refresh, 0, "Servidor"},
  };
  for (const auto& c : cases) {
    auto ds = Refusing();
    SetName(*ds, "!Ana");
    ds->Next();
    SetName(*ds, "Luisa");
    int calls = 0;
    ds->SetOnReconcileError(
        [&](ClientDataSet* d, ReconcileError& error, UpdateKind kind, ReconcileAction& action) {
          ++calls;
          EXPECT_EQ(kind, UpdateKind::Modify);
          EXPECT_EQ(error.Message(), "Registro bloqueado");
          EXPECT_EQ(error.ErrorCode(), 7);
          EXPECT_EQ(error.OldValue("NOM").ToString(), "Ana");
          EXPECT_EQ(error.NewValue("NOM").ToString(), "!Ana");
          EXPECT_EQ(error.CurValue("NOM").ToString(), "Servidor");
          EXPECT_EQ(d->FieldByName("COD")->AsInteger(), 1);  // on the refused record
          if (c.action == ReconcileAction::Correct) error.SetNewValue("NOM", "Corregido");
          action = c.action;
        });
    // The result is the number of refused rows: "!Ana" is refused and "Luisa" goes through, so 1.
    EXPECT_EQ(ds->ApplyUpdates(-1), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds->applied, 1);
    EXPECT_EQ(ds->ChangeCount(), c.changesLeft) << int(c.action);
    ds->First();
    EXPECT_EQ(ds->FieldByName("NOM")->AsString(), c.nameAfter) << int(c.action);
    ds->Next();
    EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Luisa");
    // The accepted row is merged whatever happens to the refused one, even under Abort.
    EXPECT_EQ(ds->UpdateStatus(), UpdateStatus::Unmodified);
  }
}

TEST(Reconcile, AbortStopsAskingAndRefusedInsertsAndDeletesStay) {
  auto ds = Refusing();
  ds->AppendRecord({3, "!Nuevo"});
  ds->First();
  SetName(*ds, "!Ana");
  ds->Next();
  SetName(*ds, "!Luis");
  int calls = 0;
  ds->SetOnReconcileError(
      [&](ClientDataSet*, ReconcileError&, UpdateKind, ReconcileAction& action) {
        ++calls;
        action = ReconcileAction::Abort;
      });
  EXPECT_EQ(ds->ApplyUpdates(-1), 3);
  // Abort on the first refusal spares the handler the other two, yet all three still count as
  // errors and stay in the log.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds->ChangeCount(), 3);

  ds->SetOnReconcileError(nullptr);  // no handler: every refused row is skipped
  EXPECT_EQ(ds->ApplyUpdates(-1), 3);
  EXPECT_EQ(ds->ChangeCount(), 3);

  ClientDataSet local;  // no provider at all
  local.FieldDefs().Add("A", FieldType::Integer);
  local.CreateDataSet();
  local.AppendRecord({1});
  EXPECT_THROW(local.ApplyUpdates(-1), DatabaseError);
  // The failed call leaves the log as it was, so the insert is still pending.
  EXPECT_EQ(local.ChangeCount(), 1);
}

}  // namespace
}  // namespace orvane::data
