#pragma once

#include <QIcon>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QToolButton;

namespace orvane::data {
class DataSet;
class DataSource;
}  // namespace orvane::data

namespace orvane::ui {

// The buttons of a navigator, in their order.
enum class NavigateBtn {
  First,
  Prior,
  Next,
  Last,
  Insert,
  Delete,
  Edit,
  Post,
  Cancel,
  Refresh,
  ApplyUpdates,
  CancelUpdates,
};
constexpr int kNavigateButtons = 12;

// The platform's dataset navigator: a row of buttons that move through a data source's dataset
// and edit it, enabled by the dataset's state and position.
class DBNavigator : public QWidget {
  Q_OBJECT

 public:
  explicit DBNavigator(QWidget* parent = nullptr);
  ~DBNavigator() override;

  data::DataSource* DataSource() const;
  void SetDataSource(data::DataSource* source);
  data::DataSet* DataSet() const;

  QToolButton* Button(NavigateBtn button) const { return buttons_[size_t(button)]; }
  // Hints, in button order; shown as tool tips and given as accessible names.
  const QStringList& Hints() const { return hints_; }
  void SetHints(const QStringList& hints);
  // The buttons shown; the first four by default.
  bool ButtonVisible(NavigateBtn button) const;
  void SetVisibleButtons(std::initializer_list<NavigateBtn> buttons);
  // Ask before deleting (on by default).
  bool ConfirmDelete() const { return confirmDelete_; }
  void SetConfirmDelete(bool confirm) { confirmDelete_ = confirm; }
  // Buttons laid out by the navigator over its width (on), or left where the owner placed them.
  void SetAutoLayout(bool on);

  // What a press of the button does to the dataset; then OnClick runs.
  void BtnClick(NavigateBtn button);
  using ClickEvent = std::function<void(DBNavigator* sender, NavigateBtn button)>;
  const ClickEvent& OnClick() const { return onClick_; }
  void SetOnClick(ClickEvent handler) { onClick_ = std::move(handler); }
  // Runs before the button's action; raising an error (an abort) stops it.
  const ClickEvent& BeforeAction() const { return beforeAction_; }
  void SetBeforeAction(ClickEvent handler) { beforeAction_ = std::move(handler); }

  // Enables the buttons as the dataset's state and position allow.
  void UpdateButtons();

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Link;
  void Arrange();

  std::unique_ptr<Link> link_;
  std::array<QToolButton*, kNavigateButtons> buttons_{};
  QStringList hints_;
  bool confirmDelete_ = true;
  bool autoLayout_ = true;
  ClickEvent onClick_;
  ClickEvent beforeAction_;
};

}  // namespace orvane::ui
