#pragma once

#include <QTemporaryDir>

#include "platform/rtl/paths.h"

namespace orvane::test {

// Points the installation root at a fresh temporary folder for the life of the object.
class RaizTemporal {
 public:
  RaizTemporal() { rtl::Paths::SetRoot(dir_.path()); }
  ~RaizTemporal() { rtl::Paths::SetRoot(QString()); }
  QString Ruta(const QString& relativa) const { return dir_.filePath(relativa); }

 private:
  QTemporaryDir dir_;
};

}  // namespace orvane::test
