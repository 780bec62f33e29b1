// The change log of the dataset: what was inserted, modified and deleted since the last merge,
// with the values before each change, so that changes can be undone, merged or sent as a delta.

#include <algorithm>

#include "platform/data/dataset.h"
#include "platform/data/value_coercion.h"
#include "platform/rtl/exception.h"

namespace orvane::data {

using detail::RecordBlock;

// Keeps changes as a chronological list of entries beside the record slots, whose status and
// original block hold each record's net change. Undoing takes an entry back into its slot and must
// go from newest to oldest for a record. Accepting drops the old values and retires deleted slots,
// whose ids still index the slot list. The delta is read from the slots, not the log, and the
// reconcile code works on one of its rows.
void DataSet::Log(quint32 slot, UpdateKind kind, data::UpdateStatus previous,
                  RecordBlock previousData) {
  log_.push_back({slot, kind, previous, std::move(previousData)});
}

// Changes only the slot and the natural order. Callers drop the entry and rebuild the view.
void DataSet::Undo(LogEntry& entry) {
  Slot& slot = slots_[entry.slot];
  switch (entry.kind) {
    case UpdateKind::Insert:
      slot.deleted = slot.removed = true;
      slot.data.Reset();
      slot.status = data::UpdateStatus::Unmodified;
      RemoveFromNatural(entry.slot);
      break;
    case UpdateKind::Modify:
      // The first change of an unmodified record has its old values in the slot, later ones in
      // their entry. With A changed to B and then C, undoing the second takes B from the entry,
      // and undoing the first takes A from the slot's original.
      slot.data = entry.previousStatus == data::UpdateStatus::Unmodified
                      ? std::move(slot.original)
                      : std::move(entry.previousData);
      slot.status = entry.previousStatus;
      break;
    case UpdateKind::Delete:
      // The natural order still holds a deleted slot until it is removed, so clearing the flag is
      // enough to bring it back.
      slot.deleted = false;
      slot.status = entry.previousStatus;
      break;
  }
}

void DataSet::AcceptSlot(quint32 id) {
  Slot& slot = slots_[id];
  slot.original.Reset();
  slot.status = data::UpdateStatus::Unmodified;
  if (slot.deleted && !slot.removed) {
    slot.removed = true;
    slot.data.Reset();
    RemoveFromNatural(id);
  }
}

int DataSet::ChangeCount() const {
  std::vector<quint32> ids;
  ids.reserve(log_.size());
  for (const LogEntry& entry : log_) ids.push_back(entry.slot);
  // A record has one entry per change, and unique drops only neighbours, so the ids are sorted
  // first. One insert followed by two edits gives three entries and counts as 1.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return static_cast<int>(std::count_if(ids.begin(), ids.end(), [this](quint32 id) {
    const Slot& s = slots_[id];
    if (s.removed) return false;
    if (s.status == data::UpdateStatus::Inserted) return !s.deleted;
    return s.status != data::UpdateStatus::Unmodified;
  }));
}

void DataSet::SetLogChanges(bool value) { logChanges_ = value; }

void DataSet::CancelUpdates() {
  CheckActive();
  Cancel();
  // Newest first, since each entry restores the state just before it. The entry is popped after
  // Undo because Undo works on a reference into the log.
  while (!log_.empty()) {
    Undo(log_.back());
    log_.pop_back();
  }
  ResyncAfterChanges();
}

void DataSet::MergeChangeLog() {
  CheckActive();
  // A pending edit is settled first, so that its change is merged too.
  CheckBrowseMode();
  bool removedAny = false;
  for (const LogEntry& entry : log_) {
    Slot& slot = slots_[entry.slot];
    slot.original.Reset();
    slot.status = data::UpdateStatus::Unmodified;
    if (slot.deleted && !slot.removed) {
      slot.removed = true;
      slot.data.Reset();
      removedAny = true;
    }
  }
  log_.clear();
  if (removedAny) {
    // One pass after the loop takes out all removed slots, instead of one search and erase for
    // each record. Ranks are positions in this list, so they become invalid.
    natural_.erase(std::remove_if(natural_.begin(), natural_.end(),
                                  [this](quint32 id) { return slots_[id].removed; }),
                   natural_.end());
    ranksValid_ = false;
  }
}

bool DataSet::UndoLastChange(bool followChange) {
  CheckActive();
  Cancel();
  if (log_.empty()) return false;
  const quint32 id = log_.back().slot;
  Undo(log_.back());
  log_.pop_back();
  // Read before the rebuild, while the cursor still indexes the old view. CurrentSlot does no
  // range check, hence the test.
  const bool had = HasCurrent();
  const quint32 current = had ? CurrentSlot() : 0;
  RebuildView(followChange ? id : current, followChange || had);
  ActivateCurrent();
  Notify(DataEvent::DataSetChange);
  return true;
}

