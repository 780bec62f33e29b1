// The capture dialog, the QBE dialog, the calendar and the reconcile-error dialog.
#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include "components/TZvFecha.h"
#include "forms/TCaptura.h"
#include "platform/data/field.h"
#include "platform/ui/reconcile_dialog.h"
#include "qbe/TZQBE.h"
#include "qbe/TZVDBQbe.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "screens.h"

namespace {

using namespace orvane;
using screens::SceneContext;

// The window the report's selection belongs to; its class names the saved queries.
class TFrmPelcora : public QWidget {};

// The movements alone: the dialog offers the contract and employee filters of its second page.
const QString kMovimientos = QStringLiteral(
    "SELECT A.COD_EMPL, A.COD_CUEN, A.FEC_PROC, A.VAL_TRAN FROM NM_DNCMO A WHERE A.COD_EMPR = 1");

// The aliases A and B matter: the prepared criteria name their columns as A.SAL_BASI and
// B.NOM_EMPL.
const QString kSeleccion = QStringLiteral(
    "SELECT A.COD_EMPL, B.NOM_EMPL, B.APE_EMPL, A.FEC_INGR, A.SAL_BASI, A.COD_CCOS "
    "FROM NM_CONTR A, BI_EMPLE B WHERE A.COD_EMPR = B.COD_EMPR AND A.COD_EMPL = B.COD_EMPL");

// Gives null when no modal window is open or the open one is of another class.
TZQBE* DialogoAbierto() { return dynamic_cast<TZQBE*>(QApplication::activeModalWidget()); }

// The selection button of the report over the demo contracts, with criteria from a previous run.
void AbrirQbe(SceneContext& ctx, bool filtros) {
  // The button is a child of the window and both are on the stack. Declared later, it is destroyed
  // first and leaves its parent; in the opposite order the window would delete it too.
  TFrmPelcora ventana;
  VClientDataSet datos;
  datos.SetName(QStringLiteral("QryQbe"));
  datos.SetRemoteServer(&ctx.Conexion());
  datos.SetProviderName(QStringLiteral("DtsPQbe"));
  datos.SetCommandText(filtros ? kMovimientos : kSeleccion);
  TZVDBQbe boton(&ventana);
  boton.SetDataset(&datos);
  boton.SetTag(1);
  boton.SetPermiteFiltro(filtros);
  boton.SetFormatoFecha(QStringLiteral("dd/mm/yyyy"));
  boton.FCodEmpr = QStringLiteral("1");
  boton.Inicializar(false);
  // The condition 1=0 opens the query without rows. The fields then exist and can take their
  // labels, and no demo data has to be loaded.
  boton.Zquery(QStringLiteral(" And  1=0"));
  const std::pair<const char*, const char*> etiquetas[] = {{"COD_EMPL", "Código Empleado"},
                                                           {"NOM_EMPL", "Nombres"},
                                                           {"APE_EMPL", "Apellidos"},
                                                           {"FEC_INGR", "Fecha de Ingreso"},
                                                           {"SAL_BASI", "Salario Básico"},
                                                           {"COD_CCOS", "Centro de Costo"},
                                                           {"COD_CUEN", "Cuenta"},
                                                           {"FEC_PROC", "Fecha de Proceso"},
                                                           {"VAL_TRAN", "Valor"}};
  for (const auto& [campo, etiqueta] : etiquetas) {
    // One list of labels serves both queries; a column that the current query lacks gives null and
    // is skipped.
    if (data::Field* field = datos.FindField(QString::fromLatin1(campo))) {
      field->SetDisplayLabel(QString::fromUtf8(etiqueta));
    }
  }
  // Stands for what an earlier run would have left in the button, so the dialog opens with its
  // criteria already filled.
  boton.gArCampos = {{QStringLiteral("B.NOM_EMPL"), {}, {}, QStringLiteral("JUAN%")},
                     {QStringLiteral("A.SAL_BASI"), {}, {}, QStringLiteral("> 1000000")}};
  if (filtros) {
    boton.Filtros().FStValorIndicador = QStringLiteral("A");
    boton.Filtros().FBoFiltroAdicionalContr = true;
    boton.Filtros().Valores[1] = QStringLiteral("= 10");
  }
  // Queued before the click, because Click blocks while the dialog is open and the steps have to
  // run inside it.
  ctx.Luego([filtros] {
    TZQBE* qbe = DialogoAbierto();
    // If the dialog did not open there is nothing to arrange.
    if (qbe == nullptr) return;
    qbe->Criterios()->setCurrentCell(1, 1);
    qbe->OrdenarClick();
    // Index 1 is the second page, the one with the filters.
    if (filtros) qbe->Paginas()->setCurrentIndex(1);
  });
  boton.Click();
}

}  // namespace

