#pragma once

#include <QPixmap>
#include <QSize>

namespace orvane {

// The suite's logo, drawn at the screen's pixel density so that it stays sharp at any scale.
QPixmap LogoOrvane(const QSize& size, qreal devicePixelRatio);

}  // namespace orvane
