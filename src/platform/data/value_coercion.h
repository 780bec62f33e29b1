#pragma once

#include <QString>

#include "platform/data/data_types.h"
#include "platform/variant/variant.h"

namespace orvane::data::detail {

// The kind a column of the type keeps its values in; Empty for dates and times, which are cut
// to their part of the day even when they come as dates.
VarType NativeKind(FieldType type);

// The value as a column of that type stores it: Null, or a variant of the type's own kind
// (texts cut to the size). Raises ConvertError when it does not convert or is out of range.
Variant Coerce(FieldType type, int size, const Variant& value, const QString& fieldName);

}  // namespace orvane::data::detail
