/*
 * Builds a row of tool buttons that act on the dataset behind a data source, and keeps their
 * enabled state in step with it. A click goes through BtnClick, which runs the before handler, the
 * dataset operation, UpdateButtons and the click handler in that order. Changes made elsewhere
 * arrive through the Link, whose callbacks lead to UpdateButtons. Buttons, default hints and
 * symbols share one index, the numeric value of NavigateBtn.
 */
#include "platform/ui/db_navigator.h"

#include <QStyle>
#include <QToolButton>

#include "platform/data/client_dataset.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace orvane::ui {

// Answers every notification with a full recomputation of the buttons, so no callback needs to
// know what changed. The navigator owns the link; the pointer back to it owns nothing.
class DBNavigator::Link : public data::DataLink {
 public:
  explicit Link(DBNavigator* navigator) : navigator_(navigator) {}

 protected:
  void ActiveChanged() override { navigator_->UpdateButtons(); }
  void EditingChanged() override { navigator_->UpdateButtons(); }
  void DataSetChanged() override { navigator_->UpdateButtons(); }
  void DataSetScrolled(int) override { navigator_->UpdateButtons(); }

 private:
  DBNavigator* navigator_;
};

namespace {
// Indexed by the value of NavigateBtn: a button added to the enum needs an entry at the same place
// here and in kSymbols, and a higher kNavigateButtons.
const char* const kDefaultHints[kNavigateButtons] = {
    "First record",  "Prior record",  "Next record",   "Last record",
    "Insert record", "Delete record", "Edit record",   "Post edit",
    "Cancel edit",   "Refresh data",  "Apply updates", "Cancel updates"};
const char* const kSymbols[kNavigateButtons] = {"|◀", "◀", "▶", "▶|", "+", "−",
                                                "✎",  "✓", "✕", "↻",  "⇪", "⎌"};
}  // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent), link_(std::make_unique<Link>(this)) {
  for (int i = 0; i < kNavigateButtons; ++i) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(kSymbols[i]));
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::TabFocus);
    const auto which = NavigateBtn(i);
    connect(button, &QToolButton::clicked, this, [this, which] {
      // Qt does not support exceptions leaving a slot, so an error from the dataset or a handler
      // ends here and goes to the application. A direct caller of BtnClick receives it instead.
      try {
        BtnClick(which);
      } catch (const std::exception& error) {
        Application::Instance().HandleException(error);
      }
    });
    buttons_[size_t(i)] = button;
    hints_ << QString::fromUtf8(kDefaultHints[i]);
  }
  SetHints(hints_);
  SetVisibleButtons({NavigateBtn::First, NavigateBtn::Prior, NavigateBtn::Next, NavigateBtn::Last,
                     NavigateBtn::Insert, NavigateBtn::Delete, NavigateBtn::Edit, NavigateBtn::Post,
                     NavigateBtn::Cancel, NavigateBtn::Refresh});
  UpdateButtons();
}

DBNavigator::~DBNavigator() = default;

data::DataSource* DBNavigator::DataSource() const { return link_->DataSource(); }

void DBNavigator::SetDataSource(data::DataSource* source) {
  link_->SetDataSource(source);
  UpdateButtons();
}

data::DataSet* DBNavigator::DataSet() const { return link_->DataSet(); }

// A list shorter than the row clears the rest: with four hints, Insert and the buttons after it
// get an empty tip and name.
void DBNavigator::SetHints(const QStringList& hints) {
  hints_ = hints;
  for (int i = 0; i < kNavigateButtons; ++i) {
    const QString hint = i < hints.size() ? hints.at(i) : QString();
    buttons_[size_t(i)]->setToolTip(hint);
    buttons_[size_t(i)]->setAccessibleName(hint);
  }
}

bool DBNavigator::ButtonVisible(NavigateBtn button) const { return !Button(button)->isHidden(); }

// The list says which buttons appear, not where: positions follow the enum's order.
void DBNavigator::SetVisibleButtons(std::initializer_list<NavigateBtn> visible) {
  for (QToolButton* button : buttons_) button->hide();
  for (NavigateBtn b : visible) Button(b)->show();
  Arrange();
}

void DBNavigator::SetAutoLayout(bool on) {
  autoLayout_ = on;
  Arrange();
}

