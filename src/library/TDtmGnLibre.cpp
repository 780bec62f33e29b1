/*
 * Offers date, commercial calendar, stopwatch, rounding and text helpers. The date functions split
 * a date into parts, adjust them as integers and encode them again, with EncodeDateC absorbing
 * months out of range and days past a month's end. The day counts choose between real days and
 * months of 30 days by a calendar letter. The stopwatch slots are shared by every instance, and a
 * slot must be started before its elapsed time means anything. Bad units, actions or settings
 * throw an Exception in some functions, while others return an empty text or 0, so callers need to
 * know which they use.
 */
#include "library/TDtmGnLibre.h"

#include <algorithm>
#include <cmath>

#include "platform/data/client_dataset.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"

namespace orvane {

namespace {

// The stopwatch slots, global to the module; one thread at a time uses them.
std::array<rtl::DateTime, 5> gCronometros{};

// A date without its time of day; whatever is rebuilt from these parts starts at midnight.
struct FechaPartes {
  uint16_t ano, mes, dia;
};

FechaPartes Partes(rtl::DateTime fecha) {
  const rtl::DateParts p = rtl::DecodeDateTime(fecha);
  return {static_cast<uint16_t>(p.year), static_cast<uint16_t>(p.month),
          static_cast<uint16_t>(p.day)};
}

QChar Mayuscula(QChar c) { return c.toUpper(); }

// Column 0 holds the full name and column 1 the short one. NombreMes reads them as Latin-1, so the
// texts must stay within that set.
const char* const kMeses[12][2] = {
    {"ENERO", "ENE"},      {"FEBRERO", "FEB"}, {"MARZO", "MAR"},     {"ABRIL", "ABR"},
    {"MAYO", "MAY"},       {"JUNIO", "JUN"},   {"JULIO", "JUL"},     {"AGOSTO", "AGO"},
    {"SEPTIEMBRE", "SEP"}, {"OCTUBRE", "OCT"}, {"NOVIEMBRE", "NOV"}, {"DICIEMBRE", "DIC"},
};

}  // namespace

TDtmGnLibre::TDtmGnLibre(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DtmGnLibre"));
  CrearComponentes();
}

TDtmGnLibre::~TDtmGnLibre() = default;

// --- date construction and parts -------------------------------------------------------------

rtl::DateTime TDtmGnLibre::EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia) const {
  int ano = pSmAno, mes = pSmMes, dia = pSmDia;
  if (mes < 1 || mes > 12) {
    const int paso = mes == 0 ? -1 : (mes > 0 ? 1 : -1);
    while (mes < 1 || mes > 12) {
      ano += paso;
      mes -= 12 * paso;
    }
  }
  // Brings a day past the end of a short month back to its last day, so that one month after 31
  // January falls in February instead of failing to encode.
  if (mes == 2 && dia >= 29 && dia <= 31) {
    dia = EsBisiesto(static_cast<uint16_t>(ano)) ? 29 : 28;
  } else if ((mes == 4 || mes == 6 || mes == 9 || mes == 11) && dia == 31) {
    dia = 30;
  }
  return rtl::EncodeDate(ano, mes, dia);
}

uint16_t TDtmGnLibre::Year(rtl::DateTime pTDFecha) const { return Partes(pTDFecha).ano; }
uint16_t TDtmGnLibre::Month(rtl::DateTime pTDFecha) const { return Partes(pTDFecha).mes; }
uint16_t TDtmGnLibre::Day(rtl::DateTime pTDFecha) const { return Partes(pTDFecha).dia; }

rtl::DateTime TDtmGnLibre::PrimerDiaDelMes(rtl::DateTime pDTFecha) const {
  const FechaPartes p = Partes(pDTFecha);
  return rtl::EncodeDate(p.ano, p.mes, 1);
}

