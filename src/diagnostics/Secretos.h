#pragma once

#include <QString>

namespace orvane {

// Neither the developer log nor a parameter listing may show a password: a value whose name says
// it holds one (password, pass, clave, token) is written as kTextoOculto instead.
bool EsNombreSecreto(const QString& pNombre);

inline constexpr char16_t kTextoOculto[] = u"********";

}  // namespace orvane
