/*
 * Runs the client dataset against a test server and follows a change from the local log to the
 * server's tables. The fixture logs a connection in and hands it to the dataset, and each test
 * then sets a statement and opens or executes it. Post and Delete send their change at once unless
 * auto-apply is off. When the server refuses a change, the reconcile handler decides whether an
 * exception is raised, the change stays in the log or it is dropped. Some tests use a second
 * dataset on the same connection to read the stored data or to play another user.
 */
#include "remote/VClientDataSet.h"

#include <gtest/gtest.h>

#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "remote/VDCOMConnection.h"
#include "test_server.h"

namespace orvane {
namespace {

class VClientDataSetTest : public ::testing::Test {
 protected:
  // The login comes first because the datasets work through this connection. The name set here is
  // the prefix expected in the error text of a refused post.
  void SetUp() override {
    test::LoginAs(cnx_, server_);
    cds_.SetName(QStringLiteral("CdsTemporal"));
    cds_.SetRemoteServer(&cnx_);
    cds_.SetProviderName(QStringLiteral("DtsPTemporal"));
  }

  QString ScalarOf(const QString& sql) {
    VClientDataSet q;
    q.SetRemoteServer(&cnx_);
    q.SetProviderName(QStringLiteral("DtsPTemporal"));
    q.SetCommandText(sql);
    q.Open();
    return q.Eof() ? QStringLiteral("<none>") : q.Fields()[0]->AsString();
  }