rtl::DateTime TDtmGnLibre::UltimoDiaDelMes(rtl::DateTime pDTFecha) const {
  // Goes to the next month, takes its first day and steps back one. For 31 January, SumaAFecha
  // gives the end of February, then 1 February, and the result is 31 January. December works
  // because EncodeDateC carries month 13 into the next year.
  return PrimerDiaDelMes(SumaAFecha(1, QLatin1Char('m'), pDTFecha, false)) - 1;
}

rtl::DateTime TDtmGnLibre::EneroPrimero(rtl::DateTime pDTFecha) const {
  return rtl::EncodeDate(Partes(pDTFecha).ano, 1, 1);
}

rtl::DateTime TDtmGnLibre::DiciembreUltimo(rtl::DateTime pDTFecha) const {
  return rtl::EncodeDate(Partes(pDTFecha).ano, 12, 31);
}

bool TDtmGnLibre::EsBisiesto(uint16_t Year) const { return Year % 4 == 0; }

// Only a capital C asks for the full name: month 3 gives MARZO with C and MAR with any other
// letter. A month outside 1 to 12 gives an empty text.
QString TDtmGnLibre::NombreMes(int16_t pSmMes, QChar pChTipo) const {
  if (pSmMes < 1 || pSmMes > 12) return QString();
  return QString::fromLatin1(kMeses[pSmMes - 1][pChTipo == QLatin1Char('C') ? 0 : 1]);
}

// The format is read from the settings file at each call, so a changed file takes effect without a
// restart. A missing format throws, so no date is written in a guessed form.
QString TDtmGnLibre::FechaServidor(rtl::DateTime pDTFecha) const {
  const rtl::IniFile ini(rtl::Paths::Map(QStringLiteral("C:\\Orvane\\Version\\Textos.ini")));
  const QString formato =
      ini.ReadString(QStringLiteral("FormatoFechaServidor"), QStringLiteral("Formato"), QString());
  if (formato.isEmpty()) {
    throw Exception(QStringLiteral("No se ha configurado un formato para fecha de servidor"));
  }
  return rtl::FormatDateTime(formato, pDTFecha);
}

QString TDtmGnLibre::FormatearFecha(rtl::DateTime pTDFecha, const QString& pStFormato) const {
  // Lowers the whole pattern, so literal text inside it is lowered as well.
  return rtl::FormatDateTime(pStFormato.toLower(), pTDFecha);
}

// --- date arithmetic and day counts ----------------------------------------------------------

rtl::DateTime TDtmGnLibre::SumaAFecha(int16_t pSmCantidad, QChar pChUnidad, rtl::DateTime pTDFecha,
                                      bool pBoAjusteUnDia) const {
  // The extra day is added before the unit is applied, which matters at a month's end: 31 January
  // plus one month, adjusted, starts from 1 February and gives 1 March.
  const rtl::DateTime fecha = pBoAjusteUnDia ? pTDFecha + 1 : pTDFecha;
  switch (Mayuscula(pChUnidad).unicode()) {
    case 'A':
    case 'Y': {
      const FechaPartes p = Partes(fecha);
      // Years and months go through EncodeDateC, which limits the day and drops the time of day.
      // Days and weeks below are added to the number itself and keep the time.
      return EncodeDateC(static_cast<int16_t>(p.ano + pSmCantidad), static_cast<int16_t>(p.mes),
                         static_cast<int16_t>(p.dia));
    }
    case 'M': {
      const FechaPartes p = Partes(fecha);
      return EncodeDateC(static_cast<int16_t>(p.ano), static_cast<int16_t>(p.mes + pSmCantidad),
                         static_cast<int16_t>(p.dia));
    }
    case 'D': return fecha + pSmCantidad;
    case 'S': return fecha + 7.0 * pSmCantidad;
    default:
      throw Exception(QStringLiteral("Unidad de Tiempo inválida para la función SumaAFecha"));
  }
}

