/*
 * Gives the menu tests a running demo server and an ADMIN session on it.
 */
#include "menu_demo.h"

#include <gtest/gtest.h>

namespace orvane::menu {

test::ServerProcess* NuevoServidorDemo(const QString& base, const QString& clave) {
  // Port 0 takes any free port, so callers ask Endpoint(); they also delete the process.
  return new test::ServerProcess(
      QStringLiteral("orvane-appserver"),
      {QStringLiteral("--db"), QStringLiteral("sqlite:") + base, QStringLiteral("--listen"),
       QStringLiteral("127.0.0.1:0"), QStringLiteral("--init-demo"),
       QStringLiteral("--demo-password"), clave});
}

Sesion IngresarAdmin(const ClienteServidor& cliente, const QString& servidor,
                     const QString& clave) {
  Sesion sesion;
  sesion.servidor = servidor;
  sesion.usuario = QStringLiteral("ADMIN");
  sesion.clave = clave;
  QString error;
  // Not fatal: after a refusal the session is still returned, so check HasFailure() before using
  // it.
  EXPECT_TRUE(cliente.Ingresar(sesion, &error)) << error.toStdString();
  return sesion;
}

}  // namespace orvane::menu
