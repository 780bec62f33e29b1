#include "platform/ui/application.h"

namespace orvane::ui {

Application& Application::Instance() {
  static Application application;
  return application;
}

}  // namespace orvane::ui
