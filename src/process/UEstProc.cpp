/*
 * Shows the progress of a server process by reading its record at intervals and copying it to a
 * bar and labels. The functions share one timer object, gEstTimer: IniciarEstimacion creates it
 * and resets the display, then ActivarEstimacion supplies the connection and session, refreshes
 * once and starts the ticks. Each tick leads to ActEstado, which reads the row and then pauses
 * with events still running. IniciarEstimacion must come first, since it makes the data set that
 * ActEstado dereferences.
 */
#include "process/UEstProc.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "library/TDtmGnLibre.h"
#include "platform/data/field.h"
#include "platform/data/params.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"

namespace orvane {

namespace {

std::unique_ptr<TEstTimer> gEstTimer;
// In milliseconds and applied twice per refresh, so 666 holds ActEstado for about 1.3 seconds.
int gPausa = 666;

// The pause keeps the refresh pacing, but the window goes on processing its events.
void Pausar(int pInMilisegundos) {
  if (pInMilisegundos <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(pInMilisegundos, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

TGauge::TGauge(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setMinimum(0);
  // With minimum and maximum both 0, Qt shows a busy indicator until a real maximum is set.
  setMaximum(0);
  SetForeColor(QColor(Qt::green));  // lime
}

void TGauge::SetForeColor(const QColor& pColor) {
  FForeColor = pColor;
  // This replaces the bar's whole style sheet, so other rules set on the bar itself are lost.
  setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }")
                    .arg(pColor.name(QColor::HexRgb)));
}

void TGauge::SetForeColor(int pColor) {
  // Red is in the lowest byte, then green, then blue: 255 << 8 gives pure green.
  SetForeColor(QColor(pColor & 0xFF, (pColor >> 8) & 0xFF, (pColor >> 16) & 0xFF));
}

TEstTimer::TEstTimer() : FTimer(new QTimer()) {
  FTimer->setInterval(19980);
  QObject::connect(FTimer, &QTimer::timeout, [this] { TimerActualizar(); });
}

// Deleting the timer also drops the connection whose lambda captured this object.
TEstTimer::~TEstTimer() { delete FTimer; }

void TEstTimer::TimerActualizar() { ActEstado(); }

void TEstTimer::ActEstado() {
  // A button pressed during the pause of a refresh does not start another one inside it.
  static bool enCurso = false;
  if (enCurso) return;
  enCurso = true;
  // Clears the flag on an exception too; otherwise one failed Open would block all later
  // refreshes.
  struct Fin {
    ~Fin() { enCurso = false; }
  } fin;

  VClientDataSet& cds = *FCdsGnRgpro;
  cds.Close();
  cds.SetRemoteServer(FDComCnction);
  cds.SetProviderName(QStringLiteral("DtsPGnRgpro"));
  // True once per data set; later refreshes reuse the parameters.
  if (cds.Params().Count() == 0) {
    cds.Params().CreateParam(data::FieldType::Smallint, QStringLiteral("PSM_COD_EMPR"));
    cds.Params().CreateParam(data::FieldType::Integer, QStringLiteral("PIN_RMT_IPRO"));
    cds.Params().CreateParam(data::FieldType::String, QStringLiteral("PST_COD_PROG"));
    cds.Params().CreateParam(data::FieldType::String, QStringLiteral("PST_COD_USUA"));
  }
  cds.Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(FCodEmpr);
  cds.Params().ParamByName(QStringLiteral("PIN_RMT_IPRO")).SetAsInteger(FInSessionID);
  cds.Open();
  ++FRefrescos;

  // An empty result counts as 0: labels and bar keep their last state, but the pauses still run.
  const double codEmpl = cds.IsEmpty() ? 0 : cds.FieldByName(QStringLiteral("COD_EMPL"))->AsFloat();
  if (codEmpl != 0) {
    if (FLblInfo) {
      // Fixed format without decimals: the default would show 12345678 as 1.23457e+07.
      FLblInfo->setText(QString::number(codEmpl, 'f', 0) + u' ' +
                        cds.FieldByName(QStringLiteral("NOM_EMPL"))->AsString().trimmed());
    }
    if (FLblTiempo && FDComCnction) {
      // The end time comes from the server, so the client's clock plays no part in it.
      const rtl::DateTime ahora =
          FDComCnction->AppServer().Call(QStringLiteral("BuscarFechaServidor")).ToDouble();
      TDtmGnLibre libre;
      FLblTiempo->setText(libre.TimeEllapsed(FDtHorInic, ahora));
    }
    const int total = cds.FieldByName(QStringLiteral("NUM_RGPR"))->AsInteger();
    if (total > 0 && total != FCantRegis) {
      FCantRegis = total;
      if (FBarra) FBarra->setMaximum(total);
    }
    if (FLblDesProc) {
      const QString des = cds.FieldByName(QStringLiteral("DES_RGPR"))->AsString().trimmed();
      if (!des.isEmpty()) FLblDesProc->setText(des);
    }
    const int hechos = cds.FieldByName(QStringLiteral("NRO_REGI"))->AsInteger();
    if (FLblItemActual) {
      FLblItemActual->setText(QString::number(hechos) + QStringLiteral(" de ") +
                              QString::number(FCantRegis));
    }
    if (FBarra) {
      // A bar of no maximum counts as not past the half.
      FBarra->setValue(std::min(hechos, std::max(FBarra->maximum(), 0)));
      const double maximo = FBarra->maximum();
      // Each refresh moves one channel by one step: red rises up to the half, green falls after
      // it.
      if (maximo > 0 && hechos / maximo > 0.5) {
        FColorVerde = std::max(0.0, FColorVerde - FPasosDeColor);
      } else {
        FColorRojo = std::min(255.0, FColorRojo + FPasosDeColor);
      }
      FBarra->SetForeColor(static_cast<int>(std::lround(FColorRojo)) |
                           (static_cast<int>(std::lround(FColorVerde)) << 8));
      FBarra->repaint();
    }
    QCoreApplication::processEvents();
    FCodEmpl = codEmpl;
  }
  Pausar(gPausa);
  Pausar(gPausa);
}

TEstTimer* EstTimer() { return gEstTimer.get(); }

void IniciarEstimacion(TGauge* pBarra, int pInCantReg, QLabel* pLblInformacion, bool pBoLocal,
                       QLabel* plblSubProceso, QLabel* pLblItemActual, QLabel* pLblTiempo) {
  if (!gEstTimer) gEstTimer = std::make_unique<TEstTimer>();
  TEstTimer& e = *gEstTimer;
  e.FBoLocal = pBoLocal;
  e.FCdsGnRgpro = std::make_unique<VClientDataSet>();
  e.FCdsGnRgpro->Params().Clear();
  e.FCantRegis = pInCantReg;
  e.FBarra = pBarra;
  e.FLblInfo = pLblInformacion;
  // A null argument keeps the label from an earlier call, unlike the other widgets, which are
  // overwritten.
  if (plblSubProceso) e.FLblDesProc = plblSubProceso;
  e.FLblItemActual = pLblItemActual;
  e.FLblTiempo = pLblTiempo;
  if (pLblInformacion) pLblInformacion->setText(QString());
  if (pLblTiempo) pLblTiempo->setText(QStringLiteral("0D:0H:0M:0S"));
  if (pLblItemActual)
    pLblItemActual->setText(QStringLiteral("0 de ") + QString::number(pInCantReg));
  if (plblSubProceso) plblSubProceso->setText(QStringLiteral("Procesando..."));
  e.FCodEmpl = 0;
  if (pBarra) {
    pBarra->setMaximum(pInCantReg);
    pBarra->setValue(0);
  }
  // The step below spans 0 to 255 in half as many refreshes as there are records: 200 records give
  // 2.55.
  e.FColorRojo = 0;
  e.FColorVerde = 255;
  if (pBarra) pBarra->SetForeColor(255 << 8);
  // No records: the colour stays where it is.
  e.FPasosDeColor = pInCantReg > 0 ? 255.0 / (pInCantReg / 2.0) : 0;
}

void ActivarEstimacion(VDCOMConnection* pDComCnction, int16_t pCodEmpr, int pInSessionID,
                       QLabel* plblSubProceso, rtl::DateTime pDtHorInic, QLabel* pLblItemActual,
                       QLabel* pLblTiempo, QLabel* pLblInformacion, TGauge* pBarra) {
  if (!gEstTimer) return;
  TEstTimer& e = *gEstTimer;
  e.FDComCnction = pDComCnction;
  e.FCodEmpr = pCodEmpr;
  e.FInSessionID = pInSessionID;
  if (plblSubProceso) e.FLblDesProc = plblSubProceso;
  e.FDtHorInic = pDtHorInic;
  e.FLblItemActual = pLblItemActual;
  e.FLblTiempo = pLblTiempo;
  e.FLblInfo = pLblInformacion;
  e.FBarra = pBarra;
  // Restarting after the refresh puts the next tick a full interval later; if ActEstado throws,
  // the timer stays stopped.
  e.FTimer->stop();
  e.ActEstado();
  e.FTimer->start();
}

void DetenerEstimacion() {
  // Only the ticks end; a refresh already under way finishes, and the object remains for another
  // start.
  if (gEstTimer) gEstTimer->FTimer->stop();
}

void LiberarEstimacion() { gEstTimer.reset(); }

// Zero or less turns the pauses off.
void SetPausaEstimacion(int pInMilisegundos) { gPausa = pInMilisegundos; }

}  // namespace orvane
