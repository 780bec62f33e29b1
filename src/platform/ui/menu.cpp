/*
 * Keeps a tree of menu items and tells the MainMenu at its top when one of them changes. Add, and
 * each setter that alters a value, calls Changed, which climbs to the root to find the menu and
 * its change handler. Setting a value already held reports nothing.
 */
#include "platform/ui/menu.h"

namespace orvane::ui {

MenuItem::MenuItem(QString caption) : caption_(std::move(caption)) {}

MenuItem::~MenuItem() = default;

MainMenu* MenuItem::Menu() const {
  const MenuItem* item = this;
  while (item->parent_) item = item->parent_;
  return item->menu_;
}

void MenuItem::Changed() {
  MainMenu* menu = Menu();
  if (menu && menu->onChange_) menu->onChange_();
}

void MenuItem::SetCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed();
}

void MenuItem::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Changed();
}

void MenuItem::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

void MenuItem::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}

// The parent is set before Changed runs, since the menu is found through it.
MenuItem* MenuItem::Add(const QString& caption) {
  auto item = std::make_unique<MenuItem>(caption);
  item->parent_ = this;
  items_.push_back(std::move(item));
  Changed();
  return items_.back().get();
}

MenuItem* MenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

// Searches the direct children only; the first match wins.
MenuItem* MenuItem::Find(const QString& caption) const {
  for (const auto& item : items_) {
    if (item->caption_.compare(caption, Qt::CaseInsensitive) == 0) return item.get();
  }
  return nullptr;
}

// The check flips first, so the change handler runs before the click handler, which sees the new
// state.
void MenuItem::Click() {
  if (!enabled_) return;
  if (autoCheck_) SetChecked(!checked_);
  if (onClick_) onClick_(*this);
}

MainMenu::MainMenu(QObject* owner) : QObject(owner), root_(std::make_unique<MenuItem>()) {
  root_->menu_ = this;
}

MainMenu::~MainMenu() = default;

}  // namespace orvane::ui