rtl::DateTime TDtmGnLibre::SumaAFechaComerc(int16_t pSmCantidad, QChar pChUnidad,
                                            rtl::DateTime pTDFecha, bool pBoAjusteUnDia,
                                            QChar pChTipoCalen) const {
  // Only days on the commercial calendar need the special count. The unit is accepted in either
  // case, the calendar letter only as a capital C.
  if (Mayuscula(pChUnidad) != QLatin1Char('D') || pChTipoCalen != QLatin1Char('C')) {
    return SumaAFecha(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia);
  }
  const rtl::DateTime fecha = pBoAjusteUnDia ? pTDFecha + 1 : pTDFecha;
  // Every 31st from the date to the target, both counted, adds a day; those days are not
  // examined again.
  int dias31 = 0;
  // For 30 January plus 1 day, the days 30 and 31 are examined, one 31st is found, and the result
  // is 1 February. A negative amount never enters the loop and is a plain subtraction of days.
  for (int i = 0; i <= pSmCantidad; ++i) {
    if (Day(fecha + i) == 31) ++dias31;
  }
  return fecha + pSmCantidad + dias31;
}

void TDtmGnLibre::ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth,
                                      uint16_t& pWoDay) const {
  // Every month ends on 30 in this calendar, so the last day of February and any 31st become 30.
  // Months of 30 days need no case of their own, since 31 never occurs in them and 30 is already
  // right.
  const uint16_t ultimo = pWoMonth == 2 ? (EsBisiesto(pWoYear) ? 29 : 28) : 31;
  if (pWoDay == ultimo) pWoDay = 30;
}

// Changes only a 31st; unlike ValidarLimFecCalCom, it leaves the last day of February at 28 or 29.
void TDtmGnLibre::ValidarLimFecCalComInic(uint16_t& /*pWoYear*/, uint16_t& /*pWoMonth*/,
                                          uint16_t& pWoDay) const {
  if (pWoDay == 31) pWoDay = 30;
}

// Counts days in years of 360 and months of 30, with both ends included: 1 to 31 January becomes 1
// to 30 and gives 29 + 1 = 30. pBoConsolidado changes only how the start date is adjusted. The
// parts are local copies, so the limit functions may change them freely.
int16_t TDtmGnLibre::DiasComerciales(rtl::DateTime pDTFechaIni, rtl::DateTime pDTFechaFin,
                                     bool pBoConsolidado) const {
  FechaPartes ini = Partes(pDTFechaIni);
  FechaPartes fin = Partes(pDTFechaFin);
  auto ultimoDeFebrero = [this](uint16_t ano) -> uint16_t { return EsBisiesto(ano) ? 29 : 28; };
  auto validarInicio = [&]() {
    if (pBoConsolidado) {
      ValidarLimFecCalComInic(ini.ano, ini.mes, ini.dia);
    } else {
      ValidarLimFecCalCom(ini.ano, ini.mes, ini.dia);
    }
  };
  auto dias = [&]() {
    return 360 * (fin.ano - ini.ano) + 30 * (fin.mes - ini.mes) + (fin.dia - ini.dia);
  };

  // Detects a span from the last day of one February to the day before the last of another, which
  // is handled as whole years.
  bool febrero = ini.mes == 2 && fin.mes == 2 && ini.dia == ultimoDeFebrero(ini.ano);
  if (febrero) {
    const FechaPartes siguiente = Partes(pDTFechaFin + 1);
    febrero = siguiente.mes == 2 && siguiente.dia == ultimoDeFebrero(siguiente.ano);
  }
  if (febrero) {
    // Moves the end to the last day of February, so the day is already counted and no 1 is added
    // below. Unconsolidated, 28 February 2022 to 27 February 2023 becomes day 30 to day 30 and
    // gives 360.
    ++fin.dia;
    validarInicio();
    ValidarLimFecCalCom(fin.ano, fin.mes, fin.dia);
    return static_cast<int16_t>(dias());
  }
  // A start in February keeps its own day on this path in both modes, because the consolidated
  // adjustment touches only a 31st.
  if (pBoConsolidado || ini.mes != 2) validarInicio();
  ValidarLimFecCalCom(fin.ano, fin.mes, fin.dia);
  return static_cast<int16_t>(dias() + 1);
}

