// The providers of the real server: what they return, what they refuse, what they apply.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/exception.h"
#include "test_server.h"

namespace orvane {
namespace {

using rpc::ChangeKind;
using rpc::FieldType;
using test::TestServer;

// Written into server.ini as secret_key. The mailbox test hands the same file to the
// administration tool, so the tool that encrypts and the server that decrypts read one key.
const char kKey[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Each test gets a server of its own on the engine under test and an ADMIN session in cnx_. Open,
// OpenError and Apply wrap the provider calls of that session, so most tests are SQL in and rows,
// messages or counts out. Changes one test makes are seen by its own later calls, which is how the
// tests tell a kept change from one that was undone.
class ProviderTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  // The order matters: the configuration must be on disk before the server starts with its path,
  // and the server must be up before Login can ask for its endpoint. A failed ASSERT here keeps
  // the test body from running with null pointers.
  void SetUp() override {
    const QString config = dir_.filePath(QStringLiteral("server.ini"));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[server]\nsecret_key=") + kKey + "\n");
    // Closing flushes the buffered text, so the server finds the whole file when it reads it.
    f.close();
    server_ = std::make_unique<TestServer>(
        test::TestServerOptions{GetParam(), true, {QStringLiteral("--config"), config}});
    cnx_ = Login(QStringLiteral("ADMIN"));
  }

  // Opens a separate connection and logs it in to company 1 with the demo password. The result
  // code is checked inside by a non-fatal expectation, and the connection is returned either way.
  // A caller that only tests the pointer, as EXPECT_TRUE(Login(...)) does, therefore depends on
  // the check in here to report a refused login.
  std::unique_ptr<rpc::DcomConnection> Login(const QString& user) {
    auto c = std::make_unique<rpc::DcomConnection>();
    c->SetComputerName(server_->Endpoint());
    c->SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
    // The server reads these by position, so the order must stay as it is.
    Variant data{Variant("ORVANE"),    Variant(user),         Variant(TestServer::DemoPassword()),
                 Variant("D"),         Variant::FromInt32(1), Variant("ZPelcora"),
                 Variant("127.0.0.1"), Variant("DCOM")};
    Variant answer, error;
    EXPECT_EQ(c->AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt(),
              0);
    return c;
  }

  // Runs as ADMIN, through DtsPTemporal unless another provider is named. A refusal arrives as an
  // exception, which a test must expect or go through OpenError to read.
  rpc::OpenedData Open(const QString& sql, std::vector<rpc::ProviderParam> params = {},
                       const QString& provider = QStringLiteral("DtsPTemporal")) {
    return cnx_->ProviderOpenAll({provider, sql, std::move(params)});
  }

  // Turns a refusal into its message so that it can be compared. A statement that succeeds gives
  // the text "no error", so tests that accept whatever message the engine words check only that
  // the result differs from it.
  QString OpenError(const QString& sql, const QString& provider = QStringLiteral("DtsPTemporal")) {
    try {
      Open(sql, {}, provider);
    } catch (const Exception& e) {
      return e.Message();
    }
    return QStringLiteral("no error");
  }

  // Sends a batch of row changes against the table behind sql. With maxErrors at -1 the good rows
  // stay although others fail; with 0 a single failure undoes the batch. A null c means the ADMIN
  // session.
  rpc::ApplyResult Apply(const QString& sql, const QStringList& fields,
                         std::vector<rpc::DeltaRow> rows, int maxErrors = -1,
                         rpc::DcomConnection* c = nullptr) {
    return (c ? c : cnx_.get())
        ->ProviderApplyUpdates({QStringLiteral("DtsPTemporal"), sql, {}}, {fields, std::move(rows)},
                               maxErrors);
  }

  // Members are destroyed in reverse order: the connection goes first, then the server, and last
  // the folder holding the server's configuration. Reordering them would remove things still in
  // use.
  QTemporaryDir dir_;
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<rpc::DcomConnection> cnx_;
};

// Finds a field by its exact name, or gives null. The pointer leads into d.fields, so d must
// outlive it; the password test also subtracts the start of that array from it to get the column's
// index.
const rpc::FieldDescriptor* Field(const rpc::OpenedData& d, const char* name) {
  for (const auto& f : d.fields) {
    if (f.name == QLatin1String(name)) return &f;
  }
  return nullptr;
}

TEST_P(ProviderTest, OpenDescribesFieldsFromTheDeclaredTypes) {
  const rpc::OpenedData d =
      Open(QStringLiteral("SELECT COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO, "
                          "COUNT(*) OVER () AS CUANTAS, 'E-' || INI_EMPR AS ETIQUETA "
                          "FROM GN_EMPRE WHERE COD_EMPR >= :DESDE ORDER BY COD_EMPR"),
           {{QStringLiteral("DESDE"), FieldType::SmallInt, Variant(1)}});
  // Fatal, because the checks further down index both rows.
  ASSERT_EQ(d.rows.size(), 2u);
  // Table columns carry their declared type, size and NOT NULL, and COD_EMPR is marked as key. The
  // two computed columns, CUANTAS and ETIQUETA, have no table column to write to, so they are
  // expected read-only and not required. Size is 0 except for the text types.
  struct Expect {
    const char* name;
    FieldType type;
    int size;
    bool required, readOnly, key;
  } expected[] = {
      {"COD_EMPR", FieldType::SmallInt, 0, true, false, true},
      {"INI_EMPR", FieldType::FixedChar, 10, false, false, false},
      {"NOM_EMPR", FieldType::FixedChar, 80, true, false, false},
      {"NIT_EMPR", FieldType::Float, 0, true, false, false},
      {"PAI_EMPR", FieldType::SmallInt, 0, false, false, false},
      {"BMP_REPO", FieldType::Blob, 0, false, false, false},
      {"CUANTAS", FieldType::LargeInt, 0, false, true, false},
      {"ETIQUETA", FieldType::String, 255, false, true, false},
  };
  for (const Expect& e : expected) {
    const rpc::FieldDescriptor* f = Field(d, e.name);
    // Stops here when the column is missing, since the next lines dereference f.
    ASSERT_TRUE(f) << e.name;
    EXPECT_EQ(f->type, e.type) << e.name;
    EXPECT_EQ(f->size, e.size) << e.name;
    EXPECT_EQ(f->required, e.required) << e.name;
    EXPECT_EQ(f->readOnly, e.readOnly) << e.name;
    EXPECT_EQ(f->key, e.key) << e.name;
  }
  // Row values are addressed by their place in the SELECT list: 2 is NOM_EMPR, 5 is BMP_REPO and 7
  // is ETIQUETA, so a change to the list must move these too.
  EXPECT_EQ(d.rows[0][2].ToString(), QStringLiteral("Orvane Demostración S.A."));
  EXPECT_TRUE(d.rows[1][5].IsBytes());
  EXPECT_TRUE(d.rows[1][5].BytesRef().startsWith("\x89PNG"));  // the company's logo
  EXPECT_EQ(d.rows[1][7].ToString(), QStringLiteral("E-NEXSERV"));

  // no row at all still describes the fields
  const rpc::OpenedData empty = Open(QStringLiteral("SELECT * FROM GN_EMPRE WHERE 1 = 0"));
  EXPECT_TRUE(empty.rows.empty());
  // SELECT * lists the nine columns of GN_EMPRE. With no row to look at, their description cannot
  // come from the values.
  EXPECT_EQ(empty.fields.size(), 9u);
}

TEST_P(ProviderTest, LargeResultsArriveInChunks) {
  // The recursive query makes its 30000 rows without needing a table that large, and numbers them
  // so that each row shows its own place.
  const rpc::OpenedData d = Open(QStringLiteral(
      "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 30000) "
      "SELECT I, 'fila ' || I AS TEXTO FROM N ORDER BY I"));
  ASSERT_EQ(d.rows.size(), 30000u);
  EXPECT_EQ(d.rows[29999][0].ToInt(), 30000);
  EXPECT_EQ(d.rows[12345][1].ToString(), QStringLiteral("fila 12346"));
}

TEST_P(ProviderTest, StatementsEachProviderRefuses) {
  EXPECT_EQ(OpenError(QStringLiteral("DELETE FROM GN_SESIO"), QStringLiteral("DtsPQbe")),
            QStringLiteral("DtsPQbe only runs one SELECT statement"));
  EXPECT_EQ(OpenError(QStringLiteral("SELECT * FROM GN_EMPRE"), QStringLiteral("DtsNoExiste")),
            QStringLiteral("Provider not found: DtsNoExiste"));
  // Opening needs a result set, and a plain UPDATE has none. The engine may have run the statement
  // before that is known, so the loop below checks that the value 7 was not kept.
  EXPECT_EQ(OpenError(QStringLiteral("UPDATE GN_EMPRE SET PAI_EMPR = 7")),
            QStringLiteral("CommandText does not return a result set"));
  for (const VariantList& row : Open(QStringLiteral("SELECT PAI_EMPR FROM GN_EMPRE")).rows) {
    EXPECT_NE(row[0].ToInt(), 7) << "the refused statement kept its change";
  }
  // one that answers rows keeps it
  EXPECT_EQ(Open(QStringLiteral("UPDATE GN_EMPRE SET PAI_EMPR = 5 WHERE COD_EMPR = 1 "
                                "RETURNING COD_EMPR"))
                .rows.size(),
            1u);
  EXPECT_EQ(
      Open(QStringLiteral("SELECT PAI_EMPR FROM GN_EMPRE WHERE COD_EMPR = 1")).rows[0][0].ToInt(),
      5);
  // DtsPQbe holds to its SELECT-only rule through Execute as well as through Open.
  EXPECT_THROW(cnx_->ProviderExecute(
                   {QStringLiteral("DtsPQbe"), QStringLiteral("DELETE FROM GN_SESIO"), {}}),
               DatabaseError);
  // Caught by hand instead of with EXPECT_THROW, because the message is checked too. The
  // comparison ignores case since PostgreSQL folds unquoted names to lower case and reports
  // "nada".
  try {
    Open(QStringLiteral("SELECT NADA FROM GN_EMPRE"));
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("NADA"), Qt::CaseInsensitive)) << e.what();
  }
  // the statement without rows runs through Execute
  EXPECT_EQ(cnx_->ProviderExecute({QStringLiteral("DtsPTemporal"),
                                   QStringLiteral("UPDATE GN_EMPRE SET PAI_EMPR = :P"),
                                   {{QStringLiteral("P"), FieldType::SmallInt, Variant(2)}}}),
            2);
  // and the server is still there
  EXPECT_EQ(Open(QStringLiteral("SELECT PAI_EMPR FROM GN_EMPRE")).rows[0][0].ToInt(), 2);

