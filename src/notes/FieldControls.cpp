/*
 * Keeps four kinds of Qt input control in step with one dataset field each, by way of the
 * FieldDataLink held in FieldBinding. Data comes in through Show, which the link calls on changes,
 * and goes out through the update-data handler that UpdateRecord triggers. A user's change first
 * asks the link for edit state and then marks it modified; if editing is refused, the control
 * keeps or regains the field's value. Filling a control from the field must not count as user
 * input, so Show works under a flag or with signals blocked.
 */
#include "notes/FieldControls.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>

#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/ui/application.h"

namespace orvane::notes {

namespace {

// Errors of a control's handlers go where the window's other errors go.
template <typename F>
void Guarded(F&& action) {
  // These actions run inside Qt event handlers and slots, and an exception must not travel through
  // Qt's event loop.
  try {
    action();
  } catch (const std::exception& error) {
    ui::Application::Instance().HandleException(error);
  }
}

}  // namespace

FieldBinding::FieldBinding() : link_(std::make_unique<data::FieldDataLink>()) {}
FieldBinding::~FieldBinding() = default;

void FieldBinding::Bind(data::DataSource* source, const QString& field) {
  link_->SetDataSource(source);
  link_->SetFieldName(field);
}

void FieldBinding::ShowOnChanges(const std::function<void()>& show, bool onEditing) {
  link_->SetOnDataChange(show);
  link_->SetOnActiveChange(show);
  if (onEditing) link_->SetOnEditingChange(show);
}

void FieldBinding::Typed(const std::function<void()>& show) {
  Guarded([&] {
    // When editing is refused, show() replaces what was typed with the field's text. Otherwise the
    // change is only marked here, and the field is written later by the update-data handler.
    if (!link_->Edit()) {
      show();
      return;
    }
    link_->Modified();
  });
}

// --- FieldEdit

FieldEdit::FieldEdit(QWidget* parent) : QLineEdit(parent) {
  // The handlers capture this. FieldBinding is the later base class, so the link is destroyed
  // before the QLineEdit part they use.
  ShowOnChanges([this] { Show(); }, true);
  link_->SetOnUpdateData([this] {
    if (data::Field* f = Field()) f->SetText(text());
  });
  link_->SetOnFocusControl([this] { setFocus(); });
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (!showing_) Typed([this] { Show(); });
  });
}

void FieldEdit::SetDataSource(data::DataSource* source, const QString& field) {
  Bind(source, field);
  // Shows the field at once, without waiting for the link to report a change.
  Show();
}

void FieldEdit::Show() {
  showing_ = true;
  data::Field* f = Field();
  setText(f ? f->Text() : QString());
  // With a size of 10 the box takes no eleventh character. Blobs and fields without a size set no
  // limit.
  if (f && f->Size() > 0 && !f->IsBlob()) setMaxLength(f->Size());
  setReadOnly(!f || !link_->CanModify());
  showing_ = false;
}

void FieldEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Writing the text can raise an error, for instance when the field rejects it, so the call is
  // guarded.
  Guarded([this] { link_->UpdateRecord(); });
}

void FieldEdit::keyPressEvent(QKeyEvent* event) {
  // Escape discards a pending change and is consumed. With nothing pending it goes on to the
  // normal key handling.
  if (event->key() == Qt::Key_Escape && link_->IsModified()) {
    link_->Reset();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// --- FieldMemo

FieldMemo::FieldMemo(QWidget* parent) : QPlainTextEdit(parent) {
  ShowOnChanges([this] { Show(); }, true);
  link_->SetOnUpdateData([this] {
    if (data::Field* f = Field()) f->SetAsString(toPlainText());
  });
  // Unlike QLineEdit's textEdited, textChanged also fires for setPlainText. Without the flag,
  // merely showing a record would ask for edit state.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!showing_) Typed([this] { Show(); });
  });
  // Tab leaves the memo instead of inserting a tab character, and leaving it writes the text.
  setTabChangesFocus(true);
}

void FieldMemo::SetDataSource(data::DataSource* source, const QString& field) {
  Bind(source, field);
  Show();
}

void FieldMemo::Show() {
  showing_ = true;
  data::Field* f = Field();
  const QString text = f ? f->AsString() : QString();
  // Setting an equal text again would still reset the cursor and the undo history.
  if (text != toPlainText()) setPlainText(text);
  setReadOnly(!f || !link_->CanModify());
  showing_ = false;
}

void FieldMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  Guarded([this] { link_->UpdateRecord(); });
}

// --- FieldCheckBox

FieldCheckBox::FieldCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
  ShowOnChanges([this] { Show(); }, false);
  link_->SetOnUpdateData([this] {
    if (data::Field* f = Field()) f->SetAsString(isChecked() ? checked_ : unchecked_);
  });
}

void FieldCheckBox::SetDataSource(data::DataSource* source, const QString& field) {
  Bind(source, field);
  Show();
}

void FieldCheckBox::SetValues(const QString& checked, const QString& unchecked) {
  checked_ = checked;
  unchecked_ = unchecked;
  // The same field text can mean another state under the new values, so the box is drawn again.
  Show();
}

void FieldCheckBox::Show() {
  data::Field* f = Field();
  const QString v = f ? f->AsString().trimmed() : QString();
  const bool blocked = blockSignals(true);
  // With the default values, "s " counts as checked, because blanks are trimmed and case is
  // ignored. Any other text, or no field, gives an unchecked box.
  setChecked(v.compare(checked_, Qt::CaseInsensitive) == 0);
  blockSignals(blocked);
}

// Qt calls this on a click in place of its own toggling, so the box flips only if Toggle obtains
// edit state.
void FieldCheckBox::nextCheckState() {
  Guarded([this] { Toggle(); });
}

void FieldCheckBox::Toggle() {
  if (!Field() || !link_->Edit()) return;
  const bool blocked = blockSignals(true);
  // The flip has to come before UpdateRecord, because the update-data handler reads isChecked().
  // Signals are blocked so that listeners do not take it for a separate change, and the earlier
  // blocking state is restored afterwards.
  setChecked(!isChecked());
  blockSignals(blocked);
  link_->Modified();
  link_->UpdateRecord();
  if (onClick_) onClick_(this);
}

// --- FieldRadioGroup

FieldRadioGroup::FieldRadioGroup(const QString& caption, const QStringList& items,
                                 const QStringList& values, QWidget* parent)
    : QGroupBox(caption, parent), values_(values) {
  auto* layout = new QHBoxLayout(this);
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    b->setObjectName(QStringLiteral("RdBtn%1").arg(i));
    buttons_ << b;
    // The button's id is its position, which also indexes values_, so items and values must be
    // given in the same order.
    group->addButton(b, i);
    layout->addWidget(b);
  }
  layout->addStretch();
  // idClicked reports clicks only, so the setChecked calls in Show do not lead back into Choose.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { Choose(id); });
  ShowOnChanges([this] { Show(); }, false);
  link_->SetOnUpdateData([this] {
    const int i = ItemIndex();
    // With no button checked nothing is written, and the field keeps its text.
    if (data::Field* f = Field(); f && i >= 0) f->SetAsString(values_.value(i));
  });
}

void FieldRadioGroup::SetDataSource(data::DataSource* source, const QString& field) {
  Bind(source, field);
  Show();
}

int FieldRadioGroup::ItemIndex() const {
  for (int i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->isChecked()) return i;
  }
  return -1;
}

void FieldRadioGroup::Show() {
  showing_ = true;
  data::Field* f = Field();
  // With values C, D and A, the text "D " gives index 1. Case matters here, unlike in the check
  // box, and an unlisted text gives -1.
  const int index = f ? int(values_.indexOf(f->AsString().trimmed())) : -1;
  for (int i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setAutoExclusive(false);
    buttons_[i]->setChecked(i == index);
    buttons_[i]->setAutoExclusive(true);
  }
  showing_ = false;
}

void FieldRadioGroup::Choose(int index) {
  if (showing_) return;
  Guarded([&] {
    if (!Field() || !link_->Edit()) {
      // Qt has already moved the mark by the time a click arrives, so a refused edit must show the
      // field's value again.
      Show();
      return;
    }
    // Choose can also be called without a click, so it sets the buttons itself. This comes before
    // UpdateRecord, whose handler finds the value through ItemIndex().
    for (int i = 0; i < buttons_.size(); ++i) {
      buttons_[i]->setAutoExclusive(false);
      buttons_[i]->setChecked(i == index);
      buttons_[i]->setAutoExclusive(true);
    }
    link_->Modified();
    link_->UpdateRecord();
  });
}

}  // namespace orvane::notes
