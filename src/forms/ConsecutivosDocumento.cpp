/*
 * Takes document numbers from the server and remembers the ones not yet confirmed. Leer adds an
 * entry to tomados_ when the server says it advanced the count; Actualizar uses up a matching
 * entry, and asks the server to advance when it finds none.
 */
#include "forms/ConsecutivosDocumento.h"

#include <QDate>

#include "forms/TFrmCliAncestro.h"

namespace orvane {

namespace {

// The order is fixed: company, document, year, month. The day is not sent.
Variant Solicitud(uint16_t empresa, uint16_t documento, const QDate& dia) {
  return Variant{Variant::FromInt32(empresa), Variant::FromInt32(documento),
                 Variant::FromInt32(dia.year()), Variant::FromInt32(dia.month())};
}

}  // namespace

int ConsecutivosDocumento::Leer(uint16_t empresa, uint16_t documento, rtl::DateTime fecha) {
  if (!connection_) return -1;
  const QDate dia = rtl::ToQDateTime(fecha).date();
  Variant salida;
  QString error;
  if (TFrmCliAncestro::ExecRemoteFunctionTS(*connection_, QStringLiteral("&TomarConsecutivo"),
                                            Solicitud(empresa, documento, dia), salida,
                                            error) != 0 ||
      salida.Count() < 3) {
    return -1;
  }
  int64_t numero = -1;
  if (!salida.At(0).TryToInt64(&numero)) return -1;
  // The answer holds the number, the period letter and whether the count advanced. An empty letter
  // is kept as P.
  if (salida.At(2).ToBool()) {
    const QString periodo = salida.At(1).ToString();
    tomados_.push_back({empresa, documento, periodo.isEmpty() ? QChar(u'P') : periodo.at(0),
                        dia.year(), dia.month()});
  }
  return int(numero);
}

bool ConsecutivosDocumento::Actualizar(uint16_t empresa, uint16_t documento, rtl::DateTime fecha) {
  if (!connection_) return false;
  const QDate dia = rtl::ToQDateTime(fecha).date();
  for (auto it = tomados_.begin(); it != tomados_.end(); ++it) {
    if (it->empresa != empresa || it->documento != documento) continue;
    // P matches any date, A the same year, M the same year and month: an M entry of March 2024
    // does not serve April 2024.
    if (it->periodo != u'P' && it->ano != dia.year()) continue;
    if (it->periodo == u'M' && it->mes != dia.month()) continue;
    // One call confirms one number; returning at once also avoids using the erased iterator.
    tomados_.erase(it);  // the read advanced it already
    return true;
  }
  Variant salida;
  QString error;
  if (TFrmCliAncestro::ExecRemoteFunctionTS(*connection_, QStringLiteral("&AvanzarConsecutivo"),
                                            Solicitud(empresa, documento, dia), salida,
                                            error) != 0 ||
      salida.Count() < 1) {
    return false;
  }
  bool avanzado = false;
  return salida.At(0).TryToBool(&avanzado) && avanzado;
}

}  // namespace orvane
