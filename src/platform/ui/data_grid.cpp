/*
 * Shows a dataset as a table and keeps the view's current cell and the dataset's cursor in step.
 * Cursor moves arrive from the model as currentRowChanged, and FollowDataSet makes that row
 * current; moves in the view go back through currentChanged and the model's SetCurrentRow.
 * following_ marks a move in progress so that neither direction answers the other's echo. Column
 * widths cross a model reset through KeepWidths before it and ApplyColumns after it.
 */
#include "platform/ui/data_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/ui/application.h"

namespace orvane::ui {

// Paints every cell with the colours the grid chooses for it.
class DataGrid::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(DataGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    GridCell cell = grid_->CellAt(index.row(), index.column());
    cell.Rect = option.rect;
    painter->save();
    painter->fillRect(option.rect, cell.Background);
    painter->setPen(cell.Foreground);
    const QString text = index.data(Qt::DisplayRole).toString();
    const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    // The margin of 3 pixels on each side also limits the elision: a cell 100 pixels wide leaves
    // 94 for the text.
    const QRect box = option.rect.adjusted(3, 0, -3, 0);
    painter->setFont(option.font);
    painter->drawText(box, int(alignment),
                      option.fontMetrics.elidedText(text, Qt::ElideRight, box.width()));
    if (cell.Selected && grid_->hasFocus()) {
      QPen pen(cell.Foreground, 1, Qt::DotLine);
      painter->setPen(pen);
      // An outline drawn with a 1-pixel pen extends one pixel past the rectangle's right and
      // bottom, so the box is shrunk by one to stay inside the cell.
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }

 private:
  DataGrid* grid_;
};

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent),
      model_(new DataSetTableModel(this)),
      options_(unsigned(GridOption::Editing) | unsigned(GridOption::Titles) |
               unsigned(GridOption::Indicator) | unsigned(GridOption::ColLines) |
               unsigned(GridOption::RowLines)),
      color_(palette().color(QPalette::Base)) {
  setModel(model_);
  setItemDelegate(new Delegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setMouseTracking(true);
  setTabKeyNavigation(false);
  horizontalHeader()->setMouseTracking(true);
  horizontalHeader()->viewport()->installEventFilter(this);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(true);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setFixedWidth(fontMetrics().height());
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(model_, &DataSetTableModel::currentRowChanged, this, &DataGrid::FollowDataSet);
  // A reset lays the header out afresh: listed columns keep the widths they had.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { KeepWidths(); });
  // setModel above connected the view and its headers first, and Qt runs slots in order of
  // connection, so the sections exist again when ApplyColumns sizes them.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { ApplyColumns(); });
  SetOptions(options_);
}

DataGrid::~DataGrid() = default;

void DataGrid::SetDataSource(data::DataSource* source) { model_->SetDataSource(source); }

void DataGrid::SetColumns(const QList<GridColumn>& columns) {
  columns_ = columns;
  // Zero means not known yet. It keeps KeepWidths from carrying the old columns' sizes over in the
  // reset that SetFieldNames starts below.
  widths_ = QList<int>(columns.size(), 0);
  QStringList names, titles;
  QList<Qt::Alignment> alignments;
  for (const GridColumn& column : columns) {
    names << column.FieldName;
    titles << column.Title;
    alignments << column.Alignment;
  }
  model_->SetTitles(titles);
  model_->SetAlignments(alignments);
  // Comes last because it resets the model: ApplyColumns then runs and needs columns_, widths_ and
  // the titles, whose size it measures.
  model_->SetFieldNames(names);
}

int DataGrid::SelectedIndex() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.column() : (model_->columnCount() > 0 ? 0 : -1);
}

