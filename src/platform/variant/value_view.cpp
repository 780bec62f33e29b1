/*
 * Turns a borrowed value into a Variant that owns its data, choosing the conversion by the view's
 * kind and, for numbers, by its type.
 */
#include "platform/variant/value_view.h"

#include <QString>
#include <cstring>

namespace orvane {

Variant ValueView::ToVariant() const {
  switch (kind) {
    // Only these two types matter here; anything but Empty becomes Null.
    case Kind::Null: return type == VarType::Empty ? Variant() : Variant::Null();
    case Kind::Integer:
      switch (type) {
        // The narrowing casts keep only the low bits, so the giver must supply a value that fits
        // the type.
        case VarType::Int8: return Variant::FromInt8(static_cast<int8_t>(integer));
        case VarType::Int16: return Variant::FromInt16(static_cast<int16_t>(integer));
        case VarType::Int32: return Variant::FromInt32(static_cast<int32_t>(integer));
        case VarType::UInt8: return Variant::FromUInt8(static_cast<uint8_t>(integer));
        case VarType::UInt16: return Variant::FromUInt16(static_cast<uint16_t>(integer));
        case VarType::UInt32: return Variant::FromUInt32(static_cast<uint32_t>(integer));
        case VarType::UInt64: return Variant::FromUInt64(static_cast<uint64_t>(integer));
        case VarType::Boolean: return Variant::FromBool(integer != 0);
        // Already scaled by 10,000: 12500 means 1.25, and no rounding takes place.
        case VarType::Currency: return Variant::FromCurrencyScaled(integer);
        default: return Variant::FromInt64(integer);
      }
    case Kind::Real:
      switch (type) {
        case VarType::Date: return Variant::FromDate(real);
        case VarType::Single: return Variant::FromSingle(static_cast<float>(real));
        default: return Variant::FromDouble(real);
      }
    case Kind::Latin1: return Variant(QString::fromLatin1(text, length));
    case Kind::Utf8: return Variant(QString::fromUtf8(text, length));
    case Kind::Utf16: {
      QString units(length, Qt::Uninitialized);
      // Copies bytes because the source may be unaligned and must not be read as 16-bit units.
      if (length > 0) std::memcpy(units.data(), text, 2 * static_cast<size_t>(length));
      return Variant(std::move(units));
    }
    // A missing pointer gives the Empty value.
    case Kind::Value: return value ? *value : Variant();
  }
  return Variant();
}

}  // namespace orvane
