/*
 * Runs the dialog from the button's call to its return with a scripted user. The function given to
 * DialogoGuionado receives the prepared model, edits it as a user would, and returns true to
 * accept or false to cancel. Intercambio holds the values that go in and come out, so the tests
 * compare it before and after. The last two tests make no such call and work on the model
 * directly, one for the list of orderings and one for clearing.
 */
#include <gtest/gtest.h>

#include "DialogoGuionado.h"
#include "platform/rtl/format_settings.h"
#include "scoped_folders.h"

namespace orvane {
namespace {

using test::DialogoGuionado;

// What the button hands to the dialog, and reads back afterwards.
struct Intercambio {
  bool filtroContr = false;
  bool filtroEmple = false;
  TValoresAdicionales valores;
  QString estados;
  TArCamposLista campos;
  QString consulta;

  // Passes the members themselves and finds the dialog's results in them afterwards, so a second
  // call on the same object starts from what the first one left.
  bool Llamar(TZQBEModelo& dialogo, bool permiteFiltro, const QString& tabla, qint16 clauswhere,
              const QString& formato = QStringLiteral("dd/mm/yyyy")) {
    return dialogo.FboGn_LlamarQBE(false, false, permiteFiltro, tabla, filtroContr, filtroEmple,
                                   valores, estados, campos, campos.size(), clauswhere, consulta,
                                   false, false, formato);
  }
};

// The fields are column, description, kind and stored value. The name row alone comes with a
// value, so the tests can tell a remembered criterion from an empty one.
TArCamposLista CamposEmpleado() {
  return {{"COD_EMPL", "Código", "I", ""},
          {"NOM_EMPL", "Nombre", "S", "ANA%"},
          {"FEC_INGR", "Ingreso", "D", ""}};
}

class DialogoQBETest : public testing::Test {
 protected:
  test::ScopedFolders carpetas_;
  // An accepted or cancelled call can change the short date format of the whole process, so each
  // test starts from a known one.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
};

TEST_F(DialogoQBETest, AcceptingAppendsTheCriteriaAndRemembersThem) {
  Intercambio x;
  x.campos = CamposEmpleado();
  x.consulta = QStringLiteral("PREVIO");
  QList<TFilaQBE> vistos;
  DialogoGuionado dialogo([&](TZQBEModelo& d) {
    // Copied before the edits below, so the checks see the rows as the user would first find them.
    vistos = d.Criterios;
    d.Criterios[0].Expresion = QStringLiteral("> 10");
    // Orders by the second row, NOM_EMPL. The direction is ascending because OrdenDescendente was
    // not set.
    d.Ordenar(1);
    return true;
  });
  // The 1 makes the added text open with " where "; with 0, as in the tests below, it opens with "
  // and ".
  ASSERT_TRUE(x.Llamar(dialogo, false, QStringLiteral("A"), 1));

  // Rows show the stored criteria; an empty date row shows the placeholder.
  ASSERT_EQ(vistos.size(), 3);
  EXPECT_EQ(vistos[0].Descripcion, "Código");
  EXPECT_EQ(vistos[1].Expresion, "ANA%");
  EXPECT_EQ(vistos[2].Expresion, "dd/mm/yyyy");
  EXPECT_EQ(vistos[2].Campo, "FEC_INGR");
  // The text is added after PREVIO. "> 10" brings its own operator and is used as it is, the text
  // row becomes a LIKE that ignores case, and the date row adds nothing because it still shows its
  // placeholder.
  EXPECT_EQ(x.consulta,
            "PREVIO where  (A.COD_EMPL > 10) and (UPPER(A.NOM_EMPL) like UPPER('ANA%')) order by "
            "A.NOM_EMPL ASC");
  EXPECT_EQ(x.campos[0].lStValoCampo, "> 10");
  // The placeholder is stored as the row's value, so a later call has to read it as "no criterion"
  // too.
  EXPECT_EQ(x.campos[2].lStValoCampo, "dd/mm/yyyy");
}

TEST_F(DialogoQBETest, QualifierNeedsAnEmployeeColumnAndNoComma) {
  struct Caso {
    QString tabla;
    TArCamposLista campos;
    QString esperado;
  };
  // Has no COD_EMPL column, so the qualifier A is left out even though the table text is a single
  // name.
  const TArCamposLista sinEmpleado{{"COD_CARG", "Cargo", "I", "1"}};
  const Caso casos[] = {
      {"A", CamposEmpleado(), " and (A.COD_EMPL=1)"},
      {"A", sinEmpleado, " and (COD_CARG=1)"},
      {"A,B", CamposEmpleado(), " and (COD_EMPL=1)"},
  };
  for (const Caso& caso : casos) {
    Intercambio x;
    x.campos = caso.campos;
    // Removes ANA% from the name row, so the expected text holds one condition only.
    for (TArCampos& campo : x.campos) {
      campo.lStValoCampo.clear();
    }
    x.campos[0].lStValoCampo = QStringLiteral("1");
    DialogoGuionado dialogo([](TZQBEModelo&) { return true; });
    // With or without the filter page the prefix is the same.
    for (bool permiteFiltro : {false, true}) {
      // The call appends to this text, so it is emptied for the second pass. The criteria are
      // kept: that pass starts with the date placeholder stored by the first one and must still
      // add no condition for it.
      x.consulta.clear();
      ASSERT_TRUE(x.Llamar(dialogo, permiteFiltro, caso.tabla, 0));
      EXPECT_EQ(x.consulta, caso.esperado) << caso.tabla.toStdString();
    }
  }
}

TEST_F(DialogoQBETest, FiltersComeBackNormalisedOnAcceptance) {
  Intercambio x;
  x.campos = CamposEmpleado();
  x.filtroContr = true;
  x.filtroEmple = false;
  x.valores.FCodCarg = QStringLiteral("GER%");
  // Belongs to the employee filter, which is off, so it must neither show in the grid nor come
  // back to the caller.
  x.valores.FNomEmpl = QStringLiteral("stale");
  x.estados = QStringLiteral("PA");
  TPantallaFiltros vistos;
  DialogoGuionado dialogo([&](TZQBEModelo& d) {
    vistos = d.Filtros;
    // Status letters are put in a fixed order both ways, whatever the order of marking: PA is
    // shown as AP, and BJI comes back as IJB.
    d.Filtros.EstadosMarcados = QStringLiteral("BJI");
    d.Filtros.RealizarFiltrosEmple = true;  // ticked, but nothing typed in its grid
    d.Filtros.Grillas.FCodCcos = QStringLiteral("> 5");
    return true;
  });
  ASSERT_TRUE(x.Llamar(dialogo, true, QStringLiteral("A"), 0));

  // Only the active filter's values reach the screens.
  EXPECT_EQ(vistos.EstadosMarcados, "AP");
  EXPECT_TRUE(vistos.RealizarFiltrosContr);
  EXPECT_EQ(vistos.Grillas.FCodCarg, "GER%");
  EXPECT_EQ(vistos.Grillas.FNomEmpl, "");

  EXPECT_EQ(x.estados, "IJB");
  EXPECT_TRUE(x.filtroContr);
  // The user ticked this filter, but a filter without values comes back switched off.
  EXPECT_FALSE(x.filtroEmple);
  EXPECT_EQ(x.valores.FCodCarg, "GER%");
  EXPECT_EQ(x.valores.FCodCcos, "> 5");
  EXPECT_EQ(x.valores.FNomEmpl, "");
}

TEST_F(DialogoQBETest, CancellingChangesNothingButStillCopiesBack) {
  Intercambio x;
  x.campos = CamposEmpleado();
  x.consulta = QStringLiteral(" AND 1=0");
  x.filtroContr = true;
  x.valores.FCodCarg = QStringLiteral("GER%");
  x.estados = QStringLiteral("A");
  // Edits a criterion and wipes the filters before cancelling, so the checks below fail if any of
  // those edits reaches the caller.
  DialogoGuionado dialogo([](TZQBEModelo& d) {
    d.Criterios[0].Expresion = QStringLiteral("5");
    d.Filtros = TPantallaFiltros{};
    return false;
  });
  EXPECT_FALSE(x.Llamar(dialogo, true, QStringLiteral("A"), 0));
  EXPECT_EQ(x.consulta, " AND 1=0");
  EXPECT_EQ(x.campos[0].lStValoCampo, "");
  EXPECT_TRUE(x.filtroContr);
  EXPECT_EQ(x.valores.FCodCarg, "GER%");
  EXPECT_EQ(x.estados, "A");
}

TEST_F(DialogoQBETest, WithoutTheFilterPageAcceptanceClearsTheFilters) {
  Intercambio x;
  x.campos = CamposEmpleado();
  x.filtroContr = true;
  x.valores.FCodCarg = QStringLiteral("GER%");
  x.estados = QStringLiteral("A");
  DialogoGuionado dialogo([](TZQBEModelo&) { return true; });
  // The same input as in the cancelled case, but accepted without the filter page: the incoming
  // filters are emptied, not handed back as they were.
  ASSERT_TRUE(x.Llamar(dialogo, false, QStringLiteral("A"), 0));
  EXPECT_FALSE(x.filtroContr);
  EXPECT_EQ(x.valores.FCodCarg, "");
  EXPECT_EQ(x.estados, "");
}

TEST_F(DialogoQBETest, TheDateFormatBecomesTheProcessShortDateFormat) {
  Intercambio x;
  x.campos = CamposEmpleado();
  // The script returns the comparison itself, so the call gives true only if the date row already
  // showed the new format when the dialog opened.
  DialogoGuionado dialogo([](TZQBEModelo& d) { return d.Criterios[2].Expresion == "yyyy/mm/dd"; });
  EXPECT_TRUE(x.Llamar(dialogo, false, QString(), 0, QStringLiteral("yyyy/mm/dd")));
  EXPECT_EQ(rtl::CurrentFormatSettings().ShortDateFormat, "yyyy/mm/dd");
  EXPECT_EQ(dialogo.FormatoFechaQBE(), "yyyy/mm/dd");
  // A blank format leaves the process format alone.
  DialogoGuionado otro([](TZQBEModelo&) { return false; });
  x.Llamar(otro, false, QString(), 0, QStringLiteral("  "));
  EXPECT_EQ(rtl::CurrentFormatSettings().ShortDateFormat, "yyyy/mm/dd");
}

TEST(OrdenamientoQBE, EntriesAreAddedOnceMovedRewrittenAndRemoved) {
  DialogoGuionado d;
  d.Criterios = {{"Nombre", "", "S", "NOM_EMPL"},
                 {"Código", "", "I", "COD_EMPL"},
                 {"Apellido", "", "S", "B.APE_EMPL"}};
  d.Ordenar(0);
  // Finds NOM_EMPL in the list and adds nothing.
  d.Ordenar(0);
  // Counts for entries added from here on; NOM_EMPL keeps its ASC.
  d.OrdenDescendente = true;
  d.Ordenar(1);
  // A column text longer than eight characters never matches, so it is added every time.
  d.Ordenar(2);
  // B.APE_EMPL has ten characters, while NOM_EMPL and COD_EMPL have exactly eight and are matched.
  d.Ordenar(2);
  EXPECT_EQ(d.Ordenamiento, QStringList({"NOM_EMPL - ASC", "COD_EMPL - DESC", "B.APE_EMPL - DESC",
                                         "B.APE_EMPL - DESC"}));

  // Entry 0, NOM_EMPL, turns to DESC and then moves down one place, which brings COD_EMPL to the
  // front.
  d.OrdenSeleccionado = 0;
  d.CambiarDireccion(true);
  d.DisminuirPrioridad();
  EXPECT_EQ(d.Ordenamiento.mid(0, 2), QStringList({"COD_EMPL - DESC", "NOM_EMPL - DESC"}));
  // The selection stays on the place and does not follow the moved entry, so the test has to
  // select index 1 to reach NOM_EMPL again.
  EXPECT_EQ(d.OrdenSeleccionado, 0);
  d.OrdenSeleccionado = 1;
  d.CambiarDireccion(false);
  d.AumentarPrioridad();
  // With the selection still on place 1, the first call lifts NOM_EMPL to the front and this one
  // lifts COD_EMPL back over it, so the order ends as it began.
  d.AumentarPrioridad();
  EXPECT_EQ(d.Ordenamiento.mid(0, 2), QStringList({"COD_EMPL - DESC", "NOM_EMPL - ASC"}));
  d.OrdenSeleccionado = 3;
  d.DisminuirPrioridad();  // already last
  // Takes out the entry at index 3, the second B.APE_EMPL, and leaves its duplicate.
  d.EliminarElemento();
  EXPECT_EQ(d.Ordenamiento,
            QStringList({"COD_EMPL - DESC", "NOM_EMPL - ASC", "B.APE_EMPL - DESC"}));
}

TEST(LimpiarQBE, EmptiesCriteriaAndFiltersButKeepsOrderings) {
  DialogoGuionado d;
  d.FStFormatoSesion = QStringLiteral("dd/mm/yyyy");
  d.Criterios = {{"Nombre", "ANA%", "S", "NOM_EMPL"}, {"Ingreso", "01/01/2020", "D", "FEC_INGR"}};
  d.Filtros.EstadosMarcados = QStringLiteral("A");
  d.Filtros.RealizarFiltrosContr = true;
  d.Filtros.Grillas.FCodCarg = QStringLiteral("X");
  d.Ordenamiento = {QStringLiteral("NOM_EMPL - ASC")};
  d.Limpiar();
  EXPECT_EQ(d.Criterios[0].Expresion, "");
  // A cleared date row shows the mask from FStFormatoSesion, the same placeholder that an empty
  // date row has when the dialog opens.
  EXPECT_EQ(d.Criterios[1].Expresion, "dd/mm/yyyy");
  EXPECT_EQ(d.Filtros.EstadosMarcados, "");
  EXPECT_FALSE(d.Filtros.RealizarFiltrosContr);
  EXPECT_EQ(d.Filtros.Grillas.FCodCarg, "");
  EXPECT_EQ(d.Ordenamiento.size(), 1);
}

}  // namespace
}  // namespace orvane
