// The report window against the real server: its start, the checks before the selection, the
// selection's parameters and closing, the run with its pages, and the process hooks.
#include "report/TFrmPelcora.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "components/TOrvaneDBgrid.h"
#include "components/TZvCmbCodigo.h"
#include "components/TZvFecha.h"
#include "module/SessionContext.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/rtl/formatting.h"
#include "platform/ui/application.h"
#include "qbe/TZQBE.h"
#include "qbe/TZVDBQbe.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "report/TDtmPelcora.h"
#include "report_fixture.h"
#include "support/recording_dialogs.h"
#include "support/recording_launcher.h"
#include "support/ventana_modal.h"
#include "test_server.h"
#include "ventanas.h"

namespace orvane {
namespace {

using test::RecordingDialogs;

// Needed only for the range that ends in the following January; the other dates take the demo year
// from Fecha.
const int kAno = test::DemoYear();

// Records, besides what is shown, which page of the window was current meanwhile.
class DialogosConPagina : public RecordingDialogs {
 public:
  // Null until Iniciar has built the window; what is shown before that is recorded without a page.
  QTabWidget* paginas = nullptr;
  QStringList vistas;
  // Only messages and previews note the page. Boxes and questions go straight to the base recorder
  // and leave no entry in vistas.
  void ShowMessage(const QString& text) override {
    Anotar();
    RecordingDialogs::ShowMessage(text);
  }
  void ShowPreview(reporting::Report& report, QWidget* owner) override {
    Anotar();
    RecordingDialogs::ShowPreview(report, owner);
  }

 private:
  // Stores the page's object name, for example TbsProgreso, which unlike its index does not depend
  // on the order of the tabs.
  void Anotar() {
    if (paginas) vistas << paginas->currentWidget()->objectName();
  }
};

// A process client that runs nothing: the test raises its events.
class ProcesoDePrueba : public ProcesoVentana {
 public:
  // The window stores its two handlers here. Calling `antes` plays the start of a process and
  // `fin` its end, with the error and cancelled flags chosen by the test.
  TNotifyEvent antes;
  TnxOnTerminate fin;
  // The calls the window makes on the client, in order, with their argument where there is one.
  QStringList llamadas;
  QString error = QStringLiteral("fila 3: sin cuenta");
  void SetOnBeforeProceso(TNotifyEvent handler) override { antes = std::move(handler); }
  void SetOnTerminate(TnxOnTerminate handler) override { fin = std::move(handler); }
  // A fixed time, so that the closing messages can be compared word for word.
  QString TimeEllapsed() const override { return QStringLiteral("00:01:05"); }
  QString StError() const override { return error; }
  void GuardarLog(const QString& programa) override { llamadas << "log " + programa; }
  void SetStTituloRpt(const QString& titulo) override { llamadas << "titulo " + titulo; }
  // Notes which dataset was handed over by its name; a null pointer leaves the name empty.
  void ReporteErrores(VClientDataSet* empresa) override {
    llamadas << "errores " + (empresa ? empresa->objectName() : QString());
  }
  void ActualizarProgreso() override { llamadas << QStringLiteral("actualizar"); }
  void CancelarProceso() override { llamadas << QStringLiteral("cancelar"); }
};

// Runs the real window over the suite's server. Each test calls Iniciar once any factory it needs
// is set, then works the controls. Errors appear in a modal window read by ErrorDe, while
// messages, questions and previews go to dialogs_.
class FrmPelcoraTest : public ReporteDemoTest {
 protected:
  // This hides the base version, so it has to call it: the application and the server must exist
  // before a test builds its window. The query dialog is installed once for the suite.
  static void SetUpTestSuite() {
    ReporteDemoTest::SetUpTestSuite();
    TZQBE::Instalar();
  }
  // These settings are static and would carry over to the next window, which is why TearDown puts
  // them back.
  void SetUp() override {
    TFrmFormaProcesos::SetTerminarAplicacion([] {});
    TFrmFormaProcesos::SetLibreriaErrores(
        test::LibreriaConstruida(QStringLiteral("libQelError.so")));
  }
  // The window goes first because it holds a plain pointer to the data module. The factories are
  // cleared after it: the tests' lambdas capture local variables by reference, and those are gone
  // once the test body ends.
  void TearDown() override {
    forma_.reset();
    dtm_.reset();
    TFrmPelcora::SetFabricaProceso({});
    TZvFecha::SetFabricaCalendario({});
    TFrmFormaProcesos::SetTerminarAplicacion({});
    TFrmFormaProcesos::SetLibreriaErrores(QString());
  }

