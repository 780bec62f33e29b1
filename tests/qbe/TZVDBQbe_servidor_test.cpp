// The selection button on the real server: the costs selection, employee lists with contract and
// employee filters, and the error of a query that the database refuses.
#include <gtest/gtest.h>

#include <QWidget>

#include "DialogoGuionado.h"
#include "costs_selection.h"
#include "gui_application.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "qbe/TZVDBQbe.h"
#include "qt_printers.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "scoped_folders.h"
#include "test_server.h"

namespace orvane {
namespace {

using test::DialogoGuionado;

// Stands in for the window that holds the button. The dialog is told the owner's class name, so
// the owner needs Q_OBJECT to have a name of its own in the Qt meta-object.
class TFrmPelcora : public QWidget {
  Q_OBJECT
};

// Each test runs once per database engine, over a connection logged in to a server that the whole
// suite shares. The pattern is to prepare the button with an empty result, run it by click or
// direct call, then compare both the exact command text and the row count with a count obtained
// another way.
class TZVDBQbeServidorTest : public testing::TestWithParam<db::Engine> {
 protected:
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }
  // Stopped while the suite still runs, so that a server that ends badly fails it.
  static void TearDownTestSuite() { test::StopSharedServers(); }

  // The connection is logged in before the dataset is pointed at it, and the button gets the
  // dataset last. Company "1" is the default here; tests that want none set "0" before Preparar.
  void SetUp() override {
    test::LoginAs(cnx_, test::SharedServer(GetParam()));
    datos_.SetRemoteServer(&cnx_);
    datos_.SetProviderName(QStringLiteral("DtsPQbe"));
    boton_.SetDataset(&datos_);
    boton_.FCodEmpr = QStringLiteral("1");
  }
  // The factory is static and shared by all buttons, so it is emptied here. A script left behind
  // could refer to locals of a test that has ended.
  void TearDown() override { TZVDBQbe::SetFabricaDialogo({}); }

  // The user of the dialog, played by `guion`.
  void Dialogo(DialogoGuionado::Guion guion) {
    // The script is copied into the factory because it is run later, inside Click, when the
    // argument of this helper is gone.
    TZVDBQbe::SetFabricaDialogo([guion](QObject* owner) {
      return std::make_unique<DialogoGuionado>(guion, TZQBEModelo::NombreDeClase(owner));
    });
  }

