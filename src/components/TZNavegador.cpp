/*
 * Sets up the navigator once, in the constructor: it chooses the buttons, gives them their hints,
 * then places each one and sets its icon by hand. The hint and glyph names are static lists built
 * at first use and shared by the navigators.
 */
#include "components/TZNavegador.h"

#include <QToolButton>

#include "resources/Recursos.h"

namespace orvane {

const QStringList& TZNavegador::Hints() {
  static const QStringList hints{
      QStringLiteral("Primer Registro"), QStringLiteral("Anterior"),
      QStringLiteral("Siguiente"),       QStringLiteral("Último Registro"),
      QStringLiteral("Insertar"),        QStringLiteral("Borrar"),
      QStringLiteral("Editar"),          QStringLiteral("Aplicar"),
      QStringLiteral("Cancelar"),        QStringLiteral("Refrescar"),
      QStringLiteral("Aplicar Cambios"), QStringLiteral("Cancelar Cambios")};
  return hints;
}

// Read by the button's number, so the order must follow the NavigateBtn values, with an entry for
// each button.
const QStringList& TZNavegador::NombresGlyph() {
  static const QStringList nombres{
      QStringLiteral("PRIMERO"),         QStringLiteral("ANTERIOR"),
      QStringLiteral("PROXIMO"),         QStringLiteral("ULTIMO"),
      QStringLiteral("INSERTAR"),        QStringLiteral("BORRAR"),
      QStringLiteral("EDITAR"),          QStringLiteral("APLICAR"),
      QStringLiteral("CANCELAR"),        QStringLiteral("REFRESCAR"),
      QStringLiteral("APLICAR CAMBIOS"), QStringLiteral("CANCELAR CAMBIOS")};
  return nombres;
}

TZNavegador::TZNavegador(QWidget* parent) : ui::DBNavigator(parent) {
  SetAutoLayout(false);
  SetVisibleButtons({ui::NavigateBtn::First, ui::NavigateBtn::Prior, ui::NavigateBtn::Next,
                     ui::NavigateBtn::Last, ui::NavigateBtn::Insert, ui::NavigateBtn::Delete,
                     ui::NavigateBtn::Edit, ui::NavigateBtn::Post, ui::NavigateBtn::Cancel,
                     ui::NavigateBtn::Refresh, ui::NavigateBtn::ApplyUpdates,
                     ui::NavigateBtn::CancelUpdates});
  SetHints(Hints());
  for (int i = 0; i < ui::kNavigateButtons; ++i) {
    QToolButton* button = Button(ui::NavigateBtn(i));
    button->setGeometry(24 * i, 0, 24, 18);
    // The text is emptied so that the button shows its icon alone.
    button->setText(QString());
    button->setIcon(recursos::Glyph(QStringLiteral("dbn_") + NombresGlyph().at(i)));
    button->setIconSize(QSize(14, 14));
  }
  // The width follows the number of buttons, as their positions do: twelve take 288 pixels, the
  // last one starting at 264.
  resize(24 * ui::kNavigateButtons, 18);
}

}  // namespace orvane
