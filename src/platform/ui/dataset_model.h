#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "platform/data/data_source.h"

namespace orvane::data {
class Field;
}

namespace orvane::ui {

// A table model over a dataset, linked both ways through a data source: rows are the dataset's
// visible records in its current order, columns its visible fields, or the fields named by
// SetFieldNames: those columns stay, titled, while the dataset is closed or lacks the field. Values
// are read in place from the records when the view asks for them, so a model over a large dataset
// copies nothing. The current row is the dataset's current record; edits go through the dataset's
// Edit, the field's SetText and the dataset's events. While a record is being inserted it appears
// as an extra row where the dataset will put it.
class DataSetTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DataSetTableModel(QObject* parent = nullptr);
  ~DataSetTableModel() override;

  data::DataSource* DataSource() const;
  void SetDataSource(data::DataSource* source);
  data::DataSet* DataSet() const;
  // The fields shown, by name; empty shows every visible field in field order.
  const QStringList& FieldNames() const { return fieldNames_; }
  void SetFieldNames(const QStringList& names);
  // The field of a column, while the dataset is open and has it.
  data::Field* FieldOf(int column) const;
  int ColumnOf(const data::Field* field) const;
  // The model refuses edits (the grid's read-only option).
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // Column titles in place of the fields' display labels (an empty entry keeps the label), and
  // the font of a title.
  void SetTitles(const QStringList& titles);
  void SetTitleFont(int column, const QFont& font);
  QFont TitleFont(int column) const;
  void SetTitleColor(int column, const QColor& color);
  QColor TitleColor(int column) const { return titleColors_.value(column); }
  // Cell alignments by column; an empty entry puts numbers right and the rest left.
  void SetAlignments(const QList<Qt::Alignment>& alignments);

  // 0-based row of the current record (the inserted one while inserting); -1 without one.
  int CurrentRow() const;
  // Moves the dataset to the record of a row (posting a pending edit first, as any move does).
  void SetCurrentRow(int row);
  // The 1-based record number a row shows, 0 for the row being inserted.
  int RecNoOf(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // The dataset's cursor moved, or the rows changed as a whole.
  void currentRowChanged(int row);
  // The dataset's state changed (browse, edit, insert, closed).
  void stateChanged();

 private:
  class Link;
  friend class Link;
  void Reload();
  void Refresh();
  void RefreshColumns();
  void CursorMoved();
  void RecordChanged(data::Field* field);
  void StateChanged();

  std::unique_ptr<Link> link_;
  QStringList fieldNames_;
  std::vector<data::Field*> columns_;
  QStringList titles_;
  QStringList labels_;  // named columns: the label last shown, kept while the field is away
  QList<Qt::Alignment> alignments_;
  QHash<int, QFont> titleFonts_;
  QHash<int, QColor> titleColors_;
  int rows_ = 0;        // rows the view was told of
  int insertRow_ = -1;  // row of the record being inserted, or -1
  int lastRow_ = -1;    // current row last seen
  bool readOnly_ = false;
  bool active_ = false;
};

}  // namespace orvane::ui
