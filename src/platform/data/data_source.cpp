/*
 * Carries a dataset's events through a data source to its links, and from there to the virtual
 * notifications that controls override. Changes of state take their own path: StateMayHaveChanged
 * has each link compare the source's state with its cached flags, and a link notifies only when a
 * flag flips. A source and its links hold pointers to each other, so setters and destructors
 * update both sides. FieldDataLink narrows the events to one field and tracks whether the control
 * has text still to be written.
 */
#include "platform/data/data_source.h"

#include <algorithm>

#include "platform/data/dataset.h"

namespace orvane::data {

namespace {

template <typename T>
bool Contains(const std::vector<T*>& items, const T* item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

template <typename T>
void Remove(std::vector<T*>& items, const T* item) {
  items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

bool IsEditing(DataSetState state) {
  return state == DataSetState::Edit || state == DataSetState::Insert;
}

}  // namespace

// --- DataSource --------------------------------------------------------------------------------

DataSource::DataSource(QObject* owner) : QObject(owner) {}

DataSource::~DataSource() {
  Detach();
  for (DataLink* link : links_) {
    // Cleared first, so UpdateState finds no source and reports the link inactive. A link that
    // takes another source in that notification then leaves the list being walked here alone.
    link->source_ = nullptr;
    link->UpdateState();
  }
}

void DataSource::Detach() {
  if (dataSet_) Remove(dataSet_->dataSources_, this);
  dataSet_ = nullptr;
}

void DataSource::SetDataSet(data::DataSet* dataSet) {
  if (dataSet_ == dataSet) return;
  Detach();
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->dataSources_.push_back(this);
  StateMayHaveChanged();
  // When one open dataset replaces another in the same state, the links' flags do not flip, so
  // this event is what tells them that the data is different.
  if (State() != DataSetState::Inactive) Dispatch(DataEvent::DataSetChange, 0);
}

void DataSource::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  StateMayHaveChanged();
}

DataSetState DataSource::State() const {
  return enabled_ && dataSet_ ? dataSet_->State() : DataSetState::Inactive;
}

void DataSource::Edit() {
  if (autoEdit_ && dataSet_ && State() == DataSetState::Browse) dataSet_->Edit();
}

void DataSource::StateMayHaveChanged() {
  const DataSetState state = State();
  // Notifications may add or remove links, so the loop walks a copy, and the test against links_
  // skips a link that has gone meanwhile.
  const std::vector<DataLink*> links = links_;
  for (DataLink* link : links) {
    if (Contains(links_, link)) link->UpdateState();
  }
  if (state != lastState_) {
    // Stored before the handler runs, so a nested call from it with the same state does not fire
    // the event again.
    lastState_ = state;
    if (onStateChange_) onStateChange_(this);
  }
}

void DataSource::Dispatch(DataEvent event, qintptr info) {
  // Handled ahead of the inactive test: when the dataset closes, State() is already Inactive, and
  // the links would otherwise not hear of it.
  if (event == DataEvent::UpdateState) {
    StateMayHaveChanged();
    return;
  }
  if (State() == DataSetState::Inactive) return;
  const std::vector<DataLink*> links = links_;
  for (DataLink* link : links) {
    if (Contains(links_, link)) link->Dispatch(event, info);
  }
  // The links come first, so at UpdateRecord they have written their pending data by the time the
  // source's own handler runs. Events not listed here reach the links only.
  switch (event) {
    case DataEvent::FieldChange:
      if (onDataChange_) onDataChange_(this, reinterpret_cast<data::Field*>(info));
      break;
    case DataEvent::RecordChange:
    case DataEvent::DataSetChange:
    case DataEvent::DataSetScroll:
      if (onDataChange_) onDataChange_(this, nullptr);
      break;
    case DataEvent::UpdateRecord:
      if (onUpdateData_) onUpdateData_(this);
      break;
    default: break;
  }
}

// --- DataLink ----------------------------------------------------------------------------------

DataLink::DataLink() = default;

DataLink::~DataLink() {
  if (source_) Remove(source_->links_, this);
}

void DataLink::SetDataSource(data::DataSource* source) {
  if (source_ == source) return;
  if (source_) Remove(source_->links_, this);
  source_ = source;
  if (source_) source_->links_.push_back(this);
  UpdateState();
  // Needed even if active_ did not flip, as when the link moves from one open source to another.
  if (active_) DataSetChanged();
}

data::DataSet* DataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

void DataLink::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  // CanWrite may now answer differently, so a link in an editing dataset can gain or lose its
  // editing flag here.
  UpdateState();
}

void DataLink::UpdateState() {
  const DataSetState state = source_ ? source_->State() : DataSetState::Inactive;
  const bool active = state != DataSetState::Inactive;
  if (active != active_) {
    active_ = active;
    ActiveChanged();
  }
  // Worked out after ActiveChanged, because FieldDataLink looks up its field there and its
  // CanWrite depends on that field.
  const bool editing = active && IsEditing(state) && CanWrite();
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

bool DataLink::Edit() {
  if (CanWrite() && source_) source_->Edit();
  // editing_ is not set here: it turns true when the dataset's change of state comes back through
  // UpdateState. With AutoEdit off, a browsing dataset stays as it is and the result is false.
  return editing_;
}

void DataLink::UpdateRecord() {
  // While this is set, Dispatch drops a further UpdateRecord event, so UpdateData is not entered
  // again by that way. The guard's destructor clears it even if UpdateData throws.
  updating_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{updating_};
  UpdateData();
}

void DataLink::Dispatch(DataEvent event, qintptr info) {
  switch (event) {
    case DataEvent::UpdateState: UpdateState(); break;
    case DataEvent::FieldChange: RecordChanged(reinterpret_cast<Field*>(info)); break;
    case DataEvent::RecordChange: RecordChanged(nullptr); break;
    case DataEvent::DataSetChange: DataSetChanged(); break;
    case DataEvent::DataSetScroll: DataSetScrolled(static_cast<int>(info)); break;
    case DataEvent::LayoutChange: LayoutChanged(); break;
    case DataEvent::UpdateRecord:
      if (!updating_) UpdateRecord();
      break;
    case DataEvent::CheckBrowseMode: CheckBrowseMode(); break;
    case DataEvent::FocusControl: FocusControl(reinterpret_cast<Field*>(info)); break;
  }
}

// --- FieldDataLink -----------------------------------------------------------------------------

void FieldDataLink::SetFieldName(const QString& name) {
  if (fieldName_ == name) return;
  fieldName_ = name;
  // The field has to be current before UpdateState, which asks CanWrite and so reads field_.
  ResolveField();
  UpdateState();
  modified_ = false;
  if (onDataChange_) onDataChange_();
}

void FieldDataLink::ResolveField() {
  data::DataSet* dataSet = DataSet();
  field_ = Active() && dataSet && !fieldName_.isEmpty() ? dataSet->FindField(fieldName_) : nullptr;
}

bool FieldDataLink::CanModify() const { return !ReadOnly() && field_ && field_->CanModify(); }

void FieldDataLink::Reset() {
  modified_ = false;
  if (onDataChange_) onDataChange_();
}

void FieldDataLink::ActiveChanged() {
  ResolveField();
  modified_ = false;
  if (onActiveChange_) onActiveChange_();
  if (onDataChange_) onDataChange_();
}

void FieldDataLink::EditingChanged() {
  if (onEditingChange_) onEditingChange_();
}

void FieldDataLink::LayoutChanged() {
  // Looked up before the base call, which ends in RecordChanged and the data change handler, so
  // the handler finds the new field.
  ResolveField();
  DataLink::LayoutChanged();
}

void FieldDataLink::RecordChanged(data::Field* field) {
  // Null stands for the whole record and passes. A change to some other field is ignored, so text
  // still pending in this control is kept.
  if (field && field != field_) return;
  modified_ = false;
  if (onDataChange_) onDataChange_();
}

void FieldDataLink::UpdateData() {
  if (!modified_) return;
  if (field_ && onUpdateData_) onUpdateData_();
  // Cleared after the handler, so one that throws before it changes the field leaves the text
  // pending. Without a field the pending mark is dropped and nothing is written.
  modified_ = false;
}

void FieldDataLink::FocusControl(data::Field* field) {
  if (field && field == field_ && onFocusControl_) onFocusControl_();
}

}  // namespace orvane::data
