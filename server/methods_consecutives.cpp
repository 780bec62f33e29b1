// Consecutive document numbers, reached through Generic. A number is taken and the consecutive
// advanced in one statement, so that no two callers, on any server sharing the database, ever
// get the same number; a consecutive at its ceiling gives none.
//
//   "&TomarConsecutivo"   data-in: company, document, year, month. Data-out: the number taken
//                         (or 0 when the document takes none, -1 no such document, -2 at its
//                         ceiling, -3 no consecutive for the period), the period kind and
//                         whether a number was taken.
//   "&AvanzarConsecutivo" the same data-in; data-out: True when the document takes no number or
//                         its consecutive advanced, False when it could not (no document, an
//                         unknown period kind, no period row, the ceiling).

#include "connection_registry.h"
#include "method_registry.h"
#include "permissions.h"
#include "platform/db/database.h"
#include "platform/rtl/exception.h"
#include "server_context.h"
#include "store.h"

namespace orvane::server {

namespace {

struct Solicitud {
  int empresa = 0;
  int documento = 0;
  int ano = 0;
  int mes = 0;
};

bool LeerSolicitud(const VariantList& data, Solicitud* s, QString& error) {
  int32_t valores[4] = {};
  if (data.size() != 4) {
    error = QStringLiteral("Se esperan empresa, documento, año y mes");
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    if (!data[size_t(i)].TryToInt(&valores[i])) {
      error = QStringLiteral("Empresa, documento, año y mes deben ser números");
      return false;
    }
  }
  *s = {valores[0], valores[1], valores[2], valores[3]};
  return true;
}

struct Documento {
  bool existe = false;
  QString conLine;  // "S" takes a consecutive number
  int codCons = 0;
  QString perCons;  // "P", "A", "M"; empty when the consecutive is not there
};

Documento LeerDocumento(db::Connection& db, const Solicitud& s) {
  auto q = db.Select(
      QStringLiteral("SELECT D.CON_LINE, D.COD_CONS, C.PER_CONS FROM GN_DOCUM D LEFT OUTER JOIN "
                     "GN_CONSE C ON C.COD_EMPR = D.COD_EMPR AND C.COD_CONS = D.COD_CONS WHERE "
                     "D.COD_EMPR = :EMP AND D.COD_DOCU = :DOC"),
      {{QStringLiteral("EMP"), Variant::FromInt16(int16_t(s.empresa))},
       {QStringLiteral("DOC"), Variant::FromInt16(int16_t(s.documento))}});
  Documento d;
  if (!q->Next()) return d;
  d.existe = true;
  d.conLine = q->Value(0).ToString().trimmed().toUpper();
  d.codCons = q->Value(1).IsBlank() ? 0 : q->Value(1).ToInt();
  d.perCons =
      q->Value(2).IsBlank() ? QString() : q->Value(2).ToString().trimmed().toUpper().left(1);
  return d;
}

enum class Avance { Hecho, SinFila, Tope };

// Advances the consecutive of the document's period by one and answers the number it held.
// A yearly or monthly consecutive with a ceiling (MAX_CONS above 0) gives numbers up to it.
Avance Avanzar(db::Connection& db, const Solicitud& s, const Documento& d, qint64* numero) {
  const Variant empresa = Variant::FromInt16(int16_t(s.empresa));
  const Variant cons = Variant::FromInt16(int16_t(d.codCons));
  std::unique_ptr<db::Query> q;
  if (d.perCons == u"P") {
    q = db.Select(QStringLiteral("UPDATE GN_CONSE SET NUM_CONS = COALESCE(NUM_CONS, 0) + 1 WHERE "
                                 "COD_EMPR = :EMP AND COD_CONS = :CONS RETURNING NUM_CONS - 1"),
                  {{QStringLiteral("EMP"), empresa}, {QStringLiteral("CONS"), cons}});
  } else {
    const int mes = d.perCons == u"M" ? s.mes : 0;
    const db::Params params{{QStringLiteral("EMP"), empresa},
                            {QStringLiteral("CONS"), cons},
                            {QStringLiteral("ANO"), Variant::FromInt16(int16_t(s.ano))},
                            {QStringLiteral("MES"), Variant::FromInt16(int16_t(mes))}};
    q = db.Select(QStringLiteral("UPDATE GN_PERCO SET NUM_CONS = COALESCE(NUM_CONS, 0) + 1 WHERE "
                                 "COD_EMPR = :EMP AND COD_CONS = :CONS AND ANO_PERI = :ANO AND "
                                 "MES_PERI = :MES AND (COALESCE(MAX_CONS, 0) = 0 OR "
                                 "COALESCE(NUM_CONS, 0) <= MAX_CONS) RETURNING NUM_CONS - 1"),
                  params);
    if (!q->Next()) {
      const bool existe =
          !db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM GN_PERCO WHERE COD_EMPR = :EMP AND "
                                         "COD_CONS = :CONS AND ANO_PERI = :ANO AND MES_PERI = "
                                         ":MES"),
                          params)
               .ToInt() == 0;
      return existe ? Avance::Tope : Avance::SinFila;
    }
    *numero = q->Value(0).ToInt64();
    return Avance::Hecho;
  }
  if (!q->Next()) return Avance::SinFila;
  *numero = q->Value(0).ToInt64();
  return Avance::Hecho;
}

