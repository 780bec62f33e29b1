#pragma once

#include <QString>

namespace orvane {

// Neither the developer log nor a parameter listing may show a password: a value whose name says
// it holds one or another secret (pass, pas_, clave, contraseña, pwd, secret, token, credential,
// api key, ...) is written as kTextoOculto instead.
bool EsNombreSecreto(const QString& pNombre);

inline constexpr char16_t kTextoOculto[] = u"********";

}  // namespace orvane
