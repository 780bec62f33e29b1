#include "resources/Recursos.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

// The resource file of a static library is registered by hand.
static void IniciarRecursos() { Q_INIT_RESOURCE(recursos); }

namespace orvane::recursos {

namespace {

QString Archivo(const QString& nombre) {
  static const bool iniciado = (IniciarRecursos(), true);
  (void)iniciado;
  QString clave = nombre.trimmed().toUpper();
  clave.replace(QLatin1Char(' '), QLatin1Char('_'));
  return QStringLiteral(":/orvane/glyphs/") + clave + QStringLiteral(".svg");
}

qreal EscalaPantalla() {
  if (qGuiApp == nullptr) return 1.0;
  qreal escala = 1.0;
  for (QScreen* screen : QGuiApplication::screens()) {
    escala = std::max(escala, screen->devicePixelRatio());
  }
  return escala;
}

}  // namespace

bool Existe(const QString& nombre) {
  return !nombre.trimmed().isEmpty() && QFile::exists(Archivo(nombre));
}

QPixmap Bitmap(const QString& nombre, QSize size, qreal escala) {
  QSvgRenderer renderer(Archivo(nombre));
  if (!renderer.isValid()) return {};
  if (size.isEmpty()) size = renderer.defaultSize();
  QPixmap pixmap(size * escala);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(escala);
  return pixmap;
}

QIcon Glyph(const QString& nombre) {
  // Drawn once per name: every picker and navigator button asks for the same few.
  // Kept to the end of the process: pixmaps must not be freed after the application object.
  static auto* hechos = new QHash<QString, QIcon>;
  const QString clave = Archivo(nombre);
  if (const auto it = hechos->constFind(clave); it != hechos->constEnd()) return *it;
  if (!Existe(nombre)) return {};
  QIcon& icon = (*hechos)[clave];
  // 1× and 2× of the usual glyph sizes, and of the screen's own scale.
  const qreal pantalla = EscalaPantalla();
  for (int lado : {16, 20, 24, 32}) {
    for (qreal escala : {1.0, 2.0, pantalla}) {
      icon.addPixmap(Bitmap(nombre, QSize(lado, lado), escala));
    }
  }
  return icon;
}

QCursor Cursor(const QString& nombre) {
  if (!Existe(nombre)) return QCursor(Qt::ArrowCursor);
  const qreal escala = EscalaPantalla();
  return QCursor(Bitmap(nombre, QSize(32, 32), escala), 2, 1);
}

QStringList Nombres() {
  Archivo(QString());
  QStringList nombres;
  for (const QString& archivo : QDir(QStringLiteral(":/orvane/glyphs")).entryList()) {
    nombres << archivo.chopped(4);
  }
  return nombres;
}

}  // namespace orvane::recursos
