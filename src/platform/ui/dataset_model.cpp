/*
 * Presents a dataset to Qt as a table without copying its records: data reads a field under a
 * RecordScope for the row's record. The link turns the dataset's notices into model signals, from
 * a full reset in Reload to a repaint of one row. A record being inserted has no number yet and
 * takes an extra row, insertRow_, and RecNoOf maps the rows around it. Reload sets rows_ and
 * insertRow_ inside a reset, because the view counts on them between signals.
 */
#include "platform/ui/dataset_model.h"

#include <optional>

#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/ui/application.h"

namespace orvane::ui {

class DataSetTableModel::Link : public data::DataLink {
 public:
  explicit Link(DataSetTableModel* model) : model_(model) {}

 protected:
  void ActiveChanged() override { model_->Reload(); }
  void EditingChanged() override { model_->StateChanged(); }
  void DataSetChanged() override { model_->Refresh(); }
  void DataSetScrolled(int) override { model_->CursorMoved(); }
  void LayoutChanged() override { model_->Reload(); }
  void RecordChanged(data::Field* field) override { model_->RecordChanged(field); }

 private:
  DataSetTableModel* model_;
};

DataSetTableModel::DataSetTableModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(this)) {}

DataSetTableModel::~DataSetTableModel() = default;

data::DataSource* DataSetTableModel::DataSource() const { return link_->DataSource(); }

void DataSetTableModel::SetDataSource(data::DataSource* source) {
  link_->SetDataSource(source);
  Reload();
}

data::DataSet* DataSetTableModel::DataSet() const { return link_->DataSet(); }

void DataSetTableModel::SetFieldNames(const QStringList& names) {
  fieldNames_ = names;
  // The remembered labels go by position, so old ones would caption the new columns.
  labels_.clear();
  Reload();
}

void DataSetTableModel::SetTitles(const QStringList& titles) {
  titles_ = titles;
  if (!columns_.empty()) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void DataSetTableModel::SetAlignments(const QList<Qt::Alignment>& alignments) {
  alignments_ = alignments;
  if (rows_ > 0 && !columns_.empty()) {
    emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1), {Qt::TextAlignmentRole});
  }
}

void DataSetTableModel::SetTitleFont(int column, const QFont& font) {
  titleFonts_[column] = font;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void DataSetTableModel::SetTitleColor(int column, const QColor& color) {
  titleColors_[column] = color;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

QFont DataSetTableModel::TitleFont(int column) const { return titleFonts_.value(column, QFont()); }

data::Field* DataSetTableModel::FieldOf(int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return nullptr;
  return columns_[static_cast<size_t>(column)];
}

int DataSetTableModel::ColumnOf(const data::Field* field) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i] == field) return static_cast<int>(i);
  }
  return -1;
}

// Rebuilds columns_ from the visible fields of the open dataset, or from the names when there are
// some. A name without a field keeps its place as a null entry, so code that reads columns_ must
// expect null.
void DataSetTableModel::RefreshColumns() {
  columns_.clear();
  data::DataSet* ds = DataSet();
  const bool open = active_ && ds != nullptr;
  if (fieldNames_.isEmpty()) {
    if (!open) return;
    for (data::Field* field : ds->Fields()) {
      if (field->Visible()) columns_.push_back(field);
    }
    return;
  }
  // Named columns are the grid's own: they keep their place and title without a field.
  labels_.resize(fieldNames_.size());
  for (qsizetype i = 0; i < fieldNames_.size(); ++i) {
    data::Field* field = open ? ds->FindField(fieldNames_.at(i).trimmed()) : nullptr;
    // Remembered so that headerData can still show the label after the dataset closes.
    if (field != nullptr) labels_[i] = field->DisplayLabel();
    columns_.push_back(field);
  }
}

void DataSetTableModel::Reload() {
  beginResetModel();
  data::DataSet* ds = DataSet();
  active_ = link_->Active() && ds != nullptr && ds->Active();
  RefreshColumns();
  insertRow_ = -1;
  if (active_ && ds->State() == data::DataSetState::Insert) {
    // A record inserted at the end goes below the others, elsewhere at the row that was current
    // before. With 5 records and lastRow_ 2 the new record takes row 2, record 3 moves down to row
    // 3 and rows_ becomes 6.
    insertRow_ = ds->Eof() || ds->IsEmpty() ? ds->RecordCount() : std::max(lastRow_, 0);
  }
  rows_ = active_ ? ds->RecordCount() + (insertRow_ >= 0 ? 1 : 0) : 0;
  if (insertRow_ < 0) lastRow_ = active_ ? ds->RecNo() - 1 : -1;
  endResetModel();
  emit currentRowChanged(CurrentRow());
}

void DataSetTableModel::Refresh() {
  data::DataSet* ds = DataSet();
  const bool active = link_->Active() && ds != nullptr && ds->Active();
  const std::vector<data::Field*> before = columns_;
  const bool wasActive = active_;
  active_ = active;
  RefreshColumns();
  const bool inserting = active && ds->State() == data::DataSetState::Insert;
  // The insert state is compared besides the count, because posting can leave the count equal: 5
  // records and the inserted row make 6 rows, and so do 6 records afterwards.
  const int rows = active ? ds->RecordCount() + (inserting ? 1 : 0) : 0;
  // Only a change of shape makes the view start again; new values or a jump of the cursor
  // repaint what it shows, keeping its scroll position and current cell.
  if (active != wasActive || columns_ != before || rows != rows_ ||
      inserting != (insertRow_ >= 0)) {
    // Puts the old shape back before the reset, since listeners to its start must still find the
    // model as the view knows it.
    active_ = wasActive;
    columns_ = before;
    Reload();
    return;
  }
  if (rows_ > 0 && !columns_.empty()) {
    emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
  }
  CursorMoved();
}