  // Opens `sql` without rows, as windows do to learn the fields, and prepares the button.
  void Preparar(const QString& sql, int tag) {
    datos_.SetCommandText(sql);
    boton_.SetTag(tag);
    boton_.Inicializar(false);
    // The impossible condition has to fit the text before it. With a company and tag 0 the button
    // has already written a WHERE on COD_EMPR, so AND continues it; with tag 0 and company "0"
    // nothing has opened the clause and WHERE must come from here.
    const bool hayWhere = tag != 0 || HayEmpresa(boton_.FCodEmpr);
    boton_.Zquery(hayWhere ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
    ASSERT_TRUE(datos_.Active());
    ASSERT_EQ(datos_.RecordCount(), 0);
  }

  // Runs a count on a dataset of its own with another provider, so the text and rows of datos_
  // stay as the button left them. The query must return its number in the first column.
  int Contar(const QString& sql) {
    VClientDataSet cuenta;
    cuenta.SetRemoteServer(&cnx_);
    cuenta.SetProviderName(QStringLiteral("DtsPTemporal"));
    cuenta.SetCommandText(sql);
    cuenta.Open();
    return cuenta.Fields()[0]->AsInteger();
  }

  // Compares the whole column text, qualifier included: "A.NOM_EMPL" is found where "NOM_EMPL"
  // would not be. A missing row throws, so Fila never indexes the list with an invalid position.
  static int IndiceDe(const TZQBEModelo& d, const QString& campo) {
    for (int i = 0; i < d.Criterios.size(); ++i) {
      if (d.Criterios[i].Campo == campo) {
        return i;
      }
    }
    throw Exception(QStringLiteral("no row for ") + campo);
  }
  static TFilaQBE& Fila(TZQBEModelo& d, const QString& campo) {
    return d.Criterios[IndiceDe(d, campo)];
  }

  // Members are destroyed in reverse order: the button goes before its dataset and its window, and
  // the dataset before the connection it uses.
  test::ScopedFolders carpetas_;
  VDCOMConnection cnx_;
  TFrmPelcora ventana_;
  VClientDataSet datos_;
  TZVDBQbe boton_{&ventana_};
};

// A command text as the remote dataset keeps it: in lines, with a final line break.
QString ComoLineas(const QString& texto) {
  VSQLStrings lineas;
  lineas.SetText(texto);
  return lineas.Text();
}

// The alias A qualifies the rows of the dialog, which is why scripts look for "A.NOM_EMPL" and not
// for the bare name.
const QString kEmpleados =
    QStringLiteral("SELECT A.COD_EMPL, A.NOM_EMPL, A.APE_EMPL FROM BI_EMPLE A");

TEST_P(TZVDBQbeServidorTest, CostsSelectionTakesCompanyCriteriaAndOrder) {
  int year, month, day;
  rtl::DecodeDate(rtl::Today(), &year, &month, &day);
  datos_.Params().CreateParam(data::FieldType::Smallint, QStringLiteral("PCOD_CONT"));
  datos_.Params().CreateParam(data::FieldType::Date, QStringLiteral("PFEC_INIC"));
  datos_.Params().CreateParam(data::FieldType::Date, QStringLiteral("PFEC_FINA"));
  int preparaciones = 0;
  // The query parameters are filled by this handler each time the button is about to open the
  // dataset. It closes the dataset first, then sets January to March of last year: a run in 2025
  // asks for 2024-01-01 to 2024-03-31.
  boton_.SetOnSetupParametros([&] {
    ++preparaciones;
    datos_.Close();
    datos_.Params().ParamByName(QStringLiteral("PCOD_CONT")).SetAsSmallInt(1);
    datos_.Params()
        .ParamByName(QStringLiteral("PFEC_INIC"))
        .SetAsDate(rtl::EncodeDate(year - 1, 1, 1));
    datos_.Params()
        .ParamByName(QStringLiteral("PFEC_FINA"))
        .SetAsDate(rtl::EncodeDate(year - 1, 3, 31));
  });
  Preparar(test::CostsSelectionText(), 1);

  // Everything of the period, to check the criteria against.
  boton_.Zquery(QString());
  const int todos = datos_.RecordCount();
  // Counts on the client what the two criteria should leave: names starting with A in either case
  // and accounts starting with 5. The same rule is later applied by the server.
  int esperados = 0;
  for (datos_.First(); !datos_.Eof(); datos_.Next()) {
    if (datos_.FieldByName("NOM_EMPL")->AsString().startsWith('A', Qt::CaseInsensitive) &&
        datos_.FieldByName("COD_CUEN")->AsString().startsWith('5')) {
      ++esperados;
    }
  }

  Dialogo([](TZQBEModelo& d) {
    // The lower case pattern still finds upper case names, since both sides of the comparison are
    // wrapped in UPPER.
    Fila(d, "B.NOM_EMPL").Expresion = QStringLiteral("a%");
    Fila(d, "A.COD_CUEN").Expresion = QStringLiteral("5%");
    d.OrdenDescendente = true;
    d.Ordenar(IndiceDe(d, "A.COD_EMPL"));
    return true;
  });
  boton_.Click();
  EXPECT_EQ(datos_.CommandText(),
            ComoLineas(test::CostsSelection(
                1,
                " and (UPPER(B.NOM_EMPL) like UPPER('a%')) and "
                "(UPPER(A.COD_CUEN) like UPPER('5%')) order by A.COD_EMPL DESC")));
  ASSERT_TRUE(datos_.Active());
  // Together these bounds show that the criteria match something and also exclude something.
  // Without them, equal counts could come from an empty or an unfiltered result.
  EXPECT_GT(esperados, 0);
  EXPECT_LT(esperados, todos);
  EXPECT_EQ(datos_.RecordCount(), esperados);
  // Starts above any employee code so that the first row passes. Equal neighbours are allowed
  // because one employee can have several rows.
  double anterior = 1e300;
  for (datos_.First(); !datos_.Eof(); datos_.Next()) {
    const double empleado = datos_.FieldByName("COD_EMPL")->AsFloat();
    EXPECT_LE(empleado, anterior);
    anterior = empleado;
  }
  // One run each for the empty opening in Preparar, the unfiltered Zquery and the click.
  EXPECT_EQ(preparaciones, 3);
  EXPECT_EQ(boton_.gArCampos[3].lStNombCampo, "B.NOM_EMPL");
  EXPECT_EQ(boton_.gArCampos[3].lStValoCampo, "a%");
}

TEST_P(TZVDBQbeServidorTest, EmployeeListJoinsContractsByPositionAndStatus) {
  Preparar(kEmpleados, 0);
  boton_.SetPermiteFiltro(true);
  Dialogo([](TZQBEModelo& d) {
    Fila(d, "A.NOM_EMPL").Expresion = QStringLiteral("%A%");
    // Employee rows have no position or status, so these two filters have to be answered from
    // NM_CONTR.
    d.Filtros.RealizarFiltrosContr = true;
    d.Filtros.Grillas.FCodCarg = QStringLiteral("GER%");
    d.Filtros.EstadosMarcados = QStringLiteral("A");
    return true;
  });
  boton_.Click();
  // The contract conditions go into a subquery of employee codes, with the company checked on both
  // levels. An employee with two matching contracts is therefore still listed once. The select
  // list becomes A.* and the typed criterion follows the subquery.
  EXPECT_EQ(
      datos_.CommandText(),
      ComoLineas(
          "SELECT A.*  FROM BI_EMPLE A  WHERE A.COD_EMPR =1  AND A.COD_EMPL IN ( SELECT DISTINCT "
          "A.COD_EMPL FROM BI_EMPLE A, NM_CONTR  WHERE A.COD_EMPR =1  AND  A.COD_EMPR = "
          "NM_CONTR.COD_EMPR AND A.COD_EMPL = NM_CONTR.COD_EMPL AND (UPPER (NM_CONTR.COD_CARG) "
          "LIKE UPPER ('GER%')) AND NM_CONTR.IND_ACTI in ('A'))  and (UPPER(A.NOM_EMPL) like "
          "UPPER('%A%'))"));
  // EXISTS also counts an employee once however many contracts match, so it gives the same number
  // by another route.
  const int esperados = Contar(
      "SELECT COUNT(*) FROM BI_EMPLE E WHERE E.COD_EMPR = 1 AND UPPER(E.NOM_EMPL) LIKE '%A%' "
      "AND EXISTS (SELECT 1 FROM NM_CONTR C WHERE C.COD_EMPR = E.COD_EMPR AND C.COD_EMPL = "
      "E.COD_EMPL AND C.IND_ACTI = 'A' AND C.COD_CARG LIKE 'GER%')");
  EXPECT_GT(esperados, 0);
  EXPECT_EQ(datos_.RecordCount(), esperados);
  // The filters are the button's until the next run.
  EXPECT_TRUE(boton_.Filtros().FBoFiltroAdicionalContr);
  EXPECT_EQ(boton_.Filtros().FStValorIndicador, "A");
}

TEST_P(TZVDBQbeServidorTest, ContractRowsUseTheOneLevelForm) {
  Preparar(QStringLiteral("SELECT A.COD_EMPL, A.NRO_CONT, A.VAL_TRAN FROM NM_DNCMO A"), 0);
  // Each letter is one status: "IB" must select the same rows as IN ('I', 'B') in the count below.
  boton_.Filtros().FStValorIndicador = QStringLiteral("IB");
  // Click is bypassed here, so the field list is built by hand before the join is asked for.
  boton_.ArmarCampos();
  boton_.ZqueryJoin(QStringLiteral(" and (A.VAL_TRAN > 100000)"));
  EXPECT_EQ(datos_.RecordCount(),
            Contar("SELECT COUNT(*) FROM NM_DNCMO M, NM_CONTR C WHERE M.COD_EMPR = 1 AND "
                   "C.COD_EMPR = M.COD_EMPR AND C.COD_EMPL = M.COD_EMPL AND C.NRO_CONT = "
                   "M.NRO_CONT AND C.IND_ACTI IN ('I', 'B') AND M.VAL_TRAN > 100000"));
  EXPECT_GT(datos_.RecordCount(), 0);

  // Employee criteria on a contracts list: the company link comes from its COD_EMPR column.
  Preparar(QStringLiteral("SELECT A.COD_EMPR, A.COD_EMPL, A.NRO_CONT FROM NM_CONTR A"), 0);
  // Drops the "IB" statuses of the first half, which would otherwise narrow this list too.
  boton_.Filtros() = {};
  boton_.Filtros().FBoFiltroAdicionalEmple = true;
  // Typed in lower case on purpose; the result must equal a count on 'F'.
  boton_.Filtros().Valores.FSexEmpl = QStringLiteral("f");
  boton_.ArmarCampos();
  boton_.ZqueryJoin(QString());
  EXPECT_EQ(datos_.RecordCount(),
            Contar("SELECT COUNT(*) FROM NM_CONTR C, BI_EMPLE E WHERE C.COD_EMPR = 1 AND "
                   "E.COD_EMPR = C.COD_EMPR AND E.COD_EMPL = C.COD_EMPL AND E.SEX_EMPL = 'F'"));
  EXPECT_GT(datos_.RecordCount(), 0);
}

TEST_P(TZVDBQbeServidorTest, WithoutCompanyTheCriteriaOpenTheWhereClause) {
  // Company "0" means no company, so Preparar takes its WHERE 1=0 branch.
  boton_.FCodEmpr = QStringLiteral("0");
  Preparar(QStringLiteral("SELECT * FROM BI_EMPLE"), 0);
  // Refreshing buttons offer the company column.
  boton_.SetRefrescar(true);
  // The button works from the text it remembered in Inicializar. The new company condition is put
  // on that text, not on the one ending in 1=0.
  boton_.FCodEmpr = QStringLiteral("2");
  boton_.Zquery(QString());
  EXPECT_EQ(datos_.CommandText(), ComoLineas("SELECT * FROM BI_EMPLE WHERE COD_EMPR = 2"));
  EXPECT_EQ(datos_.RecordCount(), Contar("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 2"));
  int mayores = 0;
  for (datos_.First(); !datos_.Eof(); datos_.Next()) {
    // The comparison adds 1 or 0. It is strict, like the "<" typed below, and 1 January reads the
    // same whether day or month comes first.
    mayores += datos_.FieldByName("FEC_NACI")->AsDateTime() < rtl::EncodeDate(1970, 1, 1);
  }

  // The company now comes from a typed criterion instead of the button, so the result must match
  // the rows counted for company 2.
  boton_.FCodEmpr = QStringLiteral("0");
  Dialogo([](TZQBEModelo& d) {
    Fila(d, "COD_EMPR").Expresion = QStringLiteral("2");
    Fila(d, "FEC_NACI").Expresion = QStringLiteral("< '01/01/1970'");
    return true;
  });
  boton_.Click();
  // Every field of an employee list is qualified by its table.
  EXPECT_EQ(datos_.CommandText(),
            ComoLineas("SELECT * FROM BI_EMPLE where  (BI_EMPLE.COD_EMPR=2) and "
                       "(BI_EMPLE.FEC_NACI < '01/01/1970')"));
  EXPECT_GT(mayores, 0);
  EXPECT_EQ(datos_.RecordCount(), mayores);
}

TEST_P(TZVDBQbeServidorTest, ARefusedQueryNamesItsCriteria) {
  Preparar(kEmpleados, 0);
  Dialogo([](TZQBEModelo& d) {
    // EXPR hands its inside to the database unchanged, which lets an unknown column reach the
    // server.
    Fila(d, "A.COD_EMPL").Expresion = QStringLiteral("EXPR(A.NO_EXISTE > 0)");
    return true;
  });
  const QString sql = ComoLineas(kEmpleados + " WHERE A.COD_EMPR = 1 and (A.NO_EXISTE > 0)");
  try {
    boton_.Click();
    FAIL() << "the server ran " << sql.toStdString();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::General);
    EXPECT_TRUE(error.Message().endsWith("\rCriterio de Busqueda :\r" + sql))
        << error.Message().toStdString();
    // Strictly longer means that the database's own message stands before the criteria.
    EXPECT_GT(error.Message().size(), QString("\rCriterio de Busqueda :\r" + sql).size());
    EXPECT_EQ(error.Message(), boton_.MensajeError());
  }
  EXPECT_FALSE(datos_.Active());
  // The text already ends in a line break, and putting it through ComoLineas again adds no second
  // one. The refused text stays in the dataset although it is closed.
  EXPECT_EQ(datos_.CommandText(), ComoLineas(sql));
}

INSTANTIATE_TEST_SUITE_P(Engines, TZVDBQbeServidorTest, testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane

#include "TZVDBQbe_servidor_test.moc"