// Letter A counts real days and C commercial ones; an empty or other calendar gives 0. For A the
// order of the dates does not matter and both ends count, so 1 to 31 March gives 30 + 1 = 31.
int16_t TDtmGnLibre::DiasEntre(rtl::DateTime pDTFechaIni, rtl::DateTime pDTFechaFin,
                               const QString& pStTipoDeCalentario) const {
  if (pStTipoDeCalentario.isEmpty()) return 0;
  if (pStTipoDeCalentario.front() == QLatin1Char('A')) {
    const qint64 ms =
        std::llabs(rtl::DateTimeToMSecs(pDTFechaFin) - rtl::DateTimeToMSecs(pDTFechaIni));
    return static_cast<int16_t>(ms / rtl::kMSecsPerDayInt + 1);
  }
  if (pStTipoDeCalentario.front() == QLatin1Char('C')) {
    return DiasComerciales(pDTFechaIni, pDTFechaFin, false);
  }
  return 0;
}

int16_t TDtmGnLibre::DiasEntreConsol(rtl::DateTime pDTFechaIni, rtl::DateTime pDTFechaFin,
                                     const QString& pStTipoDeCalentario) const {
  if (pStTipoDeCalentario.isEmpty()) return 0;
  if (pStTipoDeCalentario.front() == QLatin1Char('A')) {
    // Keeps the sign, unlike DiasEntre: an end two days before the start gives -2 + 1 = -1.
    return static_cast<int16_t>(std::trunc(pDTFechaFin - pDTFechaIni + 1));
  }
  if (pStTipoDeCalentario.front() == QLatin1Char('C')) {
    return DiasComerciales(pDTFechaIni, pDTFechaFin, true);
  }
  return 0;
}

// --- time helpers ----------------------------------------------------------------------------

rtl::DateTime TDtmGnLibre::SumaATiempo(int16_t pSmCantidad, QChar pChUnidad,
                                       rtl::DateTime pTDTiempo) const {
  const rtl::DateParts p = rtl::DecodeDateTime(pTDTiempo);
  // 16-bit unsigned parts: an amount below zero wraps around and ends in the encode error.
  uint16_t hora = static_cast<uint16_t>(p.hour), minuto = static_cast<uint16_t>(p.minute);
  uint16_t segundo = static_cast<uint16_t>(p.second), milis = static_cast<uint16_t>(p.msec);
  // An unknown unit adds nothing, and the time comes back without its date.
  switch (Mayuscula(pChUnidad).unicode()) {
    case 'H': hora = static_cast<uint16_t>(hora + pSmCantidad); break;
    case 'M': minuto = static_cast<uint16_t>(minuto + pSmCantidad); break;
    case 'S': segundo = static_cast<uint16_t>(segundo + pSmCantidad); break;
    case 'L': milis = static_cast<uint16_t>(milis + pSmCantidad); break;
    default: break;
  }
  // Carries run from the smallest part upwards, since each may overflow the next: 10:50 plus 20
  // minutes has 70 minutes and becomes 11:10. Hours are not carried into days, so an hour of 24 or
  // more reaches EncodeTime as it is.
  segundo = static_cast<uint16_t>(segundo + milis / 1000);
  milis %= 1000;
  minuto = static_cast<uint16_t>(minuto + segundo / 60);
  segundo %= 60;
  hora = static_cast<uint16_t>(hora + minuto / 60);
  minuto %= 60;
  return rtl::EncodeTime(hora, minuto, segundo, milis);
}

