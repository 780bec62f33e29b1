// The capture dialog on the real server: the accounting types of a demo company, searching,
// cancelling, the selection dialog first, and the QBE dialog driven by keys over the report's
// selection.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "DialogoGuionado.h"
#include "components/TOrvaneDBgrid.h"
#include "components/TZPField.h"
#include "components/TZvCmbCodigo.h"
#include "costs_selection.h"
#include "forms/TCaptura.h"
#include "gui_application.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/ui/application.h"
#include "platform/ui/reconcile_dialog.h"
#include "qbe/TZQBE.h"
#include "qbe/TZVDBQbe.h"
#include "recording_dialogs.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "report/TDtmPelcora.h"
#include "scoped_folders.h"
#include "test_server.h"
#include "ventana_modal.h"

namespace orvane {
namespace {

using test::CuandoAparezca;

// An empty window whose only addition is its class name. The QBE button of a later test is created
// under it. Q_OBJECT gives it a meta-object of its own, without which the name would read QWidget,
// and it is the reason this source includes its own .moc at the end.
class TFrmPelcora : public QWidget {
  Q_OBJECT
};

// The list is fixed to company 1, so the tests can name exact rows: code 2 is "Contabilidad
// fiscal" on the second row and code 3 is "Contabilidad corporativa" on the last.
const QStringList kTipos{
    QStringLiteral("SELECT COD_CONT, NOM_CONT FROM NM_NCCON  WHERE COD_EMPR = 1")};
const QStringList kColumnas{QStringLiteral("COD_CONT"), QStringLiteral("NOM_CONT")};
const QStringList kTitulos{QStringLiteral("Codigo"), QStringLiteral("Nombre")};

// The dialog shows its rows (the list opens once the window is on the screen).
bool ConFilas(TCaptura& c) { return c.CdsTmp()->Active() && c.CmbCampos()->count() > 0; }

// Runs each test once per database engine, with a fresh connection and dialog but a server shared
// per engine. Exceptions that reach the application's handler are collected in errores_ and fail
// the test in TearDown, because inside a modal loop they would not reach the test body.
class TCapturaServidorTest : public testing::TestWithParam<db::Engine> {
 protected:
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }
  // Runs once after the tests of all engines, since the instances of this fixture form a single
  // suite. Stopping a server in TearDown would take it from the tests still to come.
  static void TearDownTestSuite() { test::StopSharedServers(); }
  void SetUp() override {
    test::LoginAs(cnx_, test::SharedServer(GetParam()));
    // These settings are global. formatos_ is constructed before SetUp runs, so it receives them
    // as they were before the two changes.
    rtl::CurrentFormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    rtl::CurrentFormatSettings().DateSeparator = QLatin1Char('/');
    ui::Application::Instance().SetOnException(
        [this](const std::exception& e) { errores_ << QString::fromUtf8(e.what()); });
  }
  void TearDown() override {
    // The handler captures this fixture, so it has to go before the fixture is destroyed. The
    // check comes after it, once nothing more can be added to the list.
    ui::Application::Instance().SetOnException(nullptr);
    EXPECT_TRUE(errores_.isEmpty()) << errores_.join(QStringLiteral("; ")).toStdString();
  }

