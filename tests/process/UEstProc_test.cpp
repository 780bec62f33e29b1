// The progress display: the estimator's preparation and refresh from the process registry, and
// the built-in progress window.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "diagnostics/TnxDevLog.h"
#include "gui_application.h"
#include "platform/rtl/date_time.h"
#include "process/TfrmTnxProgreso.h"
#include "process/TnxProcesoClient.h"
#include "process/UEstProc.h"
#include "sesion_proceso.h"

namespace orvane {
namespace {

using test::SesionProceso;

// The registry rows and the refresh must use the same number, or the refresh finds no row.
constexpr int kSesion = 990001;

// The estimator lives outside the fixture and is reached through EstTimer(), so its state passes
// from one test to the next. Tests of the refresh therefore begin with IniciarEstimacion, which
// binds it to their own labels and bar and sets these back to the start.
class EstimacionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnsureGuiApplication();
    SetPausaEstimacion(0);
  }
  static void TearDownTestSuite() { SesionProceso::LiberarTodas(); }

  EstimacionTest() : sesion_(SesionProceso::De(db::Engine::SQLite)) {}

  // The registry row of a run as its workers leave it.
  void Registro(int total, int hechos) {
    // Removes the earlier row first, so each call leaves a single row for the session.
    db::Connection& db = sesion_.Base();
    db.Execute("DELETE FROM GN_RGPRO WHERE RMT_IPRO = :S", {{"S", Variant::FromInt32(kSesion)}});
    // The name has a blank at each end; the display is expected to trim them.
    db.Execute(
        "INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, COD_EMPL, NOM_EMPL, "
        "NUM_RGPR, NRO_REGI, DES_RGPR) VALUES (1, :S, 'ADMIN', 'ZPelcora', 10200012, ' ANA RUIZ ', "
        ":T, :H, 'Acumulando')",
        {{"S", Variant::FromInt32(kSesion)},
         {"T", Variant::FromInt32(total)},
         {"H", Variant::FromInt32(hechos)}});
  }

  void Refrescar(int veces) {
    for (int i = 0; i < veces; ++i) {
      // Times count in days, so a start 1.5 days back makes the elapsed time begin with 1D:12H.
      ActivarEstimacion(&sesion_.Conexion(), 1, kSesion, &sub_, rtl::Now() - 1.5, &cuenta_,
                        &tiempo_, &ultimo_, &barra_);
    }
    // Stopped here so that no later refresh adds a colour step beyond the ones the test counted.
    DetenerEstimacion();
  }

  SesionProceso& sesion_;
  // These are widgets, so they need the application object that SetUpTestSuite creates before the
  // fixture is built.
  TGauge barra_;
  QLabel ultimo_, sub_, cuenta_, tiempo_;
};

TEST_F(EstimacionTest, APreparedRunStartsGreenAtZero) {
  // Drops what an earlier test may have left; otherwise the null check below would say nothing
  // about ActualizarEstado().
  LiberarEstimacion();
  TnxProcesoClient p(nullptr, &sesion_.Conexion());
  p.ActualizarEstado();  // nothing to refresh before a run
  EXPECT_EQ(EstTimer(), nullptr);

  IniciarEstimacion(&barra_, 200, &ultimo_, false, nullptr, &cuenta_, &tiempo_);
  ASSERT_NE(EstTimer(), nullptr);
  EXPECT_EQ(cuenta_.text(), "0 de 200");
  EXPECT_EQ(tiempo_.text(), "0D:0H:0M:0S");
  EXPECT_EQ(ultimo_.text(), "");
  EXPECT_EQ(barra_.maximum(), 200);
  EXPECT_EQ(barra_.value(), 0);
  EXPECT_EQ(barra_.ForeColor(), QColor(0, 255, 0));
  // Red has 255 levels to climb and green 255 to fall, 510 in all: 510 / 200 records = 2.55.
  EXPECT_DOUBLE_EQ(EstTimer()->FPasosDeColor, 2.55);
  EXPECT_EQ(EstTimer()->FTimer->interval(), 19980);
  // Preparing sets the interval but does not start the timer.
  EXPECT_FALSE(EstTimer()->FTimer->isActive());
}

TEST_F(EstimacionTest, ARefreshShowsTheRegistryRowAndTakesItsTotal) {
  IniciarEstimacion(&barra_, 200, &ultimo_, false, &sub_, &cuenta_, &tiempo_);
  EXPECT_EQ(sub_.text(), "Procesando...");
  Registro(250, 75);
  Refrescar(1);
  EXPECT_EQ(ultimo_.text(), "10200012 ANA RUIZ");
  EXPECT_EQ(cuenta_.text(), "75 de 250");
  // The total in the registry row replaces the 200 given at preparation.
  EXPECT_EQ(barra_.maximum(), 250);
  EXPECT_EQ(barra_.value(), 75);
  EXPECT_EQ(sub_.text(), "Acumulando");
  EXPECT_TRUE(tiempo_.text().startsWith("1D:12H:")) << tiempo_.text();
  EXPECT_EQ(EstTimer()->FCodEmpl, 10200012);
}

