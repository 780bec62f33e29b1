#pragma once

#include <QString>
#include <QStringList>

#include "platform/variant/variant.h"

namespace orvane::data {
class DataSet;
}

// The framework's dataset helpers: key values of the current record, fields a list names that a
// dataset lacks, moving to a record number, a range of records as a data packet, and copying
// records between datasets. The remote-process client cuts and ships its worker ranges with them.
namespace orvane {

// For an open dataset with a current record, one element per name of the ";"-separated list
// (every field when the list is empty): the field's value, or Null when there is no such field.
// Otherwise an empty array.
Variant KeyValues(data::DataSet* pDataSet, const QString& pNames);

// For an open dataset with records, the names of the ";"-separated list that are not fields of
// it, separated by ";"; otherwise an empty text.
QString MissingFields(data::DataSet* pDataSet, const QString& pNames);

// Moves by the difference to record number pNumber (above 0, not the current one), with the
// controls' updates suspended meanwhile.
void MoveToRecord(data::DataSet* pDataSet, int pNumber);

// The data packet of a new dataset with the same columns that holds the records numbered
// pFirst to pLast, with the values of the data fields that are not read-only (the others stay
// null). The dataset comes back to its record, and its controls hear nothing meanwhile. Any
// failure gives an empty text.
QString RangeAsXml(data::DataSet* pDataSet, int pFirst, int pLast);

// Copies the current record of pSource into pTarget, which goes to edit state (append when it is
// empty) unless it is editing already: every field of the target that pExcluded does not name
// (compared as NameInList does) and that the source has; blobs and memos as bytes, failures
// ignored; the others only when the value differs. Does not post.
void CopyRecord(data::DataSet* pTarget, data::DataSet* pSource, const QStringList& pExcluded);

// Appends to pTarget one record per record of pSource, in order (CopyRecord, then post), after
// cancelling the target's pending edit; then the target goes to its first record and the
// source back to the record it was on.
void CopyRecords(data::DataSet* pTarget, data::DataSet* pSource);

}  // namespace orvane
