#pragma once

#include <QString>
#include <QtGlobal>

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

 private:
  Application() = default;
  QString title_;
  qintptr tag_ = 0;
};

}  // namespace orvane::ui
