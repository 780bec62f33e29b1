/*
 * Holds the module's one session and fills it from the host's load texts. CargarArgumentosSesion
 * copies the arguments and lets NormalizarCriterio reduce the criteria in place, with a list in
 * the session as its working space. The session and the identity texts are function-local statics,
 * built at first use, so the identity can be read before a load and the returned references stay
 * valid.
 */
#include "module/SessionContext.h"

#include "platform/rpc/class_registry.h"

namespace orvane {

SessionContext& Session() {
  static SessionContext session;
  return session;
}

const QString& ServerGUIDConstante() {
  static const QString value = QString::fromLatin1(rpc::kPelcoraServerClassId);
  return value;
}

const QString& ServerNameConstante() {
  static const QString value = QString::fromLatin1(rpc::kPelcoraServerProgId);
  return value;
}

const QString& ServerGUIDNetConstante() {
  static const QString value = QString::fromLatin1(rpc::kPelcoraBridgeClassId);
  return value;
}

const QString& ServerNameNetConstante() {
  static const QString value = QString::fromLatin1(rpc::kPelcoraBridgeProgId);
  return value;
}

const QString& PublicKeyTokenConstante() {
  static const QString value = QStringLiteral("7e29f1a08bd4c635");
  return value;
}

namespace {

// The platform's Trim: blanks and control characters at both ends.
QString Trim(const QString& text) {
  // Only code units up to 32 are cut, so a no-break space (160) stays, which QString::trimmed
  // would remove. In an all-blank text begin reaches end and the result is empty.
  qsizetype begin = 0, end = text.size();
  while (begin < end && text.at(begin).unicode() <= 32) ++begin;
  while (end > begin && text.at(end - 1).unicode() <= 32) --end;
  return text.mid(begin, end - begin);
}

}  // namespace

void NormalizarCriterio(QString& pStCriterio) {
  QStringList& piezas = Session().gLstCriterios;
  piezas.clear();
  QString& c = pStCriterio;
  if (Trim(c).isEmpty()) return;
  const QChar comilla(u'"');
  const qsizetype n = c.size();
  qsizetype i = 0;
  while (i < n) {
    while (i < n && c.at(i).unicode() <= 32) ++i;
    if (i >= n) break;
    if (c.at(i) == comilla) {
      const qsizetype cierre = c.indexOf(comilla, i + 1);
      if (cierre >= 0) {
        // For "and x = 1" in quotes, the opening quote is at 0 and the closing one at 10, so nine
        // characters from position 1 are taken and the scan goes on at 11.
        piezas << Trim(c.mid(i + 1, cierre - i - 1));
        i = cierre + 1;
        continue;
      }
      ++i;  // no closing quote: the rest is unquoted text
    }
    // Unquoted text runs whole up to a phrase that opens after a blank: cut at each blank, a
    // condition became its first word and broke the selection.
    const qsizetype inicio = i;
    while (i < n && !(c.at(i) == comilla && i > inicio && c.at(i - 1).unicode() <= 32)) ++i;
    // In a=1 "and b=2" the run stops at the quote, because a blank precedes it, and yields a=1. In
    // a"b the quote stays in the piece. The piece is empty when only blanks follow an unclosed
    // quote.
    const QString pieza = Trim(c.mid(inicio, i - inicio));
    if (!pieza.isEmpty()) piezas << pieza;
  }
  c.clear();
  // Going backwards lets the earliest match overwrite later ones, and takeAt does not shift the
  // indexes still to be visited. The matching pieces leave the list.
  for (qsizetype k = piezas.size() - 1; k >= 0; --k) {
    if (piezas.at(k).toUpper().startsWith(QLatin1String("AND"))) {
      c = piezas.takeAt(k);
    }
  }
}

void CargarArgumentosSesion(const QStringList& args) {
  SessionContext& s = Session();
  // n counts from 1 as the host's parameters do: arg(4) reads args.at(3). A shorter list gives
  // empty texts.
  const auto arg = [&args](int n) { return n <= args.size() ? args.at(n - 1) : QString(); };
  s.gStParSrv = arg(4);
  s.gStUsuaCarga = arg(5);
  s.gStPassCarga = arg(6);
  s.gStPermisos = arg(7);
  s.gStCriterio = arg(8);
  s.gStAliasCnx = arg(3);
  if (!Trim(s.gStCriterio).isEmpty()) NormalizarCriterio(s.gStCriterio);
  s.gStProtocolo = arg(2);
  s.gStServerGUID = ServerGUIDConstante();
  s.gStServerName = ServerNameConstante();
  s.gStServerGUIDNet = ServerGUIDNetConstante();
  s.gStServerNameNet = ServerNameNetConstante();
  s.gStPublicKeyToken = PublicKeyTokenConstante();
  // "5;x" gives version 5 and date x. Without a semicolon the whole text is the version, and
  // value(1) answers an empty date.
  const QStringList version = arg(9).split(u';');
  s.gStVersCliente = version.value(0);
  s.gStFechaCliente = version.value(1);
}

}  // namespace orvane
