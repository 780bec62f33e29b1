/*
 * Holds the module's single application object, built on the first call to Instance, and passes
 * errors to the installed handler or else to a message box.
 */
#include "platform/ui/application.h"

#include "platform/rtl/exception.h"
#include "platform/ui/dialogs.h"

namespace orvane::ui {

Application& Application::Instance() {
  static Application application;
  return application;
}

void Application::HandleException(const std::exception& error) {
  // An abort ends an operation quietly.
  if (dynamic_cast<const AbortError*>(&error)) return;
  if (onException_) {
    onException_(error);
    return;
  }
  // Foreign exceptions carry bytes, read in the local encoding.
  const auto* own = dynamic_cast<const Exception*>(&error);
  const QString text = own ? own->Message() : QString::fromLocal8Bit(error.what());
  Dialogs::Current().MessageBox(nullptr, text, title_, MessageIcon::Error);
}

}  // namespace orvane::ui