// A span is a number of days, so 1.5 becomes 129600000 milliseconds and is written
// "1D:12H:0M:0S.". Remaining milliseconds are dropped, not rounded. If the end precedes the start,
// each part that is not zero carries a minus sign.
QString TDtmGnLibre::TimeEllapsed(rtl::DateTime pDtHorInic, rtl::DateTime pDtHorFina) const {
  const Extended span = static_cast<Extended>(pDtHorFina) - static_cast<Extended>(pDtHorInic);
  const qint64 total = static_cast<qint64>(std::trunc(span * 86400000.0L));
  const qint64 dias = total / 86400000;
  qint64 resto = total % 86400000;
  const qint64 horas = resto / 3600000;
  resto %= 3600000;
  const qint64 minutos = resto / 60000;
  resto %= 60000;
  const qint64 segundos = resto / 1000;
  return QStringLiteral("%1D:%2H:%3M:%4S.").arg(dias).arg(horas).arg(minutos).arg(segundos);
}

rtl::DateTime TDtmGnLibre::Cronometro(uint8_t pByCronometro, QChar pChAccion) {
  // Slots 1 to 5 only: another number would reach outside the table.
  if (pByCronometro < 1 || pByCronometro > gCronometros.size()) {
    throw Exception(
        QStringLiteral("Cronómetro %1 inválido para la función Cronometro").arg(pByCronometro));
  }
  rtl::DateTime& slot = gCronometros[pByCronometro - 1];
  // Starting a slot again overwrites its earlier start. Reading with R does not stop it, so
  // several readings can follow one start, each a span in days.
  if (pChAccion == QLatin1Char('I')) {
    slot = rtl::Now();
    return slot;
  }
  if (pChAccion == QLatin1Char('R')) return rtl::Now() - slot;
  throw Exception(QStringLiteral("Accion inválida para la función Cronometro"));
}

void TDtmGnLibre::IniciarCronometro(uint8_t pByCronometro) {
  Cronometro(pByCronometro, QLatin1Char('I'));
}

rtl::DateTime TDtmGnLibre::GetTiempoCronometro(uint8_t pByCronometro) {
  return Cronometro(pByCronometro, QLatin1Char('R'));
}

// --- numbers ---------------------------------------------------------------------------------

namespace {

// 10^n for n >= 0, exact as far as the type holds it (10^-2 is not exact in binary, so the
// roundings multiply and divide by 10^n instead).
Extended PotenciaDiez(int n) {
  Extended p = 1;
  // Stops once the power is infinite, since further steps could not change it.
  for (int i = 0; i < n && std::isfinite(p); ++i) p *= 10;
  return p;
}

// A negative amount rounds as its magnitude, with the sign kept (and no "-0").
Extended ConSigno(Extended original, Extended magnitud) {
  return original < 0 && magnitud != 0 ? -magnitud : magnitud;
}

}  // namespace

// The power names the decimal place kept: -2 rounds 2.375 through 237.5 to 2.38, and 2 rounds 1250
// through 12.5 to 1300. Halves go away from zero, so -1250 gives -1300.
Extended TDtmGnLibre::RedondearFloat(Extended pExNumero, int16_t pSmPotenciaDiez) const {
  const Extended unidad = PotenciaDiez(std::abs(int(pSmPotenciaDiez)));
  const bool decimales = pSmPotenciaDiez < 0;
  const Extended q = decimales ? std::fabs(pExNumero) * unidad : std::fabs(pExNumero) / unidad;
  Extended entero = std::trunc(q);
  if (q - entero >= 0.5L) entero += 1;
  return ConSigno(pExNumero, decimales ? entero / unidad : entero * unidad);
}

Extended TDtmGnLibre::RedondearValor(Extended pNumeroARedondear, int32_t pNumeroDeRedondeo,
                                     TTipoRedondeo pTipoRedondeo) const {
  // A step of 0 would give infinity or no number silently.
  if (pNumeroDeRedondeo == 0) throw Exception(QStringLiteral("Floating point division by zero"));
  // Counts how many steps fit in the amount. For 1220 in steps of 50 that is 24.4: trNormal and
  // trPorAbajo give 1200, and trPorArriba gives 1250.
  const double cociente = static_cast<double>(pNumeroARedondear / pNumeroDeRedondeo);
  double q = std::fabs(cociente);
  const double entero = std::trunc(q);
  const double fraccion = q - entero;
  // An exact multiple is left alone; without this test trPorArriba would move it up a whole step.
  // The directions act on the magnitude, so trPorArriba takes -1220 to -1250.
  if (fraccion > 0) {
    switch (pTipoRedondeo) {
      case trNormal: q = fraccion >= 0.5 ? entero + 1 : entero; break;
      case trPorArriba: q = entero + 1; break;
      case trPorAbajo: q = entero; break;
    }
  }
  return static_cast<Extended>(pNumeroDeRedondeo) * ConSigno(cociente, q);
}

