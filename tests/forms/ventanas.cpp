/*
 * Loads the session for form tests from fixed demo values plus the caller's, and builds library
 * paths.
 */
#include "ventanas.h"

#include "module/SessionContext.h"
#include "test_server.h"

namespace orvane::test {

void CargarSesion(const QString& endpoint, const QString& user, const QString& permisos,
                  const QString& criterio) {
  CargarArgumentosSesion({QString(), QStringLiteral("DCOM"), QStringLiteral("ORVANE"), endpoint,
                          user, TestServer::DemoPassword(), permisos, criterio,
                          QStringLiteral("1.0.0;05/03/2026")});
  // Set separately, since none of the nine texts above carries the program's name.
  Session().gStNombProg = QStringLiteral("ZPelcora");
}

QString LibreriaConstruida(const QString& nombre) {
  return QStringLiteral(ORVANE_TEST_LIB_DIR "/") + nombre;
}

}  // namespace orvane::test
