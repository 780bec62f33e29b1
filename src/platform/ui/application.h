#pragma once

#include <QString>
#include <QtGlobal>
#include <exception>
#include <functional>

namespace orvane::ui {

// The module's application object. The module lives inside a host program and keeps a title
// and a tag of its own, apart from the host's: the title captions its message boxes and
// previews, the tag holds the current company number.
class Application {
 public:
  static Application& Instance();

  const QString& Title() const { return title_; }
  void SetTitle(const QString& title) { title_ = title; }
  qintptr Tag() const { return tag_; }
  void SetTag(qintptr tag) { tag_ = tag; }

  // Errors of event handlers (a click, a menu item) cannot travel through Qt's event loop: the
  // handler hands them here. The installed handler (the process window's) gets them; without
  // one the error's text is shown in an error box captioned with the title.
  using ExceptionHandler = std::function<void(const std::exception& error)>;
  const ExceptionHandler& OnException() const { return onException_; }
  void SetOnException(ExceptionHandler handler) { onException_ = std::move(handler); }
  void HandleException(const std::exception& error);

 private:
  Application() = default;
  QString title_;
  qintptr tag_ = 0;
  ExceptionHandler onException_;
};

}  // namespace orvane::ui
