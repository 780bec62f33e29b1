#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <functional>

#include "platform/ui/dataset_model.h"

namespace orvane::ui {

class DataGrid;

// One column of a data grid; an empty column list shows every visible field. Listed columns are
// the grid's own: they keep their titles and widths while the dataset is closed.
struct GridColumn {
  QString FieldName;
  QString Title;   // empty: the field's display label, or its name without the field
  int Width = -1;  // pixels; -1: from the field's display width
  QColor Color;    // background; invalid: the grid's
  bool ReadOnly = false;
  Qt::Alignment Alignment;  // empty: numbers right, the rest left
};

// How a cell is drawn: the grid's choice, which the cell-drawing event and subclasses may change.
struct GridCell {
  int Row = 0;    // 0-based row of the view
  int RecNo = 0;  // record shown (0: the record being inserted)
  int Column = 0;
  data::Field* Field = nullptr;
  QRect Rect;
  bool Selected = false;    // the grid's current cell
  bool CurrentRow = false;  // the row of the dataset's current record
  QColor Background;
  QColor Foreground;
};

enum class GridOption : unsigned {
  Editing = 1,           // cells may be edited
  AlwaysShowEditor = 2,  // the editor opens as soon as a cell becomes current
  RowSelect = 4,         // the whole row is highlighted, no cell of its own
  Titles = 8,
  Indicator = 16,  // the column that marks the current record
  ColLines = 32,
  RowLines = 64,
};
using GridOptions = unsigned;

// The platform's data grid over a data source: the current row follows the dataset's cursor and
// moving in the grid moves the cursor; edits go to the fields (Escape cancels the record's
// changes, Insert adds a record, moving to another row posts). Rows are read in place.
class DataGrid : public QTableView {
  Q_OBJECT

 public:
  explicit DataGrid(QWidget* parent = nullptr);
  ~DataGrid() override;

  data::DataSource* DataSource() const { return model_->DataSource(); }
  void SetDataSource(data::DataSource* source);
  data::DataSet* DataSet() const { return model_->DataSet(); }
  DataSetTableModel* TableModel() const { return model_; }
  const QList<GridColumn>& Columns() const { return columns_; }
  void SetColumns(const QList<GridColumn>& columns);
  // The field shown in a column (0-based), or null.
  data::Field* FieldOf(int column) const { return model_->FieldOf(column); }
  // The column of the current cell.
  int SelectedIndex() const;
  data::Field* SelectedField() const { return FieldOf(SelectedIndex()); }

  GridOptions Options() const { return options_; }
  void SetOptions(GridOptions options);
  bool HasOption(GridOption option) const { return (options_ & unsigned(option)) != 0; }
  void SetOption(GridOption option, bool on);
  bool ReadOnly() const { return model_->ReadOnly(); }
  void SetReadOnly(bool readOnly);
  const QColor& Color() const { return color_; }
  void SetColor(const QColor& color);

  // Lays the columns out again from their fields (the platform does it when the grid is resized);
  // widths the user gave listed columns are dropped.
  void LayoutColumns();

  // Runs before the grid chooses a cell's colours (the platform's OnDrawColumnCell).
  using DrawCellEvent = std::function<void(DataGrid* grid, GridCell& cell)>;
  const DrawCellEvent& OnDrawColumnCell() const { return onDrawColumnCell_; }
  void SetOnDrawColumnCell(DrawCellEvent handler) { onDrawColumnCell_ = std::move(handler); }
  using NotifyEvent = std::function<void(DataGrid* grid)>;
  const NotifyEvent& OnDblClick() const { return onDblClick_; }
  void SetOnDblClick(NotifyEvent handler) { onDblClick_ = std::move(handler); }
  using MouseEvent = std::function<void(DataGrid* grid, QMouseEvent* event)>;
  const MouseEvent& OnMouseMove() const { return onMouseMove_; }
  void SetOnMouseMove(MouseEvent handler) { onMouseMove_ = std::move(handler); }

  // The colours of one cell; the default is the platform's (window colour, highlight for the
  // selected cell). Subclasses choose their own; the cell-drawing event has already run.
  virtual void ChooseCellColors(GridCell& cell);
  // The cell's colours as the grid would paint them now (row and column of the view).
  GridCell CellAt(int row, int column);

  // The title font of a column, for grids that mark their titles.
  void SetTitleFont(int column, const QFont& font) { model_->SetTitleFont(column, font); }
  QFont TitleFont(int column) const { return model_->TitleFont(column); }

 signals:
  void currentCellMoved();

 protected:
  // A title cell was pressed (column -1 for the indicator) or the mouse moved over one.
  virtual void TitlePressed(int /*column*/, QMouseEvent* /*event*/) {}
  virtual void TitleHovered(int /*column*/) {}
  // The current cell moved: the box before and after.
  virtual void CellMoved(const QRect& /*before*/, const QRect& /*after*/) {}

  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  class Delegate;
  void FollowDataSet(int row);
  void ApplyColumns();
  void KeepWidths();
  void RunGuarded(const std::function<void()>& action);

  DataSetTableModel* model_;
  QList<GridColumn> columns_;
  QList<int> widths_;  // listed columns' widths once known (designed, from a field or the user)
  GridOptions options_;
  QColor color_;
  bool following_ = false;
  DrawCellEvent onDrawColumnCell_;
  NotifyEvent onDblClick_;
  MouseEvent onMouseMove_;
};

}  // namespace orvane::ui