void DataSet::RevertRecordChange(quint32 id) {
  // Runs backwards to undo newest first. Erasing at i shifts only entries already visited, and the
  // test before the decrement ends the loop at 0 without wrapping.
  for (size_t i = log_.size(); i-- > 0;) {
    if (log_[i].slot != id) continue;
    Undo(log_[i]);
    log_.erase(log_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void DataSet::RevertRecord() {
  CheckActive();
  Cancel();
  if (!HasCurrent()) return;
  RevertRecordChange(CurrentSlot());
  ResyncAfterChanges();
}

// The current values stay and become the unmodified state. The id must be a valid slot, as nothing
// checks it here.
void DataSet::AcceptRecordChange(quint32 id) {
  log_.erase(std::remove_if(log_.begin(), log_.end(),
                            [id](const LogEntry& entry) { return entry.slot == id; }),
             log_.end());
  AcceptSlot(id);
}

void DataSet::ReplaceRecordValues(quint32 id, const VariantList& values, bool keepChange) {
  if (id >= slots_.size() || slots_[id].removed) return;
  // Columns without a value become Null and surplus values are ignored. Everything is converted
  // before the record is touched, so a conversion that throws leaves record and log as they were.
  VariantList converted(static_cast<size_t>(columns_.Count()), Variant::Null());
  for (int c = 0; c < columns_.Count() && c < static_cast<int>(values.size()); ++c) {
    const FieldDef& def = columns_[c];
    converted[static_cast<size_t>(c)] =
        detail::Coerce(def.DataType, def.Size, values[static_cast<size_t>(c)], def.Name);
  }
  // Must come before the new values are stored, or undoing would overwrite them. When the change
  // is kept, its log entries, status and original stay.
  if (!keepChange) RevertRecordChange(id);
  Slot& slot = slots_[id];
  if (slot.removed) return;  // a refused insert undone: there is nothing to refresh
  slot.data = layout_.Encode(converted.data());
}

bool DataSet::ShowRecord(quint32 id) {
  const int position = PositionOf(id);
  if (position < 0) return false;
  cur_ = position;
  bof_ = eof_ = false;
  ActivateCurrent();
  Notify(DataEvent::DataSetChange);
  return true;
}

data::Delta DataSet::GetDelta() const {
  data::Delta delta;
  delta.Columns = columns_;
  const int n = columns_.Count();
  auto decode = [&](const uint8_t* block) {
    VariantList values(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) values[static_cast<size_t>(c)] = layout_.Decode(block, c);
    return values;
  };
  // Yields at most one row per record, in natural order, however often it was changed.
  for (quint32 id : natural_) {
    const Slot& s = slots_[id];
    if (s.removed) continue;
    DeltaRow row;
    row.RecordId = id;
    switch (s.status) {
      case data::UpdateStatus::Unmodified: continue;
      case data::UpdateStatus::Inserted:
        if (s.deleted) continue;
        row.Kind = UpdateKind::Insert;
        row.NewValues = decode(s.data.Data());
        break;
      case data::UpdateStatus::Modified:
        row.Kind = UpdateKind::Modify;
        row.OldValues = decode(s.original.Data());
        row.NewValues = decode(s.data.Data());
        break;
      case data::UpdateStatus::Deleted:
        row.Kind = UpdateKind::Delete;
        // A record modified before its deletion reports the values from before the modification;
        // otherwise its stored data are the old values.
        row.OldValues = decode(s.original ? s.original.Data() : s.data.Data());
        break;
    }
    delta.Rows.push_back(std::move(row));
  }
  return delta;
}

// --- delta.h -----------------------------------------------------------------------------------

bool DeltaRow::Changed(int column) const {
  // A negative column turns into a huge index, so it fails the size checks and counts as
  // unchanged.
  const auto c = static_cast<size_t>(column);
  switch (Kind) {
    case UpdateKind::Insert: return c < NewValues.size() && !NewValues[c].IsBlank();
    case UpdateKind::Modify:
      return c < NewValues.size() && c < OldValues.size() && !NewValues[c].Identical(OldValues[c]);
    case UpdateKind::Delete: return false;
  }
  return false;
}

ReconcileError::ReconcileError(const Delta& delta, const UpdateError& error)
    : columns_(delta.Columns),
      row_(delta.Rows.at(static_cast<size_t>(error.Row))),
      current_(error.CurrentValues),
      message_(error.Message),
      errorCode_(error.ErrorCode) {}

int ReconcileError::Column(const QString& field) const {
  const int column = columns_.IndexOf(field);
  if (column < 0) throw DatabaseError(QStringLiteral("Field '%1' not found").arg(field));
  return column;
}

namespace {

// An insert row has no old values and a delete row no new ones; these read as Null. The column
// must not be negative, which Column ensures by raising for unknown names.
Variant ValueAt(const VariantList& values, int column) {
  return column < static_cast<int>(values.size()) ? values[static_cast<size_t>(column)]
                                                  : Variant::Null();
}

}  // namespace

Variant ReconcileError::OldValue(const QString& field) const {
  return ValueAt(row_.OldValues, Column(field));
}
Variant ReconcileError::NewValue(const QString& field) const {
  return ValueAt(row_.NewValues, Column(field));
}
Variant ReconcileError::CurValue(const QString& field) const {
  return ValueAt(current_, Column(field));
}

void ReconcileError::SetNewValue(const QString& field, const Variant& value) {
  const int column = Column(field);
  // A delete row starts without new values, so the list is filled with Nulls up to the column
  // count before the write.
  if (row_.NewValues.size() < static_cast<size_t>(columns_.Count())) {
    row_.NewValues.resize(static_cast<size_t>(columns_.Count()), Variant::Null());
  }
  row_.NewValues[static_cast<size_t>(column)] = value;
  newValuesChanged_ = true;
}

}  // namespace orvane::data
