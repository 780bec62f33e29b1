/*
 * Checks how a client dataset behaves through its public calls: states, cursor movement, editing,
 * events, bookmarks, and calculated and lookup fields. Many tests start from the same three
 * employee records, act on them, then check state, position, field values or the exact error text.
 * Steps within a test build on each other, because the cursor, the edit state and the installed
 * handlers stay in the dataset between calls.
 */
#include <gtest/gtest.h>

#include "dataset_fixture.h"
#include "platform/data/client_dataset.h"
#include "platform/rtl/exception.h"

namespace orvane::data {
namespace {

using test::Column;
using test::MakeEmployees;

// SAL rises with COD, so sorting by SAL keeps this order until a test changes a salary.
VariantList ThreeEmployees() {
  return {Variant({1, "Ana", 100.5, Variant::Null()}), Variant({2, "Luis", 200.0, Variant::Null()}),
          Variant({3, "Marta", 300.0, Variant::Null()})};
}

// Expects the call to raise DatabaseError with exactly that message.
template <typename F>
void ExpectDatabaseError(F&& call, const QString& message) {
  // An exception that is not a DatabaseError leaves this helper and makes gtest fail the calling
  // test.
  try {
    call();
    ADD_FAILURE() << "no error raised; expected: " << message.toStdString();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

TEST(DataSetStates, ClosedDatasetRefusesWorkAndReportsNoRecords) {
  ClientDataSet ds;
  ds.SetName("CdsTmp");
  ds.FieldDefs().Add("A", FieldType::Integer);
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.State(), DataSetState::Inactive);
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.RecNo(), 0);
  ExpectDatabaseError([&] { ds.Next(); },
                      "CdsTmp: Cannot perform this operation on a closed dataset");
  // Field definitions alone are not enough for Open, which wants a provider or a data packet.
  // CreateDataSet builds an empty dataset from them and leaves it in browse state.
  ExpectDatabaseError([&] { ds.Open(); }, "CdsTmp: Missing data provider or data packet");
  ds.CreateDataSet();
  EXPECT_EQ(ds.State(), DataSetState::Browse);
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
}

TEST(DataSetStates, EditingRulesRaiseThePlatformErrors) {
  auto ds = MakeEmployees(ThreeEmployees());
  ExpectDatabaseError([&] { ds->FieldByName("NOM")->SetAsString("x"); },
                      "CdsEmpleados: Dataset not in edit or insert mode");
  ExpectDatabaseError([&] { ds->Post(); }, "CdsEmpleados: Dataset not in edit or insert mode");
  ExpectDatabaseError([&] { ds->FieldByName("NADA"); }, "CdsEmpleados: Field 'NADA' not found");
  // Both lookups ignore case and differ on a miss: FieldByName raises, FindField returns null.
  EXPECT_EQ(ds->FindField("nom"), ds->FieldByName("NOM"));
  EXPECT_EQ(ds->FindField("NADA"), nullptr);

  // A required field left null stops the post; the record stays in insert state.
  ds->Append();
  ds->FieldByName("NOM")->SetAsString("Sin código");
  ExpectDatabaseError([&] { ds->Post(); }, "CdsEmpleados: Field 'COD' must have a value");
  EXPECT_EQ(ds->State(), DataSetState::Insert);
  // The record is still open after the failed post, so supplying COD and posting again stores it:
  // 3 + 1 = 4.
  ds->FieldByName("COD")->SetAsInteger(4);
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 4);

