// The QBE dialog's window: operators, orderings, closing checks, dates, "Limpiar", the history
// and the pages, driven as a user drives them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "components/TZvCmbCodigo.h"
#include "components/TZvFecha.h"
#include "gui_application.h"
#include "platform/rtl/format_settings.h"
#include "qbe/TZQBE.h"
#include "recording_dialogs.h"
#include "scoped_folders.h"
#include "ventana_modal.h"

namespace orvane {
namespace {

using test::CuandoAparezca;

// Q_OBJECT in a .cpp file needs the generated .moc file included at the end of this one; without
// that include the test does not link.
class TFrmPrueba : public QWidget {
  Q_OBJECT
};

// The tests address rows by position: 0 is the code, 1 the name, 2 the date and 3 the long column
// name. A new field belongs at the end, or those numbers must change too.
TArCamposLista Campos() {
  return {{"COD_EMPL", "Código Empleado", "I", ""},
          {"NOM_EMPL", "Nombres", "S", ""},
          {"FEC_INGR", "Fecha de Ingreso", "D", ""},
          {"DES_CARGO_LARGO", "Cargo", "S", ""}};
}

// Tests set the members to the state the dialog should open with, pass Llamar a script that acts
// as the user, and read the same members afterwards for what the dialog handed back. Message boxes
// go to dialogos_, which records them and gives the answer set beforehand.
class TZQBEVentanaTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }
  void SetUp() override {
    rtl::CurrentFormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  }
  // The calendar factory is static and may hold a lambda that refers to a local variable of the
  // test, so it must not survive the test.
  void TearDown() override { TZvFecha::SetFabricaCalendario({}); }

  // Runs the dialog as the button does; `usuario` plays the user once the window is up.
  bool Llamar(std::function<void(TZQBE&)> usuario, bool restringido = false, bool filtros = false,
              bool nmContr = false) {
    // The script has to be registered first, because the call below is modal and returns only when
    // the dialog closes. For the same reason each script must end by accepting, cancelling or
    // rejecting.
    CuandoAparezca<TZQBE>(std::move(usuario));
    TZQBE dialogo(&ventana_);
    return dialogo.FboGn_LlamarQBE(false, nmContr, filtros, QStringLiteral("A"), filtroContr_,
                                   filtroEmple_, valores_, estados_, campos_, campos_.size(), 1,
                                   consulta_, restringido, false, QStringLiteral("dd/mm/yyyy"));
  }
  static void Escribir(TZQBE& q, int fila, const QString& texto) {
    // Column 1 holds the expression. The text goes straight into the item, without opening a cell
    // editor.
    q.Criterios()->item(fila, 1)->setText(texto);
  }

  test::ScopedFolders carpetas_;
  rtl::ScopedFormatSettings formatos_{rtl::FormatSettings::Invariant()};
  test::RecordingDialogs dialogos_;
  TFrmPrueba ventana_;
  TArCamposLista campos_ = Campos();
  bool filtroContr_ = false, filtroEmple_ = false;
  TValoresAdicionales valores_;
  QString estados_, consulta_;
};

TEST_F(TZQBEVentanaTest, OperatorsInsertTheirCodesExactly) {
  ASSERT_EQ(TZQBE::Operadores().size(), 14);
  QStringList porCombo, porMenu, etiquetas;
  Llamar([&](TZQBE& q) {
    EXPECT_EQ(q.MenuOperadores()->actions().size(), 15) << "fourteen operators and the submenu";
    EXPECT_EQ(q.MenuOperadores()->actions().last()->text(), QStringLiteral("Formato Fecha"));
    q.Criterios()->setCurrentCell(0, 1);
    for (int i = 0; i < 14; ++i) {
      q.ZvCmbCodigo1()->setCurrentIndex(i);
      // Qt emits activated only for a choice made by the user, so setting the index from code
      // needs the signal sent by hand.
      emit q.ZvCmbCodigo1()->activated(i);
      porCombo << q.Criterios()->item(0, 1)->text();
      // A known text in the cell shows the difference between the two ways: the combo's code
      // replaced what was there, the menu's code must come after the X.
      Escribir(q, 0, QStringLiteral("X"));
      q.MenuOperadores()->actions().at(i)->trigger();
      porMenu << q.Criterios()->item(0, 1)->text();
      etiquetas << q.ZvCmbCodigo1()->itemText(i).simplified();
    }
    // In an open cell editor the menu is its context menu; the editor shows the stored
    // expression with the code, whatever was typed since.
    Escribir(q, 0, QStringLiteral("> 5"));
    q.Criterios()->setFocus();
    QTest::keyClick(q.Criterios(), Qt::Key_F2);
    auto* editor = q.Criterios()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->contextMenuPolicy(), Qt::CustomContextMenu);
    editor->setText(QStringLiteral("> 5 sin guardar"));
    // The stored text "> 5" plus this operator's code gives "> 5 or "; the unsaved words typed in
    // the editor are dropped, and the cursor ends after the code, ready for the second condition.
    q.MenuOperadores()->actions().at(11)->trigger();
    EXPECT_EQ(editor->text(), QStringLiteral("> 5 or "));
    EXPECT_EQ(editor->cursorPosition(), editor->text().size());
    q.reject();
  });
  QStringList codigos, conX;
  for (const TOperadorQBE& op : TZQBE::Operadores()) {
    codigos << op.Codigo;
    conX << QStringLiteral("X") + op.Codigo;
  }
  EXPECT_EQ(porCombo, codigos) << "the combo replaces the expression";
  EXPECT_EQ(porMenu, conX) << "the menu appends to it";
  EXPECT_EQ(codigos.at(9), QStringLiteral("between    and"));
  EXPECT_EQ(codigos.at(3), QStringLiteral(">= "));
  EXPECT_EQ(etiquetas.at(10), QStringLiteral("x not between a and b No este entre"));
}