// Rounds to cents in two stages, so the fourth decimal can decide: for 1.2346 the third decimal
// rounds from 4.6 to 5 and lifts the result to 1.24, where a single rounding gives 1.23. Negative
// amounts are worked out as positive ones.
Extended TDtmGnLibre::RedondearVenez(Extended pExNumero) const {
  if (pExNumero < 0) return ConSigno(pExNumero, RedondearVenez(-pExNumero));
  Extended x = pExNumero;
  const Extended entero = std::trunc(x);
  const Extended centavos = (x - entero) * 100;
  // The third decimal, itself rounded (ties to even) from the fourth.
  const Extended tercero = std::nearbyint((centavos - std::trunc(centavos)) * 10);
  if (tercero >= 5) x = entero + (std::trunc(centavos) + 1) / 100;
  const Extended y = x * 100;
  // Rounds to the nearest cent, doubling the fraction so that a half or more truncates to 1. This
  // also recovers a value such as 1.24 when its binary form falls just below 124 cents.
  return (std::trunc(y) + std::trunc((y - std::trunc(y)) * 2)) / 100;
}

// Returns the amount as the pattern would display it, so decimals the pattern hides are lost. With
// "#,##0.00" and a comma for thousands, 1234.25 passes through "1,234.25" and "1234.25".
Extended TDtmGnLibre::FormatearFloat(const QString& pStFormato, Extended pExNumero) const {
  const rtl::FormatSettings& settings = rtl::CurrentFormatSettings();
  QString texto = rtl::FormatFloat(pStFormato, static_cast<double>(pExNumero), settings);
  // Read back what the pattern shows: its thousands separators are no part of the number, and a
  // pattern that writes nothing for zero ("#") shows zero.
  if (settings.ThousandSeparator != settings.DecimalSeparator) {
    texto.remove(settings.ThousandSeparator);
  }
  if (texto.trimmed().isEmpty()) return 0;
  return rtl::StrToFloat(texto);
}

// A value that cannot be read as a number is replaced by Default, written with the same pattern.
QString TDtmGnLibre::FormatFloatDef(const QString& Format, const Variant& Value,
                                    Extended Default) const {
  double valor = 0;
  if (Value.TryToDouble(&valor)) return rtl::FormatFloat(Format, valor);
  return rtl::FormatFloat(Format, static_cast<double>(Default));
}

// Gives a decimal point whatever the regional settings: "3,5" becomes "3.5".
QString TDtmGnLibre::FStFormatearFlotante(Extended PExValFlot) const {
  QString texto = rtl::FloatToStr(static_cast<double>(PExValFlot));
  const qsizetype coma = texto.indexOf(QLatin1Char(','));
  if (coma >= 0) texto[coma] = QLatin1Char('.');
  return texto;
}

bool TDtmGnLibre::EsNumero(const Variant& pVrNumero) const {
  double valor = 0;
  // Only the success of the conversion counts; the converted number is discarded.
  return pVrNumero.TryToDouble(&valor);
}

bool TDtmGnLibre::EsFecha(const Variant& pVrFecha) const {
  double valor = 0;
  return pVrFecha.TryToDateTime(&valor);
}

