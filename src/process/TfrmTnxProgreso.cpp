/*
 * Builds the progress window's gauge, labels and two buttons in code, lays them out and passes
 * both clicks to the process client. The window works out no progress itself:
 * TnxProcesoClient::Procesar takes its gauge and label pointers and hands them to the estimation
 * calls. The client is held through a QPointer, so a click that arrives after the client is gone
 * does nothing.
 */
#include "process/TfrmTnxProgreso.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "process/TnxProcesoClient.h"
#include "process/UEstProc.h"

namespace orvane {

namespace {

// The one name serves as object name and accessible name alike. Only bold labels get the fixed
// Arial 8 font; the others keep the font they inherit.
QLabel* Etiqueta(const QString& texto, const QString& nombre, QWidget* parent, bool negrita) {
  auto* label = new QLabel(texto, parent);
  label->setObjectName(nombre);
  label->setAccessibleName(nombre);
  if (negrita) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    f.setBold(true);
    label->setFont(f);
  }
  return label;
}

}  // namespace

TfrmTnxProgreso::TfrmTnxProgreso(QWidget* AOwner, TnxProcesoClient* pnxProceso)
    : QWidget(AOwner), FgnxProceso(pnxProceso) {
  setObjectName(QStringLiteral("frmTnxProgreso"));
  setWindowTitle(QStringLiteral("Progreso"));
  resize(641, 155);

  GrpBox = new QGroupBox(this);
  GgePorProc = new TGauge(this);
  GgePorProc->setObjectName(QStringLiteral("GgePorProc"));
  GgePorProc->setAccessibleName(QStringLiteral("Progreso del proceso"));
  GgePorProc->setMinimumWidth(586);

  Label2 = Etiqueta(QStringLiteral("Último Registro Procesado:"), QStringLiteral("Label2"), GrpBox,
                    true);
  LblNomEmpl =
      Etiqueta(QStringLiteral("Último Empleado"), QStringLiteral("LblNomEmpl"), GrpBox, false);
  Label3 = Etiqueta(QStringLiteral("Tiempo Transcurrido:"), QStringLiteral("Label3"), GrpBox, true);
  LblEllapsed =
      Etiqueta(QStringLiteral("LblEllapsed"), QStringLiteral("LblEllapsed"), GrpBox, false);
  LblItemActual = Etiqueta(QStringLiteral("0 de 0"), QStringLiteral("LblItemActual"), GrpBox, true);
  LblItemActual->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label1 = Etiqueta(QStringLiteral("Tiempo Restante:"), QStringLiteral("Label1"), GrpBox, true);
  lblTiempoRestante = Etiqueta(QStringLiteral("TiempoRestante"),
                               QStringLiteral("lblTiempoRestante"), GrpBox, false);
  lblSubProceso =
      Etiqueta(QStringLiteral("Sub Proceso..."), QStringLiteral("lblSubProceso"), GrpBox, false);
  // These three start hidden, and a hidden widget takes no room in the grid. Procesar hands
  // lblSubProceso to the estimation calls but neither of the other two.
  Label1->hide();
  lblTiempoRestante->hide();
  lblSubProceso->hide();

  BitBtnActualizar = new QPushButton(QStringLiteral("Actualizar"), GrpBox);
  BitBtnActualizar->setObjectName(QStringLiteral("BitBtnActualizar"));
  BitBtnActualizar->setAccessibleName(QStringLiteral("Actualizar"));
  // The text has no ampersand, so the shortcut is set by hand. It has to follow the text, because
  // a later setText would clear it.
  BitBtnActualizar->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
  BitBtn1 = new QPushButton(QStringLiteral("Cancelar"), GrpBox);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setAccessibleName(QStringLiteral("Cancelar"));
  BitBtn1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
  connect(BitBtnActualizar, &QPushButton::clicked, this, [this] { BitBtnActualizarClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  auto* grid = new QGridLayout(GrpBox);
  grid->addWidget(Label2, 0, 0);
  grid->addWidget(LblNomEmpl, 0, 1);
  grid->addWidget(LblItemActual, 0, 2);
  grid->addWidget(Label3, 1, 0);
  grid->addWidget(LblEllapsed, 1, 1);
  grid->addWidget(Label1, 2, 0);
  grid->addWidget(lblTiempoRestante, 2, 1);
  grid->addWidget(lblSubProceso, 3, 0, 1, 2);
  auto* botones = new QHBoxLayout();
  botones->addStretch();
  botones->addWidget(BitBtnActualizar);
  botones->addWidget(BitBtn1);
  grid->addLayout(botones, 4, 0, 1, 3);
  // The middle column takes the spare width, so long record names can grow while captions and
  // counter keep their size.
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GgePorProc);
  layout->addWidget(GrpBox);
  setTabOrder(BitBtnActualizar, BitBtn1);
}

void TfrmTnxProgreso::BitBtnActualizarClick() {
  if (FgnxProceso) FgnxProceso->ActualizarEstado();
}

// Only asks for the cancellation. The window stays open and the run goes on until the workers come
// back from the server.
void TfrmTnxProgreso::BitBtn1Click() {
  if (FgnxProceso) FgnxProceso->SolicitarCancelacion();
}

}  // namespace orvane
