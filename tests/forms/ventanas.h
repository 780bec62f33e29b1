#pragma once

#include <QString>

#include "support/ventana_modal.h"

namespace orvane::test {

// The host's nine load texts for a demo user on the test server, direct mode.
void CargarSesion(const QString& endpoint, const QString& user, const QString& permisos,
                  const QString& criterio = QString());

// The full path of a library the build makes (libQelError.so, libCPelcora.so).
QString LibreriaConstruida(const QString& nombre);

}  // namespace orvane::test