  // Read-only fields and datasets refuse writes.
  ds->FieldByName("SAL")->SetReadOnly(true);
  ds->Edit();
  ExpectDatabaseError([&] { ds->FieldByName("SAL")->SetAsFloat(1); },
                      "CdsEmpleados: Field 'SAL' cannot be modified");
  ds->Cancel();
  ds->SetReadOnly(true);
  ExpectDatabaseError([&] { ds->Edit(); }, "CdsEmpleados: Cannot modify a read-only dataset");
  ExpectDatabaseError([&] { ds->Append(); }, "CdsEmpleados: Cannot modify a read-only dataset");
  ExpectDatabaseError([&] { ds->Delete(); }, "CdsEmpleados: Cannot modify a read-only dataset");
  EXPECT_EQ(ds->State(), DataSetState::Browse);
}

TEST(DataSetStates, EditOnEmptyDatasetInsertsAndDeleteOnEmptyFails) {
  auto ds = MakeEmployees();
  // With nothing to edit, Edit opens a new record instead. Cancel drops it and leaves the dataset
  // empty again, which is why the Delete fails.
  ds->Edit();
  EXPECT_EQ(ds->State(), DataSetState::Insert);
  ds->Cancel();
  ExpectDatabaseError([&] { ds->Delete(); },
                      "CdsEmpleados: Cannot perform this operation on an empty dataset");
}

TEST(DataSetNavigation, BofEofAndRecNoFollowThePlatformRules) {
  auto ds = MakeEmployees(ThreeEmployees());
  EXPECT_TRUE(ds->Bof());
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 1);
  ds->Next();
  EXPECT_FALSE(ds->Bof());
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Luis");
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_EQ(ds->MoveBy(1), 0);  // at the end: nothing moves
  // MoveBy returns the signed distance really covered: from record 3, a request for -5 stops at
  // record 1 and gives -2. Running into the start also sets Bof.
  EXPECT_EQ(ds->MoveBy(-5), -2);
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 1);
  ds->SetRecNo(3);
  EXPECT_EQ(ds->FieldByName("COD")->AsInteger(), 3);
  // Standing on the last record is not yet Eof: SetRecNo(3) leaves it false until Next fails to
  // move, whereas Last set it at once.
  EXPECT_FALSE(ds->Eof());
  ds->Next();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(Column(*ds, "NOM"), QStringList({"Ana", "Luis", "Marta"}));
}

TEST(DataSetEditing, InsertGoesBeforeTheCurrentRecordAppendAtTheEnd) {
  auto ds = MakeEmployees(ThreeEmployees());
  ds->SetRecNo(2);
  ds->Insert();
  // A record that is not yet posted has no position. Once posted it takes place 2 and pushes Luis
  // to 3.
  EXPECT_EQ(ds->RecNo(), 0);
  ds->FieldByName("COD")->SetAsInteger(9);
  ds->FieldByName("NOM")->SetAsString("Nuevo");
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 2);
  ds->Append();
  ds->FieldByName("COD")->SetAsInteger(10);
  ds->FieldByName("NOM")->SetAsString("Final");
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 5);
  EXPECT_EQ(Column(*ds, "NOM"), QStringList({"Ana", "Nuevo", "Luis", "Marta", "Final"}));
}

TEST(DataSetEditing, MovingPostsModifiedRecordsAndDropsUntouchedNewOnes) {
  auto ds = MakeEmployees(ThreeEmployees());
  ds->Edit();
  // This write marks the record as modified, so Next stores it before moving. First then returns
  // to it to show that the text was kept.
  ds->FieldByName("NOM")->SetAsString("Anabel");
  ds->Next();  // posts
  EXPECT_EQ(ds->State(), DataSetState::Browse);
  ds->First();
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Anabel");

  ds->Append();  // nothing written: moving away cancels it
  ds->First();
  EXPECT_EQ(ds->RecordCount(), 3);
}

