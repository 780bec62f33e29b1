/*
 * Checks the exact SQL that AsignarSQL writes from the rows of the dialog. Traducir fills a
 * scripted dialog with the rows, qualifier and orderings of a case and returns the text, which is
 * compared character by character, double blanks included. The date cases depend on the global
 * format settings, so each test holds a scoped copy of them while it runs. Rows that give no
 * condition are left out without an error, but their typed text is still remembered.
 */
#include <gtest/gtest.h>

#include "DialogoGuionado.h"
#include "platform/rtl/format_settings.h"

namespace orvane {
namespace {

struct Fila {
  QString tipo;
  QString campo;
  QString expresion;
};

// Input of one translation and the text it must give. nombre is used as the test name in the
// parameterised cases and is empty in the separate tests.
struct CasoAsignar {
  const char* nombre;
  QList<Fila> filas;
  // "A" and "A." both give the prefix "A.", while empty or a lone dot gives none. A column that
  // already has a qualifier, like B.NOM_EMPL, keeps its own.
  QString tabla;  // the dialog's table qualifier
  // With 1 the first condition opens the clause with " where  " and the others continue with " and
  // "; with 0 all of them start with " and ", to follow an existing WHERE.
  qint16 clauswhere;
  // Entries have the form "NOM_EMPL - DESC" and become "NOM_EMPL DESC", joined by commas. An entry
  // of another form, such as "BAD ENTRY", is skipped.
  QStringList orden;
  QString esperado;
};

// Builds the dialog rows and the button's field list side by side, because AsignarSQL pairs them
// by position. The caller can ask for the list back to see which values were stored in it.
QString Traducir(const CasoAsignar& caso, TArCamposLista* campos = nullptr) {
  test::DialogoGuionado dialogo;
  dialogo.FStFormatoSesion = QStringLiteral("dd/mm/yyyy");
  dialogo.gStTabla = caso.tabla;
  dialogo.Ordenamiento = caso.orden;
  TArCamposLista lista;
  for (const Fila& fila : caso.filas) {
    dialogo.Criterios.append({fila.campo, fila.expresion, fila.tipo, fila.campo});
    lista.append({fila.campo, fila.campo, fila.tipo, QString()});
  }
  // Filled beforehand to show that the result replaces the old text: a case with nothing typed
  // must come back empty, not as "left over".
  QString sql = QStringLiteral("left over");
  dialogo.AsignarSQL(lista, caso.clauswhere, sql, dialogo.Criterios.size());
  if (campos != nullptr) {
    *campos = lista;
  }
  return sql;
}

class AsignarSQLTest : public testing::TestWithParam<CasoAsignar> {
 protected:
  // Dates are typed with "/" unless a case says otherwise.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
};

// Every case compares the whole text, so a change in blanks, case or parentheses of the
// translation shows here.
TEST_P(AsignarSQLTest, TranslatesCriteriaIntoTheExactText) {
  EXPECT_EQ(Traducir(GetParam()), GetParam().esperado);
}

const QString kNom = QStringLiteral("NOM_EMPL");

// Strings become a like with UPPER on both sides and keep their blanks; numbers are trimmed, so "
// 7 " gives =7, and an operator typed first replaces the equals sign. IS NULL counts only in upper
// case. A string with an apostrophe is dropped, while a memo doubles it. EXPR passes its inside as
// it is, unless that holds a statement such as SELECT or DROP. A date still showing part of its
// mask gives no condition, so "01/mm/2020" is left out and "31/12/2020" is compared by equality.
INSTANTIATE_TEST_SUITE_P(
    Casos, AsignarSQLTest,
    testing::Values(
        CasoAsignar{"WorkedExample",
                    {{"S", "NOM_EMPL", "JUAN%"},
                     {"I", "COD_EMPL", "> 100"},
                     {"D", "FEC_INGR", "01/02/2020"}},
                    "",
                    1,
                    {"NOM_EMPL - DESC"},
                    " where  (UPPER(NOM_EMPL) like UPPER('JUAN%')) and (COD_EMPL > 100) and "
                    "(FEC_INGR = '01/02/2020') order by NOM_EMPL DESC"},
        CasoAsignar{"NothingTyped",
                    {{"S", "NOM_EMPL", ""}, {"D", "FEC_INGR", "dd/mm/yyyy"}},
                    "",
                    1,
                    {},
                    ""},
        CasoAsignar{"WithoutWhereEveryConditionContinues",
                    {{"I", "COD_EMPL", "5"}, {"I", "COD_CARG", "IN (1,2)"}},
                    "",
                    0,
                    {},
                    " and (COD_EMPL=5) and (COD_CARG IN (1,2))"},
        CasoAsignar{"NumbersAreTrimmed",
                    {{"I", "COD_EMPL", "  7 "}, {"I", "SAL_BASI", "   "}},
                    "",
                    0,
                    {},
                    " and (COD_EMPL=7)"},
        CasoAsignar{"ExprKeepsItsInsideUnchanged",
                    {{"I", "SAL_BASI", " EXPR(SAL_BASI > 1000) "}},
                    "",
                    0,
                    {},
                    " and (SAL_BASI > 1000)"},
        CasoAsignar{"ExprIgnoresCaseAndBlanks",
                    {{"S", "NOM_EMPL", "expr  (NOM_EMPL = 'O''BRIEN' OR Expr(1) = 1)"}},
                    "",
                    1,
                    {},
                    " where  (NOM_EMPL = 'O''BRIEN' OR (1) = 1)"},
        CasoAsignar{"ExprWithAStatementIsDropped",
                    {{"I", "COD_EMPL", "EXPR( (SELECT MAX(COD_EMPL) FROM BI_EMPLE) )"},
                     {"S", "NOM_EMPL", "expr(1=1); drop table BI_EMPLE"},
                     {"I", "COD_CARG", "3"}},
                    "",
                    0,
                    {},
                    " and (COD_CARG=3)"},
        CasoAsignar{"ApostropheInAStringIsIgnored", {{"S", "APE_EMPL", "O'BRIEN"}}, "", 1, {}, ""},
        CasoAsignar{"MemoQuotesApostrophes",
                    {{"M", "OBS_ERVA", "D'ANGELO%"}},
                    "",
                    0,
                    {},
                    " and (OBS_ERVA like 'D''ANGELO%')"},
        CasoAsignar{"StatementWordsWithoutExprAreOnlyAPattern",
                    {{"S", "NOM_EMPL", "DROP%"}},
                    "",
                    0,
                    {},
                    " and (UPPER(NOM_EMPL) like UPPER('DROP%'))"},
        CasoAsignar{"NullIsCaseSensitive",
                    {{"S", "NOM_EMPL", "IS NULL"},
                     {"M", "OBS_ERVA", "IS NOT NULL"},
                     {"S", "APE_EMPL", "is null"}},
                    "",
                    0,
                    {},
                    " and (UPPER(NOM_EMPL) IS NULL) and (OBS_ERVA IS NOT NULL) and "
                    "(UPPER(APE_EMPL) like UPPER('is null'))"},
        CasoAsignar{"StringPatternIsUntrimmed",
                    {{"S", "NOM_EMPL", " ANA%"}},
                    "",
                    0,
                    {},
                    " and (UPPER(NOM_EMPL) like UPPER(' ANA%'))"},
        CasoAsignar{"DatesWithMasksOrOperators",
                    {{"D", "FEC_INGR", "DD/MM/YYYY"},
                     {"D", "FEC_NACI", "dd/mm/2020"},
                     {"D", "FEC_RETI", "01/mm/2020"},
                     {"D", "FEC_CONT", "> '01/01/2020'"},
                     {"D", "FEC_PROC", "31/12/2020"}},
                    "",
                    1,
                    {},
                    " where  (FEC_CONT > '01/01/2020') and (FEC_PROC = '31/12/2020')"},
        CasoAsignar{"QualifierWithoutDotBecomesAPrefix",
                    {{"I", "COD_EMPL", "1"}, {"S", "B.NOM_EMPL", "A%"}},
                    "A",
                    0,
                    {"NOM_EMPL - ASC", "B.COD_INTE - DESC"},
                    " and (A.COD_EMPL=1) and (UPPER(B.NOM_EMPL) like UPPER('A%')) order by "
                    "A.NOM_EMPL ASC,B.COD_INTE DESC"},
        CasoAsignar{"QualifierWithDotIsThePrefix",
                    {{"I", "COD_EMPL", "1"}},
                    "A.",
                    0,
                    {},
                    " and (A.COD_EMPL=1)"},
        CasoAsignar{
            "LoneDotMeansNoPrefix", {{"I", "COD_EMPL", "1"}}, " . ", 0, {}, " and (COD_EMPL=1)"},
        CasoAsignar{"OnlyOrderings",
                    {{"S", "NOM_EMPL", ""}},
                    "",
                    1,
                    {"BAD ENTRY", "NOM_EMPL - ASC", "COD_EMPL - DESC"},
                    " order by NOM_EMPL ASC,COD_EMPL DESC"}),
    [](const testing::TestParamInfo<CasoAsignar>& info) { return info.param.nombre; });

TEST(AsignarSQL, DateMaskFollowsTheDateSeparator) {
  rtl::FormatSettings guiones = rtl::FormatSettings::Invariant();
  // The mask is recognised by its separators: "2020-mm-01" now counts as unfinished and is
  // dropped, while "01/mm/2020" no longer looks like a mask and passes as a typed date.
  guiones.DateSeparator = QLatin1Char('-');
  // Replaces the global settings only for this scope, so the other tests get their "/" back.
  rtl::ScopedFormatSettings settings(guiones);
  const CasoAsignar caso{
      "", {{"D", "FEC_INGR", "2020-mm-01"}, {"D", "FEC_NACI", "01/mm/2020"}}, "", 0, {}, ""};
  // With "-" as separator only the first one is an unfilled mask.
  EXPECT_EQ(Traducir(caso), " and (FEC_NACI = '01/mm/2020')");
}

// What is stored for the next run does not depend on what reaches the SQL. The name with an
// apostrophe and the empty date mask yield no condition but are kept, and the blank before "> 3"
// is not trimmed.
TEST(AsignarSQL, RemembersEveryRowAsTyped) {
  rtl::ScopedFormatSettings settings(rtl::FormatSettings::Invariant());
  const CasoAsignar caso{
      "",
      {{"S", "NOM_EMPL", "O'BRIEN"}, {"D", "FEC_INGR", "dd/mm/yyyy"}, {"I", "COD_EMPL", " > 3"}},
      "",
      0,
      {},
      ""};
  TArCamposLista campos;
  Traducir(caso, &campos);
  // Fatal, because the checks below index all three entries.
  ASSERT_EQ(campos.size(), 3);
  EXPECT_EQ(campos[0].lStValoCampo, "O'BRIEN");
  EXPECT_EQ(campos[1].lStValoCampo, "dd/mm/yyyy");
  EXPECT_EQ(campos[2].lStValoCampo, " > 3");
}

}  // namespace
}  // namespace orvane
