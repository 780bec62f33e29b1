// A clients' connection on SQLite: guarded tables read and change only the rows their rules allow,
// however a statement is written, and the language that could harm the server is gone.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/db/database.h"

namespace orvane::db {
namespace {

// Gives each test a new database file, filled by a connection without rules, and a client
// connection that works under rules as user ana. By the data, ana may read and change company 1,
// only read company 2, and not see company 3.
class ClientRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    url_ = QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("rules.db"));
    auto owner = Connection::Open(url_);
    owner->ExecuteScript(QStringLiteral(
        "CREATE TABLE RIGHTS (USR VARCHAR(8) NOT NULL, CO SMALLINT NOT NULL, RW CHAR(1) NOT NULL,"
        " PRIMARY KEY (USR, CO));"
        "CREATE TABLE ROWS_ (CO SMALLINT NOT NULL, K INTEGER NOT NULL, V VARCHAR(20),"
        " N SMALLINT DEFAULT 7 NOT NULL, PRIMARY KEY (CO, K));"
        "CREATE TABLE USERS (USR VARCHAR(8) PRIMARY KEY, SECRET VARCHAR(20));"
        "CREATE TABLE FREE (K INTEGER PRIMARY KEY, V VARCHAR(20));"
        "INSERT INTO RIGHTS VALUES ('ANA', 1, 'S'), ('ANA', 2, 'N'), ('LUIS', 3, 'S');"
        "INSERT INTO ROWS_ VALUES (1, 1, 'a', 0), (2, 1, 'b', 0), (3, 1, 'c', 0);"
        "INSERT INTO USERS VALUES ('ANA', 'ana-secret'), ('LUIS', 'luis-secret');"));
    client_ = Connection::Open(url_);
    // The slot %1 stays empty in the condition for reading and takes the test of RW in the one for
    // writing. The main. prefix leads to the real RIGHTS table; the bare name would mean the view
    // that guards it on this connection.
    const QString rights =
        QStringLiteral("CO IN (SELECT R.CO FROM main.RIGHTS R WHERE R.USR = orv_client_user()%1)");
    ClientRules rules;
    rules.tables.push_back({QStringLiteral("ROWS_"),
                            rights.arg(QString()),
                            rights.arg(QStringLiteral(" AND R.RW = 'S'")),
                            false,
                            {}});
    // Readable for the companies the user has rights to, which leaves out LUIS's row, and closed
    // to changes by readOnly.
    GuardedTable rightsTable{QStringLiteral("RIGHTS"), rights.arg(QString()), QString(), false, {}};
    rightsTable.readOnly = true;
    rules.tables.push_back(rightsTable);
    // No condition on the rows, so all users are listed, but SECRET keeps its value only in the
    // user's own row and is null in the others.
    GuardedTable users{QStringLiteral("USERS"), QString(), QString(), false, {}};
    users.readOnly = true;
    users.columnConditions = {
        {QStringLiteral("SECRET"), QStringLiteral("USR = orv_client_user()")}};
    rules.tables.push_back(users);
    client_->SetClientRules(rules);
    // Given in lower case while the tables hold ANA: the reads in the tests rely on the two
    // matching.
    client_->SetClientUser(QStringLiteral("ana"));
  }

  QStringList Column(const QString& sql) {
    QStringList values;
    auto q = client_->Select(sql);
    while (q->Next()) values << q->Value(0).ToString().trimmed();
    return values;
  }

  // Reads through a new connection without rules, to see what the tables really hold after the
  // client's statements.
  QStringList OwnerColumn(const QString& sql) {
    auto owner = Connection::Open(url_);
    QStringList values;
    auto q = owner->Select(sql);
    while (q->Next()) values << q->Value(0).ToString().trimmed();
    return values;
  }

  // Members are destroyed in reverse order, so client_ closes the database before dir_ deletes its
  // folder.
  QTemporaryDir dir_;
  QString url_;
  std::unique_ptr<Connection> client_;
};

