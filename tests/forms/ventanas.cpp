#include "ventanas.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include "module/SessionContext.h"
#include "test_server.h"

namespace orvane::test {

void ConModales(const std::function<void()>& accion, const std::function<void(QWidget*)>& cada) {
  QSet<QWidget*> vistos;
  QTimer reloj;
  reloj.setInterval(20);
  QObject::connect(&reloj, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || vistos.contains(w) || !w->isVisible()) return;
    vistos.insert(w);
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

void CargarSesion(const QString& endpoint, const QString& user, const QString& permisos,
                  const QString& criterio) {
  CargarArgumentosSesion({QString(), QStringLiteral("DCOM"), QStringLiteral("ORVANE"), endpoint,
                          user, TestServer::DemoPassword(), permisos, criterio,
                          QStringLiteral("1.0.0;05/03/2026")});
  Session().gStNombProg = QStringLiteral("ZPelcora");
}

QString LibreriaConstruida(const QString& nombre) {
  return QStringLiteral(ORVANE_TEST_LIB_DIR "/") + nombre;
}

}  // namespace orvane::test
