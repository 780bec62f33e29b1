#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace orvane::test {

// Runs `accion`; every modal window that opens meanwhile goes to `cada`, which reads it, and is
// closed afterwards if `cada` left it open.
void ConModales(const std::function<void()>& accion, const std::function<void(QWidget*)>& cada);

// Runs `accion` on the modal window of type W as soon as it is shown and `listo` holds, from the
// window's own event loop: what a user does once the window is there.
template <typename W>
void CuandoAparezca(std::function<void(W&)> accion, std::function<bool(W&)> listo = {}) {
  auto* sondeo = new QTimer;
  sondeo->setInterval(10);
  QObject::connect(sondeo, &QTimer::timeout, [sondeo, accion, listo] {
    auto* w = dynamic_cast<W*>(QApplication::activeModalWidget());
    if (w == nullptr || !w->isVisible() || (listo && !listo(*w))) return;
    sondeo->stop();
    sondeo->deleteLater();
    accion(*w);
  });
  sondeo->start();
}

}  // namespace orvane::test
