/*
 * Fixes, character by character, the SQL that ArmarSQLJoin makes by joining contract and employee
 * filters to a captured query. Each case function returns an input with its full expected text,
 * and one parameterised test compares them, so a change in spacing fails as well. The usual result
 * is an outer SELECT on the first table with an IN subquery that holds the joins; a query with a
 * contract number column gets a single level instead. The tests after that cover refused input and
 * the smaller functions that build single conditions.
 */
#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "qbe/QbeSQL.h"

namespace orvane {
namespace {

// Each name serves as column and as description, with kind S and no value, since the cases differ
// only in their column names.
TArCamposLista Campos(const QStringList& nombres) {
  TArCamposLista campos;
  for (const QString& nombre : nombres) {
    campos.append({nombre, nombre, QStringLiteral("S"), QString()});
  }
  return campos;
}

struct CasoJoin {
  // Becomes part of the test's name in GoogleTest, so it must be unique and made of letters and
  // digits.
  const char* nombre;
  TEntradaJoin entrada;
  QString esperado;
};

// A captured SQL whose first table has the alias A, with the dataset's columns.
TEntradaJoin Entrada(const QString& sql, const QStringList& columnas,
                     const QString& empresa = QStringLiteral("1")) {
  TEntradaJoin e;
  e.SQLOrig = sql;
  e.GStTabEmpr = QStringLiteral("A");
  e.FCodEmpr = empresa;
  e.Campos = Campos(columnas);
  return e;
}

TEntradaJoin Empleados() {
  // The captured text ends in a line break, which must not show up in the expected SQL.
  return Entrada("SELECT A.COD_EMPL, A.NOM_EMPL, A.APE_EMPL FROM BI_EMPLE A\r\n",
                 {"A.COD_EMPL", "A.NOM_EMPL", "A.APE_EMPL"});
}

CasoJoin EjemploCompleto() {
  TEntradaJoin e = Empleados();
  // The company condition stands at both levels, and the joins stay inside the subquery. That
  // subquery gives distinct employee codes, so an employee with several contracts still yields one
  // outer row. The dialog's criteria come after the closing bracket and so apply to the outer
  // query.
  e.FBoFiltroAdicionalContr = true;
  e.Valores.FCodCarg = QStringLiteral("GER%");
  e.FStValorIndicador = QStringLiteral("A");
  e.Consulta = QStringLiteral(" and (UPPER(A.NOM_EMPL) like UPPER('JUAN%'))");
  return {"WorkedExample", e,
          "SELECT A.*  FROM BI_EMPLE A  WHERE A.COD_EMPR =1  AND A.COD_EMPL IN ( SELECT DISTINCT "
          "A.COD_EMPL FROM BI_EMPLE A, NM_CONTR  WHERE A.COD_EMPR =1  AND  A.COD_EMPR = "
          "NM_CONTR.COD_EMPR AND A.COD_EMPL = NM_CONTR.COD_EMPL AND (UPPER (NM_CONTR.COD_CARG) "
          "LIKE UPPER ('GER%')) AND NM_CONTR.IND_ACTI in ('A'))  and (UPPER(A.NOM_EMPL) like "
          "UPPER('JUAN%'))"};
}

CasoJoin SoloEstados() {
  TEntradaJoin e = Empleados();
  // Status letters alone are enough to bring in NM_CONTR. Each one becomes a quoted item in the
  // order given, so IB turns into ('I','B').
  e.FStValorIndicador = QStringLiteral("IB");
  // Values left over from an earlier run do not count while their filter is off.
  e.Valores.FCodCarg = QStringLiteral("GER%");
  return {"StatusLettersAlone", e,
          "SELECT A.*  FROM BI_EMPLE A  WHERE A.COD_EMPR =1  AND A.COD_EMPL IN ( SELECT DISTINCT "
          "A.COD_EMPL FROM BI_EMPLE A, NM_CONTR  WHERE A.COD_EMPR =1  AND  A.COD_EMPR = "
          "NM_CONTR.COD_EMPR AND A.COD_EMPL = NM_CONTR.COD_EMPL AND NM_CONTR.IND_ACTI in "
          "('I','B')) "};
}

CasoJoin UnNivel() {
  // A.NRO_CONT among the columns selects the one-level form. The join then also compares NRO_CONT,
  // so a row meets its own contract and not each contract of the employee, and no subquery is
  // needed to avoid repeated rows.
  TEntradaJoin e = Entrada("SELECT A.COD_EMPL, A.NRO_CONT, A.VAL_NOVE FROM NM_NOVED A",
                           {"A.COD_EMPL", "A.NRO_CONT", "A.VAL_NOVE"});
  e.FBoFiltroAdicionalContr = true;
  e.Valores.FCodCcos = QStringLiteral("5");
  e.FStValorIndicador = QStringLiteral("A");
  // With one level there is a single WHERE, so the criteria simply follow the filter conditions.
  e.Consulta = QStringLiteral(" and (A.VAL_NOVE > 0)");
  return {"ContractListsUseOneLevel", e,
          "SELECT A.* FROM NM_NOVED A, NM_CONTR  WHERE A.COD_EMPR =1  AND  A.COD_EMPR = "
          "NM_CONTR.COD_EMPR AND A.COD_EMPL = NM_CONTR.COD_EMPL AND A.NRO_CONT = NM_CONTR.NRO_CONT "
          "AND (NM_CONTR.COD_CCOS=5) AND NM_CONTR.IND_ACTI in ('A')  and (A.VAL_NOVE > 0)"};
}

CasoJoin FiltroEmpleados() {
  TEntradaJoin e = Entrada("SELECT A.COD_EMPR, A.COD_EMPL, A.FEC_INGR FROM NM_CONTR A",
                           {"A.COD_EMPR", "A.COD_EMPL", "A.FEC_INGR"});
  // Makes the join to BI_EMPLE compare COD_EMPR as well as COD_EMPL. The cases that use the
  // employee filter without setting it join on COD_EMPL alone, whereas the join to NM_CONTR
  // compares both columns either way.
  e.TieneCampoCodEmpr = true;
  e.FBoFiltroAdicionalEmple = true;
  e.Valores.FNomEmpl = QStringLiteral("ANA%");
  e.Valores.FFecNaci = QStringLiteral("01/01/1990");
  return {"EmployeeFilterJoinsEmployees", e,
          "SELECT A.*  FROM NM_CONTR A  WHERE A.COD_EMPR =1  AND A.COD_EMPL IN ( SELECT DISTINCT "
          "A.COD_EMPL FROM NM_CONTR A, BI_EMPLE  WHERE A.COD_EMPR =1  AND  A.COD_EMPR = "
          "BI_EMPLE.COD_EMPR AND A.COD_EMPL = BI_EMPLE.COD_EMPL AND (UPPER (BI_EMPLE.NOM_EMPL) "
          "LIKE UPPER ('ANA%')) AND (BI_EMPLE.FEC_NACI='01/01/1990')) "};
}

CasoJoin SinEmpresa() {
  TEntradaJoin e = Entrada("SELECT A.COD_EMPL, A.VAL_NOVE FROM NM_NOVED A",
                           {"A.COD_EMPL", "A.VAL_NOVE"}, QString());
  // Both filters are on, so the subquery takes in both tables, contracts first, with AND between
  // the two groups of conditions. The company is empty, so each WHERE starts directly with what
  // comes next and no stray AND is left in front.
  e.FBoFiltroAdicionalContr = true;
  e.FBoFiltroAdicionalEmple = true;
  e.Valores.FCodCarg = QStringLiteral("GER%");
  e.Valores.FSexEmpl = QStringLiteral("F");
  // Told that nothing precedes them, the criteria open their own WHERE.
  e.Consulta = QStringLiteral(" where  (UPPER(A.NOM_EMPL) like UPPER('JUAN%'))");
  return {"WithoutCompanyBothPartsAreJoinedByAnd", e,
          "SELECT A.*  FROM NM_NOVED A  WHERE  A.COD_EMPL IN ( SELECT DISTINCT A.COD_EMPL FROM "
          "NM_NOVED A, NM_CONTR, BI_EMPLE  WHERE   A.COD_EMPR = NM_CONTR.COD_EMPR AND A.COD_EMPL = "
          "NM_CONTR.COD_EMPL AND (UPPER (NM_CONTR.COD_CARG) LIKE UPPER ('GER%')) AND  A.COD_EMPL = "
          "BI_EMPLE.COD_EMPL AND (UPPER (BI_EMPLE.SEX_EMPL) LIKE UPPER ('F')))  and  "
          "(UPPER(A.NOM_EMPL) like UPPER('JUAN%'))"};
}

CasoJoin WherePropio() {
  TEntradaJoin e = Empleados();
  e.SQLOrig =
      QStringLiteral("SELECT A.COD_EMPL, A.NOM_EMPL FROM BI_EMPLE A WHERE A.IND_ACTI = 'S'");
  e.Campos = Campos({"A.COD_EMPL", "A.NOM_EMPL"});
  e.FStValorIndicador = QStringLiteral("A");
  e.Consulta = QStringLiteral(" and (A.COD_EMPL > 10)");
  return {"OwnWhereStaysAfterTheJoinedTables", e,
          "SELECT A.*  FROM BI_EMPLE A  WHERE A.COD_EMPR =1  AND A.COD_EMPL IN ( SELECT DISTINCT "
          "A.COD_EMPL FROM BI_EMPLE A, NM_CONTR  WHERE A.IND_ACTI = 'S' AND A.COD_EMPR = 1  AND  "
          "A.COD_EMPR = NM_CONTR.COD_EMPR AND A.COD_EMPL = NM_CONTR.COD_EMPL AND "
          "NM_CONTR.IND_ACTI in ('A'))  and (A.COD_EMPL > 10)"};
}

CasoJoin TablasYaNombradas() {
  // Both tables are in the FROM already, one plain and one with an alias, so neither is listed a
  // second time. The outer level keeps just the first table.
  TEntradaJoin e = Entrada("SELECT A.COD_EMPL, B.NOM_EMPL FROM NM_NOVED A, NM_CONTR, BI_EMPLE B",
                           {"A.COD_EMPL", "B.NOM_EMPL"});
  e.FStValorIndicador = QStringLiteral("J");
  e.FBoFiltroAdicionalEmple = true;
  e.Valores.FApeEmpl = QStringLiteral("PEREZ%");
  return {"TablesAlreadyNamedAreNotAddedAgain", e,
          "SELECT A.*  FROM NM_NOVED A  WHERE A.COD_EMPR =1  AND A.COD_EMPL IN ( SELECT DISTINCT "
          "A.COD_EMPL FROM NM_NOVED A, NM_CONTR, BI_EMPLE B  WHERE A.COD_EMPR =1  AND  A.COD_EMPR "
          "= NM_CONTR.COD_EMPR AND A.COD_EMPL = NM_CONTR.COD_EMPL AND NM_CONTR.IND_ACTI in ('J') "
          "AND  A.COD_EMPL = BI_EMPLE.COD_EMPL AND (UPPER (BI_EMPLE.APE_EMPL) LIKE UPPER "
          "('PEREZ%'))) "};
}

CasoJoin SinCalificador() {
  TEntradaJoin e;
  // With no qualifier given, the name of the first table is used, so the outer FROM has it both as
  // table and as alias. The tab shows that a blank after FROM need not be a space; it is carried
  // into the subquery unchanged.
  e.SQLOrig = QStringLiteral("SELECT * FROM\tBI_EMPLE");
  e.FCodEmpr = QStringLiteral("2");
  e.FStValorIndicador = QStringLiteral("A");
  return {"EmptyQualifierUsesTheFirstTable", e,
          "SELECT BI_EMPLE.*  FROM BI_EMPLE BI_EMPLE  WHERE BI_EMPLE.COD_EMPR =2  AND "
          "BI_EMPLE.COD_EMPL IN ( SELECT DISTINCT BI_EMPLE.COD_EMPL FROM\tBI_EMPLE, NM_CONTR  "
          "WHERE BI_EMPLE.COD_EMPR =2  AND  BI_EMPLE.COD_EMPR = NM_CONTR.COD_EMPR AND "
          "BI_EMPLE.COD_EMPL = NM_CONTR.COD_EMPL AND NM_CONTR.IND_ACTI in ('A')) "};
}

class ArmarSQLJoinTest : public testing::TestWithParam<CasoJoin> {};

TEST_P(ArmarSQLJoinTest, BuildsTheExactText) {
  EXPECT_EQ(ArmarSQLJoin(GetParam().entrada), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(Casos, ArmarSQLJoinTest,
                         testing::Values(EjemploCompleto(), SoloEstados(), UnNivel(),
                                         FiltroEmpleados(), SinEmpresa(), WherePropio(),
                                         TablasYaNombradas(), SinCalificador()),
                         [](const testing::TestParamInfo<CasoJoin>& info) {
                           // Shows the case by its name in the test report instead of by its
                           // index.
                           return info.param.nombre;
                         });

TEST(ArmarSQLJoin, RefusesWhatCannotBeJoined) {
  TEntradaJoin sinTabla;
  // There is no FROM, hence no first table to join to. The status letter is set so that a join is
  // really asked for.
  sinTabla.SQLOrig = QStringLiteral("SELECT 1");
  sinTabla.FStValorIndicador = QStringLiteral("A");
  EXPECT_THROW(ArmarSQLJoin(sinTabla), Exception);

  TEntradaJoin empresaRara = Empleados();
  empresaRara.FStValorIndicador = QStringLiteral("A");
  // The company code goes into the SQL without quotes, so text that is not a plain number must
  // raise an error and never reach the statement.
  empresaRara.FCodEmpr = QStringLiteral("1 OR 1=1");
  EXPECT_THROW(ArmarSQLJoin(empresaRara), Exception);
}

TEST(AgregarCondicion, ComparesByTheColumnsKind) {
  struct Caso {
    QString tabla, columna, valor, esperado;
  };
  // Number columns use "=" and dates a quoted "=", unless the value brings its own operator: "5"
  // gives COD_CCOS=5 and "> 5" gives COD_CCOS > 5. Text columns use LIKE under UPPER on both
  // sides. Apostrophes in quoted values are doubled, so O'HARA% becomes 'O''HARA%'. An empty or
  // blank value adds no condition.
  const Caso casos[] = {
      {"NM_CONTR", "COD_CCOS", "> 5", " AND (NM_CONTR.COD_CCOS > 5)"},
      {"NM_CONTR", "COD_CCOS", "5", " AND (NM_CONTR.COD_CCOS=5)"},
      {"NM_CONTR", "FEC_INGR", "01/01/2020", " AND (NM_CONTR.FEC_INGR='01/01/2020')"},
      {"NM_CONTR", "FEC_INGR", ">= '01/01/2020'", " AND (NM_CONTR.FEC_INGR >= '01/01/2020')"},
      {"NM_CONTR", "COD_CARG", "O'HARA%",
       " AND (UPPER (NM_CONTR.COD_CARG) LIKE UPPER ('O''HARA%'))"},
      {"BI_EMPLE", "FEC_NACI", "01/01/1990", " AND (BI_EMPLE.FEC_NACI='01/01/1990')"},
      // a date stays one text: its apostrophes cannot close it and add conditions
      {"NM_CONTR", "FEC_INGR", "01/01/2020') OR ('1'='1",
       " AND (NM_CONTR.FEC_INGR='01/01/2020'') OR (''1''=''1')"},
      {"BI_EMPLE", "FEC_NACI", "1990'--", " AND (BI_EMPLE.FEC_NACI='1990''--')"},
      {"BI_EMPLE", "SEX_EMPL", "", ""},
      {"NM_CONTR", "COD_NIV1", "   ", ""},
  };
  for (const Caso& caso : casos) {
    // The function appends to this text, so each case starts with a new one.
    QString condicion;
    AgregarCondicion(caso.tabla, condicion, caso.columna, caso.valor);
    EXPECT_EQ(condicion, caso.esperado) << caso.columna.toStdString();
  }
}

TEST(TieneNroCont, LooksForAContractNumberColumn) {
  // The name matches in lower case and behind a table qualifier.
  EXPECT_TRUE(TieneNroCont(Campos({"A.COD_EMPL", "a.nro_cont"})));
  EXPECT_FALSE(TieneNroCont(Campos({"A.COD_EMPL", "A.NOM_EMPL"})));
}

TEST(CondicionEmpresa, DependsOnCompanyTagAndQualifier) {
  // Has neither alias nor join, so its conditions name the column without the table, even though
  // GStTabEmpr is filled in.
  TAnalisisSQL simple;
  simple.GStTabEmpr = QStringLiteral("BI_EMPLE");
  TAnalisisSQL conAlias;
  // Given in lower case to show that the qualifier is written in upper case, as in A.COD_EMPR.
  conAlias.GStTabEmpr = QStringLiteral("a");
  conAlias.FExAlias = true;
  TAnalisisSQL conJoin;
  conJoin.GStTabEmpr = QStringLiteral("B");
  conJoin.FExJoin = true;
  struct Caso {
    QString codigo;
    int tag;
    const TAnalisisSQL* analisis;
    QString esperado;
  };
  // Tag 0 opens a WHERE, while 1 and 5 continue one with AND. Blanks round the code are trimmed,
  // and a code of 0 or one that is blank gives no condition whatever the tag.
  const Caso casos[] = {
      {"1", 0, &simple, " WHERE COD_EMPR = 1"},
      {"1", 1, &simple, " AND COD_EMPR = 1"},
      {"3", 0, &conAlias, " WHERE A.COD_EMPR = 3"},
      {" 3 ", 5, &conJoin, " AND B.COD_EMPR = 3"},
      {"0", 0, &conJoin, ""},
      {"  ", 1, &simple, ""},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(CondicionEmpresa(caso.codigo, caso.tag, *caso.analisis), caso.esperado)
        << caso.codigo.toStdString() << " tag " << caso.tag;
  }
  EXPECT_THROW(CondicionEmpresa(QStringLiteral("1; DELETE FROM BI_EMPLE"), 0, simple), Exception);
}

}  // namespace
}  // namespace orvane