TEST_F(ClientRulesTest, ReadsOnlyTheRowsOfTheRules) {
  const QStringList ana = {QStringLiteral("a"), QStringLiteral("b")};
  // The same two values must come back through an alias, a subquery, a join or a WITH. The join
  // repeats none, as each company has a single row.
  const char* const reads[] = {
      "SELECT V FROM ROWS_ ORDER BY CO",
      "SELECT V FROM rows_ ORDER BY CO",
      "SELECT V FROM temp.ROWS_ ORDER BY CO",
      "WITH X AS (SELECT * FROM ROWS_) SELECT V FROM X ORDER BY CO",
      "SELECT V FROM (SELECT * FROM ROWS_) X ORDER BY CO",
      "SELECT A.V FROM ROWS_ A JOIN ROWS_ B ON A.CO = B.CO ORDER BY A.CO",
      "SELECT V FROM ROWS_ WHERE CO IN (SELECT CO FROM RIGHTS) ORDER BY CO",
  };
  for (const char* sql : reads) {
    EXPECT_EQ(Column(QString::fromLatin1(sql)), ana) << sql;
  }
  EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM RIGHTS")), QStringList{"2"});
  // the column of the user's own row only, by that row's key
  EXPECT_EQ(Column(QStringLiteral("SELECT COALESCE(B.SECRET, '-') FROM USERS A, USERS B "
                                  "WHERE A.USR = 'ANA' ORDER BY B.USR")),
            (QStringList{"ana-secret", "-"}));
  // With no user the condition matches no right, so the table looks empty instead of raising an
  // error.
  client_->SetClientUser(QString());
  EXPECT_TRUE(Column(QStringLiteral("SELECT V FROM ROWS_")).isEmpty());
}

TEST_F(ClientRulesTest, NoWayRoundTheViews) {
  // The first group names the real table through main, quoted in several ways or with a comment
  // before the dot. The rest would alter the schema, call functions that are closed to clients,
  // change settings or attach another database. Each one has to raise SqlError.
  const char* const refused[] = {
      "SELECT V FROM main.ROWS_",
      "SELECT V FROM \"main\".ROWS_",
      "SELECT V FROM [MAIN].ROWS_",
      "SELECT V FROM 'main'.ROWS_",
      "SELECT V FROM `main` . ROWS_",
      "WITH ROWS_ AS (SELECT * FROM main /* x */ . ROWS_) SELECT V FROM ROWS_",
      "UPDATE main.ROWS_ SET V = 'x'",
      "DROP VIEW ROWS_",
      "DROP VIEW temp.ROWS_",
      "CREATE TEMP VIEW X AS SELECT 1",
      "CREATE TEMP TABLE X (A)",
      "CREATE TABLE X (A)",
      "CREATE TEMP TRIGGER X AFTER INSERT ON FREE BEGIN SELECT 1; END",
      "ALTER TABLE USERS RENAME TO USERS2",
      "CREATE INDEX X ON FREE (V)",
      "CREATE VIRTUAL TABLE X USING fts4(A)",
      "SELECT hex(fts3_tokenizer('simple'))",
      "SELECT load_extension('libc.so.6')",
      "SELECT sqlite_compileoption_get(0)",
      "SELECT zeroblob(1000000000)",
      "PRAGMA foreign_keys = OFF",
      "PRAGMA writable_schema = ON",
      "PRAGMA journal_mode = DELETE",
      "PRAGMA temp_store_directory = '/tmp'",
      "ANALYZE",
      "ATTACH DATABASE ':memory:' AS x",
  };
  for (const char* sql : refused) {
    EXPECT_THROW(client_->Execute(QString::fromLatin1(sql)), SqlError) << sql;
  }
  EXPECT_EQ(Column(QStringLiteral("SELECT name FROM pragma_table_info('FREE') ORDER BY cid")),
            (QStringList{"K", "V"}));
  EXPECT_EQ(OwnerColumn(QStringLiteral("SELECT V FROM ROWS_ ORDER BY CO")),
            (QStringList{"a", "b", "c"}));
}

