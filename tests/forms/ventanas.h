#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace orvane::test {

// Runs `accion`; every modal window that opens meanwhile goes to `cada`, which reads it, and is
// closed afterwards if `cada` left it open.
void ConModales(const std::function<void()>& accion, const std::function<void(QWidget*)>& cada);

// The host's nine load texts for a demo user on the test server, direct mode.
void CargarSesion(const QString& endpoint, const QString& user, const QString& permisos,
                  const QString& criterio = QString());

// The full path of a library the build makes (libQelError.so, libCPelcora.so).
QString LibreriaConstruida(const QString& nombre);

}  // namespace orvane::test
