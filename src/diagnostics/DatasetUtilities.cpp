/*
 * Helpers that read, position, cut and copy datasets through the general DataSet interface. They
 * answer a null or unusable dataset with an empty result or by doing nothing, so callers need no
 * checks of their own. The functions that walk a source remember its place with a bookmark and go
 * back to it afterwards. CopyRecords builds on CopyRecord, which fills the target's current record
 * but leaves posting to its caller.
 */
#include "diagnostics/DatasetUtilities.h"

#include "diagnostics/FrameworkUtilities.h"
#include "platform/data/client_dataset.h"
#include "platform/rtl/exception.h"

namespace orvane {

namespace {

bool HasCurrentRecord(const data::DataSet* pDataSet) {
  // The order matters: the pointer is tested first, and IsEmpty is asked just of an open dataset.
  return pDataSet && pDataSet->Active() && !pDataSet->IsEmpty();
}

// Suspends the controls of a dataset while it lives.
class ControlsDisabled {
 public:
  // The pointer must not be null; both users check it first. The destructor enables the controls
  // again on every way out, including an exception.
  explicit ControlsDisabled(data::DataSet* pDataSet) : dataSet_(pDataSet) {
    dataSet_->DisableControls();
  }
  ~ControlsDisabled() { dataSet_->EnableControls(); }
  ControlsDisabled(const ControlsDisabled&) = delete;
  ControlsDisabled& operator=(const ControlsDisabled&) = delete;

 private:
  data::DataSet* dataSet_;
};

}  // namespace

Variant KeyValues(data::DataSet* pDataSet, const QString& pNames) {
  if (!HasCurrentRecord(pDataSet)) return Variant::EmptyArray();
  if (pNames.isEmpty()) {
    const auto& fields = pDataSet->Fields();
    Variant values = Variant::NewArray(static_cast<int>(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) values[static_cast<int>(i)] = fields[i]->Value();
    return values;
  }
  const QStringList names = pNames.split(QLatin1Char(';'));
  Variant values = Variant::NewArray(static_cast<int>(names.size()));
  for (qsizetype i = 0; i < names.size(); ++i) {
    const data::Field* field = pDataSet->FindField(names[i].trimmed());
    // An unknown name keeps its place as Null, so value i belongs to name i; a single name still
    // gives an array of one.
    values[static_cast<int>(i)] = field ? field->Value() : Variant::Null();
  }
  return values;
}

QString MissingFields(data::DataSet* pDataSet, const QString& pNames) {
  // A dataset without rows gives the same empty answer as one with no fields missing.
  if (!pDataSet || !pDataSet->Active() || pDataSet->RecordCount() == 0) return QString();
  QStringList missing;
  for (const QString& name : pNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    // The search ignores surrounding spaces, but the name is reported as it was written.
    if (!pDataSet->FindField(name.trimmed())) missing << name;
  }
  return missing.join(QLatin1Char(';'));
}

void MoveToRecord(data::DataSet* pDataSet, int pNumber) {
  if (!pDataSet || pNumber <= 0 || pNumber == pDataSet->RecNo()) return;
  ControlsDisabled quiet(pDataSet);
  // MoveBy takes a distance: from record 3 to record 7 it is 4, and going back it is negative.
  pDataSet->MoveBy(pNumber - pDataSet->RecNo());
}

QString RangeAsXml(data::DataSet* pDataSet, int pFirst, int pLast) {
  if (!pDataSet) return QString();
  try {
    data::ClientDataSet range;
    range.FieldDefs() = pDataSet->FieldDefs();
    // Rows go in without the checks of editing: read-only columns stay null even when required.
    range.BeginLoad();
    const data::FieldDefs& columns = range.FieldDefs();
    std::vector<const data::Field*> sources;
    for (const data::FieldDef& def : columns.Items()) {
      const data::Field* field = pDataSet->FindField(def.Name);
      const bool copied =
          field && field->FieldKind() == data::FieldKind::Data && !field->ReadOnly();
      // A null entry holds the column's place, so sources and values stay aligned with the field
      // definitions.
      sources.push_back(copied ? field : nullptr);
    }
    {
      ControlsDisabled quiet(pDataSet);
      const data::Bookmark back = pDataSet->Bookmark();
      VariantList values(sources.size());
      pDataSet->First();
      while (!pDataSet->Eof()) {
        const int recNo = pDataSet->RecNo();
        // Both ends are included: 2 to 4 loads records 2, 3 and 4, and the walk stops at 5 without
        // reading the rest.
        if (recNo > pLast) break;
        if (recNo >= pFirst) {
          for (size_t c = 0; c < sources.size(); ++c) {
            values[c] = sources[c] ? sources[c]->Value() : Variant::Null();
          }
          range.LoadRow(values);
        }
        pDataSet->Next();
      }
      if (pDataSet->BookmarkValid(back)) pDataSet->GotoBookmark(back);
    }
    range.Open();
    return range.XMLData();
  } catch (const Exception&) {
    return QString();  // a range that cannot be cut is sent as no data
  }
}

void CopyRecord(data::DataSet* pTarget, data::DataSet* pSource, const QStringList& pExcluded) {
  if (!pTarget || !HasCurrentRecord(pSource)) return;
  // A target already in edit or insert is used as it is. CopyRecords depends on this, since it
  // appends the record itself.
  const data::DataSetState state = pTarget->State();
  if (state != data::DataSetState::Edit && state != data::DataSetState::Insert) {
    if (pTarget->IsEmpty()) {
      // An empty target has no record to edit, so one is added.
      pTarget->Append();
    } else {
      pTarget->Edit();
    }
  }
  for (data::Field* target : pTarget->Fields()) {
    if (NameInList(target->FieldName(), pExcluded)) continue;
    const data::Field* source = pSource->FindField(target->FieldName());
    if (!source) continue;
    if (target->IsBlob()) {
      try {
        target->SetAsBytes(source->AsBytes());
      } catch (const Exception&) {
        // A blob that does not copy is left as it was.
      }
      continue;
    }
    const Variant value = source->Value();
    // Equal values are not assigned again, so unchanged fields are left untouched.
    if (target->Value() != value) target->SetValue(value);
  }
}

void CopyRecords(data::DataSet* pTarget, data::DataSet* pSource) {
  if (!pTarget || !pSource || !pSource->Active() || pSource->RecordCount() == 0) return;
  // Drops an unposted change in the target before new records are added; its existing records
  // stay.
  pTarget->Cancel();
  const data::Bookmark back = pSource->Bookmark();
  pSource->First();
  while (!pSource->Eof()) {
    // Appending first matters: otherwise CopyRecord would edit the current record of a target that
    // has rows, overwriting it.
    pTarget->Append();
    CopyRecord(pTarget, pSource, {});
    pTarget->Post();
    pSource->Next();
  }
  pTarget->First();
  if (pSource->BookmarkValid(back)) pSource->GotoBookmark(back);
}

}  // namespace orvane
