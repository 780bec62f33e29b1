// The server's methods and providers of the suite's domain, on every test engine.

#include <gtest/gtest.h>

#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/exception.h"
#include "test_server.h"

namespace orvane {
namespace {

using rpc::ChangeKind;
using rpc::FieldType;
using rpc::ProviderParam;

// Drives a test server through one logged-in client connection, the way a client program would.
// Each test starts with SetUp making a server on the engine under test and logging cnx_ in to it.
// After that the tests read through providers with Open, call server methods by name with Call, or
// send row changes with ProviderApplyUpdates. Writes are checked by opening a provider again over
// the same connection, so a pass covers the round trip and not just the answer to the write.
class DomainTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<test::TestServer>(test::TestServerOptions{GetParam(), true, {}});
    test::LoginAs(cnx_, *server_);
  }

  // The tests below leave sql out, so what comes back is decided by the provider and its
  // parameters alone.
  rpc::OpenedData Open(const char* provider, std::vector<ProviderParam> params, QString sql = {}) {
    return cnx_.ProviderOpenAll({QString::fromLatin1(provider), sql, std::move(params)});
  }

  // What code means depends on the method called: EjecutarSQL answers 1 for success and 0 for
  // failure, while DiviPol answers 0 for success and 1 for failure.
  struct Result {
    int code;
    Variant out;
    QString error;
  };
  // The answer arrives through out and error, passed as the second and third arguments, so both
  // are read only once the call has returned its code.
  Result Call(const char* method, Variant in) {
    Variant out = Variant::EmptyArray(), error = QString();
    const int code = cnx_.AppServer().Call(QString::fromLatin1(method), {in, out, error}).ToInt();
    return {code, out, error.ToString()};
  }

  // Finds a field by its exact, case-sensitive name, so a test need not know the provider's column
  // order. Gives -1 when no field has that name.
  static int Column(const rpc::OpenedData& d, const char* name) {
    for (size_t i = 0; i < d.fields.size(); ++i) {
      if (d.fields[i].name == QLatin1String(name)) return static_cast<int>(i);
    }
    return -1;
  }

  // Declared before cnx_ because members are destroyed in reverse order: the connection goes
  // first, while its server still exists.
  std::unique_ptr<test::TestServer> server_;
  rpc::DcomConnection cnx_;
};

TEST_P(DomainTest, EjecutarSqlAnswersOneForSuccess) {
  // The first element is the statement and the rest are its values in marker order: :P takes 2 and
  // :E takes 1, so company 1 gets PAI_EMPR 2.
  const Result ok = Call("EjecutarSQL", Variant{Variant("UPDATE GN_EMPRE SET PAI_EMPR = :P WHERE "
                                                        "COD_EMPR = :E"),
                                                Variant::FromInt16(2), Variant::FromInt16(1)});
  EXPECT_EQ(ok.code, 1) << ok.error.toStdString();
  EXPECT_EQ(ok.out[0].ToInt(), 1);
  // Reads PAI_EMPR by position, as the sixth column, so a change to this provider's column order
  // breaks the check.
  EXPECT_EQ(Open("DtsGnEmpre", {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, Variant(1)}})
                .rows[0][5]
                .ToInt(),
            2);

  // The second text is only a switch: when it is not empty, two values are sent along. It is never
  // compared with the server's error. In that case the statement has one marker, :P, but receives
  // 1 and 2.
  const char* failing[][2] = {{"DELETE FROM GN_NOEXISTE", ""},
                              {"UPDATE GN_EMPRE SET PAI_EMPR = :P", "too many values"},
                              {"UPDATE GN_USUAR SET PAS_USUA = 'x'", ""}};
  for (const auto& f : failing) {
    Variant in{Variant(f[0])};
    if (*f[1]) in = Variant{Variant(f[0]), Variant(1), Variant(2)};
    const Result r = Call("EjecutarSQL", in);
    EXPECT_EQ(r.code, 0) << f[0];
    EXPECT_FALSE(r.error.isEmpty()) << f[0];
  }
  // A bare number instead of an array must also come back as code 0.
  EXPECT_EQ(Call("EjecutarSQL", Variant(5)).code, 0);
}