void DataSetTableModel::CursorMoved() {
  const int previous = lastRow_;
  lastRow_ = CurrentRow();
  // The previous row may no longer exist. The new row is left to the listeners of
  // currentRowChanged; the grid repaints its whole viewport.
  if (previous >= 0 && previous < rows_) {
    emit dataChanged(index(previous, 0), index(previous, columnCount() - 1));
  }
  emit currentRowChanged(lastRow_);
}

void DataSetTableModel::RecordChanged(data::Field* field) {
  const int row = CurrentRow();
  if (row < 0 || row >= rows_) return;
  const int column = field != nullptr ? ColumnOf(field) : -1;
  if (field != nullptr && column < 0) return;
  emit dataChanged(index(row, column < 0 ? 0 : column),
                   index(row, column < 0 ? columnCount() - 1 : column));
}

void DataSetTableModel::StateChanged() {
  data::DataSet* ds = DataSet();
  const bool inserting = ds != nullptr && ds->State() == data::DataSetState::Insert;
  // A record that appears or goes away changes the row count: the view starts again.
  if (inserting != (insertRow_ >= 0)) {
    Reload();
  } else {
    RecordChanged(nullptr);
  }
  emit stateChanged();
}

// Rows count from 0 and records from 1. The inserted record's row wins over RecNo while there is
// one, and -1 stands for a closed dataset.
int DataSetTableModel::CurrentRow() const {
  if (!active_) return -1;
  if (insertRow_ >= 0) return insertRow_;
  return DataSet()->RecNo() - 1;
}

void DataSetTableModel::SetCurrentRow(int row) {
  if (!active_ || row < 0 || row >= rows_ || row == CurrentRow()) return;
  // The record number is taken before CheckBrowseMode, since ending an insert changes the mapping.
  // With the inserted record on row 2, row 4 shows record 4; once that row is gone, row 4 would
  // mean record 5. If CheckBrowseMode raises, SetRecNo is not reached and the error goes to the
  // caller.
  const int recNo = RecNoOf(row);
  data::DataSet* ds = DataSet();
  // Leaving the inserted row posts it (or drops it untouched), then the rows are known again.
  ds->CheckBrowseMode();
  if (recNo > 0) ds->SetRecNo(recNo);
}

// With insertRow_ 2, rows 0 and 1 are records 1 and 2, row 2 gives 0, and row 3 is record 3.
// Without an insert, row 3 is record 4.
int DataSetTableModel::RecNoOf(int row) const {
  if (insertRow_ < 0 || row < insertRow_) return row + 1;
  if (row == insertRow_) return 0;
  return row;
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !active_) return {};
  data::Field* field = FieldOf(index.column());
  if (field == nullptr) return {};
  if (role == Qt::TextAlignmentRole) {
    const Qt::Alignment kept = alignments_.value(index.column());
    if (kept != Qt::Alignment()) return QVariant::fromValue(kept);
    const bool right = data::IsNumericType(field->DataType());
    return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
  const int recNo = RecNoOf(index.row());
  try {
    // The inserted record is the dataset's active one; any other row is read in place.
    std::optional<data::RecordScope> scope;
    if (recNo > 0) {
      // The scope must live until the text has been read, so it is declared outside this block.
      scope.emplace(DataSet(), recNo);
      if (!scope->IsValid()) return {};
    }
    // The edit text is the same Text that setData compares with, so an editor closed without a
    // change sets no text.
    return role == Qt::EditRole ? field->Text() : field->DisplayText();
  } catch (const Exception&) {
    // Painting cannot raise: a value that cannot be shown draws empty.
    return {};
  }
}

bool DataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
    return false;
  }
  data::Field* field = FieldOf(index.column());
  try {
    // The row must be the dataset's current record before Edit, because the field's text is that
    // record's. Moving there may first post another record; if that raises, the error is reported
    // and the value is not written.
    SetCurrentRow(index.row());
    if (!link_->Edit()) return false;
    const QString text = value.toString();
    if (field->Text() != text) field->SetText(text);
    return true;
  } catch (const std::exception& error) {
    Application::Instance().HandleException(error);
    return false;
  }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (role == Qt::ForegroundRole) {
      return titleColors_.contains(section) ? QVariant(titleColors_.value(section)) : QVariant();
    }
    if (role == Qt::FontRole) {
      return titleFonts_.contains(section) ? QVariant(titleFonts_.value(section)) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    // The title falls back step by step: the given title, the field's label, the label remembered
    // from when the dataset was open, and last the bare name.
    if (section < titles_.size() && !titles_.at(section).isEmpty()) return titles_.at(section);
    if (data::Field* field = FieldOf(section)) return field->DisplayLabel();
    if (section < labels_.size() && !labels_.at(section).isEmpty()) return labels_.at(section);
    if (section < fieldNames_.size()) return fieldNames_.at(section).trimmed();
    return {};
  }
  if (role == Qt::DisplayRole) return section == CurrentRow() ? QStringLiteral("▸") : QString();
  return {};
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  data::Field* field = FieldOf(index.column());
  // Without AutoEdit a cell is editable only while the link is already editing; with it, setData
  // starts the edit through the link. The source is checked for null before AutoEdit is asked.
  if (!readOnly_ && field != nullptr && field->CanModify() && !field->Calculated() &&
      !field->Lookup() && !link_->ReadOnly() && DataSource() != nullptr &&
      (DataSource()->AutoEdit() || link_->Editing())) {
    result |= Qt::ItemIsEditable;
  }
  return result;
}

}  // namespace orvane::ui