  // The order matters: the session is loaded before the window that reads it at its start, and the
  // data module exists before the window receives its pointer. A process factory must be set
  // before this call, because the window creates its client while starting.
  TFrmPelcora& Iniciar(const QString& criterio = QString()) {
    test::CargarSesion(Servidor().Endpoint(), QStringLiteral("ADMIN"), QStringLiteral("1D"),
                       criterio);
    dtm_ = std::make_unique<TDtmPelcora>();
    forma_ = std::make_unique<TFrmPelcora>(nullptr, dtm_.get());
    forma_->show();
    // Set only now, since the pages belong to the window just built.
    dialogs_.paginas = forma_->PgeProceso();
    return *forma_;
  }

  // The message of the error window that `accion` shows (empty: none).
  static QString ErrorDe(const std::function<void()>& accion) {
    QString mensaje;
    test::ConModales(accion, [&](QWidget* dlg) {
      if (auto* l = dlg->findChild<QLabel*>(QStringLiteral("LblMensaje"))) mensaje = l->text();
    });
    return mensaje;
  }

  // Code, first quarter of last year and the selection open, as the selection button leaves it.
  void Seleccionar(TFrmPelcora& f, const QString& criterio = QString()) {
    // The three fields are filled before the query, because a change to any of them closes an open
    // selection.
    f.EdtTipoContabilizacionCodigo()->setText(QStringLiteral("1"));
    f.EdtFecInic()->setText(Fecha(1, 1));
    f.EdtFecFina()->setText(Fecha(31, 3));
    // Calls the query directly, so neither the checks behind the button's click nor the selection
    // dialog come into play.
    f.ZVDBQbe1()->Zquery(criterio);
  }

  // The recorded texts joined into a list, mainly so that a failing check can print what appeared.
  QStringList Vistos() const {
    QStringList textos;
    for (const auto& s : dialogs_.Seen()) textos << s.text;
    return textos;
  }

