#include "gui_application.h"

#include <QApplication>

namespace orvane::test {

void EnsureGuiApplication() {
  if (QCoreApplication::instance()) {
    return;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  static int argc = 1;
  static char name[] = "orvane-test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives as long as the test process
}

}  // namespace orvane::test
