#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/data/data_types.h"
#include "platform/data/delta.h"
#include "platform/data/field.h"
#include "platform/data/field_def.h"
#include "platform/data/record_layout.h"
#include "platform/variant/value_view.h"
#include "platform/variant/variant.h"

namespace orvane::data {

class DataSource;
class RecordScope;
namespace detail {
class FilterExpression;
}

// Names one record of a dataset. It stays valid while the record exists and the dataset stays
// open; GotoBookmark raises "Record not found" for one that is not.
class Bookmark {
 public:
  Bookmark() = default;
  bool IsValid() const { return record_ != 0; }
  friend bool operator==(const Bookmark&, const Bookmark&) = default;

 private:
  friend class DataSet;
  Bookmark(quint32 generation, quint32 record) : generation_(generation), record_(record) {}
  quint32 generation_ = 0;
  quint32 record_ = 0;  // record id + 1
};

// The in-memory dataset: records held compactly in memory, a cursor with the platform's
// states, navigation and editing rules, ordering, filters, searches, calculated and lookup
// fields, and a log of the changes not yet applied. Datasets notify the data sources bound to
// them (see data_source.h).
//
// A dataset opens from its own data: the structure and rows that CreateDataSet, the bulk load
// (BeginLoad, LoadRow) or a data packet gave it, or, when it has none, what OpenData fetches.
// Closing it drops the rows and the change log; the fields stay (a later open with the same
// structure reuses them).
class DataSet : public QObject {
  Q_OBJECT

 public:
  explicit DataSet(QObject* owner = nullptr);
  ~DataSet() override;

  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }

  // --- structure -------------------------------------------------------------------------------
  data::FieldDefs& FieldDefs() { return fieldDefs_; }
  const data::FieldDefs& FieldDefs() const { return fieldDefs_; }
  const std::vector<Field*>& Fields() const { return fieldList_; }
  int FieldCount() const { return static_cast<int>(fieldList_.size()); }
  // A field made by code (a calculated or lookup field, or a data field that binds to the column
  // of that name); only while closed. Raises "Duplicate field name 'X'".
  Field* AddField(const QString& name, FieldType type, int size = 0,
                  data::FieldKind kind = data::FieldKind::Data);
  // Removes every field; only while closed.
  void RemoveFields();
  // Found ignoring letter case; FieldByName raises DatabaseError "Field 'X' not found".
  Field* FindField(const QString& name) const;
  Field* FieldByName(const QString& name) const;
  QStringList FieldNames() const;

  // Builds an empty dataset from FieldDefs (or, when there are none, from the data fields made
  // by code) and opens it.
  void CreateDataSet();
  // Removes every record and the change log; the dataset stays open.
  void EmptyDataSet();

  // Bulk load, for providers: fields from FieldDefs, rows appended without events or change
  // log, then Open. BeginLoad closes the dataset first. Values come in column order and are
  // converted to the columns' types (ConvertError when they do not convert).
  void BeginLoad();
  void LoadRow(const Variant* values, int count);
  void LoadRow(const VariantList& values) {
    LoadRow(values.data(), static_cast<int>(values.size()));
  }
  // The same without a Variant for each value: what comes already of the column's kind goes
  // straight into the record.
  void LoadRow(const ValueView* values, int count);

  // --- open and close --------------------------------------------------------------------------
  void Open();
  void Close();
  bool Active() const { return state_ != DataSetState::Inactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  DataSetState State() const { return state_; }

  // --- navigation ------------------------------------------------------------------------------
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to distance records and returns how far it moved.
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const;
  // Visible records (those that pass the filter).
  int RecordCount() const;
  // 1-based position of the current record in the current order; 0 when there is none (closed,
  // empty, or a new record not yet posted). Setting it moves there.
  int RecNo() const;
  void SetRecNo(int recNo);

  // --- editing ---------------------------------------------------------------------------------
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool CanModify() const { return !readOnly_; }
  // A field value was written since Edit or Insert.
  bool Modified() const { return modified_; }
  void Edit();  // on an empty dataset: Insert
  void Insert();
  void Append();
  virtual void Post();
  void Cancel();
  void Delete();
  // Posts a modified record, cancels an untouched new one; used before every move.
  void CheckBrowseMode();
  // Lets the data links write their pending texts into the fields.
  void UpdateRecord();
  // Append or Insert, the values into the fields in field order (Empty leaves a field alone), Post.
  void AppendRecord(const VariantList& values);
  void InsertRecord(const VariantList& values);
  // Status of the current record in the change log.
  data::UpdateStatus UpdateStatus() const;

  // --- bookmarks -------------------------------------------------------------------------------
  data::Bookmark Bookmark() const;  // of the current record; invalid when there is none
  void GotoBookmark(const data::Bookmark& bookmark);
  void SetBookmark(const data::Bookmark& bookmark) { GotoBookmark(bookmark); }
  bool BookmarkValid(const data::Bookmark& bookmark) const;
  // Order of two bookmarks in the current order: negative, 0 or positive.
  int CompareBookmarks(const data::Bookmark& a, const data::Bookmark& b) const;

  // --- searching -------------------------------------------------------------------------------
  // Moves to the first record whose fields (";"-separated names) equal the values: one value,
  // or an array of one per field. Texts compare ignoring case with CaseInsensitive and by prefix
  // with PartialKey. Returns false, without moving, when no record matches.
  bool Locate(const QString& keyFields, const Variant& keyValues, LocateOptions options = {});
  // The value (or array of values, for several names) of the result fields in the first record
  // that matches, without moving; Null when none matches.
  Variant Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields);
  // Searches on the fields of IndexFieldNames: SetKey, write the key fields, then GotoKey
  // (exact) or GotoNearest (first record at or after the key); FindKey and FindNearest do all.
  void SetKey();
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const VariantList& values);
  void FindNearest(const VariantList& values);

  // --- filters and order -----------------------------------------------------------------------
  // Filter text: comparisons of fields with constants ("Tipo = 'ERROR'", "cod_pais > 0",
  // "A >= 5 and (B <> 'x' or C is null)"); a text constant ending in "*" matches by prefix
  // unless NoPartialCompare. Raises DatabaseError for a text it cannot read.
  const QString& Filter() const { return filterText_; }
  // The filter text that keeps the records whose field equals the value, whatever the value
  // holds (quotes, a final "*"): "'ERROR' = [Tipo]".
  static QString EqualsFilter(const QString& fieldName, const Variant& value);
  void SetFilter(const QString& filter);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool filtered);
  data::FilterOptions FilterOptions() const { return filterOptions_; }
  void SetFilterOptions(data::FilterOptions options);
  // Keeps the records whose fields (";"-separated) are in ascending order, ties in their
  // natural order; empty gives the natural order. Posted records take their place at once.
  const QString& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const QString& names);

  // --- controls --------------------------------------------------------------------------------
  // Nested: the links hear nothing until the last EnableControls, which tells them that
  // everything changed.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }

  // --- change log ------------------------------------------------------------------------------
  // Records changed since the last merge (an inserted record deleted again counts for nothing).
  int ChangeCount() const;
  bool LogChanges() const { return logChanges_; }
  void SetLogChanges(bool value);
  // Undoes every change not yet applied.
  void CancelUpdates();
  // Accepts every change: the records become unmodified and deleted ones are gone.
  void MergeChangeLog();
  // Undoes the latest change; with followChange the cursor goes to the record it concerned.
  bool UndoLastChange(bool followChange);
  // Undoes the changes of the current record.
  void RevertRecord();
  // The changes, for a provider to apply.
  data::Delta GetDelta() const;

  // --- events ----------------------------------------------------------------------------------
  const DataSetNotifyEvent& BeforeOpen() const { return beforeOpen_; }
  void SetBeforeOpen(DataSetNotifyEvent handler) { beforeOpen_ = std::move(handler); }
  const DataSetNotifyEvent& AfterOpen() const { return afterOpen_; }
  void SetAfterOpen(DataSetNotifyEvent handler) { afterOpen_ = std::move(handler); }
  const DataSetNotifyEvent& BeforeClose() const { return beforeClose_; }
  void SetBeforeClose(DataSetNotifyEvent handler) { beforeClose_ = std::move(handler); }
  const DataSetNotifyEvent& AfterClose() const { return afterClose_; }
  void SetAfterClose(DataSetNotifyEvent handler) { afterClose_ = std::move(handler); }
  const DataSetNotifyEvent& BeforeInsert() const { return beforeInsert_; }
  void SetBeforeInsert(DataSetNotifyEvent handler) { beforeInsert_ = std::move(handler); }
  const DataSetNotifyEvent& AfterInsert() const { return afterInsert_; }
  void SetAfterInsert(DataSetNotifyEvent handler) { afterInsert_ = std::move(handler); }
  const DataSetNotifyEvent& BeforeEdit() const { return beforeEdit_; }
  void SetBeforeEdit(DataSetNotifyEvent handler) { beforeEdit_ = std::move(handler); }
  const DataSetNotifyEvent& AfterEdit() const { return afterEdit_; }
  void SetAfterEdit(DataSetNotifyEvent handler) { afterEdit_ = std::move(handler); }
  const DataSetNotifyEvent& BeforePost() const { return beforePost_; }
  void SetBeforePost(DataSetNotifyEvent handler) { beforePost_ = std::move(handler); }
  const DataSetNotifyEvent& AfterPost() const { return afterPost_; }
  void SetAfterPost(DataSetNotifyEvent handler) { afterPost_ = std::move(handler); }
  const DataSetNotifyEvent& BeforeCancel() const { return beforeCancel_; }
  void SetBeforeCancel(DataSetNotifyEvent handler) { beforeCancel_ = std::move(handler); }
  const DataSetNotifyEvent& AfterCancel() const { return afterCancel_; }
  void SetAfterCancel(DataSetNotifyEvent handler) { afterCancel_ = std::move(handler); }
  const DataSetNotifyEvent& BeforeDelete() const { return beforeDelete_; }
  void SetBeforeDelete(DataSetNotifyEvent handler) { beforeDelete_ = std::move(handler); }
  const DataSetNotifyEvent& AfterDelete() const { return afterDelete_; }
  void SetAfterDelete(DataSetNotifyEvent handler) { afterDelete_ = std::move(handler); }
  const DataSetNotifyEvent& BeforeScroll() const { return beforeScroll_; }
  void SetBeforeScroll(DataSetNotifyEvent handler) { beforeScroll_ = std::move(handler); }
  const DataSetNotifyEvent& AfterScroll() const { return afterScroll_; }
  void SetAfterScroll(DataSetNotifyEvent handler) { afterScroll_ = std::move(handler); }
  const DataSetNotifyEvent& OnNewRecord() const { return onNewRecord_; }
  void SetOnNewRecord(DataSetNotifyEvent handler) { onNewRecord_ = std::move(handler); }
  const DataSetNotifyEvent& OnCalcFields() const { return onCalcFields_; }
  void SetOnCalcFields(DataSetNotifyEvent handler) { onCalcFields_ = std::move(handler); }
  const FilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  void SetOnFilterRecord(FilterRecordEvent handler);
  // Raised errors of Post, Delete and Edit pass through these first; the action decides.
  const DataSetErrorEvent& OnPostError() const { return onPostError_; }
  void SetOnPostError(DataSetErrorEvent handler) { onPostError_ = std::move(handler); }
  const DataSetErrorEvent& OnDeleteError() const { return onDeleteError_; }
  void SetOnDeleteError(DataSetErrorEvent handler) { onDeleteError_ = std::move(handler); }
  const DataSetErrorEvent& OnEditError() const { return onEditError_; }
  void SetOnEditError(DataSetErrorEvent handler) { onEditError_ = std::move(handler); }

 protected:
  // Fetches the data when the dataset has none of its own: a subclass with a provider fills
  // FieldDefs and calls BeginLoad and LoadRow (or loads a packet). The default raises
  // "Missing data provider or data packet".
  virtual void OpenData();
  // Removes the current record (Delete calls it between its before and after events).
  virtual void InternalDelete();

  // Raises DatabaseError with the message, prefixed by the dataset's name when it has one.
  [[noreturn]] void DatabaseErrorWithName(const QString& message) const;
  void CheckActive() const;
  void CheckInactive() const;

  // Structure and records for packets and providers.
  const detail::RecordLayout& Layout() const { return layout_; }
  // Column definitions of the open data (FieldDefs as the data has them).
  const data::FieldDefs& Columns() const { return columns_; }
  // Builds the fields for Columns(); with replace every column gets a field (a packet brings its
  // own structure), otherwise the data fields made by code decide.
  void SetStructure(const data::FieldDefs& columns, bool replace);
  // Appends a record while loading (closed, after SetStructure), with its place in the change
  // log; original holds the values before the change of a Modified record.
  void LoadBlock(detail::RecordBlock block, data::UpdateStatus status,
                 detail::RecordBlock original = {});
  // Starts loading a packet: closes the dataset (unless it is opening), takes the packet's
  // columns as its structure and drops the records; LoadBlock then adds them.
  void BeginPacketLoad(const data::FieldDefs& columns);
  // Open is running OpenData.
  bool Opening() const { return opening_; }
  // The edit buffer takes the stored values of the current record again.
  void ReloadEditBuffer();
  // Walks every record that is not deleted, in natural order, with its block and status.
  struct RecordRef {
    quint32 id;
    const uint8_t* data;
    const uint8_t* original;  // values before the change (Modified, Deleted); may be null
    data::UpdateStatus status;
  };
  std::vector<RecordRef> NaturalRecords(bool includeDeleted) const;

  // Reconciling applied deltas: the record's change is accepted, undone, or its values replaced
  // (the change kept or accepted).
  void AcceptRecordChange(quint32 id);
  void RevertRecordChange(quint32 id);
  void ReplaceRecordValues(quint32 id, const VariantList& values, bool keepChange);
  // Puts the cursor on the record without scroll events; false when it is not visible.
  bool ShowRecord(quint32 id);
  void ResyncAfterChanges();

 private:
  friend class Field;
  friend class DataSource;
  friend class RecordScope;

  struct Slot {
    detail::RecordBlock data;
    detail::RecordBlock original;  // the values the provider saw, while Modified or Deleted
    data::UpdateStatus status = data::UpdateStatus::Unmodified;
    bool deleted = false;  // deleted, or gone for good
    bool removed = false;  // gone for good: its id is never reused
  };
  struct LogEntry {
    quint32 slot;
    UpdateKind kind;
    data::UpdateStatus previousStatus;
    detail::RecordBlock previousData;  // modifications of records already changed
  };
  // state and notifications
  void SetState(DataSetState state);
  void Notify(DataEvent event, qintptr info = 0) {
    if (!dataSources_.empty()) Dispatch(event, info);
  }
  void Dispatch(DataEvent event, qintptr info);
  void Fire(const DataSetNotifyEvent& handler) {
    if (handler) handler(this);
  }
  template <typename Operation>
  void RunChecked(const DataSetErrorEvent& onError, Operation&& operation);

  // structure
  void BuildDefaultStructure();
  void CheckLoadRow(int count) const;
  detail::Cell ConvertedCell(int column, const ValueView& value);
  void ClearRecords();
  void RebuildFieldList();

  // field access (Field delegates here)
  Variant GetFieldValue(const Field* field) const;
  void SetFieldValue(Field* field, const Variant& value);
  Variant GetOldValue(const Field* field) const;
  void SetLookupValue(Field* field, const Variant& value);
  void CheckFieldWritable(const Field* field) const;

  // cursor and records
  const uint8_t* CurrentBlock() const;
  quint32 CurrentSlot() const { return view_[static_cast<size_t>(cur_)]; }
  bool HasCurrent() const { return cur_ >= 0 && cur_ < static_cast<int>(view_.size()); }
  void ActivateCurrent();  // the current record becomes the active one; calculated fields follow
  void CalculateFields();
  void ComputeLookups();
  int PositionOf(quint32 slot) const;  // in view_, or -1
  void InvalidatePositions() { positionsValid_ = false; }
  void RebuildView(quint32 keepSlot, bool keep);
  bool PassesFilter(quint32 slot);
  void PlaceInView(quint32 slot, int hint);
  int SortedPosition(quint32 slot) const;
  std::vector<int> IndexColumnsOf(const QString& names) const;
  int CompareSlots(quint32 a, quint32 b) const;
  int NaturalRank(quint32 slot) const;
  void AddToNatural(quint32 slot, bool append, quint32 before);
  void RemoveFromNatural(quint32 slot);

  // editing
  void BeginInsert(bool append);
  void InternalPost();
  void CheckRequiredFields();
  void ResetEditBuffers();
  detail::RecordBlock EncodeBuffer() const;
  void Log(quint32 slot, UpdateKind kind, data::UpdateStatus previous,
           detail::RecordBlock previousData = {});
  void Undo(LogEntry& entry);
  void AcceptSlot(quint32 slot);

  // searching
  std::vector<Field*> FieldsOfList(const QString& names) const;
  int FindRecord(const std::vector<Field*>& fields, const Variant& values, LocateOptions options);
  int SearchKey(const VariantList& key, int keyCount, bool nearest) const;
  void CheckSetKeyState() const;
  bool SeekKey(int keyCount, bool nearest);
  int FillKey(const VariantList& values);
  void GotoPosition(int position);

  // structure
  data::FieldDefs fieldDefs_;
  data::FieldDefs columns_;
  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<Field*> fieldList_;
  int calcCount_ = 0;
  bool hasLookups_ = false;
  detail::RecordLayout layout_;

  // records
  std::vector<Slot> slots_;
  std::vector<quint32> natural_;        // every slot not removed, in natural order
  std::vector<quint32> view_;           // visible slots in the current order
  mutable std::vector<int> positions_;  // slot -> index in view_, rebuilt when invalid
  mutable bool positionsValid_ = false;
  mutable std::vector<quint32> ranks_;  // slot -> index in natural_
  mutable bool ranksValid_ = false;
  std::vector<LogEntry> log_;
  std::vector<qint64> nextAutoInc_;  // per column
  std::vector<int> autoIncColumns_;
  quint32 generation_ = 1;
  bool hasData_ = false;
  bool opening_ = false;

  // cursor and state
  DataSetState state_ = DataSetState::Inactive;
  int cur_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool readOnly_ = false;
  bool logChanges_ = true;
  bool autoCalcFields_ = true;
  bool appending_ = false;    // the new record goes to the end
  quint32 insertBefore_ = 0;  // slot the new record goes before, when not appending
  VariantList buffer_;        // values of the record being edited, one per column
  // How each column takes a loaded value that already is of its kind (LoadRow).
  struct LoadColumn {
    VarType native;      // the kind the column keeps its values in
    bool text;           // kept as text
    uint32_t maxLength;  // the longest text it keeps; 0: any
  };
  std::vector<LoadColumn> loadColumns_;
  VariantList keyBuffer_;  // values of SetKey
  VariantList calc_;       // calculated values of the current record
  // The record fields read: the edit buffer, or a stored block (the current record, or one that
  // is being filtered or read through a RecordScope), and its calculated values.
  bool readBuffer_ = false;
  const uint8_t* readBlock_ = nullptr;
  VariantList* readCalc_ = &calc_;
  int disableCount_ = 0;
  std::vector<DataSource*> dataSources_;

  // order and filter
  QString indexFieldNames_;
  std::vector<int> indexColumns_;
  QString filterText_;
  std::unique_ptr<detail::FilterExpression> filter_;
  bool filtered_ = false;
  data::FilterOptions filterOptions_;

  DataSetNotifyEvent beforeOpen_, afterOpen_, beforeClose_, afterClose_, beforeInsert_,
      afterInsert_, beforeEdit_, afterEdit_, beforePost_, afterPost_, beforeCancel_, afterCancel_,
      beforeDelete_, afterDelete_, beforeScroll_, afterScroll_, onNewRecord_, onCalcFields_;
  FilterRecordEvent onFilterRecord_;
  DataSetErrorEvent onPostError_, onDeleteError_, onEditError_;
};

// Makes another record the one that the fields of a dataset read, without moving the cursor or
// firing events (grids paint rows with it). Calculated fields are computed for that record.
class RecordScope {
 public:
  // recNo: 1-based position in the dataset's current order.
  RecordScope(DataSet* dataSet, int recNo);
  ~RecordScope();
  RecordScope(const RecordScope&) = delete;
  RecordScope& operator=(const RecordScope&) = delete;
  bool IsValid() const { return valid_; }

 private:
  DataSet* dataSet_;
  bool valid_ = false;
  bool savedReadBuffer_;
  const uint8_t* savedBlock_;
  VariantList* savedCalc_;
  VariantList calc_;
};

}  // namespace orvane::data