TEST_P(DomainTest, DiviPolNamesEachLevel) {
  // Codes run from the country downwards, and one name is expected for each code sent. A 0 gives
  // an empty name, but a null gives NO EXISTE, as an unknown code does. In {2, 99, null} the
  // country is still named although the levels below it are not found.
  struct Case {
    VariantList codes;
    QStringList names;
  } cases[] = {
      {{Variant(1), Variant(5), Variant(1), Variant(14)},
       {"COLOMBIA", "ANTIOQUIA", "MEDELLÍN", "EL POBLADO"}},
      {{Variant(1), Variant(11), Variant(1), Variant(0)},
       {"COLOMBIA", "BOGOTÁ D.C.", "BOGOTÁ D.C.", ""}},
      {{Variant(2), Variant(99), Variant::Null()}, {"ECUADOR", "NO EXISTE", "NO EXISTE"}},
      {{Variant(77)}, {"NO EXISTE"}},
  };
  for (const Case& c : cases) {
    const Result r = Call("DiviPol", Variant(c.codes));
    // Stops at the first failing call, since its names would mean nothing.
    ASSERT_EQ(r.code, 0) << r.error.toStdString();
    QStringList names;
    for (const Variant& v : r.out.Elements()) names << v.ToString();
    // Comparing whole lists also checks that there are as many names as codes.
    EXPECT_EQ(names, c.names);
  }
  // A code that is text and not a number makes the call fail.
  EXPECT_EQ(Call("DiviPol", Variant{Variant("uno")}).code, 1);
}

TEST_P(DomainTest, ProvidersAnswerTheirDefaultStatements) {
  const auto rows = [&](const char* provider, std::vector<ProviderParam> params) {
    return Open(provider, std::move(params)).rows.size();
  };
  EXPECT_EQ(rows("DtsGnEmpre", {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, Variant(2)}}),
            1u);
  EXPECT_EQ(
      rows("DtsPGnUempr", {{QStringLiteral("P_COD_USUA"), FieldType::String, Variant("admin")}}),
      2u);
  const rpc::OpenedData users = Open("DtsPGnUsuar", {});
  EXPECT_EQ(users.fields.size(), 2u);
  EXPECT_GE(users.rows.size(), 6u);
  // The form is in capitals here, while the update test reaches the same note 1 as FrmPelcora, so
  // letter case must not decide the match.
  EXPECT_EQ(
      rows("DtsPGnNotas", {{QStringLiteral("P_FOR_NOTA"), FieldType::String, Variant("FRMPELCORA")},
                           {QStringLiteral("P_RMT_NOTA"), FieldType::Integer, Variant(1)}}),
      1u);
  // note 2 is NOMINA's private note: not ADMIN's to see
  const rpc::OpenedData existe = Open(
      "DtsPExiste", {{QStringLiteral("P_FOR_NOTA"), FieldType::String, Variant("FrmPelcora")}});
  EXPECT_EQ(existe.rows[0][0].ToInt(), 1);
  EXPECT_EQ(rows("DtsPGnNfile",
                 {{QStringLiteral("PST_FOR_NOTA"), FieldType::String, Variant("FRMPELCORA")},
                  {QStringLiteral("PIN_RMT_NOTA"), FieldType::Integer, Variant(1)}}),
            1u);
  EXPECT_EQ(rows("DtsPGnConot",
                 {{QStringLiteral("PST_FOR_NOTA"), FieldType::String, Variant("FrmPelcora")},
                  {QStringLiteral("PIN_RMT_NOTA"), FieldType::Integer, Variant(2)}}),
            0u);

  // a run's error rows and its registry row; the unassigned program sets no condition
  ASSERT_EQ(
      Call("EjecutarSQL",
           Variant{Variant("INSERT INTO GN_DLOGE (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
                           "RMT_THRD, TXT_ERRO) VALUES (1, 77, 'ADMIN', 'ZPelcora', 1, 'x')")})
          .code,
      1);
  // Both inserts are asserted because the counts below rest on these two rows numbered 77.
  ASSERT_EQ(Call("EjecutarSQL",
                 Variant{Variant("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, "
                                 "NOM_EMPL) VALUES (1, 77, 'ADMIN', 'ZPelcora', 'uno')")})
                .code,
            1);
  // Comparing a column with null in SQL matches no row, so finding one shows that the null program
  // was left out of the filter.
  EXPECT_EQ(
      rows("DtsPGnDloge", {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, Variant(1)},
                           {QStringLiteral("PIN_RMT_LOGP"), FieldType::Integer, Variant(77)},
                           {QStringLiteral("PST_COD_PROG"), FieldType::String, Variant::Null()}}),
      1u);
  EXPECT_EQ(rows("DtsPGnRgpro", {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, Variant(1)},
                                 {QStringLiteral("PIN_RMT_IPRO"), FieldType::Integer, Variant(77)},
                                 {QStringLiteral("PST_COD_PROG"), FieldType::String, Variant()},
                                 {QStringLiteral("PST_COD_USUA"), FieldType::String, Variant()}}),
            1u);
  // Here the optional parameters are missing altogether, and number 78 was never inserted: no rows
  // shows that the number still filters.
  EXPECT_EQ(
      rows("DtsPGnRgpro", {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, Variant(1)},
                           {QStringLiteral("PIN_RMT_IPRO"), FieldType::Integer, Variant(78)}}),
      0u);
}

