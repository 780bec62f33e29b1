// The notes window on a note with an alert, its employees and its files.
#include <QTabWidget>

#include "notes/TFrmNotas.h"
#include "remote/VDCOMConnection.h"
#include "screens.h"

namespace {

using namespace orvane;
using screens::SceneContext;

// The demo's generic note of the report window, with one of the company's employees.
void NotaConEmpleado(SceneContext& ctx) {
  // NOT EXISTS lets each notes scene call this in the same run without adding a second row. GROUP
  // BY matters too: if company 1 has no employees the SELECT yields no row, where a bare MIN would
  // yield one with nulls.
  ctx.Conexion().ProviderExecute(
      {QStringLiteral("DtsPTemporal"),
       QStringLiteral("INSERT INTO GN_CONOT (FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL) SELECT "
                      "'FrmPelcora', 1, COD_EMPR, MIN(COD_EMPL) FROM BI_EMPLE WHERE COD_EMPR = 1 "
                      "AND NOT EXISTS (SELECT 1 FROM GN_CONOT WHERE FOR_NOTA = 'FrmPelcora' AND "
                      "RMT_NOTA = 1) GROUP BY COD_EMPR"),
       {}});
}

// Page 0 leaves the window on the page it opens with. For another page the step holds a reference
// to the local window, so it has to run while PGenerarNotas is still showing it.
void Notas(SceneContext& ctx, int pagina) {
  NotaConEmpleado(ctx);
  TFrmNotas ventana;
  if (pagina > 0) ctx.Luego([&ventana, pagina] { ventana.PgcNotas()->setCurrentIndex(pagina); });
  ventana.PGenerarNotas(
      nullptr, &ctx.Conexion(), QStringLiteral("ADMIN"), QStringLiteral("FrmPelcora"),
      QStringLiteral("Nómina - Reporte de Costos y Gastos"), QString(), QString(), QString());
}

}  // namespace

ORVANE_SCENE(notas, "The notes window on the report's note with its alert and employee") {
  Notas(ctx, 0);
}

ORVANE_SCENE(notas_archivos, "The files of the report's note") { Notas(ctx, 2); }

ORVANE_SCENE(notas_lista, "The list of the report window's notes") {
  NotaConEmpleado(ctx);
  TFrmNotas ventana;
  // Queued before the window opens, since the step must run while PGenerarNotas is on the screen.
  ctx.Luego([&ventana] { ventana.BtnGrillaClick(); });
  ventana.PGenerarNotas(
      nullptr, &ctx.Conexion(), QStringLiteral("ADMIN"), QStringLiteral("FrmPelcora"),
      QStringLiteral("Nómina - Reporte de Costos y Gastos"), QString(), QString(), QString());
}
