// The built-in progress window of a remote process, three quarters through a run.
#include <QVBoxLayout>
#include <QWidget>

#include "module/SessionContext.h"
#include "platform/rtl/date_time.h"
#include "process/TfrmTnxProgreso.h"
#include "process/TnxProcesoClient.h"
#include "process/UEstProc.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "screens.h"

namespace {

using namespace orvane;

// The INSERT below repeats this number as a literal in RMT_IPRO; change both together, or the row
// and the estimation calls refer to different runs.
constexpr int kSesion = 880001;

ORVANE_SCENE(progreso_proceso, "The process progress window at 75 of 100 records") {
  // The registry row of the run as its workers leave it.
  VClientDataSet registro;
  registro.SetRemoteServer(&ctx.Conexion());
  registro.SetProviderName(QStringLiteral("DtsPTemporal"));
  // NUM_RGPR is 100 and NRO_REGI is 75, which gives the 75 of 100 in the scene's description.
  registro.SetCommandText(QStringLiteral(
      "INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, COD_EMPL, NOM_EMPL, NUM_RGPR, "
      "NRO_REGI, DES_RGPR) VALUES (1, 880001, 'ADMIN', 'ZPelcora', 10200012, 'MARÍA FERNANDA "
      "RESTREPO GÓMEZ', 100, 75, 'Acumulando costos')"));
  registro.Execute();

  Session().gStCodiEmpr = QStringLiteral("1");
  Session().gInSessionID = kSesion;
  auto contenedor = std::make_unique<QWidget>();
  contenedor->setWindowTitle(QStringLiteral("Estadísticas del Proceso"));
  auto* proceso = new TnxProcesoClient(contenedor.get(), &ctx.Conexion());
  SetPausaEstimacion(0);
  TfrmTnxProgreso* ventana = proceso->frmProgreso();
  IniciarEstimacion(ventana->GgePorProc, 100, ventana->LblNomEmpl, false, nullptr,
                    ventana->LblItemActual, ventana->LblEllapsed);
  for (int i = 0; i < 8; ++i) {
    // The start time is moved back from now so that some time has elapsed; taken as a fraction of
    // a day, 0.0123 is about 1063 seconds, or nearly 18 minutes.
    ActivarEstimacion(&ctx.Conexion(), 1, kSesion, nullptr, rtl::Now() - 0.0123,
                      ventana->LblItemActual, ventana->LblEllapsed, ventana->LblNomEmpl,
                      ventana->GgePorProc);
  }
  DetenerEstimacion();
  // Reparenting turns the progress window into a child of the container, so it is drawn inside the
  // one window handed to the harness and destroyed with it.
  ventana->setParent(contenedor.get());
  auto* layout = new QVBoxLayout(contenedor.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ventana);
  ctx.Show(std::move(contenedor));
}

}  // namespace
