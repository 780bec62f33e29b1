#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The module's bitmaps and cursors, drawn as vector images and looked up by the names the
// windows use ("QBE", "Fecha", "ZPFIELD", "NOTAS", "NOTASB", "AYUDA", "dbn_PRIMERO", …, "LOGO").
// Names are found without regard to letter case, a blank matching an underscore, as the
// system's resource names are. Images come out sharp at every screen scale.
namespace orvane::recursos {

// The image exists.
bool Existe(const QString& nombre);
// The glyph as an icon (normal and, drawn by the style, disabled); a null icon for an unknown
// name.
QIcon Glyph(const QString& nombre);
// The image drawn at `size` logical pixels for a screen of `escala` device pixels per pixel;
// its natural size when `size` is empty.
QPixmap Bitmap(const QString& nombre, QSize size = QSize(), qreal escala = 1.0);
// The cursor resource, hot spot at its arrow's tip; the arrow cursor for an unknown name.
QCursor Cursor(const QString& nombre);
// Every name of the resources, upper-cased.
QStringList Nombres();

}  // namespace orvane::recursos