// NOM_EMPL has 8 characters and enters the list once despite two clicks, while DES_CARGO_LARGO has
// 15 and enters twice. The final order by clause must repeat the list entry by entry.
TEST_F(TZQBEVentanaTest, OrdenarAddsAColumnOnceAndTheDirectionFollowsTheRadio) {
  QStringList orden;
  ASSERT_TRUE(Llamar([&](TZQBE& q) {
    q.Criterios()->setCurrentCell(1, 1);
    q.OrdenarClick();
    q.OrdenarClick();
    q.Desc()->setChecked(true);           // rewrites the selected entry
    q.Criterios()->setCurrentCell(3, 1);  // a column longer than 8 characters repeats
    q.OrdenarClick();
    q.OrdenarClick();
    for (int i = 0; i < q.ListaOrden()->count(); ++i) orden << q.ListaOrden()->item(i)->text();
    // A criterion is needed here, since accepting without one would raise the question about
    // consulting all records.
    Escribir(q, 1, QStringLiteral("A%"));
    q.Boton(QStringLiteral("Aceptar"))->click();
  }));
  EXPECT_EQ(orden,
            (QStringList{"NOM_EMPL - ASC", "DES_CARGO_LARGO - DESC", "DES_CARGO_LARGO - DESC"}));
  // The prefix A. on each column is the alias that Llamar passes to the dialog.
  EXPECT_TRUE(consulta_.endsWith(
      QStringLiteral(" order by A.NOM_EMPL ASC,A.DES_CARGO_LARGO DESC,A.DES_CARGO_LARGO DESC")))
      << consulta_.toStdString();
}

TEST_F(TZQBEVentanaTest, RestrictedDialogRefusesNoCriteriaButADatePlaceholderPasses) {
  int abiertoTrasAceptar = 0;
  EXPECT_TRUE(Llamar(
      [&](TZQBE& q) {
        // The date row shows its placeholder: it counts as something typed.
        q.Boton(QStringLiteral("Aceptar"))->click();
        // Stays 0 if the click has already closed the dialog, and becomes 1 if it is still open.
        abiertoTrasAceptar += q.isVisible();
      },
      true));
  EXPECT_EQ(abiertoTrasAceptar, 0);
  EXPECT_TRUE(dialogos_.Seen().empty());

  EXPECT_FALSE(Llamar(
      [&](TZQBE& q) {
        // Removing the placeholder from the date row leaves no text in any criterion, which is
        // what the restricted dialog refuses.
        Escribir(q, 2, QString());
        q.Boton(QStringLiteral("Aceptar"))->click();
        EXPECT_TRUE(q.isVisible()) << "stays open";
        q.Boton(QStringLiteral("Cancelar"))->click();
      },
      true));
  ASSERT_EQ(dialogos_.Seen().size(), 1u);
  EXPECT_EQ(dialogos_.Seen()[0].text, QStringLiteral("Query Restringido a Filtrar Siempre"));
  EXPECT_EQ(dialogos_.Seen()[0].caption, QString());
}

