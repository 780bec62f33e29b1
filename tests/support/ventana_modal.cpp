/*
 * Polls for modal windows while an action runs: the action blocks inside the window's own event
 * loop, but timers still fire there.
 */
#include "ventana_modal.h"

#include <QDialog>
#include <QPointer>
#include <QSet>

namespace orvane::test {

void ConModales(const std::function<void()>& accion, const std::function<void(QWidget*)>& cada) {
  QSet<QWidget*> vistos;
  QTimer reloj;
  reloj.setInterval(20);
  QObject::connect(&reloj, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || vistos.contains(w) || !w->isVisible()) return;
    vistos.insert(w);
    // `cada` may delete the window; the QPointer is then null and nothing is closed.
    QPointer<QWidget> guardado(w);
    cada(w);
    if (guardado && guardado->isVisible()) {
      if (auto* dlg = qobject_cast<QDialog*>(guardado.data())) {
        dlg->reject();
      } else {
        guardado->close();
      }
    }
  });
  reloj.start();
  accion();
  reloj.stop();
}

}  // namespace orvane::test