  // nothing of a provider before a login
  rpc::DcomConnection anonymous;
  // Set up with the same endpoint and server name as in Login, but ProgramLogin is not called.
  anonymous.SetComputerName(server_->Endpoint());
  anonymous.SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
  EXPECT_THROW(anonymous.ProviderOpenAll(
                   {QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM GN_EMPRE"), {}}),
               Exception);
}

// A delta row holds the kind, the old values and the new ones; an insert has no old values and a
// delete no new ones. The delete of 7 gives only the key and leaves the other old values empty,
// yet it must find the row.
TEST_P(ProviderTest, UpdatesGoToTheMainTableByKey) {
  const QString sql = QStringLiteral("SELECT COD_PAIS, NOM_PAIS, ABR_PAIS FROM GN_PAISE");
  const QStringList fields{QStringLiteral("COD_PAIS"), QStringLiteral("NOM_PAIS"),
                           QStringLiteral("ABR_PAIS")};
  const Variant keep;  // unchanged field of a modification
  const rpc::ApplyResult result = Apply(
      sql, fields,
      {{ChangeKind::Insert, {}, {Variant::FromInt16(7), Variant("CHILE"), Variant("CHL")}},
       {ChangeKind::Modify,
        {Variant::FromInt16(2), Variant("ECUADOR"), Variant("ECU")},
        {keep, Variant("Ecuador"), keep}},
       {ChangeKind::Insert, {}, {Variant::FromInt16(1), Variant("Duplicada"), Variant("DUP")}},
       {ChangeKind::Modify,
        {Variant::FromInt16(9), Variant("x"), Variant("X")},
        {keep, Variant("y"), keep}},
       {ChangeKind::Delete, {Variant::FromInt16(7), Variant(), Variant()}, {}}});
  // Rows 0, 1 and 4 go through: the insert of 7, the renaming of 2 and the delete of 7. Row 2
  // repeats key 1 and row 3 changes a key 9 that does not exist, so the errors carry the positions
  // 2 and 3 in the batch, counted from 0.
  EXPECT_EQ(result.applied, 3);
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_EQ(result.errors[0].row, 2);
  EXPECT_EQ(result.errors[0].kind, ChangeKind::Insert);
  EXPECT_EQ(result.errors[1].row, 3);
  EXPECT_EQ(result.errors[1].message,
            QStringLiteral("Record not found or changed by another user"));

  const rpc::OpenedData d =
      Open(QStringLiteral("SELECT COD_PAIS, NOM_PAIS FROM GN_PAISE ORDER BY 1"));
  ASSERT_EQ(d.rows.size(), 6u) << "the inserted row 7 was deleted again";
  EXPECT_EQ(d.rows[2][1].ToString(), QStringLiteral("Ecuador"));

  // with no error allowed one refused row undoes them all
  const rpc::ApplyResult strict = Apply(
      sql, fields,
      {{ChangeKind::Insert, {}, {Variant::FromInt16(8), Variant("CUARTA"), Variant("CUA")}},
       {ChangeKind::Insert, {}, {Variant::FromInt16(1), Variant("Duplicada"), Variant("DUP")}}},
      0);
  // The insert of 8 was good by itself, but the duplicate key 1 after it exceeds the limit of 0
  // errors. The count must say 0, and the query below must not find row 8.
  EXPECT_EQ(strict.applied, 0);
  EXPECT_EQ(strict.errors.size(), 1u);
  EXPECT_EQ(Open(QStringLiteral("SELECT * FROM GN_PAISE WHERE COD_PAIS = 8")).rows.size(), 0u);
}

// A whole-row SELECT still works but brings the password column as null and read-only. A statement
// that names the column is refused outright, for reading and for writing.
TEST_P(ProviderTest, PasswordsNeverComeBack) {
  const rpc::OpenedData users = Open(QStringLiteral("SELECT * FROM GN_USUAR ORDER BY COD_USUA"));
  ASSERT_FALSE(users.rows.empty());
  const auto* pas = Field(users, "PAS_USUA");
  ASSERT_TRUE(pas);
  EXPECT_TRUE(pas->readOnly);
  // The position of the field in the array is also its index in each row. It serves the UNION
  // below too, as SELECT * gives the same columns in the same order.
  const int column = static_cast<int>(pas - users.fields.data());
  for (const VariantList& row : users.rows) EXPECT_TRUE(row[static_cast<size_t>(column)].IsNull());

  // where the engine cannot name the source of the column
  const rpc::OpenedData both =
      Open(QStringLiteral("SELECT * FROM GN_USUAR UNION ALL SELECT * FROM GN_USUAR"));
  ASSERT_FALSE(both.rows.empty());
  for (const VariantList& row : both.rows) EXPECT_TRUE(row[static_cast<size_t>(column)].IsNull());

  // The name is caught in lower case and inside a function. The last statement does not even
  // return the column, but its filter would tell which users have a matching hash.
  for (const char* sql : {"SELECT PAS_USUA FROM GN_USUAR", "SELECT UPPER(pas_usua) FROM GN_USUAR",
                          "SELECT COD_USUA FROM GN_USUAR WHERE PAS_USUA LIKE '$argon2id$%'"}) {
    EXPECT_TRUE(
        OpenError(QString::fromLatin1(sql)).startsWith(QStringLiteral("La columna PAS_USUA")))
        << sql;
  }
  EXPECT_THROW(cnx_->ProviderExecute({QStringLiteral("DtsPTemporal"),
                                      QStringLiteral("UPDATE GN_USUAR SET PAS_USUA = 'x'"),
                                      {}}),
               DatabaseError);
  // Through Apply the refusal is reported as an error of the row, not thrown as it is by Execute.
  const rpc::ApplyResult write =
      Apply(QStringLiteral("SELECT * FROM GN_USUAR"),
            {QStringLiteral("COD_USUA"), QStringLiteral("PAS_USUA")},
            {{ChangeKind::Modify, {Variant("ADMIN"), Variant::Null()}, {Variant(), Variant("x")}}});
  ASSERT_EQ(write.errors.size(), 1u);
  EXPECT_EQ(write.applied, 0);
}

// The expression gives the eleven columns of GN_USUAR new names, so the password, the third one,
// is called C and the text holds nothing to refuse. The statement therefore runs, and both the
// value and anything computed from it, such as SUBSTR, must come out null.
TEST_P(ProviderTest, PasswordsStayHiddenHoweverTheStatementReachesThem) {
  // column names the text never says: `*` renamed by a common table expression
  const QString renamed =
      QStringLiteral("WITH T(A, B, C, D, E, F, G, H, I, J, K) AS (SELECT * FROM GN_USUAR) ");
  const rpc::OpenedData read =
      Open(renamed + QStringLiteral("SELECT A, C, SUBSTR(C, 1, 9) FROM T"));
  ASSERT_FALSE(read.rows.empty());
  for (const VariantList& row : read.rows) {
    EXPECT_TRUE(row[1].IsNull() && row[2].IsNull()) << row[0].ToString().toStdString();
  }
  EXPECT_TRUE(
      Open(renamed + QStringLiteral("SELECT A FROM T WHERE C LIKE '$argon2id$%'")).rows.empty());

  // nor copied where a plain column would show it: clients change nothing of the users
  EXPECT_THROW(cnx_->ProviderExecute({QStringLiteral("DtsPTemporal"),
                                      QStringLiteral("UPDATE GN_USUAR SET MEN_BLOQ = (") + renamed +
                                          QStringLiteral("SELECT C FROM T WHERE A = 'ADMIN')"),
                                      {}}),
               DatabaseError);
  for (const VariantList& row : Open(QStringLiteral("SELECT MEN_BLOQ FROM GN_USUAR")).rows) {
    EXPECT_FALSE(row[0].ToString().contains(QStringLiteral("$argon2id$")));
  }
  const QStringList fields{QStringLiteral("COD_USUA"), QStringLiteral("NOM_USUA"),
                           QStringLiteral("TIP_USUA")};
  // None of these rows touches a password field: it is the table itself that takes no changes from
  // clients, whether insert, modification or delete.
  const rpc::ApplyResult applied =
      Apply(QStringLiteral("SELECT COD_USUA, NOM_USUA, TIP_USUA FROM GN_USUAR"), fields,
            {{ChangeKind::Insert, {}, {Variant("NUEVO"), Variant("Nuevo"), Variant("D")}},
             {ChangeKind::Modify,
              {Variant("NOMINA"), Variant("Nomina"), Variant("C")},
              {Variant(), Variant(), Variant("D")}},
             {ChangeKind::Delete, {Variant("NOMINA"), Variant(), Variant()}, {}}});
  EXPECT_EQ(applied.applied, 0);
  // The one row is NOMINA with its type still C, so neither the change to D nor the delete reached
  // it.
  EXPECT_EQ(Open(QStringLiteral("SELECT COD_USUA FROM GN_USUAR WHERE COD_USUA IN "
                                "('NUEVO', 'NOMINA') AND TIP_USUA = 'C'"))
                .rows.size(),
            1u);

  // and the login still checks them
  EXPECT_TRUE(Login(QStringLiteral("CONSULTA")));
}

// PostgreSQL runs the clients' statements under a login without rights on GN_USUAR, whatever the
// statement makes of its session; these get past the screening of the statements' text.
TEST_P(ProviderTest, PasswordsOutOfReachOfTheClientLogin) {
  if (GetParam() != db::Engine::PostgreSQL) GTEST_SKIP() << "PostgreSQL's logins";
  const QString hashMark = QStringLiteral("$argon2id$");
  // Looks through each cell of each row as text, so a hash is found even inside a larger value
  // such as a JSON or XML document.
  auto noHashIn = [&](const rpc::OpenedData& data) {
    for (const VariantList& row : data.rows) {
      for (const Variant& v : row) {
        if (v.ToString().contains(hashMark)) return false;
      }
    }
    return true;
  };
  // row_to_json takes the whole row without naming a column. The field is expected in the answer
  // with a null value, which shows that the statement ran and found nothing to reveal.
  const rpc::OpenedData rows =
      Open(QStringLiteral("SELECT CAST(row_to_json(u) AS TEXT) FROM GN_USUAR u"));
  ASSERT_FALSE(rows.rows.empty());
  EXPECT_TRUE(rows.rows[0][0].ToString().contains(QStringLiteral("\"pas_usua\":null")));
  EXPECT_TRUE(noHashIn(rows));
  // In a U& identifier \0061 is the letter a, so PostgreSQL reads pas_usua although the text does
  // not contain that name.
  EXPECT_TRUE(noHashIn(Open(QStringLiteral("SELECT U&\"pas_usu\\0061\" FROM GN_USUAR"))));

  // the table itself, and the ways back to the owner's login
  const char* refused[] = {
      "SELECT CAST(row_to_json(u) AS TEXT) FROM orvane.GN_USUAR u",
      "SELECT CAST(query_to_xml('SELECT * FROM orvane.gn_usuar', true, false, '') AS TEXT)",
      "SELECT CAST(query_to_xml('SELECT set_config(''role'', ''none'', false), "
      "(SELECT CAST(row_to_json(u) AS TEXT) FROM orvane.gn_usuar u LIMIT 1)', true, false, '') "
      "AS TEXT)",
      "SELECT CAST(query_to_xml('SET ROLE postgres', true, false, '') AS TEXT)",
  };
  // query_to_xml runs the SQL in its text argument, so these reach the table, or try to change
  // role, from within a SELECT. Only the fact of an error matters here, as the wording is the
  // engine's.
  for (const char* sql : refused) {
    EXPECT_NE(OpenError(QString::fromLatin1(sql)), QStringLiteral("no error")) << sql;
  }
  // The call itself is allowed and answers its one row; false makes the setting last beyond the
  // transaction. The first refused statement must fail all the same on the next call.
  EXPECT_EQ(Open(QStringLiteral("SELECT set_config('role', 'none', false)")).rows.size(), 1u);
  EXPECT_NE(OpenError(QString::fromLatin1(refused[0])), QStringLiteral("no error"))
      << "after the role was reset";

  // changes: the column refuses them, the table refuses everything, a copy copies nulls
  for (const char* sql :
       {"UPDATE GN_USUAR SET U&\"pas_usu\\0061\" = 'x'",
        "INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, TIP_USUA, U&\"pas_usu\\0061\") "
        "VALUES ('PLANTADO', 'Plantado', 'D', 'x')",
        "UPDATE orvane.GN_USUAR SET NOM_USUA = 'x'",
        "UPDATE GN_USUAR SET MEN_BLOQ = (SELECT U&\"pas_usu\\0061\" FROM "
        "orvane.GN_USUAR WHERE COD_USUA = 'ADMIN')",
        "UPDATE GN_USUAR SET MEN_BLOQ = U&\"pas_usu\\0061\""}) {
    EXPECT_THROW(
        cnx_->ProviderExecute({QStringLiteral("DtsPTemporal"), QString::fromUtf8(sql), {}}),
        DatabaseError)
        << sql;
  }
  // MEN_BLOQ is a column clients may read, so a copied hash would show up here.
  EXPECT_TRUE(noHashIn(Open(QStringLiteral("SELECT MEN_BLOQ FROM GN_USUAR"))));
  EXPECT_TRUE(Login(QStringLiteral("CONSULTA")));
}

TEST_P(ProviderTest, MailboxPasswordStoredEncryptedAndShownOnlyToItsOwner) {
  // The server's administration sets it, encrypted; clients change nothing of the users.
  QString errors;
  // The tool gets the password on its input with a line break at the end, while the query below
  // expects it back without one. The user is given in lower case, yet it is ADMIN's mailbox that
  // is set.
  ASSERT_EQ(test::RunAdmin(*server_,
                           {QStringLiteral("--config"), dir_.filePath(QStringLiteral("server.ini")),
                            QStringLiteral("--set-mailbox"), QStringLiteral("admin"),
                            QStringLiteral("--address"), QStringLiteral("admin@orvane.test")},
                           "clave-del-correo\n", &errors),
            0)
      << errors.toStdString();
  // the mail's own query, which names no key column
  const QString mail = QStringLiteral(
      "SELECT NOM_USUA, USU_MBOX, PAS_MBOX FROM GN_USUAR WHERE (UPPER (COD_USUA) = UPPER "
      "(:P_COD_USUA))");
  const std::vector<rpc::ProviderParam> admin{
      {QStringLiteral("P_COD_USUA"), FieldType::String, Variant("ADMIN")}};
  // ADMIN asks for its own row, so the third column comes decrypted although the SELECT list has
  // no key to tell whose row it is.
  EXPECT_EQ(Open(mail, admin).rows[0][2].ToString(), QStringLiteral("clave-del-correo"));
  const QString stored =
      QStringLiteral("SELECT SUBSTR(PAS_MBOX, 1, 5) FROM GN_USUAR WHERE COD_USUA = 'ADMIN'");
  // An expression on the column works on the stored text and is not decrypted, so this shows what
  // the database really holds: the mark enc1: and not the start of the password.
  EXPECT_EQ(Open(stored).rows[0][0].ToString(), QStringLiteral("enc1:"));

  // someone else's stays hidden, by the row's own key however the statement joins
  auto auditor = Login(QStringLiteral("AUDITOR"));
  // The auditor passes ADMIN as the parameter and does get the row, only with the password as
  // null.
  EXPECT_TRUE(
      auditor->ProviderOpenAll({QStringLiteral("DtsPTemporal"), mail, admin}).rows[0][2].IsNull());
  // In the first statement the auditor's own row takes part in the join, but the password comes
  // from A, which is ADMIN's. In the second the column arrives under other names, P and Q.
  for (const char* sql :
       {"SELECT A.PAS_MBOX, SUBSTR(A.PAS_MBOX, 1, 5) FROM GN_USUAR A, GN_USUAR B WHERE "
        "A.COD_USUA = 'ADMIN' AND B.COD_USUA = 'AUDITOR'",
        "WITH X AS (SELECT PAS_MBOX AS P, PAS_MBOX AS Q FROM GN_USUAR WHERE COD_USUA = 'ADMIN') "
        "SELECT P, Q FROM X"}) {
    // at(0) throws when there is no row, so the nulls checked below belong to a row that was
    // really returned.
    const VariantList row =
        auditor->ProviderOpenAll({QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql), {}})
            .rows.at(0);
    EXPECT_TRUE(row[0].IsNull() && row[1].IsNull()) << sql;
  }

  // The second one starts with WITH, so a check of the first word alone would not take it for an
  // UPDATE.
  for (const char* sql : {"UPDATE GN_USUAR SET PAS_MBOX = 'claro'",
                          "WITH X AS (SELECT 1) UPDATE GN_USUAR SET PAS_MBOX = 'claro'"}) {
    EXPECT_THROW(
        cnx_->ProviderExecute({QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql), {}}),
        DatabaseError)
        << sql;
  }
  const rpc::ApplyResult r =
      Apply(QStringLiteral("SELECT COD_USUA, NOM_USUA, PAS_MBOX FROM GN_USUAR"),
            {QStringLiteral("COD_USUA"), QStringLiteral("NOM_USUA"), QStringLiteral("PAS_MBOX")},
            {{ChangeKind::Modify,
              {Variant("ADMIN"), Variant("Administrador"), Variant::Null()},
              {Variant(), Variant("x"), Variant("x")}}});
  EXPECT_EQ(r.applied, 0);
  // Read again after all the refused writes: the column still holds the encrypted value and
  // neither "claro" nor "x".
  EXPECT_EQ(Open(stored).rows[0][0].ToString(), QStringLiteral("enc1:"));
}

// Runs each test above once for every engine TestEngines gives, with EngineName supplying the
// suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, ProviderTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane
