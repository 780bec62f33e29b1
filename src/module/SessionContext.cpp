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
  const QChar blanco(u' '), comilla(u'"');
  while (!Trim(c).isEmpty()) {
    QString p;
    for (qsizetype i = 0; i < c.size(); ++i) {
      const QChar ch = c.at(i);
      if (ch != blanco && ch != comilla) p += ch;
      if (ch == blanco || Trim(p) == Trim(c)) {
        piezas << Trim(p);
        if (!p.isEmpty()) c.remove(c.indexOf(p), p.size());
        c = Trim(c);
        break;
      }
      if (ch == comilla) {
        c.remove(0, 1);
        const qsizetype cierre = c.indexOf(comilla);
        piezas << Trim(cierre < 0 ? QString() : c.left(cierre));
        if (cierre >= 0) c = c.mid(cierre + 1);
        c = Trim(c);
        break;
      }
    }
  }
  for (qsizetype i = piezas.size() - 1; i >= 0; --i) {
    if (piezas.at(i).toUpper().startsWith(QLatin1String("AND"))) {
      c = piezas.takeAt(i);
    }
  }
}

void CargarArgumentosSesion(const QStringList& args) {
  SessionContext& s = Session();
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
  const QStringList version = arg(9).split(u';');
  s.gStVersCliente = version.value(0);
  s.gStFechaCliente = version.value(1);
}

}  // namespace orvane