TEST_F(TZQBEVentanaTest, AskAllQuestionUnlessAFilterIsTickedAndEnterAccepts) {
  // No criterion: the question; No keeps the dialog, Yes lets it close.
  dialogos_.SetAnswer(ui::ModalResult::No);
  // The answer changes from No to Yes inside the script, so one run covers both outcomes. The
  // second attempt uses Return in the search box, which must ask the same question as the button.
  EXPECT_TRUE(Llamar([&](TZQBE& q) {
    q.Boton(QStringLiteral("Aceptar"))->click();
    EXPECT_TRUE(q.isVisible());
    dialogos_.SetAnswer(ui::ModalResult::Yes);
    QTest::keyClick(q.Busqueda(), Qt::Key_Return);
  }));
  ASSERT_EQ(dialogos_.Seen().size(), 2u);
  EXPECT_EQ(dialogos_.Seen()[0].text, QStringLiteral("Consulta Todos los Registros ?"));
  EXPECT_EQ(dialogos_.Seen()[0].kind, test::RecordingDialogs::Kind::Question);

  // A status box ticked and "Aceptar": no question.
  EXPECT_TRUE(Llamar(
      [&](TZQBE& q) {
        q.Estado(0)->setChecked(true);
        q.Boton(QStringLiteral("Aceptar"))->click();
      },
      false, true));
  // Still the two questions from the first part: ticking the first status box was enough to avoid
  // a third.
  EXPECT_EQ(dialogos_.Seen().size(), 2u);
  EXPECT_EQ(estados_, QStringLiteral("A"));
}

TEST_F(TZQBEVentanaTest, PickedDatesGoInTheChosenFormat) {
  QString respuesta = QStringLiteral("05/03/2024");
  // The lambda reads respuesta by reference, so changing that variable later changes what the next
  // pick returns.
  TZvFecha::SetFabricaCalendario([&](QWidget*, const QString&) { return respuesta; });
  QStringList vistos;
  Llamar([&](TZQBE& q) {
    q.Criterios()->setCurrentCell(2, 2);
    q.DobleClick(q.Criterios(), 2, 2);  // the placeholder gives way to the date
    vistos << q.Criterios()->item(2, 1)->text();
    q.ElegirFormatoFecha(int(TZQBE::FormatosFecha().indexOf("yyyy-mm-dd")));
    // With an operator already in the cell the date is added after it, in quotes and in the chosen
    // format: ">=" and 05/03/2024 become ">= '2024-03-05'".
    Escribir(q, 2, QStringLiteral(">="));
    q.DobleClick(q.Criterios(), 2, 2);
    vistos << q.Criterios()->item(2, 1)->text();
    // The calendar's answer "Unknown" stands for no date, and the cell must keep the text it had.
    respuesta = QStringLiteral("Unknown");
    q.DobleClick(q.Criterios(), 2, 2);
    vistos << q.Criterios()->item(2, 1)->text();
    q.DobleClick(q.Criterios(), 1, 1);  // column 1 appends the column's name
    vistos << q.Criterios()->item(1, 1)->text();
    q.reject();
  });
  EXPECT_EQ(vistos, (QStringList{"05/03/2024", ">= '2024-03-05'", ">= '2024-03-05'", "NOM_EMPL"}));
}

TEST_F(TZQBEVentanaTest, LimpiarEmptiesCriteriaAndFiltersButKeepsOrderings) {
  // The three values set here are the dialog's opening state; in "AI" the second letter is what
  // ticks box 1.
  filtroContr_ = true;
  valores_[0] = QStringLiteral("= 3");
  estados_ = QStringLiteral("AI");
  Llamar(
      [&](TZQBE& q) {
        EXPECT_TRUE(q.Estado(1)->isChecked());
        EXPECT_EQ(q.GrillaContr()->item(0, 1)->text(), QStringLiteral("= 3"));
        EXPECT_TRUE(q.GrillaContr()->isEnabled());
        Escribir(q, 1, QStringLiteral("A%"));
        Escribir(q, 2, QStringLiteral("01/01/2020"));
        q.Criterios()->setCurrentCell(1, 1);
        q.OrdenarClick();
        q.LimpiarClick();
        EXPECT_EQ(q.Criterios()->item(1, 1)->text(), QString());
        // A cleared date row goes back to its placeholder, unlike the text rows, which become
        // empty.
        EXPECT_EQ(q.Criterios()->item(2, 1)->text(), QStringLiteral("dd/mm/yyyy"));
        EXPECT_FALSE(q.Estado(0)->isChecked());
        EXPECT_FALSE(q.RealizarContr()->isChecked());
        EXPECT_FALSE(q.GrillaContr()->isEnabled());
        EXPECT_EQ(q.GrillaContr()->item(0, 1)->text(), QString());
        EXPECT_EQ(q.ListaOrden()->count(), 1);
        q.reject();
      },
      false, true);
  EXPECT_EQ(estados_, QStringLiteral("AI")) << "a cancelled dialog hands back what it got";
}

