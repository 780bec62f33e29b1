#pragma once

#include <QColor>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <memory>
#include "remote/VDCOMConnection.h"

#include "platform/rtl/date_time.h"

class QLabel;
class QTimer;

namespace orvane {

class VClientDataSet;

// The gauge of the progress windows: a bar whose colour the estimator sets.
class TGauge : public QProgressBar {
 public:
  explicit TGauge(QWidget* parent = nullptr);
  QColor ForeColor() const { return FForeColor; }
  void SetForeColor(const QColor& pColor);
  // Red in the low byte, green in the next, as the colour travels in the estimator.
  void SetForeColor(int pColor);

 private:
  QColor FForeColor;
};

// Reads the session's row of the process registry and shows it: last record processed, count,
// elapsed time, sub-process, and a bar going from green through yellow towards red.
class TEstTimer {
 public:
  TEstTimer();
  ~TEstTimer();

  void TimerActualizar();
  void ActEstado();

  QPointer<VDCOMConnection> FDComCnction;
  QTimer* FTimer;  // owned
  int16_t FCodEmpr = 0;
  int FCantRegis = 0;
  int FInSessionID = 0;
  QPointer<TGauge> FBarra;
  QPointer<QLabel> FLblDesProc;
  QPointer<QLabel> FLblInfo;
  QPointer<QLabel> FLblTiempo;
  QPointer<QLabel> FLblItemActual;
  std::unique_ptr<VClientDataSet> FCdsGnRgpro;
  std::unique_ptr<VClientDataSet> FKdsGnRgpro;
  rtl::DateTime FDtHorInic = 0;
  double FCodEmpl = 0;
  double FColorRojo = 0;
  double FColorVerde = 255;
  double FPasosDeColor = 0;
  bool FBoLocal = false;
  int FRefrescos = 0;  // refreshes made, for tests and the window
};

// The module's estimator, once a run prepared it; null before.
TEstTimer* EstTimer();
void IniciarEstimacion(TGauge* pBarra, int pInCantReg, QLabel* pLblInformacion, bool pBoLocal,
                       QLabel* plblSubProceso, QLabel* pLblItemActual, QLabel* pLblTiempo);
void ActivarEstimacion(VDCOMConnection* pDComCnction, int16_t pCodEmpr, int pInSessionID,
                       QLabel* plblSubProceso, rtl::DateTime pDtHorInic, QLabel* pLblItemActual,
                       QLabel* pLblTiempo, QLabel* pLblInformacion, TGauge* pBarra);
void DetenerEstimacion();
// Frees the estimator (the module's unload).
void LiberarEstimacion();
// The pause after each refresh, 2 × 666 ms; tests shorten it. The window keeps processing its
// events during it.
void SetPausaEstimacion(int pInMilisegundos);

}  // namespace orvane