TEST_F(EstimacionTest, TheColourMovesOneStepPerRefresh) {
  struct Caso {
    int total, hechos, refrescos;
    QColor color;
  };
  // 100 records: 5.1 per refresh; red rises up to the half, green falls past it.
  const Caso casos[] = {{100, 30, 2, QColor(10, 255, 0)},
                        {100, 50, 1, QColor(5, 255, 0)},
                        {100, 75, 3, QColor(0, 240, 0)},
                        {100, 0, 60, QColor(255, 255, 0)}};
  // With 30 of 100, two refreshes bring red to 10.2, shown as 10. Exactly 50 still counts as the
  // first half. With 75, three refreshes take 15.3 from green, shown as 240. Sixty refreshes at 0
  // would add 306, so red stops at 255.
  for (const Caso& c : casos) {
    // The colour builds up from one refresh to the next, so each case has to start again from
    // green.
    IniciarEstimacion(&barra_, 100, &ultimo_, false, nullptr, &cuenta_, &tiempo_);
    Registro(c.total, c.hechos);
    Refrescar(c.refrescos);
    EXPECT_EQ(barra_.ForeColor(), c.color) << c.hechos << " x" << c.refrescos;
  }

  // Nothing to count: no step, and a bar without a maximum divides nothing.
  IniciarEstimacion(&barra_, 0, &ultimo_, false, nullptr, &cuenta_, &tiempo_);
  EXPECT_EQ(EstTimer()->FPasosDeColor, 0);
  Registro(0, 5);
  Refrescar(2);
  EXPECT_EQ(barra_.ForeColor(), QColor(0, 255, 0));
  EXPECT_EQ(cuenta_.text(), "5 de 0");
}

TEST_F(EstimacionTest, ARefreshWithoutAProcessedRecordChangesNothing) {
  IniciarEstimacion(&barra_, 100, &ultimo_, false, nullptr, &cuenta_, &tiempo_);
  db::Connection& db = sesion_.Base();
  db.Execute("DELETE FROM GN_RGPRO WHERE RMT_IPRO = :S", {{"S", Variant::FromInt32(kSesion)}});
  Refrescar(1);
  EXPECT_EQ(cuenta_.text(), "0 de 100");
  EXPECT_EQ(barra_.ForeColor(), QColor(0, 255, 0));
  // Shows that the refresh did run and found nothing, rather than never having run.
  EXPECT_EQ(EstTimer()->FRefrescos > 0, true);
}

TEST_F(EstimacionTest, TheBuiltInWindowDrivesItsProcessClient) {
  TnxProcesoClient p(nullptr, &sesion_.Conexion());
  p.SetDebugMode(true);
  TfrmTnxProgreso* w = p.frmProgreso();
  EXPECT_EQ(w->windowTitle(), "Progreso");
  EXPECT_EQ(w->Label2->text(), "Último Registro Procesado:");
  EXPECT_EQ(w->LblItemActual->text(), "0 de 0");
  EXPECT_EQ(w->BitBtnActualizar->text(), "Actualizar");
  EXPECT_EQ(w->BitBtn1->text(), "Cancelar");
  EXPECT_EQ(w->GgePorProc->ForeColor(), QColor(0, 255, 0));
  // Shown before the visibility checks: inside a hidden window every child reports itself as not
  // visible, and the checks would prove nothing.
  w->show();
  EXPECT_FALSE(w->lblSubProceso->isVisible());
  EXPECT_FALSE(w->Label1->isVisible());
  EXPECT_FALSE(w->lblTiempoRestante->isVisible());
  for (QLabel* l : {w->Label2, w->Label3, w->LblItemActual}) {
    EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName() << " is clipped";
  }

  // No run is in progress, yet the button must reach the client, whose log records the request.
  QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(p.nxLog()->GetLog().indexOf("Solicita Cancelación: ") < 0);

  const QString carpeta = qEnvironmentVariable("ORVANE_SCREENS_DIR");
  // Runs only when the variable names a folder. It fills the window with a run at 75 of 100,
  // started 0.01 days (14.4 minutes) ago, and saves a picture; nothing is asserted.
  if (!carpeta.isEmpty()) {
    IniciarEstimacion(w->GgePorProc, 100, w->LblNomEmpl, false, nullptr, w->LblItemActual,
                      w->LblEllapsed);
    Registro(100, 75);
    ActivarEstimacion(&sesion_.Conexion(), 1, kSesion, nullptr, rtl::Now() - 0.01, w->LblItemActual,
                      w->LblEllapsed, w->LblNomEmpl, w->GgePorProc);
    DetenerEstimacion();
    QDir().mkpath(carpeta);
    w->grab().save(QDir(carpeta).filePath("TfrmTnxProgreso.png"));
  }
  w->close();
}

}  // namespace
}  // namespace orvane