  // Declared before the connection and the dataset because members are destroyed in reverse order:
  // the server must outlive both.
  test::TestServer server_;  // each test changes the data
  VDCOMConnection cnx_;
  VClientDataSet cds_;
};

TEST_F(VClientDataSetTest, SqlLinesAndCommandTextStayEqual) {
  cds_.SQL().Add(QStringLiteral("SELECT COD_EMPR, NOM_EMPR"));
  // Each line ends in "\n" in the command text, the last one too, so texts compared with it need
  // that ending.
  EXPECT_EQ(cds_.CommandText(), QStringLiteral("SELECT COD_EMPR, NOM_EMPR\n"));
  cds_.SQL().Add(QStringLiteral("FROM GN_EMPRE"));
  EXPECT_EQ(cds_.CommandText(), QStringLiteral("SELECT COD_EMPR, NOM_EMPR\nFROM GN_EMPRE\n"));
  cds_.Open();
  EXPECT_EQ(cds_.RecordCount(), 2);

  cds_.SetCommandText(QStringLiteral("SELECT *\r\nFROM GN_USUAR"));
  EXPECT_FALSE(cds_.Active()) << "a new command text closes the dataset";
  ASSERT_EQ(cds_.SQL().Count(), 2);
  EXPECT_EQ(cds_.SQL()[1], QStringLiteral("FROM GN_USUAR"));
  EXPECT_EQ(cds_.CommandText(), cds_.SQL().Text());

  cds_.Open();
  cds_.SetSQL({QStringLiteral("SELECT 1 AS UNO FROM GN_EMPRE")});
  EXPECT_FALSE(cds_.Active());
  EXPECT_EQ(cds_.CommandText(), QStringLiteral("SELECT 1 AS UNO FROM GN_EMPRE\n"));
  cds_.SQL().Clear();
  EXPECT_EQ(cds_.CommandText(), QString());

  // streamed from a form: the command text came without the lines
  VClientDataSet loaded;
  // The qualified call reaches the base class setter and so skips the one that fills the SQL
  // lines. Loaded() then has to make up for it.
  loaded.rpc::RemoteDataSet::SetCommandText(QStringLiteral("SELECT 2 FROM GN_EMPRE"));
  loaded.Loaded();
  EXPECT_EQ(loaded.SQL().Count(), 1);

  cds_.SetCommandText(QStringLiteral("SELECT * FROM GN_EMPRE"));
  cds_.SetCompany(5);
  cds_.SetCriteria(QStringLiteral("COD_EMPR = 1"));
  cds_.SetSortCriteria(QStringLiteral("NOM_EMPR"));
  // On this plain statement company, criteria and sort order read back as 0 and empty, and the
  // text gains no filter or ordering.
  EXPECT_EQ(cds_.Company(), 0);
  EXPECT_EQ(cds_.Criteria(), QString());
  EXPECT_EQ(cds_.SortCriteria(), QString());
  EXPECT_EQ(cds_.CommandText(), QStringLiteral("SELECT * FROM GN_EMPRE\n"));
}

// The value is bound by parameter name and picks one company. The field definitions must carry
// type, size and the required flag from the server, not just the names.
TEST_F(VClientDataSetTest, OpensFieldsAndRowsWithParameters) {
  cds_.SetCommandText(QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"));
  cds_.Params()
      .CreateParam(data::FieldType::Smallint, QStringLiteral("PSM_COD_EMPR"))
      .SetAsSmallInt(2);
  cds_.Open();
  ASSERT_EQ(cds_.RecordCount(), 1);
  EXPECT_EQ(cds_.FieldByName(QStringLiteral("NOM_EMPR"))->AsString(),
            QStringLiteral("Nexamark Servicios Ltda."));
  const data::FieldDef* nom = cds_.FieldDefs().Find(QStringLiteral("NOM_EMPR"));
  ASSERT_TRUE(nom);
  EXPECT_EQ(nom->DataType, data::FieldType::FixedChar);
  EXPECT_EQ(nom->Size, 80);
  EXPECT_TRUE(nom->Required);
  EXPECT_EQ(cds_.FieldByName(QStringLiteral("COD_EMPR"))->DataType(), data::FieldType::Smallint);

  cds_.SetCommandText(QStringLiteral("SELECT NADA FROM GN_EMPRE"));
  EXPECT_THROW(cds_.Open(), DatabaseError) << "the server's error reaches the caller";
  EXPECT_FALSE(cds_.Active());

  VClientDataSet orphan;
  EXPECT_THROW(orphan.Open(), DatabaseError);
}

// Each change is read back with ScalarOf, since an empty change log alone would not prove that the
// server stored it. After the first Post the dataset still stands on country 7, so Edit and Delete
// work on that row without a search.
TEST_F(VClientDataSetTest, AutoApplyAfterPostAndDelete) {
  cds_.SetCommandText(
      QStringLiteral("SELECT COD_PAIS, NOM_PAIS, ABR_PAIS FROM GN_PAISE ORDER BY COD_PAIS"));
  cds_.Open();
  cds_.Append();
  cds_.FieldByName(QStringLiteral("COD_PAIS"))->SetAsInteger(7);
  cds_.FieldByName(QStringLiteral("NOM_PAIS"))->SetAsString(QStringLiteral("Séptima S.A."));
  cds_.FieldByName(QStringLiteral("ABR_PAIS"))->SetAsString(QStringLiteral("SEP"));
  cds_.Post();
  EXPECT_EQ(cds_.ChangeCount(), 0);
  EXPECT_EQ(ScalarOf(QStringLiteral("SELECT NOM_PAIS FROM GN_PAISE WHERE COD_PAIS = 7")),
            QStringLiteral("Séptima S.A."));

  cds_.Edit();
  cds_.FieldByName(QStringLiteral("NOM_PAIS"))->SetAsString(QStringLiteral("Séptima Ltda."));
  cds_.Post();
  EXPECT_EQ(ScalarOf(QStringLiteral("SELECT NOM_PAIS FROM GN_PAISE WHERE COD_PAIS = 7")),
            QStringLiteral("Séptima Ltda."));
  cds_.Delete();
  EXPECT_EQ(ScalarOf(QStringLiteral("SELECT NOM_PAIS FROM GN_PAISE WHERE COD_PAIS = 7")),
            QStringLiteral("<none>"));

  cds_.SetAutoApply(false);
  // The statement orders by COD_PAIS, so the first row is country 0, the one the check below reads
  // back unchanged.
  cds_.First();
  cds_.Edit();
  cds_.FieldByName(QStringLiteral("NOM_PAIS"))->SetAsString(QStringLiteral("Sin aplicar"));
  cds_.Post();
  EXPECT_GT(cds_.ChangeCount(), 0);
  EXPECT_EQ(ScalarOf(QStringLiteral("SELECT NOM_PAIS FROM GN_PAISE WHERE COD_PAIS = 0")),
            QStringLiteral("NO DEFINIDO"));
  // Drops the pending edit before the dataset is given another statement.
  cds_.CancelUpdates();

  // a statement without rows
  cds_.SetCommandText(QStringLiteral("UPDATE GN_EMPRE SET PAI_EMPR = 3 WHERE COD_EMPR = 2"));
  // Execute returns the number of rows the statement touched, here the one company with code 2.
  EXPECT_EQ(cds_.Execute(), 1);
}

TEST_F(VClientDataSetTest, RefusedPostRaisesWithTheDatasetName) {
  cds_.SetCommandText(QStringLiteral("SELECT COD_EMPR, NOM_EMPR, NIT_EMPR FROM GN_EMPRE"));
  // With this handler a refusal leaves Post as an exception. The default handler used in the next
  // test answers Skip and lets Post return.
  cds_.SetOnReconcileError(
      [this](data::ClientDataSet* ds, data::ReconcileError& e, data::UpdateKind k,
             data::ReconcileAction& a) { cds_.OrvaneReconcileError(ds, e, k, a); });
  cds_.Open();
  cds_.Append();
  cds_.FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(1);  // already there
  cds_.FieldByName(QStringLiteral("NOM_EMPR"))->SetAsString(QStringLiteral("Duplicada"));
  cds_.FieldByName(QStringLiteral("NIT_EMPR"))->SetAsFloat(1.0);
  try {
    cds_.Post();
    FAIL() << "the duplicate key was accepted";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("CdsTemporal: "))) << e.what();
  }
  EXPECT_EQ(cds_.ChangeCount(), 1) << "the refused change stays in the log";
}

TEST_F(VClientDataSetTest, ReconcileErrorTakesTheDialogAnswer) {
  cds_.SetCommandText(
      QStringLiteral("SELECT COD_EMPR, NOM_EMPR, NIT_EMPR FROM GN_EMPRE ORDER BY 1"));
  cds_.Open();
  // someone else deletes company 2 meanwhile
  VClientDataSet other;
  other.SetRemoteServer(&cnx_);
  other.SetProviderName(QStringLiteral("DtsPTemporal"));
  other.SetCommandText(QStringLiteral("DELETE FROM GN_EMPRE WHERE COD_EMPR = 2"));
  ASSERT_EQ(other.Execute(), 1);

  cds_.Last();
  cds_.Edit();
  cds_.FieldByName(QStringLiteral("NOM_EMPR"))->SetAsString(QStringLiteral("Cambio perdido"));
  cds_.Post();  // the default handler: the platform's default answer, Skip
  EXPECT_EQ(cds_.ChangeCount(), 1);
  EXPECT_EQ(cds_.State(), data::DataSetState::Edit) << "back in edit state to correct it";
  // Leaves the edit state but not the log: the refused change is still there for ApplyUpdates to
  // send again.
  cds_.Cancel();

  QString seen;
  SetReconcileErrorDialog([&](data::DataSet*, data::ReconcileError& e, data::UpdateKind) {
    seen = e.Message();
    return data::ReconcileAction::Cancel;
  });
  // -1 sets no limit on errors, so the refused record does not stop the run and its error reaches
  // the dialog.
  cds_.ApplyUpdates(-1);
  // The dialog is not part of the dataset and its lambda refers to the local "seen", so it must be
  // taken out before the test ends.
  SetReconcileErrorDialog(nullptr);
  EXPECT_EQ(seen, QStringLiteral("Record not found or changed by another user"));
  EXPECT_EQ(cds_.ChangeCount(), 0);
  EXPECT_EQ(cds_.State(), data::DataSetState::Browse);
  // Cancel brings back the values from before the edit. The row stays visible here although the
  // server no longer has it.
  EXPECT_EQ(cds_.FieldByName(QStringLiteral("NOM_EMPR"))->AsString(),
            QStringLiteral("Nexamark Servicios Ltda."));
}

// The refused delete stays in the log while the dataset shows no row. Unlike a refused edit, it
// must leave the state at Browse, because there is no record left to correct.
TEST_F(VClientDataSetTest, RefusedDeletePutsNoRecordIntoEdit) {
  cds_.SetCommandText(
      QStringLiteral("SELECT COD_EMPR, NOM_EMPR, NIT_EMPR FROM GN_EMPRE WHERE COD_EMPR = 2"));
  cds_.Open();
  VClientDataSet other;  // someone else deletes the row first
  other.SetRemoteServer(&cnx_);
  other.SetProviderName(QStringLiteral("DtsPTemporal"));
  other.SetCommandText(QStringLiteral("DELETE FROM GN_EMPRE WHERE COD_EMPR = 2"));
  ASSERT_EQ(other.Execute(), 1);

  cds_.Delete();  // refused; the default handler answers Skip
  EXPECT_EQ(cds_.ChangeCount(), 1);
  EXPECT_EQ(cds_.State(), data::DataSetState::Browse)
      << "an empty dataset put into edit inserts, and the next post sends the delete again";
  EXPECT_EQ(cds_.RecordCount(), 0);
}

TEST_F(VClientDataSetTest, DeletingAnEditedRowDeletesItByItsOriginalKey) {
  cds_.SetCommandText(
      QStringLiteral("SELECT COD_EMPR, NOM_EMPR, NIT_EMPR FROM GN_EMPRE ORDER BY 1"));
  cds_.SetOnReconcileError(
      [this](data::ClientDataSet* ds, data::ReconcileError& e, data::UpdateKind k,
             data::ReconcileAction& a) { cds_.OrvaneReconcileError(ds, e, k, a); });
  // Keeps the edit and the delete in the log so that they go to the server together.
  cds_.SetAutoApply(false);
  cds_.Open();
  cds_.Last();
  cds_.Edit();
  cds_.FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(9);
  cds_.FieldByName(QStringLiteral("NOM_EMPR"))->SetAsString(QStringLiteral("Editada"));
  cds_.Post();
  cds_.Delete();
  // 0 tolerates no error, and the result is the number of errors. The key was edited from 2 to 9,
  // but the server knows the row as 2, so the delete has to look for 2.
  EXPECT_EQ(cds_.ApplyUpdates(0), 0);
  EXPECT_EQ(ScalarOf(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR IN (2, 9)")),
            QStringLiteral("0"));
  // One of the two companies must remain, which shows that the delete did not reach further than
  // its own row.
  EXPECT_EQ(ScalarOf(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")), QStringLiteral("1"));
}

}  // namespace
}  // namespace orvane
