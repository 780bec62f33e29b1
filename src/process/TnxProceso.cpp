/*
 * Creates the two helper objects as children, so QObject ownership frees them, and passes debug
 * changes to the subclass.
 */
#include "process/TnxProceso.h"

#include "library/TDtmGnLibre.h"
#include "remote/TnxParametros.h"

namespace orvane {

TnxProceso::TnxProceso(QObject* owner)
    : QObject(owner), nxParams(new TnxParametros(this)), FDtmLibre(new TDtmGnLibre(this)) {}

TnxProceso::~TnxProceso() = default;

void TnxProceso::SetDebugMode(bool pValor) {
  FDebugMode = pValor;
  AplicarModoDebug();
}

}  // namespace orvane