void DataGrid::SetOptions(GridOptions options) {
  options_ = options;
  const bool editing = HasOption(GridOption::Editing) && !model_->ReadOnly();
  QAbstractItemView::EditTriggers triggers = QAbstractItemView::NoEditTriggers;
  if (editing) {
    triggers = QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
               QAbstractItemView::DoubleClicked;
    if (HasOption(GridOption::AlwaysShowEditor)) triggers |= QAbstractItemView::CurrentChanged;
  }
  setEditTriggers(triggers);
  setSelectionBehavior(HasOption(GridOption::RowSelect) ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
  horizontalHeader()->setVisible(HasOption(GridOption::Titles));
  verticalHeader()->setVisible(HasOption(GridOption::Indicator));
  // Qt has one switch for the lines in both directions, so either option turns on both.
  setShowGrid(HasOption(GridOption::ColLines) || HasOption(GridOption::RowLines));
  viewport()->update();
}

void DataGrid::SetOption(GridOption option, bool on) {
  // With the default options 121, switching RowSelect (4) on gives 125 and switching Editing (1)
  // off gives 120.
  SetOptions(on ? (options_ | unsigned(option)) : (options_ & ~unsigned(option)));
}

void DataGrid::SetReadOnly(bool readOnly) {
  model_->SetReadOnly(readOnly);
  // The edit triggers depend on the model's read-only flag, so the unchanged options are applied
  // again.
  SetOptions(options_);
}

void DataGrid::SetColor(const QColor& color) {
  color_ = color;
  viewport()->update();
}

void DataGrid::KeepWidths() {
  const QHeaderView* header = horizontalHeader();
  for (int c = 0; c < widths_.size() && c < header->count(); ++c) {
    // Only columns that already got a width are read back; a 0 must stay, or a provisional size
    // would pass for a chosen one.
    if (widths_.at(c) > 0) widths_[c] = header->sectionSize(c);
  }
}

// Sizes each column by the first width that is known: the one kept in widths_, the designed Width,
// then one computed from the field. Without a column list no widths are kept, so a reset computes
// them anew.
void DataGrid::ApplyColumns() {
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  for (int c = 0; c < model_->columnCount(); ++c) {
    const bool listed = c < columns_.size();
    int width = listed && widths_.at(c) > 0 ? widths_.at(c) : -1;
    if (width < 0 && listed) width = columns_.at(c).Width;
    const data::Field* field = model_->FieldOf(c);
    if (width < 0) {
      // With digits 7 pixels wide, a field of display width 20 gets 20 * 7 + 8 = 148 pixels, or
      // more if its title needs it. Long fields stop at 60 characters, and a missing field counts
      // as 10.
      const int chars = field != nullptr ? std::min(field->DisplayWidth(), 60) : 10;
      // The header's own measure of its title holds its font and margins.
      width = std::max(chars * digit + 8, horizontalHeader()->sectionSizeHint(c));
    }
    // Without its field a column's computed width is a guess until the dataset opens.
    if (listed && (field != nullptr || columns_.at(c).Width >= 0)) widths_[c] = width;
    horizontalHeader()->resizeSection(c, width);
  }
  FollowDataSet(model_->CurrentRow());
}

void DataGrid::LayoutColumns() {
  widths_.fill(0);
  ApplyColumns();
}

GridCell DataGrid::CellAt(int row, int column) {
  GridCell cell;
  cell.Row = row;
  cell.RecNo = model_->RecNoOf(row);
  cell.Column = column;
  cell.Field = model_->FieldOf(column);
  cell.Rect = visualRect(model_->index(row, column));
  cell.CurrentRow = row == model_->CurrentRow();
  const QModelIndex current = currentIndex();
  cell.Selected = current.isValid() && current.row() == row &&
                  (current.column() == column || HasOption(GridOption::RowSelect));
  const QColor kept = column < columns_.size() ? columns_.at(column).Color : QColor();
  cell.Background = kept.isValid() ? kept : color_;
  cell.Foreground = palette().color(QPalette::Text);
  // The event can change the base colours, but ChooseCellColors has the last word: its default
  // replaces both colours of a selected cell, whatever the event chose.
  if (onDrawColumnCell_) onDrawColumnCell_(this, cell);
  ChooseCellColors(cell);
  return cell;
}

void DataGrid::ChooseCellColors(GridCell& cell) {
  if (cell.Selected) {
    cell.Background = palette().color(QPalette::Highlight);
    cell.Foreground = palette().color(QPalette::HighlightedText);
  }
}

// Reports a failed action to the application and then returns normally, which currentChanged
// relies on to clear following_ after a refused post.
void DataGrid::RunGuarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    Application::Instance().HandleException(error);
  }
}

// Makes the dataset's row current in the view and keeps the column, cut to the last one: column 4
// in a grid of 3 columns becomes 2. A row outside the model, such as -1 for a closed dataset, only
// causes a repaint.
void DataGrid::FollowDataSet(int row) {
  if (following_) return;
  following_ = true;
  if (row >= 0 && row < model_->rowCount()) {
    const int column = std::max(currentIndex().column(), 0);
    const QModelIndex target = model_->index(row, std::min(column, model_->columnCount() - 1));
    if (target.isValid() && target != currentIndex()) {
      selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    }
    if (target.isValid()) scrollTo(target);
  }
  viewport()->update();
  verticalHeader()->viewport()->update();
  following_ = false;
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (!following_ && current.isValid() && current.row() != model_->CurrentRow()) {
    // Moving the cursor makes the model emit currentRowChanged, and FollowDataSet must ignore it
    // while the view is still in the middle of its own move.
    following_ = true;
    RunGuarded([&] { model_->SetCurrentRow(current.row()); });
    following_ = false;
    // A refused post keeps the cursor where it was: the grid goes back there.
    if (model_->CurrentRow() != current.row()) FollowDataSet(model_->CurrentRow());
  }
  CellMoved(visualRect(previous), visualRect(current));
  viewport()->update();
  emit currentCellMoved();
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
  data::DataSet* ds = DataSet();
  if (ds != nullptr && ds->Active() && state() != QAbstractItemView::EditingState) {
    const bool editing = HasOption(GridOption::Editing) && !ReadOnly() && ds->CanModify();
    if (event->key() == Qt::Key_Escape &&
        (ds->State() == data::DataSetState::Edit || ds->State() == data::DataSetState::Insert)) {
      RunGuarded([&] { ds->Cancel(); });
      return;
    }
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier && editing) {
      RunGuarded([&] { ds->Insert(); });
      return;
    }
    // Down on the last row appends a record, but only from Browse state; with an edit or insert
    // pending the key goes to the view.
    if (event->key() == Qt::Key_Down && editing && model_->CurrentRow() == model_->rowCount() - 1 &&
        ds->State() == data::DataSetState::Browse && event->modifiers() == Qt::NoModifier) {
      RunGuarded([&] { ds->Append(); });
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (onDblClick_) RunGuarded([&] { onDblClick_(this); });
}

void DataGrid::mouseMoveEvent(QMouseEvent* event) {
  QTableView::mouseMoveEvent(event);
  if (onMouseMove_) onMouseMove_(this, event);
}

void DataGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // The view may drop its current cell while it lays itself out the first time.
  if (!currentIndex().isValid()) FollowDataSet(model_->CurrentRow());
}

// Watches the titles without consuming the events: the result comes from the base class, so the
// header still handles clicks and resizing. logicalIndexAt gives the model's column, or -1 where
// there is no title.
bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == horizontalHeader()->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      TitleHovered(horizontalHeader()->logicalIndexAt(mouse->position().toPoint()));
    } else if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      RunGuarded([&] {
        TitlePressed(horizontalHeader()->logicalIndexAt(mouse->position().toPoint()), mouse);
      });
    }
  }
  return QTableView::eventFilter(watched, event);
}

}  // namespace orvane::ui
