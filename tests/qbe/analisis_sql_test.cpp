/*
 * Checks how AnalizarTextoSQL reads a SELECT text: the qualifier to put before the company column,
 * whether there is a join or an alias, the items of the select list, and whether two particular
 * tables are named. A table of cases feeds one parameterised test, each with a fresh state. A
 * separate test reuses one state for two texts, because some results outlive a call.
 */
#include <gtest/gtest.h>

#include "qbe/QbeSQL.h"

namespace orvane {
namespace {

// One text and the state expected after reading it. campos holds the select items without their
// column aliases and is empty where there is no join, since the list is then not read. The last
// two flags tell whether BI_EMPLE and NM_CONTR occur in the text. nombre also becomes the name of
// the test, so it may hold only letters, digits and underscores and must be unique.
struct CasoAnalisis {
  const char* nombre;
  QString sql;
  QString tabEmpr;
  bool alias;
  bool join;
  QStringList campos;
  bool biEmple;
  bool nmContr;
};

// The selection of the costs report, as its data module holds it.
const QString kSeleccionCostos = QStringLiteral(
    "SELECT DISTINCT A.COD_EMPL, B.COD_INTE, A.NRO_CONT, B.NOM_EMPL, B.APE_EMPL, A.COD_IPRO, "
    "E.NOM_IPRO, A.COD_CUEN, A.NAT_TRAN, C.NOM_CUEN, A.CCO_RELA, A.CAM_ADI2, A.CAM_ADI3,\r\n"
    "       A.COD_CONC, EXTRACT(MONTH FROM FEC_PROC) MES_PROC\r\n"
    "  FROM NM_DNCMO A, BI_EMPLE B, NM_NCMCO C, NM_NCIPR E\r\n"
    "  WHERE A.COD_EMPR = B.COD_EMPR\r\n"
    "    AND C.COD_CONT = :PCOD_CONT");

class AnalisisSQLTest : public testing::TestWithParam<CasoAnalisis> {};

// The state is new for each case. With a shared one, the join and alias flags of an earlier text
// would still be set.
TEST_P(AnalisisSQLTest, FindsQualifierJoinAndSelectItems) {
  const CasoAnalisis& caso = GetParam();
  TAnalisisSQL estado;
  AnalizarTextoSQL(caso.sql, estado);
  EXPECT_EQ(estado.GStTabEmpr, caso.tabEmpr);
  EXPECT_EQ(estado.FExAlias, caso.alias);
  EXPECT_EQ(estado.FExJoin, caso.join);
  EXPECT_EQ(estado.FCampos, caso.campos);
  EXPECT_EQ(estado.FBoBiEmple, caso.biEmple);
  EXPECT_EQ(estado.FBoNmContr, caso.nmContr);
}

// Blanks and line breaks separate words but a tab does not. In "FROM\tBI_EMPLE" no FROM is
// recognised and the qualifier stays empty, yet the table flag is set; in "BI_EMPLE\tE" the tab
// and the letter stay part of the name. The qualifier is the alias of the first table, in the case
// it was typed, or the table name if it has none. A FROM inside parentheses, as in EXTRACT(MONTH
// FROM FEC_PROC), does not end the select list.
INSTANTIATE_TEST_SUITE_P(
    Casos, AnalisisSQLTest,
    testing::Values(
        CasoAnalisis{"JoinWithAliases",
                     "SELECT A.COD_EMPL, B.NOM_EMPL FROM NM_CONTR A, BI_EMPLE B WHERE A.COD_EMPL "
                     "= B.COD_EMPL",
                     "A",
                     true,
                     true,
                     {"A.COD_EMPL", "B.NOM_EMPL"},
                     true,
                     true},
        CasoAnalisis{
            "OneTableNoAlias", "SELECT * FROM BI_EMPLE", "BI_EMPLE", false, false, {}, true, false},
        CasoAnalisis{"LowerCaseKeywords",
                     "select cod_empl from bi_emple e where e.cod_empr = 1",
                     "e",
                     true,
                     false,
                     {},
                     true,
                     false},
        CasoAnalisis{"LineBreaksAreBlanks",
                     "SELECT COD_EMPL\r\nFROM\r\nNM_CONTR\nC\r\nWHERE 1=1",
                     "C",
                     true,
                     false,
                     {},
                     false,
                     true},
        CasoAnalisis{
            "TabIsNoSeparator", "SELECT * FROM\tBI_EMPLE", "", false, false, {}, true, false},
        CasoAnalisis{"TabInsideTheWord",
                     "SELECT * FROM BI_EMPLE\tE",
                     "BI_EMPLE\tE",
                     false,
                     false,
                     {},
                     true,
                     false},
        CasoAnalisis{"NoFrom", "SELECT 1", "", false, false, {}, false, false},
        CasoAnalisis{"SubqueryRightAfterFrom",
                     "SELECT * FROM(SELECT X FROM Y) A",
                     "A",
                     true,
                     false,
                     {},
                     false,
                     false},
        // Only commas outside parentheses and quoted texts divide the items.
        CasoAnalisis{"CommasInsideFunctions",
                     "SELECT A.COD_EMPL, NVL(A.SAL_BASI, 0) SALARIO, B.NOM_EMPL,\r\n"
                     "  DECODE(A.IND_ACTI, 'S', 'Sí, activo', 'No') ESTADO, "
                     "SUBSTR(B.APE_EMPL, 1, 3) FROM NM_CONTR A, BI_EMPLE B",
                     "A",
                     true,
                     true,
                     {"A.COD_EMPL", "NVL(A.SAL_BASI, 0)", "B.NOM_EMPL",
                      "DECODE(A.IND_ACTI, 'S', 'Sí, activo', 'No')", "SUBSTR(B.APE_EMPL, 1, 3)"},
                     true,
                     true},
        CasoAnalisis{
            "CostsSelection",
            kSeleccionCostos,
            "A",
            true,
            true,
            {"A.COD_EMPL", "B.COD_INTE", "A.NRO_CONT", "B.NOM_EMPL", "B.APE_EMPL", "A.COD_IPRO",
             "E.NOM_IPRO", "A.COD_CUEN", "A.NAT_TRAN", "C.NOM_CUEN", "A.CCO_RELA", "A.CAM_ADI2",
             "A.CAM_ADI3", "A.COD_CONC", "EXTRACT(MONTH FROM FEC_PROC)"},
            true,
            false}),
    [](const testing::TestParamInfo<CasoAnalisis>& info) { return info.param.nombre; });

// The caller has to clear FExJoin and FExAlias between unrelated texts. The qualifier and the
// select list are replaced by each call.
TEST(AnalisisSQL, JoinAndAliasFlagsStayUntilTheButtonClearsThem) {
  TAnalisisSQL estado;
  AnalizarTextoSQL(QStringLiteral("SELECT A.X, B.Y FROM T1 A, T2 B"), estado);
  // This text has one table and no alias, so on a fresh state both flags would be false and its
  // two items would not be read.
  AnalizarTextoSQL(QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE"), estado);
  EXPECT_EQ(estado.GStTabEmpr, "BI_EMPLE");
  EXPECT_TRUE(estado.FExJoin);
  EXPECT_TRUE(estado.FExAlias);
  // The select list is read again for the new text while the join flag holds.
  EXPECT_EQ(estado.FCampos, QStringList({"COD_EMPL", "NOM_EMPL"}));
}

}  // namespace
}  // namespace orvane
