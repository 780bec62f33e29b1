#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QGroupBox;

namespace orvane {

class TGauge;
class TnxProcesoClient;

// The built-in progress window of a process client whose owner gives no widgets of its own. It
// can stand alone or be docked into another window's area.
class TfrmTnxProgreso : public QWidget {
 public:
  TfrmTnxProgreso(QWidget* AOwner, TnxProcesoClient* pnxProceso);

  void BitBtnActualizarClick();
  void BitBtn1Click();

  TGauge* GgePorProc;
  QLabel* Label2;
  QLabel* LblNomEmpl;
  QLabel* Label3;
  QLabel* LblEllapsed;
  QLabel* LblItemActual;
  QLabel* Label1;
  QLabel* lblTiempoRestante;
  QLabel* lblSubProceso;
  QPushButton* BitBtnActualizar;
  QPushButton* BitBtn1;
  QGroupBox* GrpBox;

  QPointer<TnxProcesoClient> FgnxProceso;
};

}  // namespace orvane
