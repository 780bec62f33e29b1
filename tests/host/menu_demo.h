#pragma once

#include <QString>

#include "MenuOrvane.h"
#include "support/server_process.h"

namespace orvane::menu {

// orvane-appserver on a new SQLite demo database at `base`, every demo user with `clave`.
test::ServerProcess* NuevoServidorDemo(const QString& base, const QString& clave);

// ADMIN logged in on the server through orvane-cli, as the login dialog leaves the session; the
// test fails when the server refuses.
Sesion IngresarAdmin(const ClienteServidor& cliente, const QString& servidor, const QString& clave);

}  // namespace orvane::menu
