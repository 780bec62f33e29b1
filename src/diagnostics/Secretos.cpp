#include "diagnostics/Secretos.h"

namespace orvane {

bool EsNombreSecreto(const QString& pNombre) {
  // "PASS" covers PASSWORD, PASS_USUA and the system's FStPassUsua-style names; "PAS_" the
  // columns PAS_USUA and PAS_MBOX; "CONTRASE" CONTRASEÑA and CONTRASENA.
  static const char16_t* const kPalabras[] = {
      u"PASS",     u"PAS_",       u"PASMBOX",    u"CLAVE",   u"TOKEN",  u"SECRET",     u"PWD",
      u"CONTRASE", u"CREDENCIAL", u"CREDENTIAL", u"API_KEY", u"APIKEY", u"PRIVATE_KEY"};
  for (const char16_t* palabra : kPalabras) {
    if (pNombre.contains(QStringView(palabra), Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace orvane
