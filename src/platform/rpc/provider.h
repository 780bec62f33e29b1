#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/variant/variant.h"

namespace orvane::rpc {

class RowReader;

// Field types as the providers describe their result columns.
enum class FieldType {
  Unknown,
  String,     // variable-length text of at most `size` characters
  FixedChar,  // text padded to `size`
  SmallInt,
  Integer,
  LargeInt,
  Float,
  Bcd,  // exact decimal: `precision` digits, `scale` after the point
  Boolean,
  Date,
  Time,
  DateTime,
  Memo,  // text without a length limit
  Blob,
};

struct FieldDescriptor {
  QString name;
  FieldType type = FieldType::Unknown;
  int size = 0;
  int precision = 0;
  int scale = 0;
  bool required = false;
  bool readOnly = false;
  bool key = false;  // part of the main table's primary key
  QString originTable;
  QString originColumn;
};

struct ProviderParam {
  QString name;
  FieldType type = FieldType::Unknown;  // Unknown: the value's own kind decides
  Variant value;
};

// What a client dataset sends to a provider: the statement and its named parameters.
struct ProviderCommand {
  QString provider;
  QString commandText;
  std::vector<ProviderParam> params;
};

// Receives an opened result as it arrives: the fields once, then the rows chunk by chunk.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Fields(const std::vector<FieldDescriptor>& fields) = 0;
  // `reader` holds `rowCount` rows of fields().size() values each.
  virtual void Rows(RowReader& reader, int rowCount) = 0;
};

// A whole result in memory, for tools and tests.
struct OpenedData {
  std::vector<FieldDescriptor> fields;
  std::vector<VariantList> rows;
};

enum class ChangeKind { Modify = 1, Insert = 2, Delete = 3 };

// One changed row: the original values (modification, deletion) and the new ones
// (modification, insertion), in field order. An unchanged field of a modification is the
// unassigned value in `current`.
struct DeltaRow {
  ChangeKind kind = ChangeKind::Modify;
  VariantList original;
  VariantList current;
};

struct Delta {
  QStringList fields;
  std::vector<DeltaRow> rows;
};

struct UpdateFailure {
  int row = 0;  // index into Delta::rows
  ChangeKind kind = ChangeKind::Modify;
  int errorCode = 0;
  QString message;
};

struct ApplyResult {
  int applied = 0;
  std::vector<UpdateFailure> errors;
};

}  // namespace orvane::rpc
