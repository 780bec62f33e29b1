#pragma once

#include <QString>

#include "platform/data/data_types.h"

namespace orvane {
class Variant;
}

namespace orvane::data::detail {

// The value as a column of that type stores it: Null, or a variant of the type's own kind
// (texts cut to the size). Raises ConvertError when it does not convert or is out of range.
Variant Coerce(FieldType type, int size, const Variant& value, const QString& fieldName);

}  // namespace orvane::data::detail
