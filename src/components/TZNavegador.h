#pragma once

#include "platform/ui/db_navigator.h"

namespace orvane {

// The suite's navigator: all twelve buttons, 24 × 18 each in a row, with Spanish hints and the
// module's glyphs ("dbn_" and the button's name).
class TZNavegador : public ui::DBNavigator {
  Q_OBJECT

 public:
  static const QStringList& Hints();
  static const QStringList& NombresGlyph();

  explicit TZNavegador(QWidget* parent = nullptr);
};

}  // namespace orvane