TEST_F(TZQBEVentanaTest, SearchSelectsTheFirstMatchingDescription) {
  Llamar([&](TZQBE& q) {
    q.Criterios()->setCurrentCell(0, 1);
    // The search acts as the user types. With no match the current row stays where it was; "fecha"
    // then finds "Fecha de Ingreso" in row 2, regardless of case.
    QTest::keyClicks(q.Busqueda(), QStringLiteral("zz"));
    EXPECT_EQ(q.Criterios()->currentRow(), 0) << "no description holds it";
    q.Busqueda()->clear();
    QTest::keyClicks(q.Busqueda(), QStringLiteral("fecha"));
    EXPECT_EQ(q.Criterios()->currentRow(), 2);
    EXPECT_EQ(q.Criterios()->currentColumn(), 1);
    EXPECT_EQ(q.HintDe(q.Criterios(), 2, 0), QStringLiteral("Fecha de Ingreso"));
    EXPECT_EQ(q.HintDe(q.Criterios(), 2, 1),
              QStringLiteral("Indique aquí las condiciones o filtros para realizar la consulta"));
    q.reject();
  });
}

TEST_F(TZQBEVentanaTest, HistorySavesStepsAndReloads) {
  QStringList vistos;
  Llamar([&](TZQBE& q) {
    Escribir(q, 1, QStringLiteral("JUAN%"));
    // This button stores the current criteria in the history, so the two clicks leave JUAN% first
    // and ANA% second.
    q.Boton(QStringLiteral("Nueva Consulta"))->click();
    Escribir(q, 1, QStringLiteral("ANA%"));
    q.Boton(QStringLiteral("Nueva Consulta"))->click();
    EXPECT_EQ(q.ListaConsultas()->count(), 2);
    q.Boton(QStringLiteral("Siguiente Consulta"))->click();  // none focused: the first
    vistos << q.Criterios()->item(1, 1)->text();
    q.Boton(QStringLiteral("Anterior Consulta"))->click();  // nothing before the first
    vistos << q.Criterios()->item(1, 1)->text();
    q.Boton(QStringLiteral("Siguiente Consulta"))->click();
    vistos << q.Criterios()->item(1, 1)->text();
    q.Boton(QStringLiteral("Siguiente Consulta"))->click();  // nothing after the last
    vistos << q.Criterios()->item(1, 1)->text();
    // Deletes one of the two stored queries, leaving the count of 1 that closes the list of
    // expected values.
    q.Boton(QStringLiteral("Borrar Consulta"))->click();
    vistos << QString::number(q.ListaConsultas()->count());
    q.reject();
  });
  EXPECT_EQ(vistos, (QStringList{"JUAN%", "JUAN%", "ANA%", "ANA%", "1"}));
}

TEST_F(TZQBEVentanaTest, FilterPageFollowsTheTablesOfTheSelection) {
  campos_[0].lStNombCampo = QStringLiteral("A.COD_EMPL");
  // The first two values of each case go into the dialog and the last three are what should be
  // visible: the filter page, its contracts sheet and the status group.
  struct Caso {
    bool filtros, nmContr;
    bool pagina, contratos, estados;
  } casos[] = {{false, false, false, false, false},
               {true, false, true, true, true},
               {true, true, true, false, false}};
  for (const Caso& c : casos) {
    bool pagina = false, contratos = false, estados = false;
    Llamar(
        [&](TZQBE& q) {
          pagina = q.Paginas()->isTabVisible(1);
          contratos = q.Hojas()->isTabVisible(0);
          // isVisible would be false for a group on a tab that is not in front; isHidden tells
          // only whether the group itself was hidden.
          estados = !q.GrupoEstados()->isHidden();
          q.reject();
        },
        false, c.filtros, c.nmContr);
    EXPECT_EQ(pagina, c.pagina) << c.filtros << c.nmContr;
    // When the whole filter page is hidden, the state of the parts inside it is not checked.
    if (c.filtros) {
      EXPECT_EQ(contratos, c.contratos);
      EXPECT_EQ(estados, c.estados);
    }
  }
}

}  // namespace
}  // namespace orvane

#include "TZQBE_ventana_test.moc"