  rtl::ScopedFormatSettings formatos_{rtl::CurrentFormatSettings()};
  test::ScopedFolders carpetas_;
  // Members are destroyed in reverse order, so captura_ goes before the connection it was given.
  // Keep the connection declared first.
  VDCOMConnection cnx_;
  TCaptura captura_;
  QStringList errores_;
};

// The script for the dialog is registered before EjecutarCaptura, because that call returns only
// when the dialog has closed. What the script sees is copied into locals and compared afterwards.
// The same pattern serves the other dialog tests here.
TEST_P(TCapturaServidorTest, ListsTheAccountingTypesAndReturnsTheChosenRowByKeys) {
  QStringList encabezados, campos;
  CuandoAparezca<TCaptura>(
      [&](TCaptura& c) {
        for (int i = 0; i < c.DBGrid1()->model()->columnCount(); ++i) {
          encabezados << c.DBGrid1()->model()->headerData(i, Qt::Horizontal).toString();
        }
        campos = c.CmbCampos()->Items();
        EXPECT_TRUE(c.BitBtnAceptar()->isEnabled());
        // The list opens on the first row: Down moves to the second and Return accepts it, which
        // gives the values "2" and "Contabilidad fiscal".
        QTest::keyClick(c.DBGrid1(), Qt::Key_Down);
        QTest::keyClick(c.DBGrid1(), Qt::Key_Return);
      },
      ConFilas);
  // The old value shows that acceptance replaces the list instead of adding to it: one entry goes
  // in, and exactly the two of the chosen row come out.
  QStringList valores{QStringLiteral("viejo")};
  captura_.FBoAbrir = true;
  EXPECT_TRUE(captura_.EjecutarCaptura(&cnx_, kTipos, kColumnas,
                                       QStringLiteral(" Lista de Tipos de Contabilización"),
                                       kTitulos, valores));
  EXPECT_EQ(captura_.windowTitle(), QStringLiteral(" Lista de Tipos de Contabilización"));
  EXPECT_EQ(encabezados, kTitulos);
  EXPECT_EQ(campos, kTitulos);
  EXPECT_EQ(valores, (QStringList{QStringLiteral("2"), QStringLiteral("Contabilidad fiscal")}));
  EXPECT_FALSE(captura_.CdsTmp()->Active()) << "closed after each use";
}

TEST_P(TCapturaServidorTest, PickerRunsTheListAndDoubleClickAccepts) {
  TZPField lupa;
  lupa.SetServidor(&cnx_);
  lupa.SetSQL(kTipos);
  lupa.SetVariables(kColumnas);
  lupa.SetTitulos(kTitulos);
  // CapturarDesdeCampo receives only the picker, so the dialog it uses is set here as the shared
  // instance. It must be taken back at the end of the test, because captura_ belongs to the
  // fixture and the static pointer would outlive it.
  TCaptura::SetInstancia(&captura_);
  CuandoAparezca<TCaptura>(
      [](TCaptura& c) {
        // Moving the dataset moves the row the dialog will return. The double-click handler is
        // then called directly and accepts code 3, the last row.
        c.CdsTmp()->Last();
        c.DBGrid1DblClick();
      },
      ConFilas);
  EXPECT_TRUE(CapturarDesdeCampo(&lupa)) << "a double click counts as acceptance";
  EXPECT_EQ(lupa.Valores(),
            (QStringList{QStringLiteral("3"), QStringLiteral("Contabilidad corporativa")}));
  TCaptura::SetInstancia(nullptr);
}

TEST_P(TCapturaServidorTest, SearchesRevertLettersInNumbersAndCancelLeavesValues) {
  QString tras;
  int fila = 0;
  CuandoAparezca<TCaptura>(
      [&](TCaptura& c) {
        // The search starts on the code column, which is numeric. "3" is kept, and the "x" is
        // taken back as soon as it makes the text unreadable as a number.
        QTest::keyClicks(c.edtBusqueda(), QStringLiteral("3x"));
        tras = c.edtBusqueda()->text();
        // The name field, searched by a whole value.
        c.CmbCampos()->SetItemIndex(1);
        // Qt emits activated only when the user picks an entry. A change of index from code does
        // not, so the test emits the signal itself to reach the dialog's handler.
        emit c.CmbCampos()->activated(1);
        EXPECT_EQ(c.edtBusqueda()->text(), QString()) << "choosing a field empties the search";
        // Lower case and only the beginning of "Contabilidad fiscal": landing on row 2 shows that
        // the search ignores case and accepts a prefix. The final "f" matters, since "Contabilidad
        // corporativa" shares the first word.
        c.edtValor()->setText(QStringLiteral("contabilidad f"));
        c.SpeedButton1()->click();
        // The row number is read before cancelling, because the dataset is closed once the dialog
        // ends.
        fila = c.CdsTmp()->RecNo();
        c.BitBtn2()->click();
      },
      ConFilas);
  QStringList valores{QStringLiteral("viejo")};
  EXPECT_FALSE(
      captura_.EjecutarCaptura(&cnx_, kTipos, kColumnas, QStringLiteral("T"), kTitulos, valores));
  EXPECT_EQ(tras, QStringLiteral("3")) << "a letter does not read as a number";
  EXPECT_EQ(fila, 2);
  EXPECT_EQ(valores, QStringList{QStringLiteral("viejo")});
}

TEST_P(TCapturaServidorTest, ConfigurationErrorsAreBracketedMessages) {
  test::RecordingDialogs dialogos;
  QStringList encabezados;
  CuandoAparezca<TCaptura>(
      [&](TCaptura& c) {
        for (int i = 0; i < c.DBGrid1()->model()->columnCount(); ++i) {
          encabezados << c.DBGrid1()->model()->headerData(i, Qt::Horizontal).toString();
        }
        c.BitBtnAceptar()->click();
      },
      ConFilas);
  QStringList valores;
  EXPECT_TRUE(captura_.EjecutarCaptura(
      &cnx_, kTipos, {QStringLiteral("cod_cont"), QStringLiteral("  ")}, QStringLiteral("T"),
      {QStringLiteral("Codigo"), QStringLiteral("Nombre"), QStringLiteral("Otro")}, valores));
  EXPECT_EQ(encabezados, kColumnas) << "the grid keeps the column names";
  // An ASSERT, because the checks below index up to Seen()[2] and must not run on a shorter list.
  ASSERT_EQ(dialogos.Seen().size(), 3u) << "once for the empty structure, once for the rows";
  EXPECT_EQ(dialogos.Seen()[0].text,
            QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
  EXPECT_EQ(dialogos.Seen()[2].text, QStringLiteral("[Error en VARIABLES][Linea (2) vacia ]"));
  EXPECT_EQ(valores, QStringList{QStringLiteral("1")}) << "the values before the empty line stay";
  // The variable was given as "cod_cont" and comes back in capitals, so names may be configured in
  // either case.
  EXPECT_EQ(captura_.Variables().first(), QStringLiteral("COD_CONT"));
}

// With Tag 1 the picker asks for criteria before it shows the list. The real QBE dialog is
// replaced by a scripted one that fills in a criterion and returns true. The list then opens with
// that criterion in its SQL, and its first row is accepted.
TEST_P(TCapturaServidorTest, TaggedPickerOpensTheSelectionDialogFirstAndOpensItsOwnWhere) {
  int filasAlMostrar = -1;
  TZVDBQbe::SetFabricaDialogo([&](QObject* owner) {
    return std::make_unique<test::DialogoGuionado>(
        [&](TZQBEModelo& d) {
          filasAlMostrar = captura_.CdsTmp()->RecordCount();
          // Criterios follows the columns, so index 1 is NOM_CONT. The text becomes the condition
          // UPPER(NOM_CONT) like UPPER('%fiscal%') checked below.
          d.Criterios[1].Expresion = QStringLiteral("%fiscal%");
          return true;
        },
        TZQBEModelo::NombreDeClase(owner));
  });
  QString sql;
  CuandoAparezca<TCaptura>(
      [&](TCaptura& c) {
        sql = c.CdsTmp()->CommandText();
        EXPECT_EQ(c.CdsTmp()->RecordCount(), 2) << "the fiscal type of each demo company";
        c.BitBtnAceptar()->click();
      },
      ConFilas);
  TZPField lupa;
  lupa.SetTag(1);
  lupa.SetServidor(&cnx_);
  // This SQL has no where, so the dialog has to open one for its condition. It has no company
  // filter either, which is why two rows match instead of one.
  lupa.SetSQL({QStringLiteral("SELECT COD_CONT, NOM_CONT FROM NM_NCCON")});
  lupa.SetVariables(kColumnas);
  TCaptura::SetInstancia(&captura_);
  EXPECT_TRUE(CapturarDesdeCampo(&lupa));
  TCaptura::SetInstancia(nullptr);
  // Installs the real dialog again. The scripted factory holds references to this test's locals,
  // which would dangle if a later test used it.
  TZQBE::Instalar();
  EXPECT_EQ(filasAlMostrar, 0) << "the dialog comes before any row";
  EXPECT_TRUE(sql.contains(QStringLiteral(" where  (UPPER(NOM_CONT) like UPPER('%fiscal%'))")))
      << sql.toStdString();
  EXPECT_EQ(lupa.Valores().value(1), QStringLiteral("Contabilidad fiscal"));
}

// The report's selection: the QBE dialog, typed into with the keyboard, narrows QryQbe.
TEST_P(TCapturaServidorTest, QbeDialogDrivenByKeysOpensTheReportsSelection) {
  TZQBE::Instalar();
  TFrmPelcora ventana;
  TDtmPelcora modulo;
  VClientDataSet& qry = *modulo.QryQbe;
  qry.SetRemoteServer(&cnx_);
  int year, month, day;
  // The period follows the current date: run in any month of 2025, it goes from 1 January to 31
  // March 2024. The rows expected are therefore counted from the data and not written as a fixed
  // number.
  rtl::DecodeDate(rtl::Today(), &year, &month, &day);
  TZVDBQbe boton(&ventana);
  boton.SetDataset(&qry);
  boton.SetTag(1);
  boton.FCodEmpr = QStringLiteral("1");
  boton.SetFormatoFecha(QStringLiteral("dd/mm/yyyy"));
  boton.SetOnSetupParametros([&] {
    qry.Params().ParamByName(QStringLiteral("PCOD_CONT")).SetAsSmallInt(1);
    qry.Params()
        .ParamByName(QStringLiteral("PFEC_INIC"))
        .SetAsDate(rtl::EncodeDate(year - 1, 1, 1));
    qry.Params()
        .ParamByName(QStringLiteral("PFEC_FINA"))
        .SetAsDate(rtl::EncodeDate(year - 1, 3, 31));
  });
  boton.Inicializar(false);
  // The first condition is false for every row, and the empty one then runs the query without it.
  // The second call leaves the unfiltered selection open, which the loop below counts from.
  boton.Zquery(QStringLiteral(" And  1=0"));
  boton.Zquery(QString());
  // Counts names beginning with A in either case, the same rule as UPPER(B.NOM_EMPL) like
  // UPPER('a%'), but worked out on the client without the dialog's SQL.
  int esperados = 0;
  for (qry.First(); !qry.Eof(); qry.Next()) {
    if (qry.FieldByName("NOM_EMPL")->AsString().startsWith('A', Qt::CaseInsensitive)) ++esperados;
  }
  // The expected count must lie strictly between zero and all rows. Otherwise a filter that
  // removed everything, or one that did nothing, would pass as well.
  ASSERT_GT(esperados, 0);
  ASSERT_LT(esperados, qry.RecordCount());

  CuandoAparezca<TZQBE>([](TZQBE& qbe) {
    // Find the name row by typing its label, type the criterion into its cell, order by it.
    QTest::keyClicks(qbe.Busqueda(), QStringLiteral("NOM_EMPL"));
    QTableWidget* grid = qbe.Criterios();
    // Column 3 holds the field with its table alias. Checking it here makes sure the search moved
    // to the name row before anything is typed.
    ASSERT_EQ(grid->item(grid->currentRow(), 3)->text(), QStringLiteral("B.NOM_EMPL"));
    grid->setFocus();
    // F2 opens the cell's editor, which Qt creates as a child of the grid's viewport. That is
    // where it is looked up, and it does not exist before this key.
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("a%"));
    // The order is requested while the cell is still being edited. Return in the editor is the
    // last input the dialog gets, and by then both the criterion and the order must have reached
    // the SQL.
    qbe.Boton(QStringLiteral("Ordenar"))->click();
    QTest::keyClick(editor, Qt::Key_Return);
  });
  boton.Click();
  EXPECT_TRUE(qry.CommandText().contains(
      QStringLiteral(" and (UPPER(B.NOM_EMPL) like UPPER('a%')) order by B.NOM_EMPL ASC")))
      << qry.CommandText().toStdString();
  ASSERT_TRUE(qry.Active());
  EXPECT_EQ(qry.RecordCount(), esperados);
}

// Changes the key of the first row from 1 to 2, which another row already has, so the server
// refuses the update on Post. The reconcile dialog must then appear with a message, and choosing
// Cancel must undo the local change: no changes pending and the code back at 1.
TEST_P(TCapturaServidorTest, RefusedRowsShowTheReconcileDialogAndItsActionIsApplied) {
  InstalarDialogosEstandar();
  VClientDataSet tipos;
  tipos.SetName(QStringLiteral("CdsTipos"));
  tipos.SetRemoteServer(&cnx_);
  tipos.SetProviderName(QStringLiteral("DtsPTemporal"));
  tipos.SetCommandText(
      QStringLiteral("SELECT COD_EMPR, COD_CONT, NOM_CONT FROM NM_NCCON WHERE COD_EMPR = 1"));
  tipos.Open();
  tipos.First();
  tipos.Edit();
  tipos.FieldByName("COD_CONT")->SetAsInteger(2);  // the key of another row: refused
  QString mensaje;
  CuandoAparezca<ui::ReconcileErrorForm>([&](ui::ReconcileErrorForm& f) {
    mensaje = f.findChild<QPlainTextEdit*>()->toPlainText();
    f.SetAction(data::ReconcileAction::Cancel);
    f.accept();
  });
  // Post may or may not throw once the dialog has dealt with the refusal. The test accepts both
  // and judges by the state of the dataset.
  try {
    tipos.Post();
  } catch (const Exception&) {
  }
  EXPECT_FALSE(mensaje.isEmpty());
  EXPECT_EQ(tipos.ChangeCount(), 0) << "the change was undone";
  EXPECT_EQ(tipos.FieldByName("COD_CONT")->AsInteger(), 1);
}

// A picker connected to a dataset field checks each typed code against its SQL on the server.
TEST_P(TCapturaServidorTest, ConnectedPickerChecksTypedCodesOnTheServer) {
  test::RecordingDialogs dialogos;
  QWidget forma;
  data::ClientDataSet destino;
  destino.SetName(QStringLiteral("CdsDestino"));
  destino.AddField(QStringLiteral("COD_CONT"), data::FieldType::Integer);
  destino.AddField(QStringLiteral("NOM_CONT"), data::FieldType::String, 60);
  destino.CreateDataSet();
  auto* lupa = new TZPField(&forma);
  lupa->setObjectName(QStringLiteral("ZpfTipo"));
  lupa->SetValidate(true);
  lupa->SetDataBaseName(QStringLiteral("ORVANE"));
  lupa->SetDataSet(&destino);
  lupa->SetServidor(&cnx_);
  lupa->SetVariables({QStringLiteral("COD_CONT")});
  lupa->SetDestino({QStringLiteral("COD_CONT")});
  lupa->SetAliasField(QStringLiteral("A"));
  lupa->SetLookUpField(QStringLiteral("NOM_CONT"));
  // The owner resets the SQL before each check: the condition stays in it otherwise.
  lupa->SetAssignSQL([lupa](QObject*) {
    lupa->SetSQL({QStringLiteral("SELECT A.COD_CONT, A.NOM_CONT FROM NM_NCCON A"),
                  QStringLiteral("where A.COD_EMPR = 1")});
  });
  int propios = 0;
  // The handler is set before the events are connected, so the picker finds it in place and has to
  // call it besides its own check instead of replacing it.
  destino.FieldByName("COD_CONT")->SetOnChange([&](data::Field*) { ++propios; });
  TZPField::Conectar_Eventos();
  // Connecting writes a number into the field's Tag, and Conectado turns it back into the picker.
  // Code that uses the Tag of a connected field for something else would break this link.
  ASSERT_EQ(TZPField::Conectado(destino.FieldByName("COD_CONT")->Tag()), lupa);

  destino.Append();
  destino.FieldByName("COD_CONT")->SetAsInteger(2);
  // The condition goes in right after the where, ahead of the existing one, and the typed code
  // travels as the parameter ZPVALOR instead of as text in the SQL.
  EXPECT_EQ(lupa->SQL().value(1),
            QStringLiteral("where A.COD_CONT = :ZPVALOR  and  A.COD_EMPR = 1"));
  EXPECT_EQ(lupa->LookUpValue(), QStringLiteral("Contabilidad fiscal"));
  EXPECT_EQ(propios, 1) << "the field's own change handler runs after the check";
  EXPECT_TRUE(dialogos.Seen().empty());

  // An unknown code: the message, and the field is cleared.
  destino.FieldByName("COD_CONT")->SetAsInteger(9);
  ASSERT_EQ(dialogos.Seen().size(), 1u);
  EXPECT_EQ(dialogos.Seen()[0].text, QStringLiteral(" Valor para campo [COD_CONT] no valido "));
  // Clearing the field brings no second message: exactly one had been recorded for the whole
  // assignment.
  EXPECT_TRUE(destino.FieldByName("COD_CONT")->IsNull());

  // With AbortOnError the post of the value stops silently and the field keeps its value.
  destino.FieldByName("COD_CONT")->SetAsInteger(3);
  // Set only after 3 has been accepted, so there is a good value to fall back on. The next
  // assignment, 8, is unknown: it throws, and both the field and the looked-up name stay those of
  // 3.
  lupa->SetAbortOnError(true);
  EXPECT_THROW(destino.FieldByName("COD_CONT")->SetAsInteger(8), AbortError);
  EXPECT_EQ(destino.FieldByName("COD_CONT")->AsInteger(), 3);
  EXPECT_EQ(lupa->LookUpValue(), QStringLiteral("Contabilidad corporativa"));
  // The appended record was never posted, and this drops it.
  destino.Cancel();
}

INSTANTIATE_TEST_SUITE_P(Engines, TCapturaServidorTest, testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane

#include "TCaptura_servidor_test.moc"