TEST_F(ClientRulesTest, ChangesOnlyTheRowsTheRulesLetChange) {
  // Company 1 may change, 2 only reads, 3 is not seen.
  EXPECT_EQ(client_->Execute(QStringLiteral("UPDATE ROWS_ SET V = 'x'")), 1);
  EXPECT_EQ(client_->Execute(QStringLiteral("WITH Q AS (SELECT 1) UPDATE ROWS_ SET V = 'y' "
                                            "WHERE CO IN (2, 3)")),
            0);
  EXPECT_EQ(client_->Execute(QStringLiteral("DELETE FROM ROWS_ WHERE CO <> 1")), 0);
  // The row may be changed, but its new values would put it in company 2, where the user cannot
  // write. That raises an error, as does the insert into company 3.
  EXPECT_THROW(client_->Execute(QStringLiteral("UPDATE ROWS_ SET CO = 2")), SqlError);
  EXPECT_THROW(client_->Execute(QStringLiteral("INSERT INTO ROWS_ (CO, K) VALUES (3, 2)")),
               SqlError);
  EXPECT_EQ(client_->Execute(QStringLiteral("INSERT INTO ROWS_ (CO, K, V) VALUES (1, 2, 'n')")), 1);
  // a key the table holds already fails as it would on the table
  try {
    client_->Execute(QStringLiteral("INSERT INTO ROWS_ (CO, K) VALUES (1, 2)"));
    ADD_FAILURE() << "a duplicate key was taken";
  } catch (const SqlError& e) {
    // The insert goes through a view, yet the caller must still be able to tell a duplicate key
    // from other failures.
    EXPECT_EQ(e.GetReason(), SqlError::Reason::UniqueViolation) << e.what();
  }
  // calling the views' own function by hand gains nothing
  EXPECT_THROW(client_->Execute(QStringLiteral("SELECT orv_write(0, 'I', 3, 9, 'z', 0)")),
               SqlError);
  EXPECT_THROW(client_->Execute(QStringLiteral("UPDATE RIGHTS SET RW = 'S'")), SqlError);
  EXPECT_THROW(client_->Execute(QStringLiteral("INSERT INTO USERS VALUES ('X', NULL)")), SqlError);
  EXPECT_THROW(client_->Execute(QStringLiteral("WITH T AS (SELECT * FROM USERS) INSERT OR "
                                               "REPLACE INTO USERS SELECT USR, 'x' FROM T")),
               SqlError);
  // Company, text and N run together: 1x0 is the updated row, and 1n7 the inserted one, whose N
  // took the default 7. Companies 2 and 3 are as they were.
  EXPECT_EQ(OwnerColumn(QStringLiteral("SELECT CO || V || N FROM ROWS_ ORDER BY CO, K")),
            (QStringList{"1x0", "1n7", "2b0", "3c0"}));
  EXPECT_EQ(OwnerColumn(QStringLiteral("SELECT RW FROM RIGHTS WHERE CO = 2")), QStringList{"N"});
  EXPECT_EQ(OwnerColumn(QStringLiteral("SELECT COUNT(*) FROM USERS")), QStringList{"2"});
}

TEST_F(ClientRulesTest, AWithStatementThatWritesIsAWrite) {
  auto q =
      client_->Prepare(QStringLiteral("WITH Q AS (SELECT 1) UPDATE FREE SET V = 'x' RETURNING K"));
  // The statement begins with WITH in both cases here, so its first word cannot decide whether it
  // writes.
  EXPECT_TRUE(q->ChangesData());
  // FREE has no rule, so the refusal comes from the read-only mark alone, and only when the
  // statement is executed.
  q->SetReadOnly(true);
  EXPECT_THROW(q->Execute(), SqlError);
  EXPECT_FALSE(
      client_->Prepare(QStringLiteral("WITH Q AS (SELECT 1) SELECT * FROM Q"))->ChangesData());
}

TEST_F(ClientRulesTest, ResetReopensOnlyWhatAStatementChanged) {
  // total_changes() counts from the opening of the handle: a reopened session starts again at 0.
  auto owner = Connection::Open(url_);
  // Inserting a row, listing columns and preparing a query leave the session's settings alone. A
  // count above 0 after the reset shows that the handle was kept.
  for (Connection* c : {owner.get(), client_.get()}) {
    c->Execute(QStringLiteral("INSERT INTO FREE (V) VALUES ('k')"));
    c->TableColumns(QStringLiteral("ROWS_"));
    c->Prepare(QStringLiteral("SELECT * FROM FREE"));
    c->ResetSession();
    EXPECT_GT(c->SelectValue(QStringLiteral("SELECT total_changes()")).ToInt(), 0);
  }
  // This changes a setting of the session, so the reset has to reopen it: the count falls to 0 and
  // foreign_keys is 1 again. Only the owner can run it, as the rules refuse it to the client.
  owner->Execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
  owner->ResetSession();
  EXPECT_EQ(owner->SelectValue(QStringLiteral("SELECT total_changes()")).ToInt(), 0);
  EXPECT_EQ(owner->SelectValue(QStringLiteral("PRAGMA foreign_keys")).ToInt(), 1);
}

}  // namespace
}  // namespace orvane::db
