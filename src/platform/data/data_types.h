#pragma once

#include <QFlags>
#include <QString>
#include <cstdint>
#include <functional>

namespace orvane {
class Exception;
}

// Kinds, states and event signatures shared by the datasets, fields and data links.
namespace orvane::data {

class DataSet;
class Field;

// Data type of a field or parameter.
enum class FieldType : uint8_t {
  Unknown,
  String,      // single-byte text of at most Size characters
  FixedChar,   // the same, of fixed width
  WideString,  // Unicode text of at most Size characters
  ShortInt,    // 8-bit signed
  Byte,        // 8-bit unsigned
  Smallint,    // 16-bit signed
  Word,        // 16-bit unsigned
  Integer,     // 32-bit signed
  LongWord,    // 32-bit unsigned
  LargeInt,    // 64-bit signed
  AutoInc,     // 32-bit, numbered by the dataset
  Boolean,
  Float,
  Currency,  // four fixed decimals
  BCD,       // decimal, held as a float
  Date,
  Time,
  DateTime,
  Memo,      // long single-byte text
  WideMemo,  // long Unicode text
  Blob,      // bytes
  OraClob,   // Oracle character large object, held as a memo
};

// Name of a type as messages print it ("String", "Integer", …).
QString FieldTypeName(FieldType type);
bool IsTextType(FieldType type);     // String, FixedChar, WideString
bool IsMemoType(FieldType type);     // Memo, WideMemo, OraClob
bool IsBlobType(FieldType type);     // memos and Blob
bool IsIntegerType(FieldType type);  // every integer width and AutoInc
bool IsNumericType(FieldType type);  // integers, Float, Currency, BCD

enum class FieldKind : uint8_t { Data, Calculated, Lookup };

enum class DataSetState : uint8_t {
  Inactive,
  Browse,
  Edit,
  Insert,
  SetKey,      // the key buffer of FindKey/GotoKey is being filled
  CalcFields,  // OnCalcFields is running
  Filter,      // OnFilterRecord is running
};

enum class UpdateStatus : uint8_t { Unmodified, Modified, Inserted, Deleted };
enum class UpdateKind : uint8_t { Modify, Insert, Delete };

// What to do with a row that the provider refused.
enum class ReconcileAction : uint8_t {
  Skip,     // leave the change in the log; go on with the next row
  Abort,    // leave this and every later refused row in the log; stop asking
  Merge,    // keep the values as they are and forget the change
  Correct,  // keep the change with the values the handler corrected, to be applied again
  Cancel,   // undo the change
  Refresh,  // undo the change and take the provider's current values
};

// Answer of an error event: raise the error, end quietly, or try the operation again.
enum class DataAction : uint8_t { Fail, Abort, Retry };

enum class LocateOption : uint8_t { CaseInsensitive = 1, PartialKey = 2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

enum class FilterOption : uint8_t { CaseInsensitive = 1, NoPartialCompare = 2 };
Q_DECLARE_FLAGS(FilterOptions, FilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(FilterOptions)

enum class ParamType : uint8_t { Unknown, Input, Output, InputOutput, Result };

// Notifications a dataset sends to its data sources and their links.
enum class DataEvent : uint8_t {
  FieldChange,      // a field of the current record changed (info: the field)
  RecordChange,     // the current record changed as a whole
  DataSetChange,    // anything may have changed: redraw everything
  DataSetScroll,    // the cursor moved (info: distance)
  LayoutChange,     // fields were added, removed, shown or hidden
  UpdateRecord,     // post is starting: controls write their pending text
  UpdateState,      // the state changed (or the dataset opened or closed)
  CheckBrowseMode,  // the dataset leaves edit mode: controls finish their edits
  FocusControl,     // a field asks its control for the focus (info: the field)
};

using DataSetNotifyEvent = std::function<void(DataSet* dataSet)>;
using DataSetErrorEvent =
    std::function<void(DataSet* dataSet, const orvane::Exception& error, DataAction& action)>;
using FilterRecordEvent = std::function<void(DataSet* dataSet, bool& accept)>;
using FieldNotifyEvent = std::function<void(Field* field)>;
using FieldGetTextEvent = std::function<void(Field* field, QString& text, bool displayText)>;
using FieldSetTextEvent = std::function<void(Field* field, const QString& text)>;

}  // namespace orvane::data