  DialogosConPagina dialogs_;
  std::unique_ptr<TDtmPelcora> dtm_;
  std::unique_ptr<TFrmPelcora> forma_;
};

TEST_F(FrmPelcoraTest, StartSetsProgramMonthAndPages) {
  // The host's criterion opens the selection at start (with the company column qualified).
  TFrmPelcora& f = Iniciar(QStringLiteral("\"AND A.COD_EMPL > 0\""));
  EXPECT_TRUE(Vistos().isEmpty()) << Vistos().join(u'|').toStdString();
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Nómina - Reporte de Costos y Gastos"));
  EXPECT_EQ(ui::Application::Instance().Title(), QStringLiteral("Reporte de Costos y Gastos"));
  EXPECT_EQ(Session().gStNombProg, QStringLiteral("ZPelcora"));
  EXPECT_EQ(f.pnlPrograma()->text(), QStringLiteral("ZPelcora"));
  // The dates start as the whole current month: on 10 February 2024 they would be 01/02/2024 and
  // 29/02/2024. Such a range already meets the rules on first and last day.
  const QDate hoy = QDate::currentDate();
  EXPECT_EQ(f.EdtFecInic()->text(), QDate(hoy.year(), hoy.month(), 1).toString("dd/MM/yyyy"));
  EXPECT_EQ(f.EdtFecFina()->text(),
            QDate(hoy.year(), hoy.month(), hoy.daysInMonth()).toString("dd/MM/yyyy"));
  EXPECT_EQ(f.ZVDBQbe1()->Dataset(), dtm_->QryQbe);
  EXPECT_EQ(f.DtsFrm()->DataSet(), dtm_->QryQbe);
  EXPECT_EQ(f.ZVDBQbe1()->Tag(), 1);
  ASSERT_NE(f.gNxProceso(), nullptr) << "the remote-process client";
  EXPECT_NE(f.findChild<QObject*>(QStringLiteral("gNxProceso")), nullptr);
  EXPECT_TRUE(
      dtm_->QryQbe->CommandText().contains(QStringLiteral("A.COD_EMPR = 1 AND A.COD_EMPL > 0")))
      << dtm_->QryQbe->CommandText().toStdString();
  // One grid column for each field of the selection, in the same order.
  EXPECT_EQ(f.DBGFrm()->Columns().size(), 15);
  EXPECT_EQ(f.DBGFrm()->Columns().last().FieldName, QStringLiteral("MES_PROC"));
  EXPECT_EQ(f.RdGrpTipoReporte()->ItemIndex(), 0);
  EXPECT_EQ(f.RdGrpTipoReporte()->Items().size(), 5);
  // The position is the output number sent with the request, so reordering these items would
  // change which kind of file a choice produces.
  EXPECT_EQ(f.RdGrpGenerar()->Items(), (QStringList{"Fast Report", "Excel", "PDF"}));
  EXPECT_EQ(f.RdGrpGenerar()->ItemIndex(), 0);
  // The statistics page is visible only during a run.
  EXPECT_FALSE(f.PgeProceso()->isTabVisible(f.PgeProceso()->indexOf(f.TbsProgreso())));
  EXPECT_EQ(f.PgeProceso()->currentWidget(), f.TbsRegistros());
  EXPECT_FALSE(f.BitBtnErrores()->isEnabled());
  EXPECT_TRUE(f.ZVDBQbe1()->isEnabled());
  EXPECT_TRUE(f.frxReport1()->OnPreview()) << "the preview is captioned with the title";
  EXPECT_FALSE(f.EdtTipoContabilizacionDescripcion()->isEnabled());
}

TEST_F(FrmPelcoraTest, SelectionChecksStopTheSelectionInOrder) {
  TFrmPelcora& f = Iniciar();
  // Each refused row breaks one rule only, so the message tells which check stopped the click. An
  // empty code is reported as missing, while an unknown one is reported as invalid.
  const struct {
    const char* codigo;
    QString desde, hasta;
    const char* mensaje;  // empty: accepted, the selection dialog opens
  } casos[] = {
      {"1", Fecha(1, 1), Fecha(31, 3), ""},
      {"", Fecha(1, 1), Fecha(31, 3), "El tipo de contabilización es un dato obligatorio."},
      {"99", Fecha(1, 1), Fecha(31, 3), "Tipo de contabilización inválido."},
      {"1", QStringLiteral("31/02/2025"), Fecha(31, 3), "Fecha inicial inconsistente."},
      {"1", Fecha(1, 1), QStringLiteral("hoy"), "Fecha final inconsistente."},
      {"1", Fecha(1, 3), Fecha(31, 1), "La fecha final debe ser posterior a la fecha inicial."},
      {"1", Fecha(15, 1), Fecha(31, 3), "La fecha inicial debe estar a primer día del mes."},
      {"1", Fecha(1, 1), Fecha(30, 3), "La fecha final debe estar a último día del mes."},
      {"1", Fecha(1, 12), Fecha(31, 1, kAno + 1),
       "Las fechas inicial y final deben corresponder al mismo año."},
      {"1", Fecha(1, 1), Fecha(30, 4),
       "El reporte sólo permite analizar hasta tres meses de información."},
  };
  for (const auto& c : casos) {
    f.EdtTipoContabilizacionCodigo()->setText(QString::fromLatin1(c.codigo));
    // A description left by the accepted case would count as already looked up, and the unknown
    // code 99 would then be accepted.
    f.EdtTipoContabilizacionDescripcion()->clear();
    f.EdtFecInic()->setText(c.desde);
    f.EdtFecFina()->setText(c.hasta);
    bool dialogo = false;
    QString mensaje;
    // The click blocks while a modal window is open, so the handler has to read it from inside.
    test::ConModales([&] { f.ZVDBQbe1()->click(); },
                     [&](QWidget* dlg) {
                       // Only the error window has this label; another modal can only be the
                       // selection dialog, as no further window is expected here.
                       if (auto* l = dlg->findChild<QLabel*>(QStringLiteral("LblMensaje"))) {
                         mensaje = l->text();
                       } else {
                         dialogo = true;
                       }
                     });
    EXPECT_EQ(mensaje, QString::fromUtf8(c.mensaje)) << c.codigo << " " << c.desde.toStdString();
    // Tests both directions: a refused case must not open the dialog, and the accepted one must.
    EXPECT_EQ(dialogo, *c.mensaje == 0) << "the selection dialog opens only when all is right";
    if (*c.mensaje == 0) {
      // The check also fills in the name, so the user sees which type the code stands for.
      EXPECT_EQ(f.EdtTipoContabilizacionDescripcion()->text(), QStringLiteral("Contabilidad NIIF"));
    }
  }
}

TEST_F(FrmPelcoraTest, CodeTakesDigitsOnlyAndLeavingItLooksTheNameUp) {
  TFrmPelcora& f = Iniciar();
  QLineEdit* codigo = f.EdtTipoContabilizacionCodigo();
  // The lookup hangs on the focus leaving the field, and Qt delivers focus changes reliably only
  // to an active window.
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  codigo->setFocus();
  // Letters, the dash and the blank are dropped one by one as they are typed, leaving 12.
  QTest::keyClicks(codigo, QStringLiteral("a1b-2 "));
  EXPECT_EQ(codigo->text(), QStringLiteral("12"));
  // Two presses empty the field of its two digits before the next code is typed.
  QTest::keyClick(codigo, Qt::Key_Backspace);
  QTest::keyClick(codigo, Qt::Key_Backspace);
  QTest::keyClicks(codigo, QStringLiteral("x3"));
  EXPECT_EQ(codigo->text(), QStringLiteral("3"));
  // Type 3 exists, so leaving the field raises no error and the empty text is the expected answer.
  EXPECT_EQ(ErrorDe([&] { QTest::keyClick(codigo, Qt::Key_Tab); }), QString());
  EXPECT_EQ(f.EdtTipoContabilizacionDescripcion()->text(),
            QStringLiteral("Contabilidad corporativa"));
  // A digit typed after the name clears it; an unknown code is refused on leaving.
  codigo->setFocus();
  // The shown name belongs to the previous code. Were it kept, the new code would not be looked up
  // and would pass unchecked.
  QTest::keyClick(codigo, Qt::Key_9);
  EXPECT_TRUE(f.EdtTipoContabilizacionDescripcion()->text().isEmpty());
  // Moving the focus by code triggers the same check as the Tab key.
  EXPECT_EQ(ErrorDe([&] { f.EdtFecInic()->setFocus(); }),
            QStringLiteral("Tipo de contabilización inválido."));
}

TEST_F(FrmPelcoraTest, CalendarsFillTheDatesAndACancelGivesToday) {
  TFrmPelcora& f = Iniciar();
  QString respuesta;
  // Replaces the calendar window. The answer is captured by reference, so each case can change it
  // without installing the factory again.
  TZvFecha::SetFabricaCalendario([&](QWidget*, const QString&) { return respuesta; });
  const struct {
    TZvFecha* boton;
    QLineEdit* edit;
    QString elegida, esperada;
  } casos[] = {
      {f.ZvFecInic(), f.EdtFecInic(), Fecha(1, 2), Fecha(1, 2)},
      {f.ZvFecInic(), f.EdtFecInic(), QStringLiteral("Unknown"),
       QDate::currentDate().toString("dd/MM/yyyy")},
      {f.ZvFecFina(), f.EdtFecFina(), Fecha(28, 2), Fecha(28, 2)},
      {f.ZvFecFina(), f.EdtFecFina(), QStringLiteral("Unknown"),
       QDate::currentDate().toString("dd/MM/yyyy")},
  };
  for (const auto& c : casos) {
    // A text that is no date, so whatever the field holds afterwards was written by the click.
    c.edit->setText(QStringLiteral("x"));
    respuesta = c.elegida;
    c.boton->click();
    EXPECT_EQ(c.edit->text(), c.esperada) << c.elegida.toStdString();
  }
  EXPECT_TRUE(Vistos().isEmpty());
}

TEST_F(FrmPelcoraTest, SelectionFillsTheGridAndAnyChangeClosesIt) {
  TFrmPelcora& f = Iniciar();
  Seleccionar(f, QStringLiteral(" AND (UPPER(B.NOM_EMPL) LIKE UPPER('a%'))"));
  VClientDataSet& q = *dtm_->QryQbe;
  ASSERT_TRUE(q.Active());
  ASSERT_GT(q.RecordCount(), 0);
  EXPECT_EQ(f.LblNroReg()->text(), QStringLiteral("Nro. Registros: %1").arg(q.RecordCount()));
  // Grid and dataset must agree in rows, which shows that the grid follows the selection and not a
  // copy of it.
  EXPECT_EQ(f.DBGFrm()->model()->rowCount(), q.RecordCount());
  EXPECT_EQ(f.DBGFrm()->model()->columnCount(), 15);

  // Each value differs from the one Seleccionar sets. That is needed because a Qt line edit
  // reports no change when it receives the text it already has.
  const std::function<void()> cambios[] = {
      [&] { f.EdtFecFina()->setText(Fecha(28, 2)); },
      [&] { f.EdtFecInic()->setText(Fecha(1, 2)); },
      [&] { f.EdtTipoContabilizacionCodigo()->setText(QStringLiteral("3")); },
  };
  for (const auto& cambio : cambios) {
    // The previous change closed the dataset, so the selection is opened again for each one.
    Seleccionar(f);
    ASSERT_TRUE(q.Active());
    cambio();
    EXPECT_FALSE(q.Active());
    // The label returns to 0 through the dataset's closing, so the old count does not stand beside
    // an empty grid.
    EXPECT_EQ(f.LblNroReg()->text(), QStringLiteral("Nro. Registros: 0"));
  }
  // The run then has nothing to report.
  EXPECT_EQ(ErrorDe([&] { f.BitBtnAcepta()->click(); }),
            QStringLiteral("No se han seleccionado datos para generar el reporte."));
  // The missing selection is noticed before the pages are switched, so the registers stay in
  // front.
  EXPECT_EQ(f.PgeProceso()->currentWidget(), f.TbsRegistros());
}

// A criterion on the selection's computed month compares the month's expression.
TEST_F(FrmPelcoraTest, CriterionOnTheComputedMonthSelectsThatMonth) {
  TFrmPelcora& f = Iniciar();
  f.EdtTipoContabilizacionCodigo()->setText(QStringLiteral("1"));
  f.EdtFecInic()->setText(Fecha(1, 1));
  f.EdtFecFina()->setText(Fecha(31, 3));
  // Must be prepared before the click, which does not return until the dialog has closed.
  test::CuandoAparezca<TZQBE>([](TZQBE& qbe) {
    QTest::keyClicks(qbe.Busqueda(), QStringLiteral("MES_PROC"));
    QTableWidget* grid = qbe.Criterios();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    // The table creates its cell editor as a child of the viewport once F2 starts editing, so it
    // cannot be looked up earlier.
    QWidget* editor = grid->viewport()->findChild<QLineEdit*>();
    // A failed ASSERT leaves only this lambda; the test itself goes on after the click.
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("2"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return);
  });
  f.ZVDBQbe1()->click();
  VClientDataSet& q = *dtm_->QryQbe;
  EXPECT_TRUE(Vistos().isEmpty()) << Vistos().join(u'|').toStdString();
  // MES_PROC is only an alias in the select list, which a WHERE clause cannot use. The criterion
  // "2" therefore becomes a comparison with the expression behind the alias.
  EXPECT_TRUE(q.CommandText().contains(QStringLiteral("and (EXTRACT(MONTH FROM FEC_PROC)=2)")))
      << q.CommandText().toStdString();
  ASSERT_TRUE(q.Active());
  ASSERT_GT(q.RecordCount(), 0);
  // The dates cover January to March, so having only month 2 left is the work of the criterion.
  for (q.First(); !q.Eof(); q.Next()) {
    EXPECT_EQ(q.FieldByName(QStringLiteral("MES_PROC"))->AsInteger(), 2);
  }
}

TEST_F(FrmPelcoraTest, ConfirmationNamesTheLayoutAndNoStopsTheRun) {
  TFrmPelcora& f = Iniciar();
  Seleccionar(f);
  // Answering No keeps each pass at the question, with no call to the server.
  dialogs_.SetAnswer(ui::ModalResult::No);
  // The third name ends in a blank, which shows up in the question and in the report's file name.
  const char* tipos[] = {"Detallado por Trabajador", "Consolidado por Trabajador",
                         "Consolidado por Centro de Costo ", "Consolidado por Elemento PEP",
                         "Consolidado por Cuenta Contable"};
  for (int i = 0; i < 5; ++i) {
    f.RdGrpTipoReporte()->SetItemIndex(i);
    // Counted before the click, so one more entry means that the question came and nothing after
    // it.
    const size_t antes = dialogs_.Seen().size();
    f.BitBtnAcepta()->click();
    ASSERT_EQ(dialogs_.Seen().size(), antes + 1) << "only the question";
    EXPECT_EQ(dialogs_.Seen().back().kind, RecordingDialogs::Kind::Question);
    EXPECT_EQ(dialogs_.Seen().back().text,
              QStringLiteral("¿Generar Reporte de Costos y Gastos %1?").arg(tipos[i]));
  }
  // Without a layout the answer Yes is told to choose one.
  dialogs_.SetAnswer(ui::ModalResult::Yes);
  // With no layout chosen the question still comes first, with an empty name; the missing choice
  // is refused only after the answer Yes.
  f.RdGrpTipoReporte()->SetItemIndex(-1);
  EXPECT_EQ(ErrorDe([&] { f.BitBtnAcepta()->click(); }),
            QStringLiteral("Defina el tipo de reporte"));
  // The refusal appears in the error window, not in the recorder, so the last recorded text is
  // still the question.
  EXPECT_EQ(dialogs_.Seen().back().text, QStringLiteral("¿Generar Reporte de Costos y Gastos ?"));
}

TEST_F(FrmPelcoraTest, RunShowsTheStatisticsPageThenTheRegistersAlsoAfterAnError) {
  TFrmPelcora& f = Iniciar();
  Seleccionar(f);
  // Taken while the selection is open; both runs must show this same total.
  const int filas = dtm_->QryQbe->RecordCount();
  const int progreso = f.PgeProceso()->indexOf(f.TbsProgreso());
  const struct {
    int salida;
    const char* codigo;  // as the server receives it
    const char* inicio;  // of the message shown during the call
  } casos[] = {
      {2, "1", "Proceso terminó exitosamente."},
      {2, "99", "Proceso terminó con errores. \r"},
  };
  for (const auto& c : casos) {
    {
      // Without the blocker the new code would close the selection and the run would stop for lack
      // of data. This way 99 gets past the window and the server is the one to refuse it. The
      // inner braces end the blocking before the button is clicked.
      const QSignalBlocker sinCerrar(f.EdtTipoContabilizacionCodigo());
      f.EdtTipoContabilizacionCodigo()->setText(QString::fromLatin1(c.codigo));
    }
    f.RdGrpTipoReporte()->SetItemIndex(1);
    f.RdGrpGenerar()->SetItemIndex(c.salida);
    dialogs_.vistas.clear();
    f.BitBtnAcepta()->click();
    ASSERT_FALSE(dialogs_.Seen().empty());
    EXPECT_TRUE(dialogs_.Seen().back().text.startsWith(QString::fromUtf8(c.inicio)))
        << dialogs_.Seen().back().text.toStdString();
    // A single entry: one message, shown while the statistics page was still in front. The window
    // returns to the registers only after the call.
    EXPECT_EQ(dialogs_.vistas, QStringList{QStringLiteral("TbsProgreso")});
    EXPECT_EQ(f.LblItemActual()->text(), QStringLiteral("0 de %1").arg(filas));
    EXPECT_EQ(f.PgeProceso()->currentWidget(), f.TbsRegistros());
    EXPECT_FALSE(f.PgeProceso()->isTabVisible(progreso));
  }
  // An error that interrupts the call (the connection gone) also brings the registers back.
  f.DCOMCnction()->SetConnected(false);
  EXPECT_FALSE(ErrorDe([&] { f.BitBtnAcepta()->click(); }).isEmpty());
  EXPECT_EQ(f.PgeProceso()->currentWidget(), f.TbsRegistros());
  EXPECT_FALSE(f.PgeProceso()->isTabVisible(progreso));
}

TEST_F(FrmPelcoraTest, ProcessHooksSwitchThePageAndTellTheEnd) {
  // A borrowed pointer: the window receives the client through the unique_ptr, so this is valid
  // only while the window lives.
  ProcesoDePrueba* proceso = nullptr;
  // Set before Iniciar because the window asks for its client while it is being built.
  TFrmPelcora::SetFabricaProceso([&](TFrmPelcora*) {
    auto p = std::make_unique<ProcesoDePrueba>();
    proceso = p.get();
    return p;
  });
  TFrmPelcora& f = Iniciar();
  ASSERT_NE(proceso, nullptr);
  ASSERT_EQ(f.gNxProceso(), proceso);
  // Stands in as the sender the handlers expect.
  QObject emisor;
  const int progreso = f.PgeProceso()->indexOf(f.TbsProgreso());
  // The four combinations of the two flags. Cancelled wins over error: both together give a plain
  // message that adds the time and the error text, and the error button stays off. Cancelled alone
  // gives just the short sentence, without the time.
  const struct {
    bool error, cancelado;
    RecordingDialogs::Kind tipo;
    QString texto;
    ui::MessageIcon icono;
    bool errores;  // the error report's button afterwards
  } casos[] = {
      {true, false, RecordingDialogs::Kind::Box,
       QStringLiteral("Proceso terminado con errores.\rTiempo de Ejecución: 00:01:05"),
       ui::MessageIcon::Error, true},
      {false, false, RecordingDialogs::Kind::Box,
       QStringLiteral("Proceso terminado Exitosamente\rTiempo de Ejecución: 00:01:05"),
       ui::MessageIcon::Information, false},
      {true, true, RecordingDialogs::Kind::Message,
       QStringLiteral("Proceso Cancelado.\rTiempo de Ejecución: 00:01:05\rfila 3: sin cuenta"),
       ui::MessageIcon::None, false},
      {false, true, RecordingDialogs::Kind::Message, QStringLiteral("Proceso Cancelado."),
       ui::MessageIcon::None, false},
  };
  for (const auto& c : casos) {
    // Starting brings up the statistics page and locks the selection, the company and the grid, so
    // the data cannot change under a running process.
    proceso->antes(&emisor);
    EXPECT_TRUE(f.PgeProceso()->isTabVisible(progreso));
    EXPECT_EQ(f.PgeProceso()->currentWidget(), f.TbsProgreso());
    EXPECT_FALSE(f.ZVDBQbe1()->isEnabled());
    EXPECT_FALSE(f.cmbEmpresa()->isEnabled());
    EXPECT_FALSE(f.DBGFrm()->isEnabled());
    proceso->fin(&emisor, c.error, c.cancelado);
    ASSERT_FALSE(dialogs_.Seen().empty());
    const auto& visto = dialogs_.Seen().back();
    EXPECT_EQ(visto.kind, c.tipo);
    EXPECT_EQ(visto.text, c.texto);
    // Caption and icon exist only for boxes; plain messages have neither to compare.
    if (visto.kind == RecordingDialogs::Kind::Box) {
      EXPECT_EQ(visto.caption, QStringLiteral("Reporte de Costos y Gastos"));
      EXPECT_EQ(visto.icon, c.icono);
    }
    // The button is on only after an error that was not cancelled, and a later good run switches
    // it off again.
    EXPECT_EQ(f.BitBtnErrores()->isEnabled(), c.errores) << c.texto.toStdString();
    EXPECT_EQ(f.PgeProceso()->currentWidget(), f.TbsRegistros());
    EXPECT_FALSE(f.PgeProceso()->isTabVisible(progreso));
    EXPECT_TRUE(f.ZVDBQbe1()->isEnabled());
  }
  // One log entry for each end, cancelled runs included.
  EXPECT_EQ(proceso->llamadas.count(QStringLiteral("log ZPelcora")), 4);

  proceso->llamadas.clear();
  // The last case left the error button disabled, so a new run is started before the buttons are
  // tried.
  proceso->antes(&emisor);
  f.BitBtnErrores()->click();
  f.BitBtnActualizar()->click();
  EXPECT_FALSE(f.BitBtn1()->isVisible());
  // The button is hidden at this point, so its handler is called directly.
  f.BitBtn1Click();
  // The title is set before the report is asked for, and the report receives the company dataset.
  EXPECT_EQ(proceso->llamadas, (QStringList{"titulo Reporte de Errores", "errores CdsGnEmpre",
                                            "actualizar", "cancelar"}));
}

}  // namespace
}  // namespace orvane
