#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace orvane::ui {

class MainMenu;

// One item of a main menu: a caption, a check mark, a click handler and sub-items. The menu
// model is independent of the widgets; a window binds it to its real menu bar through
// MainMenu::OnChange.
class MenuItem {
 public:
  using ClickHandler = std::function<void(MenuItem& sender)>;

  explicit MenuItem(QString caption = QString());
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;
  ~MenuItem();

  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  // An auto-check item flips its own check mark before its handler runs.
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool autoCheck) { autoCheck_ = autoCheck; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  const ClickHandler& OnClick() const { return onClick_; }
  void SetOnClick(ClickHandler handler) { onClick_ = std::move(handler); }

  // Appends a new sub-item and returns it (owned by this item).
  MenuItem* Add(const QString& caption);
  int Count() const { return static_cast<int>(items_.size()); }
  MenuItem* Items(int index) const;
  // The first sub-item with that caption (letter case ignored), or none.
  MenuItem* Find(const QString& caption) const;
  MenuItem* Parent() const { return parent_; }

  // What a user's click does: flips an auto-check item, then runs OnClick. An error raised by
  // the handler reaches the caller (the window's error handling).
  void Click();

 private:
  friend class MainMenu;
  void Changed();
  MainMenu* Menu() const;

  QString caption_;
  bool checked_ = false;
  bool autoCheck_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  ClickHandler onClick_;
  MenuItem* parent_ = nullptr;
  MainMenu* menu_ = nullptr;  // set on the root item only
  std::vector<std::unique_ptr<MenuItem>> items_;
};

// A window's main menu: its top-level items are the sub-items of Items().
class MainMenu : public QObject {
 public:
  explicit MainMenu(QObject* owner = nullptr);
  ~MainMenu() override;

  MenuItem& Items() { return *root_; }
  const MenuItem& Items() const { return *root_; }

  // Called after any item is added or changes caption, check mark, enabled or visible state.
  const std::function<void()>& OnChange() const { return onChange_; }
  void SetOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

 private:
  friend class MenuItem;
  std::unique_ptr<MenuItem> root_;
  std::function<void()> onChange_;
};

}  // namespace orvane::ui