TEST(DataSetEditing, CancelRestoresAndDeleteMovesToTheNextRecord) {
  auto ds = MakeEmployees(ThreeEmployees());
  ds->Edit();
  ds->FieldByName("SAL")->SetAsFloat(1);
  EXPECT_TRUE(ds->Modified());
  ds->Cancel();
  EXPECT_DOUBLE_EQ(ds->FieldByName("SAL")->AsFloat(), 100.5);

  ds->Delete();  // first record
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Luis");
  ds->Last();
  ds->Delete();  // last record: the cursor goes back and Eof is set
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Luis");
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(DataSetEditing, AutoIncFieldsNumberNewRecords) {
  ClientDataSet ds;
  ds.FieldDefs().Add("ID", FieldType::AutoInc);
  ds.FieldDefs().Add("T", FieldType::String, 5);
  ds.CreateDataSet();
  // The null given for ID is replaced by the next number, 1 and then 2. AppendRecord leaves the
  // cursor on the record it added, so the check reads the second one.
  ds.AppendRecord({Variant(), "a"});
  ds.AppendRecord({Variant(), "b"});
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(ds.FieldByName("ID")->ClassName(), "TAutoIncField");
}

TEST(DataSetEditing, FailedAppendRecordLeavesNoHalfRecord) {
  auto ds = MakeEmployees(ThreeEmployees());
  // The missing COD fails the post as it does after a plain Append, but AppendRecord also drops
  // the record and returns to browse state instead of staying in insert.
  EXPECT_THROW(ds->AppendRecord({Variant(), "Sin código"}), DatabaseError);
  EXPECT_EQ(ds->State(), DataSetState::Browse);
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_THROW(ds->AppendRecord({"x"}), ConvertError);
  EXPECT_EQ(ds->RecordCount(), 3);
}

// --- events ------------------------------------------------------------------------------------

class EventLog {
 public:
  // Installs handlers that append their own names, so the order of the list is the order of
  // firing. They capture the address of this log, so it must not be copied or moved while they are
  // installed.
  explicit EventLog(DataSet* ds) {
    auto record = [this](const char* name) { return [this, name](DataSet*) { events << name; }; };
    ds->SetBeforeOpen(record("BeforeOpen"));
    ds->SetAfterOpen(record("AfterOpen"));
    ds->SetBeforeClose(record("BeforeClose"));
    ds->SetAfterClose(record("AfterClose"));
    ds->SetBeforeInsert(record("BeforeInsert"));
    ds->SetAfterInsert(record("AfterInsert"));
    ds->SetBeforeEdit(record("BeforeEdit"));
    ds->SetAfterEdit(record("AfterEdit"));
    ds->SetBeforePost(record("BeforePost"));
    ds->SetAfterPost(record("AfterPost"));
    ds->SetBeforeCancel(record("BeforeCancel"));
    ds->SetAfterCancel(record("AfterCancel"));
    ds->SetBeforeDelete(record("BeforeDelete"));
    ds->SetAfterDelete(record("AfterDelete"));
    ds->SetBeforeScroll(record("BeforeScroll"));
    ds->SetAfterScroll(record("AfterScroll"));
    ds->SetOnNewRecord(record("OnNewRecord"));
  }
  // Hands over the collected names and leaves an empty list, so each call covers only the events
  // since the one before.
  QStringList Take() { return std::exchange(events, {}); }
  QStringList events;
};

TEST(DataSetEvents, BeforeAndAfterPairsComeInThePlatformOrder) {
  auto ds = MakeEmployees(ThreeEmployees());
  EventLog log(ds.get());
  // The cases share one dataset and run in this order, each starting where the one before left the
  // cursor. Moving or removing a case can change the events of those after it.
  const struct {
    const char* what;
    std::function<void()> action;
    QStringList expected;
  } cases[] = {
      {"scroll", [&] { ds->Next(); }, {"BeforeScroll", "AfterScroll"}},
      {"scroll past the end does nothing",
       [&] {
         // From record 2, Last moves to record 3 and fires the one expected pair. Next cannot move
         // and fires nothing.
         ds->Last();
         ds->Next();
       },
       {"BeforeScroll", "AfterScroll"}},
      {"edit and post",
       [&] {
         ds->Edit();
         ds->FieldByName("NOM")->SetAsString("X");
         ds->Post();
       },
       {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}},
      {"edit and cancel",
       [&] {
         ds->Edit();
         ds->Cancel();
       },
       {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}},
      {"insert and cancel",
       [&] {
         // Entering the new record and leaving it through Cancel both count as scrolling, so the
         // scroll pair appears twice, each time with AfterScroll as the last event.
         ds->Insert();
         ds->Cancel();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel",
        "BeforeScroll", "AfterCancel", "AfterScroll"}},
      {"append and post",
       [&] {
         ds->Append();
         ds->FieldByName("COD")->SetAsInteger(7);
         ds->Post();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost",
        "AfterPost"}},
      {"delete",
       [&] { ds->Delete(); },
       {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
      {"close and open",
       [&] {
         // CreateDataSet is what opens the dataset again. Opening reports AfterScroll without
         // BeforeScroll, as there is no record to leave.
         ds->Close();
         ds->CreateDataSet();
       },
       {"BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen", "AfterScroll"}},
  };
  for (const auto& c : cases) {
    log.Take();
    c.action();
    EXPECT_EQ(log.Take(), c.expected) << c.what;
  }
}

TEST(DataSetEvents, HandlersCanBeReadBackAndChained) {
  auto ds = MakeEmployees(ThreeEmployees());
  QStringList calls;
  ds->SetAfterScroll([&](DataSet*) { calls << "first"; });
  // Copies the handler before its slot is overwritten. The new handler holds its own copy and sets
  // the order by calling it before adding "second".
  const DataSetNotifyEvent previous = ds->AfterScroll();
  ds->SetAfterScroll([&, previous](DataSet* d) {
    previous(d);
    calls << "second";
  });
  ds->Next();
  EXPECT_EQ(calls, QStringList({"first", "second"}));
}

TEST(DataSetEvents, BeforePostCanRejectAndPostErrorCanRetry) {
  auto ds = MakeEmployees(ThreeEmployees());
  // An exception from BeforePost reaches the caller of Post and leaves the edit open.
  ds->SetBeforePost([](DataSet*) { throw DatabaseError("rechazado"); });
  ds->Edit();
  ds->FieldByName("NOM")->SetAsString("X");
  EXPECT_THROW(ds->Post(), DatabaseError);
  EXPECT_EQ(ds->State(), DataSetState::Edit);
  ds->SetBeforePost(nullptr);

  // The post error handler fills the missing value and asks to try again.
  ds->Cancel();
  ds->Append();
  int errors = 0;
  // The answer goes back to Post through the action reference. The record is still in insert
  // state, so the handler may write fields, and Retry makes Post try again. With COD set to 99 the
  // second try succeeds, so errors ends at 1.
  ds->SetOnPostError([&](DataSet* d, const Exception& e, DataAction& action) {
    ++errors;
    EXPECT_EQ(e.Message(), "CdsEmpleados: Field 'COD' must have a value");
    d->FieldByName("COD")->SetAsInteger(99);
    action = DataAction::Retry;
  });
  ds->Post();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(ds->FieldByName("COD")->AsInteger(), 99);

  // COD is missing again, so this post reaches the new error handler, whose Abort gives the caller
  // an AbortError.
  ds->Append();
  ds->SetOnPostError(
      [](DataSet*, const Exception&, DataAction& action) { action = DataAction::Abort; });
  EXPECT_THROW(ds->Post(), AbortError);
}

TEST(DataSetEvents, FieldValidateSeesTheNewValueAndCanRejectIt) {
  auto ds = MakeEmployees(ThreeEmployees());
  Field* sal = ds->FieldByName("SAL");
  QStringList seen;
  // Reading the field inside OnValidate gives the new value, not the one held so far. Throwing
  // rejects it: -1 is seen here but never reaches OnChange, and the field stays at 5.
  sal->SetOnValidate([&](Field* f) {
    seen << f->AsString();
    if (f->AsFloat() < 0) throw ConvertError("negativo");
  });
  sal->SetOnChange([&](Field* f) { seen << "change " + f->AsString(); });
  ds->Edit();
  sal->SetAsFloat(5);
  EXPECT_THROW(sal->SetAsFloat(-1), ConvertError);
  EXPECT_DOUBLE_EQ(sal->AsFloat(), 5);
  EXPECT_EQ(seen, QStringList({"5", "change 5", "-1"}));
}

// --- bookmarks ---------------------------------------------------------------------------------

TEST(DataSetBookmarks, ReturnToTheRecordAcrossReorderingAndRefuseDeletedOnes) {
  auto ds = MakeEmployees(ThreeEmployees());
  ds->SetRecNo(2);
  // The bookmark stands for the record, not for place 2. It must still find Luis after his SAL of
  // 500 passes Marta's 300 and he moves to place 3.
  const Bookmark luis = ds->Bookmark();
  ds->SetIndexFieldNames("SAL");
  ds->Edit();
  ds->FieldByName("SAL")->SetAsFloat(500);
  ds->Post();  // Luis moves to the end
  ds->First();
  ds->GotoBookmark(luis);
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "Luis");
  EXPECT_EQ(ds->RecNo(), 3);
  ds->First();
  // Bookmarks compare by the current order, so Ana at place 1 against Luis at 3 gives a negative
  // result.
  EXPECT_LT(ds->CompareBookmarks(ds->Bookmark(), luis), 0);

  ds->GotoBookmark(luis);
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(luis));
  ExpectDatabaseError([&] { ds->GotoBookmark(luis); }, "CdsEmpleados: Record not found");
  ds->Close();
  ds->CreateDataSet();
  EXPECT_FALSE(ds->BookmarkValid(luis));
}

// --- calculated and lookup fields --------------------------------------------------------------

TEST(DataSetCalculatedFields, ComputedForEveryRecordAndWhileEditing) {
  ClientDataSet ds;
  ds.AddField("PRECIO", FieldType::Float);
  ds.AddField("CANT", FieldType::Integer);
  Field* total = ds.AddField("TOTAL", FieldType::Float, 0, FieldKind::Calculated);
  int calls = 0;
  // While this handler runs the state is CalcFields, which lets it write TOTAL without an edit.
  // For the two records below it computes 2.5 * 4 = 10 and 1.0 * 3 = 3.
  ds.SetOnCalcFields([&](DataSet* d) {
    ++calls;
    EXPECT_EQ(d->State(), DataSetState::CalcFields);
    d->FieldByName("TOTAL")->SetAsFloat(d->FieldByName("PRECIO")->AsFloat() *
                                        d->FieldByName("CANT")->AsInteger());
  });
  ds.CreateDataSet();
  ds.AppendRecord({2.5, 4});
  ds.AppendRecord({1.0, 3});
  ds.First();
  EXPECT_DOUBLE_EQ(total->AsFloat(), 10);
  ds.Next();
  EXPECT_DOUBLE_EQ(total->AsFloat(), 3);
  ds.Edit();
  ds.FieldByName("CANT")->SetAsInteger(10);
  EXPECT_DOUBLE_EQ(total->AsFloat(), 10);  // follows the edit at once
  ds.Cancel();
  EXPECT_DOUBLE_EQ(total->AsFloat(), 3);
  {
    // Fields read as record 1 inside this block. When the scope ends they read as record 2 again,
    // with a total of 3.
    RecordScope first(&ds, 1);
    EXPECT_DOUBLE_EQ(total->AsFloat(), 10);
  }
  EXPECT_DOUBLE_EQ(total->AsFloat(), 3);
  EXPECT_GT(calls, 0);
  EXPECT_TRUE(total->Calculated());
  EXPECT_EQ(total->FieldNo(), 0);
  // This dataset was given no name, so its message has no prefix.
  ExpectDatabaseError([&] { ds.FieldByName("PRECIO")->SetAsFloat(1); },
                      "Dataset not in edit or insert mode");
}

TEST(DataSetLookupFields, ShowTheValueOfAnotherDatasetAndWriteTheKeyBack) {
  // Declared before empleados, so it is destroyed after the dataset whose lookup field is given
  // its address.
  ClientDataSet cargos;
  cargos.FieldDefs().Add("COD_CARG", FieldType::Integer);
  cargos.FieldDefs().Add("NOM_CARG", FieldType::String, 30);
  cargos.CreateDataSet();
  cargos.AppendRecord({10, "Analista"});
  cargos.AppendRecord({20, "Contador"});

  ClientDataSet empleados;
  empleados.AddField("NOM", FieldType::String, 20);
  empleados.AddField("CARGO", FieldType::Integer);
  Field* nombreCargo = empleados.AddField("NOM_CARGO", FieldType::String, 30, FieldKind::Lookup);
  // CARGO is matched against COD_CARG in cargos, and the field shows NOM_CARG of the match: 20
  // gives Contador, 99 gives null.
  nombreCargo->SetLookupDataSet(&cargos);
  nombreCargo->SetKeyFields("CARGO");
  nombreCargo->SetLookupKeyFields("COD_CARG");
  nombreCargo->SetLookupResultField("NOM_CARG");
  empleados.CreateDataSet();
  empleados.AppendRecord({"Ana", 20});
  empleados.AppendRecord({"Luis", 99});
  empleados.First();
  EXPECT_EQ(nombreCargo->AsString(), "Contador");
  EXPECT_TRUE(nombreCargo->Lookup());
  empleados.Next();
  EXPECT_TRUE(nombreCargo->IsNull());  // no such key

  empleados.Edit();
  // Writing the shown text works backwards: Analista is found in cargos and its key, 10, is put
  // into CARGO.
  nombreCargo->SetAsString("Analista");
  EXPECT_EQ(empleados.FieldByName("CARGO")->AsInteger(), 10);
  empleados.Post();
  EXPECT_EQ(nombreCargo->AsString(), "Analista");
}

}  // namespace
}  // namespace orvane::data