void DBNavigator::Arrange() {
  if (!autoLayout_) return;
  int count = 0;
  // isHidden reflects the button's own setting, so the count is right even before the navigator is
  // on screen, when isVisible would be false.
  for (QToolButton* button : buttons_) count += button->isHidden() ? 0 : 1;
  if (count == 0) return;
  const int each = std::max(width() / count, 1);
  int x = 0, n = 0;
  for (QToolButton* button : buttons_) {
    if (button->isHidden()) continue;
    // The last shown button takes what the division leaves over: at width 105 with ten buttons,
    // nine are 10 wide and the last is 15.
    const int w = ++n == count ? width() - x : each;
    button->setGeometry(x, 0, w, height());
    x += w;
  }
}

void DBNavigator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

QSize DBNavigator::sizeHint() const {
  int count = 0;
  for (QToolButton* button : buttons_) count += button->isHidden() ? 0 : 1;
  return QSize(24 * count, 24);
}

void DBNavigator::UpdateButtons() {
  data::DataSet* ds = DataSet();
  const bool active = link_->Active() && ds != nullptr && ds->Active();
  // Without an open dataset every flag below comes out false, which disables the whole row.
  const data::DataSetState state = active ? ds->State() : data::DataSetState::Inactive;
  const bool editing = state == data::DataSetState::Edit || state == data::DataSetState::Insert;
  const bool browse = active && !editing;
  const bool canModify = active && ds->CanModify() && !link_->ReadOnly();
  const bool bof = active && ds->Bof();
  const bool eof = active && ds->Eof();
  const bool empty = active && ds->IsEmpty();
  auto* cds = qobject_cast<data::ClientDataSet*>(ds);
  const bool changes = active && cds != nullptr && cds->ChangeCount() > 0;
  Button(NavigateBtn::First)->setEnabled(active && !bof);
  Button(NavigateBtn::Prior)->setEnabled(active && !bof);
  Button(NavigateBtn::Next)->setEnabled(active && !eof);
  Button(NavigateBtn::Last)->setEnabled(active && !eof);
  Button(NavigateBtn::Insert)->setEnabled(canModify);
  Button(NavigateBtn::Delete)->setEnabled(canModify && browse && !empty);
  Button(NavigateBtn::Edit)->setEnabled(canModify && browse && !empty);
  Button(NavigateBtn::Post)->setEnabled(canModify && editing);
  Button(NavigateBtn::Cancel)->setEnabled(canModify && editing);
  Button(NavigateBtn::Refresh)->setEnabled(browse);
  // An edit in progress counts as something to apply or cancel, even when the change count is 0 or
  // the dataset is not a ClientDataSet.
  Button(NavigateBtn::ApplyUpdates)->setEnabled(changes || (canModify && editing));
  Button(NavigateBtn::CancelUpdates)->setEnabled(changes || (canModify && editing));
}

// Acts without looking at the enabled state, which holds back only presses of the button itself.
// An error from the before handler or the operation skips everything after it, the click handler
// included; with no open dataset only the click handler runs.
void DBNavigator::BtnClick(NavigateBtn button) {
  data::DataSet* ds = DataSet();
  if (ds != nullptr && ds->Active()) {
    if (beforeAction_) beforeAction_(this, button);
    auto* cds = qobject_cast<data::ClientDataSet*>(ds);
    switch (button) {
      case NavigateBtn::First: ds->First(); break;
      case NavigateBtn::Prior: ds->Prior(); break;
      case NavigateBtn::Next: ds->Next(); break;
      case NavigateBtn::Last: ds->Last(); break;
      case NavigateBtn::Insert: ds->Insert(); break;
      case NavigateBtn::Delete:
        // A refused deletion still goes on to UpdateButtons and the click handler.
        if (!confirmDelete_ || Dialogs::Current().MessageDlg(QStringLiteral("¿Borrar el registro?"),
                                                             MsgDlgType::Confirmation,
                                                             mbYes | mbNo) == ModalResult::Yes) {
          ds->Delete();
        }
        break;
      case NavigateBtn::Edit: ds->Edit(); break;
      case NavigateBtn::Post: ds->Post(); break;
      case NavigateBtn::Cancel: ds->Cancel(); break;
      case NavigateBtn::Refresh:
        ds->Close();
        ds->Open();
        break;
      case NavigateBtn::ApplyUpdates:
        ds->CheckBrowseMode();
        if (cds != nullptr) cds->ApplyUpdates(-1);
        break;
      case NavigateBtn::CancelUpdates:
        ds->Cancel();
        ds->CancelUpdates();
        break;
    }
    UpdateButtons();
  }
  if (onClick_) onClick_(this, button);
}

}  // namespace orvane::ui