// The common range runs from the larger left end to the smaller right end: 1 to 10 and 5 to 20
// give 5 to 10. Ranges that only touch share one value, so 1 to 5 and 5 to 9 give 5 to 5. Ranges
// apart give two nulls.
TArrayVar TDtmGnLibre::IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der,
                                       const Variant& pVrRango2Izq,
                                       const Variant& pVrRango2Der) const {
  const Variant& izquierda =
      Variant::Compare(pVrRango1Izq, pVrRango2Izq) > 0 ? pVrRango1Izq : pVrRango2Izq;
  const Variant& derecha =
      Variant::Compare(pVrRango1Der, pVrRango2Der) < 0 ? pVrRango1Der : pVrRango2Der;
  if (Variant::Compare(izquierda, derecha) > 0) return {Variant::Null(), Variant::Null()};
  return {izquierda, derecha};
}

// --- text ------------------------------------------------------------------------------------

QString TDtmGnLibre::CorregirLongitud(int16_t pSmLongitud, const QString& pStCadena,
                                      QChar pChTruncamiento, QChar pChRelleno,
                                      QChar pChJustificacion) const {
  const int largo = pSmLongitud;
  if (pStCadena.size() == largo) return pStCadena;
  if (pStCadena.size() > largo) {
    // QString::left and right return the whole text for a negative count, so such lengths are
    // handled first.
    if (largo <= 0) return QString();
    if (pChTruncamiento == QLatin1Char('D')) return pStCadena.left(largo);
    if (pChTruncamiento == QLatin1Char('I')) return pStCadena.right(largo);
    return QString();
  }
  const QString relleno(largo - pStCadena.size(), pChRelleno);
  if (pChJustificacion == QLatin1Char('D')) return relleno + pStCadena;
  if (pChJustificacion == QLatin1Char('I')) return pStCadena + relleno;
  return QString();
}

TArrayPalabras TDtmGnLibre::SepararPalabras(const QString& pStFrase) const {
  TArrayPalabras palabras;
  for (const QString& pieza : pStFrase.split(QLatin1Char(' '))) {
    // An empty piece also passes this test, so repeated, leading and trailing spaces yield no
    // words. Only the space separates: a tab between two words leaves them as one.
    const bool soloControl =
        std::all_of(pieza.begin(), pieza.end(), [](QChar c) { return c.unicode() < 0x20; });
    if (!soloControl) palabras << pieza;
  }
  return palabras;
}

QString TDtmGnLibre::SentenciaWhere(const data::ClientDataSet* pQry) const {
  return SentenciaWhere(pQry->CommandText());
}

QString TDtmGnLibre::SentenciaWhere(const QString& pStCommandText) const {
  // Positions count from 1, as the clause's rule is written.
  const qsizetype p = pStCommandText.indexOf(QLatin1String("WHERE"), 0, Qt::CaseInsensitive) + 1;
  if (p == 0) return QString();
  qsizetype corte = pStCommandText.size();
  const qsizetype group =
      pStCommandText.indexOf(QLatin1String("GROUP BY"), 0, Qt::CaseInsensitive) + 1;
  if (group > 0) corte = group - 1;
  const qsizetype order =
      pStCommandText.indexOf(QLatin1String("ORDER BY"), 0, Qt::CaseInsensitive) + 1;
  if (order > 0) corte = order - 1;
  if (group <= 0 && order <= 0) {
    // Up to the end: only a final line break goes (the suite's command texts end in one).
    qsizetype fin = pStCommandText.size();
    if (pStCommandText.endsWith(QLatin1String("\r\n"))) {
      fin -= 2;
    } else if (pStCommandText.endsWith(QLatin1Char('\n')) ||
               pStCommandText.endsWith(QLatin1Char('\r'))) {
      fin -= 1;
    }
    return fin > p - 1 ? pStCommandText.mid(p - 1, fin - (p - 1)) : QString();
  }
  if (corte - p <= 0) return QString();
  // Leaves out the character just before the cutting keyword, normally a space. In "SELECT * FROM
  // T WHERE A=1 ORDER BY B", p is 17 and corte is 26, so 9 characters remain: "WHERE A=1".
  return pStCommandText.mid(p - 1, corte - p);
}

}  // namespace orvane