TEST_P(DomainTest, UpdatesOnTheNotesTables) {
  // The same parameter serves both opens, so the row counts before and after cover the same set of
  // notes.
  const std::vector<ProviderParam> note{
      {QStringLiteral("P_FOR_NOTA"), FieldType::String, Variant("FrmPelcora")}};
  const rpc::OpenedData notes = Open("DtsPGnNotas", note);
  const QStringList fields{QStringLiteral("FOR_NOTA"), QStringLiteral("RMT_NOTA"),
                           QStringLiteral("TEM_NOTA"), QStringLiteral("USU_NOTA")};
  // Each change lists its old values, then its new ones, in the order of fields. The insert has no
  // old row. The modify finds note 1 by form and number in the old values and gives a new value
  // for TEM_NOTA alone.
  const rpc::ApplyResult added = cnx_.ProviderApplyUpdates(
      {QStringLiteral("DtsPGnNotas"), QString(), note},
      {fields,
       {{ChangeKind::Insert,
         {},
         {Variant("FrmPelcora"), Variant(3), Variant("Nueva"), Variant("ADMIN")}},
        {ChangeKind::Modify,
         {Variant("FrmPelcora"), Variant(1), Variant(), Variant()},
         {Variant(), Variant(), Variant("Cierre del año"), Variant()}}}},
      -1);
  // The message is built only when the assertion fails, so errors[0] is read only when there is an
  // error.
  ASSERT_TRUE(added.errors.empty()) << added.errors[0].message.toStdString();
  const rpc::OpenedData after = Open("DtsPGnNotas", note);
  // Only the insert adds a row; the modify must change note 1 in place, hence exactly one more.
  ASSERT_EQ(after.rows.size(), notes.rows.size() + 1);
  EXPECT_EQ(after.rows[0][Column(after, "TEM_NOTA")].ToString(), QStringLiteral("Cierre del año"));

  // The new file belongs to note 3, which the update above has just added. A delete carries old
  // values only.
  const rpc::ApplyResult files = cnx_.ProviderApplyUpdates(
      {QStringLiteral("DtsPGnNfile"), QString(), {}},
      {{QStringLiteral("FOR_NOTA"), QStringLiteral("RMT_NOTA"), QStringLiteral("RUT_FILE")},
       {{ChangeKind::Insert, {}, {Variant("FrmPelcora"), Variant(3), Variant("/srv/a.pdf")}},
        {ChangeKind::Delete,
         {Variant("FrmPelcora"), Variant(1), Variant("/srv/orvane/cierre.pdf")},
         {}}}},
      -1);
  EXPECT_TRUE(files.errors.empty());
  const rpc::OpenedData left = Open("DtsPGnNfile", {});
  // One file came and one went. The count is asserted first because the next line reads rows[0].
  ASSERT_EQ(left.rows.size(), 1u);
  EXPECT_EQ(left.rows[0][Column(left, "RUT_FILE")].ToString(), QStringLiteral("/srv/a.pdf"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DomainTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane
