/*
 * Keeps rows in memory as encoded blocks and serves them through one cursor. slots_ holds the rows
 * by id, natural_ their natural order, view_ the ids left after filter and sort, and cur_ is an
 * index into view_. Field reads go to the edit buffer, a stored block or the computed values, as
 * readBuffer_, readBlock_ and readCalc_ direct, so ActivateCurrent must follow a change of cursor,
 * state or stored block. An edit fills buffer_, SetFieldValue changes it, and Post encodes it into
 * a slot, logs the change and places the row. The structure must be set before rows are loaded,
 * because blocks follow layout_.
 */
#include "platform/data/dataset.h"

#include <algorithm>

#include "platform/data/data_source.h"
#include "platform/data/dataset_internal.h"
#include "platform/data/filter_expression.h"
#include "platform/data/value_coercion.h"
#include "platform/rtl/exception.h"

namespace orvane::data {

using detail::RecordBlock;
using detail::ScopeExit;

DataSet::DataSet(QObject* owner) : QObject(owner) {}

DataSet::~DataSet() {
  // The list is moved out first, and each source loses its pointer before it is told, so a source
  // reacting to the news finds no dataset instead of one being destroyed.
  const std::vector<DataSource*> sources = std::move(dataSources_);
  for (DataSource* source : sources) {
    source->dataSet_ = nullptr;
    source->StateMayHaveChanged();
  }
}

void DataSet::DatabaseErrorWithName(const QString& message) const {
  // In a dataset named "Orders" the text becomes "Orders: Record not found"; without a name the
  // message stands alone.
  throw DatabaseError(Name().isEmpty() ? message : Name() + QStringLiteral(": ") + message);
}

void DataSet::CheckActive() const {
  if (state_ == DataSetState::Inactive) {
    DatabaseErrorWithName(QStringLiteral("Cannot perform this operation on a closed dataset"));
  }
}

void DataSet::CheckInactive() const {
  if (state_ != DataSetState::Inactive) {
    DatabaseErrorWithName(QStringLiteral("Cannot perform this operation on an open dataset"));
  }
}

// Runs the operation until it succeeds or the handler gives up. Retry starts the operation again
// from its first line, so it must tolerate having stopped halfway.
template <typename Operation>
void DataSet::RunChecked(const DataSetErrorEvent& onError, Operation&& operation) {
  for (;;) {
    try {
      operation();
      return;
    } catch (const Exception& error) {
      // Without a handler the original exception passes on. With one, the action starts as Fail,
      // so a handler that leaves it alone also lets the error through.
      if (!onError) throw;
      DataAction action = DataAction::Fail;
      onError(this, error, action);
      if (action == DataAction::Retry) continue;
      // The caller still unwinds, so the steps after the operation, such as the After events, do
      // not run; only the kind of exception changes.
      if (action == DataAction::Abort) throw AbortError();
      throw;
    }
  }
}

// --- notifications -----------------------------------------------------------------------------

void DataSet::SetState(DataSetState state) {
  // Setting the present state again sends no event. Code that needs a silent change, such as
  // CalculateFields, writes state_ directly.
  if (state_ == state) return;
  state_ = state;
  Notify(DataEvent::UpdateState);
}

void DataSet::Dispatch(DataEvent event, qintptr info) {
  // Events that arrive while controls are disabled are dropped, not queued; EnableControls makes
  // up for them with a full refresh.
  if (disableCount_ > 0) return;
  // A link may detach itself (or another) while it handles the event.
  const std::vector<DataSource*> sources = dataSources_;
  for (DataSource* source : sources) {
    // The pointer is looked up in the live list before it is used, since a source in the copy may
    // have gone meanwhile. A source added during the loop does not get this event.
    if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end()) {
      source->Dispatch(event, info);
    }
  }
}

void DataSet::DisableControls() { ++disableCount_; }

void DataSet::EnableControls() {
  // Calls nest: after two DisableControls the first EnableControls only lowers the count and the
  // second sends the refresh. A surplus call is ignored, so the count does not drop below zero
  // here.
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0) {
    Notify(DataEvent::UpdateState);
    Notify(DataEvent::DataSetChange);
  }
}

// --- structure ---------------------------------------------------------------------------------

Field* DataSet::AddField(const QString& name, FieldType type, int size, data::FieldKind kind) {
  // Records are encoded for a fixed set of columns, so fields can change only while the dataset is
  // closed.
  CheckInactive();
  if (FindField(name)) DatabaseErrorWithName(QStringLiteral("Duplicate field name '%1'").arg(name));
  // A size of 0 would mean "no length limit" when rows are loaded, so a text field declared
  // without a size gets 20.
  if (size == 0 && IsTextType(type)) size = 20;
  std::unique_ptr<Field> field(new Field(this, name, type, size, kind));
  // Marks the field as made by code. SetStructure then keeps its type and demands a matching
  // column, unless it is told to replace.
  field->persistent_ = true;
  Field* result = field.get();
  fields_.push_back(std::move(field));
  RebuildFieldList();
  return result;
}

void DataSet::RemoveFields() {
  CheckInactive();
  fields_.clear();
  RebuildFieldList();
}

// Must run after each change of fields_, because fieldList_ holds raw pointers into it. Calculated
// and lookup fields get consecutive slots in calc_: for a data, a calculated and a lookup field
// calcSlot_ becomes -1, 0 and 1.
void DataSet::RebuildFieldList() {
  fieldList_.clear();
  calcCount_ = 0;
  hasLookups_ = false;
  for (const auto& field : fields_) {
    fieldList_.push_back(field.get());
    if (field->kind_ == data::FieldKind::Data) {
      field->calcSlot_ = -1;
    } else {
      field->column_ = -1;
      field->calcSlot_ = calcCount_++;
      hasLookups_ = hasLookups_ || field->kind_ == data::FieldKind::Lookup;
    }
  }
  calc_.assign(static_cast<size_t>(calcCount_), Variant::Null());
}

// Names match without regard to case. A missing field gives null here and an exception in
// FieldByName.
Field* DataSet::FindField(const QString& name) const {
  for (Field* field : fieldList_) {
    if (field->name_.compare(name, Qt::CaseInsensitive) == 0) return field;
  }
  return nullptr;
}

Field* DataSet::FieldByName(const QString& name) const {
  Field* field = FindField(name);
  if (!field) DatabaseErrorWithName(QStringLiteral("Field '%1' not found").arg(name));
  return field;
}

QStringList DataSet::FieldNames() const {
  QStringList names;
  for (const Field* field : fieldList_) names << field->name_;
  return names;
}

namespace {

// Text types may stand in for one another, and so may memo types; otherwise the types must be
// equal, so an Integer column does not satisfy a LargeInt field.
bool SameKindOfType(FieldType a, FieldType b) {
  return a == b || (IsTextType(a) && IsTextType(b)) || (IsMemoType(a) && IsMemoType(b));
}

}  // namespace

void DataSet::SetStructure(const data::FieldDefs& columns, bool replace) {
  // Once code has made a data field, and replace is off, its field list is final: a column without
  // a matching field gets none, though its values are still kept in the records.
  const bool codeDecides =
      !replace && std::any_of(fields_.begin(), fields_.end(), [](const auto& f) {
        return f->persistent_ && f->kind_ == data::FieldKind::Data;
      });

  // Work out the new fields aside, so that an error leaves the old ones as they were.
  std::vector<int> reused(static_cast<size_t>(columns.Count()), -1);
  // reused gives, for each column, the index of its field in fields_, or -1; taken marks the
  // fields already paired, so two columns of the same name cannot share one field.
  std::vector<bool> taken(fields_.size(), false);
  for (int c = 0; c < columns.Count(); ++c) {
    const FieldDef& def = columns[c];
    for (size_t i = 0; i < fields_.size(); ++i) {
      const Field& f = *fields_[i];
      if (taken[i] || f.kind_ != data::FieldKind::Data ||
          f.name_.compare(def.Name, Qt::CaseInsensitive) != 0) {
        continue;
      }
      if (f.persistent_ && !replace && !SameKindOfType(f.dataType_, def.DataType)) {
        DatabaseErrorWithName(
            QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                .arg(f.DisplayName(), FieldTypeName(f.dataType_), FieldTypeName(def.DataType)));
      }
      taken[i] = true;
      reused[static_cast<size_t>(c)] = static_cast<int>(i);
      break;
    }
  }
  if (!replace) {
    for (size_t i = 0; i < fields_.size(); ++i) {
      const Field& f = *fields_[i];
      // A code-made field without a column is an error. Other data fields without a column are
      // simply dropped in the commit.
      if (f.persistent_ && f.kind_ == data::FieldKind::Data && !taken[i]) {
        DatabaseErrorWithName(QStringLiteral("Field '%1' not found").arg(f.name_));
      }
    }
  }

  // Commit.
  std::vector<std::unique_ptr<Field>> dataFields(static_cast<size_t>(columns.Count()));
  for (int c = 0; c < columns.Count(); ++c) {
    const FieldDef& def = columns[c];
    const int i = reused[static_cast<size_t>(c)];
    std::unique_ptr<Field> field;
    if (i >= 0) {
      field = std::move(fields_[static_cast<size_t>(i)]);
      // A code-made field keeps its own type and flags unless replace is set; any other reused
      // field takes them from the column.
      if (!field->persistent_ || replace) {
        field->dataType_ = def.DataType;
        field->required_ = def.Required;
        field->readOnly_ = def.ReadOnly;
      }
    } else if (replace || !codeDecides) {
      field.reset(new Field(this, def.Name, def.DataType, def.Size, data::FieldKind::Data));
      field->required_ = def.Required;
      field->readOnly_ = def.ReadOnly;
    }
    if (field) {
      // Size, precision and column number follow the column even for code-made fields.
      field->size_ = def.Size;
      field->precision_ = def.Precision;
      field->column_ = c;
      dataFields[static_cast<size_t>(c)] = std::move(field);
    }
  }

  std::vector<std::unique_ptr<Field>> order;
  if (codeDecides) {
    // Fields made by code keep the order they were made in.
    std::vector<std::unique_ptr<Field>> old = std::move(fields_);
    // Example: code made B, then A, and the columns are A, B. reused is {1, 0}, so B comes first
    // with column 1, then A with column 0. Entries of dataFields already moved out are null, which
    // the search skips.
    for (size_t i = 0; i < old.size(); ++i) {
      if (taken[i]) {
        for (auto& f : dataFields) {
          if (f && reused[static_cast<size_t>(f->column_)] == static_cast<int>(i)) {
            order.push_back(std::move(f));
            break;
          }
        }
      } else if (old[i] && old[i]->kind_ != data::FieldKind::Data) {
        order.push_back(std::move(old[i]));
      }
    }
  } else {
    for (auto& f : dataFields) {
      if (f) order.push_back(std::move(f));
    }
    // Fields reused above have left null entries behind. Data fields still here have no column and
    // are destroyed with the old list; calculated and lookup fields follow the data fields.
    for (auto& f : fields_) {
      if (f && f->kind_ != data::FieldKind::Data) order.push_back(std::move(f));
    }
  }
  fields_ = std::move(order);

  columns_ = columns;
  std::vector<FieldType> types;
  types.reserve(static_cast<size_t>(columns.Count()));
  for (const FieldDef& def : columns.Items()) types.push_back(def.DataType);
  // Blocks encoded with the former layout cannot be read with this one, so the callers clear the
  // records right after this method.
  layout_.Build(types);
  // Every column has a counter starting at 1, but only the columns in autoIncColumns_ make use of
  // it.
  nextAutoInc_.assign(static_cast<size_t>(columns.Count()), 1);
  autoIncColumns_.clear();
  for (int c = 0; c < columns.Count(); ++c) {
    if (columns[c].DataType == FieldType::AutoInc) autoIncColumns_.push_back(c);
  }
  loadColumns_.clear();
  for (const FieldDef& def : columns.Items()) {
    // Worked out once per structure so that LoadRow need not examine the type for each value. A
    // maxLength of 0 means no limit.
    loadColumns_.push_back(
        {detail::NativeKind(def.DataType), detail::StorageOf(def.DataType) == detail::Storage::Text,
         IsTextType(def.DataType) && def.Size > 0 ? static_cast<uint32_t>(def.Size) : 0});
  }
  buffer_.assign(static_cast<size_t>(columns.Count()), Variant::Null());
  keyBuffer_.assign(static_cast<size_t>(columns.Count()), Variant::Null());
  RebuildFieldList();
}

void DataSet::BuildDefaultStructure() {
  data::FieldDefs defs = fieldDefs_;
  // Explicit field definitions win. Only when there are none are the columns derived from the data
  // fields made by code.
  if (defs.IsEmpty()) {
    for (const auto& f : fields_) {
      if (f->kind_ != data::FieldKind::Data) continue;
      FieldDef& def = defs.Add(f->name_, f->dataType_, f->size_, f->required_);
      def.ReadOnly = f->readOnly_;
      def.Precision = f->precision_;
    }
  }
  if (defs.IsEmpty()) {
    DatabaseErrorWithName(QStringLiteral("Cannot create a dataset without fields"));
  }
  SetStructure(defs, false);
  // Stored only after SetStructure has succeeded, so a later BeginLoad starts from the same
  // columns.
  fieldDefs_ = defs;
}

void DataSet::ClearRecords() {
  slots_.clear();
  natural_.clear();
  view_.clear();
  log_.clear();
  InvalidatePositions();
  ranksValid_ = false;
  // Slot ids start again from 0, so an old bookmark could name a new row. Raising the generation
  // makes BookmarkValid refuse it.
  ++generation_;
  cur_ = -1;
  bof_ = eof_ = true;
  // The pointer led into a block that has just been freed; ActivateCurrent sets it again.
  readBlock_ = nullptr;
}

void DataSet::CreateDataSet() {
  CheckInactive();
  BuildDefaultStructure();
  ClearRecords();
  // Tells Open that the data is there, even with no rows, so it does not call OpenData.
  hasData_ = true;
  Open();
}

void DataSet::EmptyDataSet() {
  CheckActive();
  // A pending edit is posted or cancelled first, with its usual events. ClearRecords then drops
  // the change log together with the rows, so no deletes are logged.
  CheckBrowseMode();
  ClearRecords();
  ActivateCurrent();
  Notify(DataEvent::DataSetChange);
}

// Starts a load: one LoadRow call for each row follows, then Open, which finds hasData_ set and
// shows the rows. The columns are checked against fields made by code, whereas BeginPacketLoad
// lets the packet's columns replace their types.
void DataSet::BeginLoad() {
  Close();
  SetStructure(fieldDefs_, false);
  ClearRecords();
  hasData_ = true;
}

void DataSet::BeginPacketLoad(const data::FieldDefs& columns) {
  // A load begun from within Open must not close the dataset that is being opened.
  if (!opening_) Close();
  SetStructure(columns, true);
  fieldDefs_ = columns;
  ClearRecords();
  hasData_ = true;
}

void DataSet::CheckLoadRow(int count) const {
  if (Active()) {
    DatabaseErrorWithName(QStringLiteral("Cannot perform this operation on an open dataset"));
  }
  // The count covers the columns, not the fields, so a column that has no field needs a value too.
  if (!hasData_ || count != columns_.Count()) {
    DatabaseErrorWithName(QStringLiteral("A loaded row needs one value for each of the %1 columns")
                              .arg(columns_.Count()));
  }
}

void DataSet::LoadRow(const Variant* values, int count) {
  CheckLoadRow(count);
  for (int c = 0; c < count; ++c) {
    const FieldDef& def = columns_[c];
    // buffer_ is free as scratch space here: the dataset is closed, so it holds no edit.
    buffer_[static_cast<size_t>(c)] = detail::Coerce(def.DataType, def.Size, values[c], def.Name);
  }
  LoadBlock(layout_.Encode(buffer_.data()), data::UpdateStatus::Unmodified);
}

void DataSet::LoadRow(const ValueView* values, int count) {
  CheckLoadRow(count);
  // A row of up to 64 columns needs no heap allocation for its cells.
  constexpr int kOnStack = 64;
  detail::Cell onStack[kOnStack];
  std::vector<detail::Cell> onHeap;
  detail::Cell* cells = onStack;
  if (count > kOnStack) {
    onHeap.resize(static_cast<size_t>(count));
    cells = onHeap.data();
  }
  // A value that already is what its column keeps (the usual case: the columns were described
  // from the same source) goes straight into the record; any other through the same conversion
  // as a Variant.
  using Kind = ValueView::Kind;
  using Form = detail::Cell::Form;
  for (int c = 0; c < count; ++c) {
    const ValueView& value = values[c];
    const LoadColumn& column = loadColumns_[static_cast<size_t>(c)];
    detail::Cell& cell = cells[c];
    cell.form = Form::Null;
    // In this switch "continue" means the cell is complete, while "break" leaves it for
    // ConvertedCell below, which overwrites whatever was set so far.
    switch (value.kind) {
      case Kind::Null: continue;
      case Kind::Integer:
        if (value.type != column.native) break;
        cell.form = Form::Integer;
        cell.integer = value.integer;
        continue;
      case Kind::Real:
        if (value.type != column.native) break;
        cell.form = Form::Real;
        cell.real = value.real;
        continue;
      case Kind::Latin1:
      case Kind::Utf8:
      case Kind::Utf16: {
        if (!column.text) break;
        cell.data = value.text;
        uint32_t length = static_cast<uint32_t>(value.length);
        if (value.kind == Kind::Latin1) {
          cell.form = Form::Latin1;
        } else if (value.kind == Kind::Utf8) {
          // The five UTF-8 bytes of "café" make four characters, so the cell is Utf8Latin1 with
          // bytes 5 and length 4. In "cafe" both counts are 4, and the text can be treated as
          // plain Latin-1.
          const int chars = detail::Utf8Latin1Length(value.text, value.length);
          if (chars < 0) break;  // other characters
          cell.form = chars == value.length ? Form::Latin1 : Form::Utf8Latin1;
          cell.bytes = length;
          length = static_cast<uint32_t>(chars);
        } else {
          cell.form = Form::Utf16;
          cell.fitsLatin1 = detail::Utf16FitsLatin1(value.text, value.length);
        }
        cell.length = length;
        // The limit counts characters, not UTF-8 bytes: "café" fits a column of size 4.
        if (column.maxLength > 0 && length > column.maxLength) break;  // cut, as a Variant is
        continue;
      }
      case Kind::Value: break;
    }
    cell = ConvertedCell(c, value);
  }
  LoadBlock(layout_.Encode(cells), data::UpdateStatus::Unmodified);
}

detail::Cell DataSet::ConvertedCell(int column, const ValueView& value) {
  const FieldDef& def = columns_[column];
  // The converted value is kept in the column's own buffer_ entry, so it outlives this call and is
  // still there when the whole row is encoded.
  Variant& converted = buffer_[static_cast<size_t>(column)];
  converted = detail::Coerce(def.DataType, def.Size, value.ToVariant(), def.Name);
  return layout_.CellOf(column, converted);
}

void DataSet::LoadBlock(RecordBlock block, data::UpdateStatus status, RecordBlock original) {
  // The id is the index in slots_. A removed row keeps its emptied slot, so the ids of the others
  // stay valid.
  const auto id = static_cast<quint32>(slots_.size());
  for (int column : autoIncColumns_) {
    if (layout_.IsNull(block.Data(), column)) continue;
    qint64& next = nextAutoInc_[static_cast<size_t>(column)];
    // The counter only rises: loading 7 moves it to 8, and a 3 loaded afterwards leaves it at 8.
    next = std::max<qint64>(next, layout_.ReadInt(block.Data(), column) + 1);
  }
  Slot slot;
  slot.data = std::move(block);
  slot.original = std::move(original);
  slot.status = status;
  slots_.push_back(std::move(slot));
  natural_.push_back(id);
  // A row that arrives with a change gets a log entry, as if the change had been made here. Log
  // receives the status the row had before that change.
  switch (status) {
    case data::UpdateStatus::Unmodified: break;
    case data::UpdateStatus::Inserted:
      Log(id, UpdateKind::Insert, data::UpdateStatus::Unmodified);
      break;
    case data::UpdateStatus::Modified:
      Log(id, UpdateKind::Modify, data::UpdateStatus::Unmodified);
      break;
    case data::UpdateStatus::Deleted: {
      Slot& s = slots_.back();
      s.deleted = true;
      // A row that brings original values had been modified before it was deleted, so that is its
      // earlier status.
      Log(id, UpdateKind::Delete,
          s.original ? data::UpdateStatus::Modified : data::UpdateStatus::Unmodified);
      break;
    }
  }
}

std::vector<DataSet::RecordRef> DataSet::NaturalRecords(bool includeDeleted) const {
  std::vector<RecordRef> records;
  records.reserve(natural_.size());
  for (quint32 id : natural_) {
    const Slot& s = slots_[id];
    // A row both inserted and deleted here keeps the status Inserted and is left out even when
    // deleted rows are wanted.
    if (s.removed || (s.deleted && (!includeDeleted || s.status == data::UpdateStatus::Inserted))) {
      continue;
    }
    // The entries point into the slots' blocks and hold only until those blocks are replaced or
    // cleared.
    records.push_back({id, s.data.Data(), s.original.Data(), s.status});
  }
  return records;
}

// --- open and close ----------------------------------------------------------------------------

void DataSet::OpenData() {
  // Open calls this when no data was loaded beforehand. This implementation has nothing to fetch
  // from, so it reports an error.
  DatabaseErrorWithName(QStringLiteral("Missing data provider or data packet"));
}

void DataSet::Open() {
  if (Active()) return;
  Fire(beforeOpen_);
  if (!hasData_) {
    opening_ = true;
    try {
      OpenData();
    } catch (...) {
      opening_ = false;
      // Rows loaded before the failure are dropped, so the next Open starts again with OpenData.
      ClearRecords();
      hasData_ = false;
      throw;
    }
    opening_ = false;
    if (!hasData_) DatabaseErrorWithName(QStringLiteral("Missing data provider or data packet"));
  }
  // Resolved before the state changes, so an exception here leaves the dataset closed.
  indexColumns_ = IndexColumnsOf(indexFieldNames_);
  // Set without an event: field values can be read only from an active dataset, but the sources
  // are told once the view and the cursor are ready.
  state_ = DataSetState::Browse;
  try {
    RebuildView(0, false);
  } catch (...) {
    // The rows stay loaded and hasData_ stays set, so Open can be tried again.
    state_ = DataSetState::Inactive;
    throw;
  }
  cur_ = view_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = view_.empty();
  ActivateCurrent();
  Notify(DataEvent::UpdateState);
  Notify(DataEvent::DataSetChange);
  Fire(afterOpen_);
  Fire(afterScroll_);
}

void DataSet::Close() {
  if (!Active()) return;
  Fire(beforeClose_);
  // An edit still pending at this point is dropped, not posted.
  ResetEditBuffers();
  ClearRecords();
  // Makes the next Open fetch the data again through OpenData.
  hasData_ = false;
  SetState(DataSetState::Inactive);
  Fire(afterClose_);
}

// --- the active record -------------------------------------------------------------------------

const uint8_t* DataSet::CurrentBlock() const {
  return HasCurrent() ? slots_[CurrentSlot()].data.Data() : nullptr;
}

void DataSet::ActivateCurrent() {
  // In Edit and Insert the reads go to buffer_, so unposted values are what callers see; otherwise
  // they go to the stored block.
  readBuffer_ = state_ == DataSetState::Edit || state_ == DataSetState::Insert;
  readBlock_ = CurrentBlock();
  readCalc_ = &calc_;
  CalculateFields();
}

void DataSet::CalculateFields() {
  if (calcCount_ == 0) return;
  VariantList& calc = *readCalc_;
  calc.assign(static_cast<size_t>(calcCount_), Variant::Null());
  // Without a record the computed values stay null and the handler is not called.
  if (!readBuffer_ && !readBlock_) return;
  // Lookups come first, so the OnCalcFields handler can read their results and even overwrite
  // them.
  if (hasLookups_) ComputeLookups();
  if (!onCalcFields_) return;
  const DataSetState saved = state_;
  // In this state SetFieldValue accepts calculated and lookup fields and refuses data fields. It
  // is set and restored without events, and the restore also runs when the handler throws.
  state_ = DataSetState::CalcFields;
  ScopeExit restore([&] { state_ = saved; });
  onCalcFields_(this);
}

void DataSet::ComputeLookups() {
  for (Field* field : fieldList_) {
    if (field->kind_ != data::FieldKind::Lookup) continue;
    Variant& value = (*readCalc_)[static_cast<size_t>(field->calcSlot_)];
    DataSet* source = field->LookupDataSet();
    // A missing or closed lookup dataset leaves the value null and raises no error.
    if (!source || !source->Active() || field->keyFields_.isEmpty()) continue;
    const std::vector<Field*> keys = FieldsOfList(field->keyFields_);
    Variant keyValues;
    // One key field passes its plain value; several pass an array in the order of keyFields_.
    if (keys.size() == 1) {
      keyValues = keys[0]->Value();
    } else {
      keyValues = Variant::NewArray(static_cast<int>(keys.size()));
      for (size_t k = 0; k < keys.size(); ++k) keyValues[static_cast<int>(k)] = keys[k]->Value();
    }
    if (keyValues.IsBlank()) continue;
    value = source->Lookup(field->lookupKeyFields_, keyValues, field->lookupResultField_);
  }
}

// --- field values ------------------------------------------------------------------------------

Variant DataSet::GetFieldValue(const Field* field) const {
  CheckActive();
  if (field->kind_ != data::FieldKind::Data) {
    const auto slot = static_cast<size_t>(field->calcSlot_);
    // Before the first ActivateCurrent there may be no computed values to read, which counts as
    // null.
    return readCalc_ && slot < readCalc_->size() ? (*readCalc_)[slot] : Variant::Null();
  }
  const int column = field->column_;
  if (column < 0) return Variant::Null();
  if (state_ == DataSetState::SetKey) return keyBuffer_[static_cast<size_t>(column)];
  // readBuffer_ decides here, not state_, so an OnCalcFields handler that runs during an edit
  // reads the edited values.
  if (readBuffer_) return buffer_[static_cast<size_t>(column)];
  if (!readBlock_) return Variant::Null();
  return layout_.Decode(readBlock_, column);
}

Variant DataSet::GetOldValue(const Field* field) const {
  CheckActive();
  if (field->kind_ != data::FieldKind::Data || field->column_ < 0) return field->Value();
  if (state_ == DataSetState::Insert || !HasCurrent()) return Variant::Null();
  const Slot& slot = slots_[CurrentSlot()];
  // The original block exists once a logged change has been posted. If 5 was loaded, 7 posted and
  // 9 is being typed, the old value is 5; without an original it is the stored value, never the
  // one in buffer_.
  const uint8_t* block = slot.original ? slot.original.Data() : slot.data.Data();
  return layout_.Decode(block, field->column_);
}

void DataSet::CheckFieldWritable(const Field* field) const {
  if (field->readOnly_) {
    DatabaseErrorWithName(
        QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
  }
}

void DataSet::SetFieldValue(Field* field, const Variant& value) {
  CheckActive();
  const bool isData = field->kind_ == data::FieldKind::Data;
  // Each state opens a different set of fields: edit and insert those that are not read-only,
  // SetKey only data fields with a column, CalcFields only computed ones.
  switch (state_) {
    case DataSetState::Edit:
    case DataSetState::Insert: CheckFieldWritable(field); break;
    case DataSetState::SetKey:
      if (!isData || field->column_ < 0) {
        DatabaseErrorWithName(QStringLiteral("Dataset not in edit or insert mode"));
      }
      break;
    case DataSetState::CalcFields:
      if (isData) DatabaseErrorWithName(QStringLiteral("Dataset not in edit or insert mode"));
      break;
    default: DatabaseErrorWithName(QStringLiteral("Dataset not in edit or insert mode"));
  }

  // Assigning to a lookup field changes the key fields behind it. Only the OnCalcFields handler
  // writes the shown value itself.
  if (field->kind_ == data::FieldKind::Lookup && state_ != DataSetState::CalcFields) {
    SetLookupValue(field, value);
    return;
  }
  // Converted before anything is stored, so a value that cannot be converted leaves the field as
  // it was.
  Variant converted =
      detail::Coerce(field->dataType_, isData ? field->size_ : 0, value, field->name_);
  Variant* target = nullptr;
  if (!isData) {
    target = &(*readCalc_)[static_cast<size_t>(field->calcSlot_)];
  } else if (field->column_ < 0) {
    return;  // a field without a column in this data
  } else if (state_ == DataSetState::SetKey) {
    target = &keyBuffer_[static_cast<size_t>(field->column_)];
  } else {
    target = &buffer_[static_cast<size_t>(field->column_)];
  }
  // Writes to the key buffer or from OnCalcFields skip validation, the modified flag and the
  // events.
  const bool quiet = state_ == DataSetState::CalcFields || state_ == DataSetState::SetKey;
  if (quiet || !field->onValidate_) {
    *target = std::move(converted);
    if (quiet) return;
  } else {
    Variant previous = std::move(*target);
    *target = std::move(converted);
    try {
      // The new value is already in place, so the handler can read it through the field; it
      // rejects the value by throwing.
      field->onValidate_(field);
    } catch (...) {
      *target = std::move(previous);  // the rejected value is not kept
      throw;
    }
  }
  // CheckBrowseMode later uses this flag to choose between Post and Cancel; computed values do not
  // set it.
  if (isData) modified_ = true;
  if (field->onChange_) field->onChange_(field);
  Notify(DataEvent::FieldChange, reinterpret_cast<qintptr>(field));
  if (isData && autoCalcFields_ && calcCount_ > 0) CalculateFields();
}

void DataSet::SetLookupValue(Field* field, const Variant& value) {
  DataSet* source = field->LookupDataSet();
  if (!source || field->keyFields_.isEmpty()) {
    DatabaseErrorWithName(
        QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
  }
  const std::vector<Field*> keys = FieldsOfList(field->keyFields_);
  // The lookup run backwards: for a field that shows CityName by CityId, assigning "Rome" searches
  // CityName for "Rome" and returns that row's CityId, which then goes into the key field.
  const Variant found =
      value.IsBlank() ? Variant::Null()
                      : source->Lookup(field->lookupResultField_, value, field->lookupKeyFields_);
  for (size_t k = 0; k < keys.size(); ++k) {
    // A single key gets the plain result, several keys the array elements in order. A blank result
    // goes to every key.
    keys[k]->SetValue(keys.size() == 1 || found.IsBlank() ? found : found[static_cast<int>(k)]);
  }
}

// --- navigation --------------------------------------------------------------------------------

bool DataSet::IsEmpty() const {
  if (!Active()) return true;
  // A new record not yet posted counts, although view_ does not hold it.
  return view_.empty() && state_ != DataSetState::Insert;
}

int DataSet::RecordCount() const {
  CheckActive();
  return static_cast<int>(view_.size());
}

int DataSet::RecNo() const {
  // Numbers start at 1, so 0 can stand for no record or one not yet posted.
  if (!Active() || state_ == DataSetState::Insert || !HasCurrent()) return 0;
  return cur_ + 1;
}

void DataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  if (view_.empty()) return;
  // Out-of-range numbers are clamped: with 10 rows, 0 leads to 1 and 15 to 10. The size is read
  // after CheckBrowseMode, because posting may change the view.
  recNo = std::clamp(recNo, 1, static_cast<int>(view_.size()));
  if (recNo == cur_ + 1) return;
  GotoPosition(recNo - 1);
}

void DataSet::GotoPosition(int position) {
  Fire(beforeScroll_);
  cur_ = position;
  // Both flags are cleared even on the first or last row. First, Last and a MoveBy that would pass
  // an end set them.
  bof_ = eof_ = false;
  ActivateCurrent();
  Notify(DataEvent::DataSetChange);
  Fire(afterScroll_);
}

void DataSet::First() {
  CheckBrowseMode();
  Fire(beforeScroll_);
  cur_ = view_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = view_.empty();
  ActivateCurrent();
  Notify(DataEvent::DataSetChange);
  Fire(afterScroll_);
}

void DataSet::Last() {
  CheckBrowseMode();
  Fire(beforeScroll_);
  // On an empty view this gives -1, the mark for no current record.
  cur_ = static_cast<int>(view_.size()) - 1;
  eof_ = true;
  bof_ = view_.empty();
  ActivateCurrent();
  Notify(DataEvent::DataSetChange);
  Fire(afterScroll_);
}

int DataSet::MoveBy(int distance) {
  CheckBrowseMode();
  if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
  Fire(beforeScroll_);
  bof_ = eof_ = false;
  const int count = static_cast<int>(view_.size());
  int moved = 0;
  if (count == 0) {
    bof_ = eof_ = true;
  } else {
    // With 10 rows and cur_ at 7, a distance of 5 aims at 12, stops at 9, sets eof_ and returns 2.
    // A distance of 2 also lands on 9 but leaves eof_ false.
    int target = cur_ + distance;
    if (target >= count) {
      target = count - 1;
      eof_ = true;
    } else if (target < 0) {
      target = 0;
      bof_ = true;
    }
    moved = target - cur_;
    cur_ = target;
  }
  ActivateCurrent();
  Notify(DataEvent::DataSetScroll, moved);
  Fire(afterScroll_);
  return moved;
}

// --- bookmarks ---------------------------------------------------------------------------------

data::Bookmark DataSet::Bookmark() const {
  if (!Active() || state_ == DataSetState::Insert || !HasCurrent()) return {};
  // Holds the slot id plus one, not a position, so it still finds the row after the view is sorted
  // differently. Users of record_ subtract the one again.
  return data::Bookmark(generation_, CurrentSlot() + 1);
}

bool DataSet::BookmarkValid(const data::Bookmark& bookmark) const {
  // The record must also be in the view: a bookmark to a row hidden by the filter is not valid
  // while the row is hidden.
  return Active() && bookmark.IsValid() && bookmark.generation_ == generation_ &&
         PositionOf(bookmark.record_ - 1) >= 0;
}

void DataSet::GotoBookmark(const data::Bookmark& bookmark) {
  // Comes before the validity test, because posting a pending edit may move or hide records.
  CheckBrowseMode();
  if (!BookmarkValid(bookmark)) DatabaseErrorWithName(QStringLiteral("Record not found"));
  GotoPosition(PositionOf(bookmark.record_ - 1));
}

int DataSet::CompareBookmarks(const data::Bookmark& a, const data::Bookmark& b) const {
  // An invalid bookmark ranks as -1, ahead of every valid one; two invalid ones compare equal.
  const int x = BookmarkValid(a) ? PositionOf(a.record_ - 1) : -1;
  const int y = BookmarkValid(b) ? PositionOf(b.record_ - 1) : -1;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// --- editing -----------------------------------------------------------------------------------

void DataSet::ResetEditBuffers() {
  // Only the flags are reset. The old values stay in buffer_ until the next Edit or BeginInsert
  // overwrites them.
  modified_ = false;
  readBuffer_ = false;
}

data::UpdateStatus DataSet::UpdateStatus() const {
  if (state_ == DataSetState::Insert) return data::UpdateStatus::Inserted;
  if (!Active() || !HasCurrent()) return data::UpdateStatus::Unmodified;
  return slots_[CurrentSlot()].status;
}

void DataSet::Edit() {
  CheckActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
  // With no row to edit, the call starts a new record instead.
  if (view_.empty()) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!CanModify()) DatabaseErrorWithName(QStringLiteral("Cannot modify a read-only dataset"));
  Fire(beforeEdit_);
  // Only the decoding runs under the error handler; the state is still unchanged, so a failure
  // leaves the dataset out of edit mode.
  RunChecked(onEditError_, [&] {
    const uint8_t* block = CurrentBlock();
    for (int c = 0; c < columns_.Count(); ++c)
      buffer_[static_cast<size_t>(c)] = layout_.Decode(block, c);
  });
  modified_ = false;
  SetState(DataSetState::Edit);
  ActivateCurrent();
  Notify(DataEvent::RecordChange);
  Fire(afterEdit_);
}

void DataSet::ReloadEditBuffer() {
  // Replaces unposted values with the stored ones. modified_ is not touched, so an edit already
  // marked as changed is still posted by CheckBrowseMode.
  if (state_ != DataSetState::Edit || !HasCurrent()) return;
  const uint8_t* block = CurrentBlock();
  for (int c = 0; c < columns_.Count(); ++c)
    buffer_[static_cast<size_t>(c)] = layout_.Decode(block, c);
  ActivateCurrent();
}

void DataSet::Insert() { BeginInsert(false); }
void DataSet::Append() { BeginInsert(true); }

void DataSet::BeginInsert(bool append) {
  CheckActive();
  CheckBrowseMode();
  if (!CanModify()) DatabaseErrorWithName(QStringLiteral("Cannot modify a read-only dataset"));
  Fire(beforeInsert_);
  Fire(beforeScroll_);
  appending_ = append || !HasCurrent();
  // The slot is remembered instead of the position; InternalPost looks up where that row stands
  // when the new one is stored.
  insertBefore_ = HasCurrent() ? CurrentSlot() : 0;
  if (append && !view_.empty()) {
    // The cursor really moves to the last row, so cancelling an append leaves it there.
    cur_ = static_cast<int>(view_.size()) - 1;
    eof_ = true;
  }
  for (int c = 0; c < columns_.Count(); ++c) {
    Variant& value = buffer_[static_cast<size_t>(c)];
    if (columns_[c].DataType == FieldType::AutoInc) {
      // The number is used up at once: if the record with 5 is cancelled, the next one gets 6.
      value = Variant::FromInt32(static_cast<int32_t>(nextAutoInc_[static_cast<size_t>(c)]++));
    } else {
      value = Variant::Null();
    }
  }
  modified_ = false;
  SetState(DataSetState::Insert);
  ActivateCurrent();
  try {
    Fire(onNewRecord_);
  } catch (...) {
    // A failed OnNewRecord leaves no half-made record behind.
    ResetEditBuffers();
    state_ = DataSetState::Browse;
    ActivateCurrent();
    Notify(DataEvent::UpdateState);
    throw;
  }
  // Values set by OnNewRecord count as defaults. A new record that nobody touched afterwards is
  // cancelled, not posted, when CheckBrowseMode ends the insert.
  modified_ = false;
  Notify(DataEvent::DataSetChange);
  Fire(afterInsert_);
  Fire(afterScroll_);
}

void DataSet::UpdateRecord() {
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert &&
      state_ != DataSetState::SetKey) {
    DatabaseErrorWithName(QStringLiteral("Dataset not in edit or insert mode"));
  }
  Notify(DataEvent::UpdateRecord);
}

void DataSet::CheckRequiredFields() {
  for (Field* field : fieldList_) {
    if (field->kind_ != data::FieldKind::Data || !field->required_ || field->column_ < 0) continue;
    // Its number comes from the dataset, so a blank is not held against the user.
    if (field->dataType_ == FieldType::AutoInc) continue;
    if (buffer_[static_cast<size_t>(field->column_)].IsBlank()) {
      field->FocusControl();
      DatabaseErrorWithName(
          QStringLiteral("Field '%1' must have a value").arg(field->DisplayName()));
    }
  }
}

RecordBlock DataSet::EncodeBuffer() const { return layout_.Encode(buffer_.data()); }

void DataSet::Post() {
  CheckActive();
  // Here there is no record to store: the key buffer keeps its values and only the state ends.
  if (state_ == DataSetState::SetKey) {
    SetState(DataSetState::Browse);
    return;
  }
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
    DatabaseErrorWithName(QStringLiteral("Dataset not in edit or insert mode"));
  }
  // The order matters: controls first write their text, BeforePost can then inspect and complete
  // the values, and only InternalPost checks the required fields.
  UpdateRecord();
  Notify(DataEvent::CheckBrowseMode);
  Fire(beforePost_);
  // If this throws, the dataset stays in Edit or Insert with its values, so they can be corrected
  // and posted again.
  RunChecked(onPostError_, [&] { InternalPost(); });
  ResetEditBuffers();
  SetState(DataSetState::Browse);
  ActivateCurrent();
  Notify(DataEvent::DataSetChange);
  Fire(afterPost_);
}

void DataSet::InternalPost() {
  CheckRequiredFields();
  RecordBlock block = EncodeBuffer();
  if (state_ == DataSetState::Insert) {
    const auto id = static_cast<quint32>(slots_.size());
    Slot slot;
    slot.data = std::move(block);
    slot.status = logChanges_ ? data::UpdateStatus::Inserted : data::UpdateStatus::Unmodified;
    slots_.push_back(std::move(slot));
    AddToNatural(id, appending_, insertBefore_);
    if (logChanges_) Log(id, UpdateKind::Insert, data::UpdateStatus::Unmodified);
    // -1 means the end of the view, which is also where the row goes if the one it should precede
    // is not found there. An index overrides both.
    PlaceInView(id, appending_ ? -1 : PositionOf(insertBefore_));
    return;
  }
  const quint32 id = CurrentSlot();
  Slot& slot = slots_[id];
  if (block.SameBytes(slot.data)) return;  // nothing changed: nothing to log
  if (logChanges_) {
    // The first logged change keeps the old block as the original; later ones hand the previous
    // block to the log. Going from 5 to 7 to 9 leaves 5 in original, 7 in the second log entry and
    // 9 in data.
    if (slot.status == data::UpdateStatus::Unmodified) {
      slot.original = std::move(slot.data);
      slot.status = data::UpdateStatus::Modified;
      Log(id, UpdateKind::Modify, data::UpdateStatus::Unmodified);
    } else {
      Log(id, UpdateKind::Modify, slot.status, std::move(slot.data));
    }
  }
  slot.data = std::move(block);
  // Without an index or a filter a changed row cannot move. Otherwise it is taken out first, so
  // that PlaceInView does not list it twice.
  if (!indexColumns_.empty() || filtered_) {
    view_.erase(view_.begin() + cur_);
    InvalidatePositions();
    PlaceInView(id, cur_);
  }
}

// Puts a slot that is not in view_ where it belongs and moves the cursor to it. The hint counts
// only without an index, and one outside the view means the end.
void DataSet::PlaceInView(quint32 slot, int hint) {
  const bool filtering = filtered_ && (filter_ || onFilterRecord_);
  if (filtering && !PassesFilter(slot)) {
    // The record left the filter: the cursor stays on the record that took its place.
    if (cur_ >= static_cast<int>(view_.size())) cur_ = static_cast<int>(view_.size()) - 1;
    eof_ = view_.empty();
    bof_ = view_.empty();
    return;
  }
  int position;
  if (!indexColumns_.empty()) {
    position = SortedPosition(slot);
  } else if (hint < 0 || hint > static_cast<int>(view_.size())) {
    position = static_cast<int>(view_.size());
  } else {
    position = hint;
  }
  view_.insert(view_.begin() + position, slot);
  InvalidatePositions();
  cur_ = position;
}

void DataSet::Cancel() {
  CheckActive();
  if (state_ == DataSetState::SetKey) {
    SetState(DataSetState::Browse);
    return;
  }
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
  Notify(DataEvent::CheckBrowseMode);
  Fire(beforeCancel_);
  // Remembered because SetState overwrites it. Starting an insert fired the scroll events, so
  // abandoning one fires them too.
  const bool wasInsert = state_ == DataSetState::Insert;
  if (wasInsert) Fire(beforeScroll_);
  // The stored record needs no repair, since the pending values lived only in buffer_.
  ResetEditBuffers();
  SetState(DataSetState::Browse);
  ActivateCurrent();
  Notify(DataEvent::DataSetChange);
  Fire(afterCancel_);
  if (wasInsert) Fire(afterScroll_);
}

void DataSet::Delete() {
  CheckActive();
  // The pending record is not in the view yet, so dropping it is all there is to delete.
  if (state_ == DataSetState::Insert || state_ == DataSetState::SetKey) {
    Cancel();
    return;
  }
  if (view_.empty()) {
    DatabaseErrorWithName(QStringLiteral("Cannot perform this operation on an empty dataset"));
  }
  if (!CanModify()) DatabaseErrorWithName(QStringLiteral("Cannot modify a read-only dataset"));
  Notify(DataEvent::CheckBrowseMode);
  Fire(beforeDelete_);
  Fire(beforeScroll_);
  if (state_ == DataSetState::Edit) {
    // The edit is dropped; the delete runs in browse state, where a subclass may apply it.
    ResetEditBuffers();
    SetState(DataSetState::Browse);
  }
  RunChecked(onDeleteError_, [&] { InternalDelete(); });
  // The block that readBlock_ points to may have been freed by the delete, so reads must be
  // redirected before the sources are told.
  ActivateCurrent();
  Notify(DataEvent::DataSetChange);
  Fire(afterDelete_);
  Fire(afterScroll_);
}

void DataSet::InternalDelete() {
  const quint32 id = CurrentSlot();
  Slot& slot = slots_[id];
  if (logChanges_) {
    Log(id, UpdateKind::Delete, slot.status);
    // A row inserted here keeps its status, which lets NaturalRecords leave it out; any other is
    // marked Deleted.
    if (slot.status != data::UpdateStatus::Inserted) slot.status = data::UpdateStatus::Deleted;
    slot.deleted = true;
  } else {
    // Without a log nothing can bring the row back, so its blocks are freed. The slot itself
    // remains, because ids are indexes into slots_.
    slot.deleted = slot.removed = true;
    slot.data.Reset();
    slot.original.Reset();
    RemoveFromNatural(id);
  }
  // Deleting the last of three rows leaves the cursor on the second with eof_ set, so a loop that
  // deletes until the end stops there.
  const bool wasLast = cur_ == static_cast<int>(view_.size()) - 1;
  view_.erase(view_.begin() + cur_);
  InvalidatePositions();
  if (cur_ >= static_cast<int>(view_.size())) cur_ = static_cast<int>(view_.size()) - 1;
  bof_ = view_.empty();
  eof_ = view_.empty() || wasLast;
}

void DataSet::CheckBrowseMode() {
  CheckActive();
  Notify(DataEvent::CheckBrowseMode);
  switch (state_) {
    case DataSetState::Edit:
    case DataSetState::Insert:
      // Controls may still hold typed text; writing it can set modified_, so this must come before
      // the test.
      UpdateRecord();
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case DataSetState::SetKey: Post(); break;
    default: break;
  }
}

namespace {

template <typename Begin>
void FillAndPost(DataSet* dataSet, const VariantList& values, Begin begin) {
  begin();
  try {
    const auto& fields = dataSet->Fields();
    // Values are matched to fields by position. Surplus values are ignored, and fields without one
    // keep what the new record gave them.
    for (size_t i = 0; i < values.size() && i < fields.size(); ++i) {
      // An empty value skips its field, which keeps its default, such as an AutoInc number; a Null
      // is assigned.
      if (!values[i].IsEmpty()) fields[i]->SetValue(values[i]);
    }
    dataSet->Post();
  } catch (...) {
    // A record that cannot be completed is not left half-filled.
    if (dataSet->State() == DataSetState::Insert) dataSet->Cancel();
    throw;
  }
}

}  // namespace

void DataSet::AppendRecord(const VariantList& values) {
  FillAndPost(this, values, [this] { Append(); });
}

void DataSet::InsertRecord(const VariantList& values) {
  FillAndPost(this, values, [this] { Insert(); });
}

// --- RecordScope -------------------------------------------------------------------------------

RecordScope::RecordScope(DataSet* dataSet, int recNo)
    : dataSet_(dataSet),
      savedReadBuffer_(dataSet->readBuffer_),
      savedBlock_(dataSet->readBlock_),
      savedCalc_(dataSet->readCalc_) {
  // While the scope lives, field reads show another row of the view, with no cursor move and no
  // event. recNo counts from 1; outside the view valid_ is left as it was and reads do not change.
  if (!dataSet->Active() || recNo < 1 || recNo > static_cast<int>(dataSet->view_.size())) return;
  valid_ = true;
  const int position = recNo - 1;
  // The current row is being read already, with its edited values during an edit. In an insert
  // cur_ does not stand for the new record, so the stored row must be selected.
  if (position == dataSet->cur_ && dataSet->state_ != DataSetState::Insert) return;
  dataSet->readBuffer_ = false;
  dataSet->readBlock_ = dataSet->slots_[dataSet->view_[static_cast<size_t>(position)]].data.Data();
  // Computed values go into the scope's own list, so those of the current record survive.
  dataSet->readCalc_ = &calc_;
  try {
    dataSet->CalculateFields();
  } catch (...) {
    // The destructor does not run when the constructor throws, so the reads are put back here.
    dataSet->readBuffer_ = savedReadBuffer_;
    dataSet->readBlock_ = savedBlock_;
    dataSet->readCalc_ = savedCalc_;
    throw;
  }
}

// Puts back the saved pointers as they were. Nested scopes must therefore end in reverse order,
// and records must not be posted, deleted or cleared while a scope lives.
RecordScope::~RecordScope() {
  dataSet_->readBuffer_ = savedReadBuffer_;
  dataSet_->readBlock_ = savedBlock_;
  dataSet_->readCalc_ = savedCalc_;
}

}  // namespace orvane::data