ORVANE_SCENE(captura_tipos_contables,
             "The capture dialog listing the accounting types of company 1") {
  TCaptura captura;
  QStringList valores;
  captura.FBoAbrir = true;
  // Fields and headings are paired by position: COD_CONT goes under "Codigo" and NOM_CONT under
  // "Nombre".
  captura.EjecutarCaptura(&ctx.Conexion(),
                          {QStringLiteral("SELECT COD_CONT, NOM_CONT FROM NM_NCCON  WHERE "
                                          "COD_EMPR = 1")},
                          {QStringLiteral("COD_CONT"), QStringLiteral("NOM_CONT")},
                          QStringLiteral(" Lista de Tipos de Contabilización"),
                          {QStringLiteral("Codigo"), QStringLiteral("Nombre")}, valores);
}

ORVANE_SCENE(qbe_criterios, "The QBE dialog with criteria, an ordering and the history") {
  // The dialog has to be installed before the button that opens it is clicked.
  TZQBE::Instalar();
  AbrirQbe(ctx, false);
}

ORVANE_SCENE(qbe_filtros, "The QBE dialog on its page of status and contract filters") {
  TZQBE::Instalar();
  AbrirQbe(ctx, true);
}

ORVANE_SCENE(calendario, "The date picker's calendar on 15 March 2024") {
  // The calendar opens on the date in the text, read day first, and writes its answer into the
  // same variable.
  TOrvaneDate calendario;
  QString fecha = QStringLiteral("15/03/2024");
  calendario.GetDate(fecha);
}

ORVANE_SCENE(conciliacion, "The reconcile-error dialog for an accounting type the server refused") {
  // A second accounting type 1 of company 1: the server refuses the duplicate key.
  VClientDataSet tipos;
  tipos.SetName(QStringLiteral("CdsTiposContables"));
  tipos.SetRemoteServer(&ctx.Conexion());
  tipos.SetProviderName(QStringLiteral("DtsPTemporal"));
  tipos.SetVMainTable(QStringLiteral("NM_NCCON"));
  tipos.SetCommandText(
      QStringLiteral("SELECT COD_EMPR, COD_CONT, NOM_CONT FROM NM_NCCON WHERE COD_EMPR = 1"));
  tipos.Open();
  // Keeps the posted change in the dataset. Otherwise it would go out with Post, before the
  // handler below is in place.
  tipos.SetAutoApply(false);
  tipos.First();
  tipos.Edit();
  tipos.FieldByName("NOM_CONT")->SetAsString(QStringLiteral("Contabilidad NIIF plena"));
  // Part of the key: the first row takes code 2, and the refusal depends on the company already
  // having a type with that code. Locally the change is accepted; the clash shows only when the
  // updates are applied.
  tipos.FieldByName("COD_CONT")->SetAsInteger(2);
  tipos.Post();
  tipos.SetOnReconcileError([](data::ClientDataSet* ds, data::ReconcileError& error,
                               data::UpdateKind kind, data::ReconcileAction& action) {
    // The dialog's result becomes the action the dataset takes for the refused row.
    action = ui::ShowReconcileErrorDialog(ds, error, kind);
  });
  // Sends the pending change; the refusal comes back through the handler, which opens the dialog
  // to be captured.
  tipos.ApplyUpdates(-1);
}
