#include "diagnostics/Secretos.h"

namespace orvane {

bool EsNombreSecreto(const QString& pNombre) {
  // "PASS" covers PASSWORD, PASS_USUA and the system's FStPassUsua-style names.
  static const char16_t* const kPalabras[] = {u"PASS", u"CLAVE", u"TOKEN"};
  for (const char16_t* palabra : kPalabras) {
    if (pNombre.contains(QStringView(palabra), Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace orvane
