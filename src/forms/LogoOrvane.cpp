/*
 * Paints a rounded gradient plate with a ring and the text "RVANE" beside it, sizing ring and text
 * from the plate's height so that they keep their proportions.
 */
#include "forms/LogoOrvane.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orvane {

QPixmap LogoOrvane(const QSize& size, qreal devicePixelRatio) {
  // The size is in logical units: 96 x 32 at ratio 2 makes 192 x 128 / 2 = 64 pixels in height,
  // while drawing still uses 96 x 32.
  QPixmap pixmap(size * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(1, 1, size.width() - 2, size.height() - 2);
  QLinearGradient fondo(r.topLeft(), r.bottomRight());
  fondo.setColorAt(0, QColor(0x0b, 0x3d, 0x6e));
  fondo.setColorAt(1, QColor(0x1f, 0x7a, 0xb8));
  p.setPen(Qt::NoPen);
  p.setBrush(fondo);
  p.drawRoundedRect(r, 6, 6);
  // A ring for the "O" and the name beside it.
  const qreal lado = r.height() * 0.62;
  // The ring's box is 0.62 of the height, which leaves 0.19 above, below and to its left.
  const QRectF anillo(r.left() + r.height() * 0.19, r.center().y() - lado / 2, lado, lado);
  p.setPen(QPen(QColor(0xf2, 0xb1, 0x34), lado * 0.18));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(anillo);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  f.setPixelSize(int(r.height() * 0.42));
  p.setFont(f);
  p.setPen(Qt::white);
  const QRectF texto(anillo.right() + r.height() * 0.12, r.top(), r.right() - anillo.right(),
                     r.height());
  p.drawText(texto, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("RVANE"));
  return pixmap;
}

}  // namespace orvane