// Both functions change the company's rows: only for users who may run processes there.
template <typename Cuerpo>
int ConConsecutivo(CallContext& call, const VariantList& data, VariantList& out, QString& error,
                   Cuerpo cuerpo) {
  Solicitud s;
  if (!LeerSolicitud(data, &s, error)) return 1;
  Store::Lease db = call.server.Database().Acquire(call.connection.Login().user);
  if (!MayRunProcesses(*db, call.connection.Login().user, s.empresa)) {
    error = QStringLiteral("El usuario %1 no puede tomar consecutivos en la empresa %2")
                .arg(call.connection.Login().user)
                .arg(s.empresa);
    return 1;
  }
  cuerpo(*db, s, LeerDocumento(*db, s), out);
  return 0;
}

}  // namespace

void RegisterConsecutiveFunctions(GenericRegistry& functions) {
  functions.Register(
      QStringLiteral("&TomarConsecutivo"),
      [](CallContext& call, const VariantList& data, VariantList& out, QString& error) {
        return ConConsecutivo(
            call, data, out, error,
            [](db::Connection& db, const Solicitud& s, const Documento& d, VariantList& out) {
              qint64 numero = -1;
              bool tomado = false;
              if (!d.existe) {
                numero = -1;
              } else if (d.conLine == u"N") {
                numero = 0;
              } else if (d.conLine != u"S" || d.perCons.isEmpty() ||
                         !QStringLiteral("PAM").contains(d.perCons)) {
                numero = -3;
              } else {
                switch (Avanzar(db, s, d, &numero)) {
                  case Avance::Hecho: tomado = true; break;
                  case Avance::SinFila: numero = -3; break;
                  case Avance::Tope: numero = -2; break;
                }
              }
              out.push_back(Variant::FromInt64(numero));
              out.emplace_back(d.perCons);
              out.emplace_back(tomado);
            });
      });

  functions.Register(
      QStringLiteral("&AvanzarConsecutivo"),
      [](CallContext& call, const VariantList& data, VariantList& out, QString& error) {
        return ConConsecutivo(
            call, data, out, error,
            [](db::Connection& db, const Solicitud& s, const Documento& d, VariantList& out) {
              bool avanzado = false;
              if (!d.existe) {
                avanzado = false;
              } else if (d.conLine != u"S") {
                avanzado = true;
              } else if (!d.perCons.isEmpty() && QStringLiteral("PAM").contains(d.perCons)) {
                qint64 numero = 0;
                avanzado = Avanzar(db, s, d, &numero) == Avance::Hecho;
              }
              out.emplace_back(avanzado);
            });
      });
}

}  // namespace orvane::server
