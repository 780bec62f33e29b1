#pragma once

#include <QString>
#include <QTextStream>

namespace orvane::data {
class DataSet;
}

namespace orvane::cli {

// For machines: a header of field names, RFC 4180 quoting, numbers with a point and no
// grouping, ISO 8601 dates, true/false, nulls empty.
void WriteCsv(data::DataSet& dataSet, QTextStream& out);
// For people: the display texts in aligned columns.
void WriteTable(data::DataSet& dataSet, QTextStream& out);

}  // namespace orvane::cli
