// The order, filters and searches of the dataset.

#include <algorithm>

#include "platform/data/dataset.h"
#include "platform/data/dataset_internal.h"
#include "platform/data/filter_expression.h"
#include "platform/data/value_coercion.h"
#include "platform/rtl/exception.h"

namespace orvane::data {

using detail::ScopeExit;
using detail::Storage;

// --- order -------------------------------------------------------------------------------------

int DataSet::NaturalRank(quint32 slot) const {
  // ranks_ is the inverse of natural_, indexed by slot and rebuilt only when asked for: natural_
  // {4, 0, 2} gives ranks_[4] = 0, ranks_[0] = 1 and ranks_[2] = 2. A slot that is not in natural_
  // keeps rank 0, so its rank means nothing.
  if (!ranksValid_) {
    ranks_.assign(slots_.size(), 0);
    for (size_t i = 0; i < natural_.size(); ++i) ranks_[natural_[i]] = static_cast<quint32>(i);
    ranksValid_ = true;
  }
  return static_cast<int>(ranks_[slot]);
}

// Puts the slot in front of the slot before, or at the end when append is set or before is not
// found. The slot must already exist in slots_, since the rank table is sized from it.
void DataSet::AddToNatural(quint32 slot, bool append, quint32 before) {
  auto at = natural_.end();
  if (!append) at = std::find(natural_.begin(), natural_.end(), before);
  if (at == natural_.end()) {
    natural_.push_back(slot);
    // Appending moves no other record, so a valid rank table only needs the new entry. The resize
    // covers slots created since the table was built.
    if (ranksValid_) {
      ranks_.resize(slots_.size(), 0);
      ranks_[slot] = static_cast<quint32>(natural_.size() - 1);
    }
  } else {
    natural_.insert(at, slot);
    // Every record behind the insertion point moves up by one, so the whole table is rebuilt on
    // the next NaturalRank call.
    ranksValid_ = false;
  }
}

void DataSet::RemoveFromNatural(quint32 slot) {
  const auto at = std::find(natural_.begin(), natural_.end(), slot);
  if (at != natural_.end()) natural_.erase(at);
  ranksValid_ = false;
}

// Compares by the index columns in turn, and the first difference decides. Equal keys fall back to
// the natural order, so two different slots of natural_ never compare equal.
int DataSet::CompareSlots(quint32 a, quint32 b) const {
  const uint8_t* x = slots_[a].data.Data();
  const uint8_t* y = slots_[b].data.Data();
  for (int column : indexColumns_) {
    const int c = layout_.Compare(x, y, column);
    if (c != 0) return c;
  }
  const int ra = NaturalRank(a), rb = NaturalRank(b);
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// The binary search needs view_ to be sorted as CompareSlots orders it. The slot must be in
// natural_ before this call, because its rank breaks ties between equal keys.
int DataSet::SortedPosition(quint32 slot) const {
  const auto at = std::upper_bound(view_.begin(), view_.end(), slot,
                                   [this](quint32 a, quint32 b) { return CompareSlots(a, b) < 0; });
  return static_cast<int>(at - view_.begin());
}

std::vector<int> DataSet::IndexColumnsOf(const QString& names) const {
  std::vector<int> columns;
  for (const QString& name : detail::SplitFieldNames(names)) {
    const Field* field = FieldByName(name);
    // Index comparisons read the stored record blocks, so a field without a column in them is
    // refused.
    if (field->kind_ != data::FieldKind::Data || field->column_ < 0) {
      DatabaseErrorWithName(
          QStringLiteral("Field '%1' cannot be used in an index").arg(field->FieldName()));
    }
    columns.push_back(field->column_);
  }
  return columns;
}

void DataSet::SetIndexFieldNames(const QString& names) {
  if (!Active()) {
    // A closed dataset only remembers the names; they are resolved to columns on the path for an
    // active one below.
    indexFieldNames_ = names;
    return;
  }
  CheckBrowseMode();
  // Resolved before any member is assigned, so a name that raises an error leaves the previous
  // index in place.
  std::vector<int> columns = IndexColumnsOf(names);
  indexFieldNames_ = names;
  indexColumns_ = std::move(columns);
  // cur_ is a position in view_ and loses its meaning once the view is sorted again, so the record
  // is remembered by slot. Slot 0 is a real slot, which is why a separate flag says whether to
  // keep one.
  const bool had = HasCurrent();
  RebuildView(had ? CurrentSlot() : 0, had);
  ActivateCurrent();
  Notify(DataEvent::DataSetChange);
}

// Inverse of view_, built on first use after an invalidation. The result is -1 for a slot that the
// view leaves out, such as a deleted or filtered record.
int DataSet::PositionOf(quint32 slot) const {
  if (!positionsValid_) {
    positions_.assign(slots_.size(), -1);
    for (size_t i = 0; i < view_.size(); ++i) positions_[view_[i]] = static_cast<int>(i);
    positionsValid_ = true;
  }
  // A slot created after the table was built lies beyond its end and counts as not in the view.
  return slot < positions_.size() ? positions_[slot] : -1;
}

// Fills view_ from natural_ without deleted and rejected records, sorts it, then sets cur_ again.
// With keep set, cur_ follows keepSlot if that record is still visible.
void DataSet::RebuildView(quint32 keepSlot, bool keep) {
  const bool filtering = filtered_ && (filter_ || onFilterRecord_);
  // Binding comes before the loop, because PassesFilter evaluates the expression for each record
  // that is not deleted.
  if (filtering && filter_) filter_->Bind(*this);
  view_.clear();
  view_.reserve(natural_.size());
  for (quint32 id : natural_) {
    if (slots_[id].deleted) continue;
    if (filtering && !PassesFilter(id)) continue;
    view_.push_back(id);
  }
  if (!indexColumns_.empty()) {
    // Stable on the natural order, which is how view_ was filled.
    const std::vector<int>& columns = indexColumns_;
    // Must give the same order as CompareSlots, since SortedPosition searches this result.
    // Stability replaces the explicit rank comparison for equal keys.
    std::stable_sort(view_.begin(), view_.end(), [&](quint32 a, quint32 b) {
      const uint8_t* x = slots_[a].data.Data();
      const uint8_t* y = slots_[b].data.Data();
      for (int column : columns) {
        const int c = layout_.Compare(x, y, column);
        if (c != 0) return c < 0;
      }
      return false;
    });
  }
  // The position table still describes the old view_, so it has to be dropped before PositionOf is
  // called below.
  InvalidatePositions();
  if (view_.empty()) {
    cur_ = -1;
    bof_ = eof_ = true;
    return;
  }
  if (keep) {
    const int position = PositionOf(keepSlot);
    if (position >= 0) {
      cur_ = position;
      return;
    }
  }
  // Reached when no record is kept or the kept one is gone: the old position is reused within the
  // new bounds. With 3 records left, a cur_ of 7 becomes 2 and a cur_ of -1 becomes 0.
  cur_ = std::clamp(cur_, 0, static_cast<int>(view_.size()) - 1);
}

void DataSet::ResyncAfterChanges() {
  // The slot is taken from the old view, so the same record stays current if it survives the
  // rebuild.
  const bool had = HasCurrent();
  RebuildView(had ? CurrentSlot() : 0, had);
  ActivateCurrent();
  Notify(DataEvent::DataSetChange);
}

// --- filters -----------------------------------------------------------------------------------

bool DataSet::PassesFilter(quint32 slot) {
  // Evaluating a record redirects the dataset's read members for a moment, so that the expression
  // and the handler see this slot instead of the current record.
  const DataSetState savedState = state_;
  const bool savedBuffer = readBuffer_;
  const uint8_t* savedBlock = readBlock_;
  VariantList* savedCalc = readCalc_;
  VariantList calc;
  // Also runs when the expression or the handler throws. It is declared after calc and so runs
  // before calc is destroyed, which keeps readCalc_ from pointing at a dead list.
  ScopeExit restore([&] {
    state_ = savedState;
    readBuffer_ = savedBuffer;
    readBlock_ = savedBlock;
    readCalc_ = savedCalc;
  });
  readBuffer_ = false;
  readBlock_ = slots_[slot].data.Data();
  readCalc_ = &calc;
  // Has to follow the redirection above, and runs before the state becomes Filter and before
  // either test.
  CalculateFields();
  state_ = DataSetState::Filter;
  bool accept = true;
  if (filter_) accept = filter_->Evaluate(filterOptions_);
  // The handler is asked only about records that the expression accepted, and starts with accept
  // set to true. A record must therefore pass both tests.
  if (accept && onFilterRecord_) onFilterRecord_(this, accept);
  return accept;
}

namespace {

// Callers rebuild the view without keeping a record, so First is what puts the cursor at a defined
// place afterwards.
void Refilter(DataSet* dataSet) {
  if (dataSet->Active()) dataSet->First();
}

}  // namespace

// Builds filter text that matches one value: 5 on Id gives [Id] = 5, O'Brien on Name gives
// 'O''Brien' = [Name], and a blank value gives an "is null" test.
QString DataSet::EqualsFilter(const QString& fieldName, const Variant& value) {
  QString name = fieldName;
  // A closing bracket inside the name would end the bracketed name too early.
  name.remove(QLatin1Char(']'));
  const QString field = QLatin1Char('[') + name + QLatin1Char(']');
  if (value.IsBlank()) return field + QStringLiteral(" is null");
  if (value.IsNumeric() || value.IsDate()) {
    // 17 significant digits are enough to get the same double back when the text is parsed. Dates
    // are written as their number, too.
    const QString number = value.IsDate() || value.IsFloat()
                               ? QString::number(value.ToDouble(), 'g', 17)
                               : value.ToString();
    return field + QStringLiteral(" = ") + number;
  }
  QString text = value.ToString();
  text.replace(QLatin1Char('\''), QStringLiteral("''"));
  // The constant goes first: a text ending in "*" is read as a prefix only on the right.
  return QLatin1Char('\'') + text + QStringLiteral("' = ") + field;
}

void DataSet::SetFilter(const QString& filter) {
  std::unique_ptr<detail::FilterExpression> parsed;
  // Parsed before anything changes, so an error raised here leaves the old filter and its text in
  // place. Blank text leaves parsed null, which means no expression.
  if (!filter.trimmed().isEmpty()) parsed = detail::FilterExpression::Parse(filter);
  if (Active()) CheckBrowseMode();
  filterText_ = filter;
  filter_ = std::move(parsed);
  // While filtered_ is off, the new expression is only stored and the view stays as it is.
  if (Active() && filtered_) {
    RebuildView(0, false);
    Refilter(this);
  }
}

void DataSet::SetFiltered(bool filtered) {
  // Setting the same value again neither rebuilds the view nor moves the cursor.
  if (filtered_ == filtered) return;
  if (Active()) CheckBrowseMode();
  filtered_ = filtered;
  if (Active()) {
    RebuildView(0, false);
    Refilter(this);
  }
}

void DataSet::SetFilterOptions(data::FilterOptions options) {
  if (Active()) CheckBrowseMode();
  filterOptions_ = options;
  // The options are handed to Evaluate for each record, so a change can alter which records pass.
  if (Active() && filtered_) {
    RebuildView(0, false);
    Refilter(this);
  }
}

void DataSet::SetOnFilterRecord(FilterRecordEvent handler) {
  if (Active()) CheckBrowseMode();
  onFilterRecord_ = std::move(handler);
  if (Active() && filtered_) {
    RebuildView(0, false);
    Refilter(this);
  }
}

// --- Locate and Lookup -------------------------------------------------------------------------

std::vector<Field*> DataSet::FieldsOfList(const QString& names) const {
  std::vector<Field*> fields;
  for (const QString& name : detail::SplitFieldNames(names)) fields.push_back(FieldByName(name));
  // A list such as " ; " holds no names and is an error, so FindRecord gets at least one field.
  if (fields.empty()) DatabaseErrorWithName(QStringLiteral("Field '' not found"));
  return fields;
}

namespace {

// One key of a search, prepared once and compared with each record in its stored form.
struct KeyMatcher {
  const Field* field = nullptr;
  int column = -1;  // -1: a calculated or lookup field, compared through its value
  // Selects which of text, integer, real and bytes Matches compares; the others keep their
  // defaults.
  Storage storage = Storage::Text;
  // The key is blank and matches only null records; the prepared values are then not read.
  bool null = false;
  bool partial = false;
  Qt::CaseSensitivity cs = Qt::CaseSensitive;
  QString text;
  // Also holds Currency keys in scaled form and Bool keys as 0 or 1.
  int64_t integer = 0;
  double real = 0;
  QByteArray bytes;
  Variant value;

  // Used for fields without a stored column, after their value has been computed. Partial and
  // case-insensitive matching apply only to string values.
  bool MatchesValue(const Variant& v) const {
    if (null) return v.IsBlank();
    if (v.IsBlank()) return false;
    if (v.IsString()) {
      const QString& s = v.StringRef();
      return partial ? s.startsWith(text, cs) : s.compare(text, cs) == 0;
    }
    return Variant::Compare(v, value) == 0;
  }

  bool Matches(const detail::RecordLayout& layout, const uint8_t* block) const {
    const bool isNull = layout.IsNull(block, column);
    // Null matches only null; past this line both sides have a value.
    if (null || isNull) return null == isNull;
    switch (storage) {
      case Storage::Text: {
        const detail::TextView t = layout.ReadText(block, column);
        if (partial) return t.StartsWith(text, cs);
        // The length test settles unequal texts without looking at their characters.
        return t.length == text.size() && t.Compare(text, cs) == 0;
      }
      case Storage::Double:
      // Exact equality without a tolerance, for dates as well.
      case Storage::Date: return layout.ReadDouble(block, column) == real;
      case Storage::Bytes: return layout.ReadBytes(block, column) == QByteArrayView(bytes);
      default: return layout.ReadInt(block, column) == integer;
    }
  }
};

}  // namespace

// Returns the position in view_ of the first record that matches every key, or -1. It scans in
// view order, so filtered records are not found, and it does not move the cursor.
int DataSet::FindRecord(const std::vector<Field*>& fields, const Variant& keyValues,
                        LocateOptions options) {
  const size_t n = fields.size();
  VariantList keys;
  if (n == 1) {
    // A single field accepts its value either bare or as an array of one element.
    keys.push_back(keyValues.IsArray() && keyValues.Count() == 1 ? keyValues[0] : keyValues);
  } else {
    if (!keyValues.IsArray() || keyValues.Count() != static_cast<int>(n)) {
      DatabaseErrorWithName(
          QStringLiteral("Locate on %1 fields needs an array of %1 values").arg(n));
    }
    keys = keyValues.Elements();
  }

  std::vector<KeyMatcher> matchers(n);
  bool allStored = true;
  for (size_t k = 0; k < n; ++k) {
    KeyMatcher& m = matchers[k];
    const Field* field = fields[k];
    m.field = field;
    m.column = field->kind_ == data::FieldKind::Data ? field->column_ : -1;
    allStored = allStored && m.column >= 0;
    m.null = keys[k].IsBlank();
    // A null key needs no conversion, as both match functions decide on the null flag before they
    // read the storage.
    if (m.null) continue;
    const FieldType type = field->dataType_;
    m.storage = detail::StorageOf(type);
    if (m.storage == Storage::Text) {
      m.text = keys[k].IsBytes() ? QString::fromUtf8(keys[k].BytesRef()) : keys[k].ToString();
      // Prefix and case options reach only text fields; keys of other types are compared whole.
      m.partial = options.testFlag(LocateOption::PartialKey);
      m.cs =
          options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
      m.value = Variant(m.text);
      continue;
    }
    // Converted once to the field's type, so the scan can compare raw stored values without
    // building a variant per record.
    m.value = detail::Coerce(type, field->size_, keys[k], field->name_);
    switch (m.storage) {
      case Storage::Double:
      case Storage::Date: m.real = m.value.ToDouble(); break;
      case Storage::Currency: m.integer = m.value.CurrencyScaled(); break;
      case Storage::Bytes: m.bytes = m.value.ToBytes(); break;
      case Storage::Bool: m.integer = m.value.ToBool() ? 1 : 0; break;
      default: m.integer = m.value.ToInt64(); break;
    }
  }

  for (size_t position = 0; position < view_.size(); ++position) {
    const uint8_t* block = slots_[view_[position]].data.Data();
    bool match = true;
    // With stored columns only, the blocks are compared directly and no record has to be made
    // readable through its fields.
    if (allStored) {
      for (const KeyMatcher& m : matchers) {
        if (!m.Matches(layout_, block)) {
          match = false;
          break;
        }
      }
    } else {
      // RecordScope counts records from 1, while position counts from 0.
      RecordScope scope(this, static_cast<int>(position) + 1);
      for (const KeyMatcher& m : matchers) {
        const bool ok =
            m.column >= 0 ? m.Matches(layout_, block) : m.MatchesValue(m.field->Value());
        if (!ok) {
          match = false;
          break;
        }
      }
    }
    if (match) return static_cast<int>(position);
  }
  return -1;
}

bool DataSet::Locate(const QString& keyFields, const Variant& keyValues, LocateOptions options) {
  CheckBrowseMode();
  const int position = FindRecord(FieldsOfList(keyFields), keyValues, options);
  // A failed search leaves the cursor on the record it was on.
  if (position < 0) return false;
  GotoPosition(position);
  return true;
}

Variant DataSet::Lookup(const QString& keyFields, const Variant& keyValues,
                        const QString& resultFields) {
  CheckActive();
  // Result names are resolved before the search, so a wrong name raises an error even when no
  // record matches.
  const std::vector<Field*> results = FieldsOfList(resultFields);
  // Empty options mean whole, case-sensitive matches.
  const int position = FindRecord(FieldsOfList(keyFields), keyValues, {});
  if (position < 0) return Variant::Null();
  // Has to live until the values below are read. The cursor is not moved to the found record.
  RecordScope scope(this, position + 1);
  // One result field gives its bare value, several give an array in the order of resultFields.
  if (results.size() == 1) return results[0]->Value();
  Variant values = Variant::NewArray(static_cast<int>(results.size()));
  for (size_t i = 0; i < results.size(); ++i) values[static_cast<int>(i)] = results[i]->Value();
  return values;
}

// --- keys on the index -------------------------------------------------------------------------

void DataSet::SetKey() {
  CheckBrowseMode();
  if (indexColumns_.empty()) DatabaseErrorWithName(QStringLiteral("No index currently active"));
  // Cleared so that keys of an earlier search cannot take part: AssignedKeyCount counts entries
  // that are not blank.
  for (Variant& v : keyBuffer_) v = Variant::Null();
  SetState(DataSetState::SetKey);
}

// Needs view_ sorted by the index columns; comparing only the first keyCount of them still fits
// that order. With keys 10, 20, 20, 30, a search for 20 gives position 1, and 25 gives 3 if
// nearest is set, otherwise -1.
int DataSet::SearchKey(const VariantList& key, int keyCount, bool nearest) const {
  auto compare = [&](quint32 slot) {
    const uint8_t* block = slots_[slot].data.Data();
    for (int k = 0; k < keyCount; ++k) {
      const int column = indexColumns_[static_cast<size_t>(k)];
      const int c = Variant::Compare(layout_.Decode(block, column), key[static_cast<size_t>(k)]);
      if (c != 0) return c;
    }
    return 0;
  };
  const auto at = std::partition_point(view_.begin(), view_.end(),
                                       [&](quint32 slot) { return compare(slot) < 0; });
  // Every key is smaller than the one sought: nearest settles for the last record, and an empty
  // view gives -1 either way.
  if (at == view_.end()) return nearest && !view_.empty() ? static_cast<int>(view_.size()) - 1 : -1;
  if (!nearest && compare(*at) != 0) return -1;
  return static_cast<int>(at - view_.begin());
}

namespace {

// Counts leading index columns that have a key and stops at the first blank one: with A and C set
// on an index A;B;C the result is 1. If the first is blank, all columns count and blanks are
// searched for.
int AssignedKeyCount(const VariantList& keyBuffer, const std::vector<int>& columns) {
  int count = 0;
  while (count < static_cast<int>(columns.size()) &&
         !keyBuffer[static_cast<size_t>(columns[static_cast<size_t>(count)])].IsBlank()) {
    ++count;
  }
  return count == 0 ? static_cast<int>(columns.size()) : count;
}

}  // namespace

void DataSet::CheckSetKeyState() const {
  if (state_ != DataSetState::SetKey) {
    DatabaseErrorWithName(QStringLiteral("Dataset not in SetKey state"));
  }
}

bool DataSet::SeekKey(int keyCount, bool nearest) {
  VariantList key;
  for (int k = 0; k < keyCount; ++k) {
    // keyBuffer_ is ordered by dataset column, the key by index column: indexColumns_ {3, 1} takes
    // entry 3 first, then entry 1.
    key.push_back(keyBuffer_[static_cast<size_t>(indexColumns_[static_cast<size_t>(k)])]);
  }
  // Done before the search, so the SetKey state also ends when nothing is found.
  SetState(DataSetState::Browse);
  const int position = SearchKey(key, keyCount, nearest);
  if (position < 0) return false;
  GotoPosition(position);
  return true;
}

bool DataSet::GotoKey() {
  CheckSetKeyState();
  return SeekKey(AssignedKeyCount(keyBuffer_, indexColumns_), false);
}

void DataSet::GotoNearest() {
  CheckSetKeyState();
  SeekKey(AssignedKeyCount(keyBuffer_, indexColumns_), true);
}

int DataSet::FillKey(const VariantList& values) {
  SetKey();
  // Values beyond the number of index columns are ignored.
  const size_t count = std::min(values.size(), indexColumns_.size());
  for (size_t k = 0; k < count; ++k) {
    const int column = indexColumns_[k];
    const FieldDef& def = columns_[column];
    keyBuffer_[static_cast<size_t>(column)] =
        detail::Coerce(def.DataType, def.Size, values[k], def.Name);
  }
  // The count comes from the values given, not from AssignedKeyCount, so a null among them still
  // takes part. Without values it is 1, and the entry SetKey cleared makes it a search for a blank
  // first column.
  return std::max<int>(1, static_cast<int>(count));
}

bool DataSet::FindKey(const VariantList& values) { return SeekKey(FillKey(values), false); }

void DataSet::FindNearest(const VariantList& values) { SeekKey(FillKey(values), true); }

}  // namespace orvane::data
