/*
 * Converts a Variant to its protobuf message and back, recursing through arrays. The kind is
 * carried by which member of the message's oneof is set, not by a separate tag, so both switches
 * must pair the same kinds. An Empty value is the message with no member set.
 */
#include "platform/rpc/wire_variant.h"

#include "proto/orvane.pb.h"

namespace orvane::rpc {

void ToWire(const Variant& v, wire::Variant* out) {
  // Empty sets nothing below, so without this a reused message would still carry its previous
  // value.
  out->Clear();
  switch (v.Type()) {
    case VarType::Empty: break;
    // The reader looks only at which member is set, not at the flag's value.
    case VarType::Null: out->set_null(true); break;
    // Protobuf has no 8-bit or 16-bit integers, so small kinds travel in wider ones and are
    // narrowed on reading: -5 as Int8 goes out as -5 and comes back as Int8.
    case VarType::Int8: out->set_int8(v.ToInt()); break;
    case VarType::Int16: out->set_int16(v.ToInt()); break;
    case VarType::Int32: out->set_int32(v.ToInt()); break;
    case VarType::Int64: out->set_int64(v.ToInt64()); break;
    case VarType::UInt8: out->set_uint8(static_cast<uint32_t>(v.ToInt64())); break;
    case VarType::UInt16: out->set_uint16(static_cast<uint32_t>(v.ToInt64())); break;
    // Goes through 64 bits because 4294967295 does not fit a signed 32-bit integer.
    case VarType::UInt32: out->set_uint32(static_cast<uint32_t>(v.ToInt64())); break;
    // above the signed range ToInt64 refuses; the decimal text is exact
    case VarType::UInt64: out->set_uint64(v.ToString().toULongLong()); break;
    // Widening a float to double and narrowing it again gives the same number.
    case VarType::Single: out->set_single(static_cast<float>(v.ToDouble())); break;
    case VarType::Double: out->set_double_(v.ToDouble()); break;
    // Sent as the scaled number itself, which FromWire hands back unchanged, so no decimal
    // fraction is rounded on the way.
    case VarType::Currency: out->set_currency(v.CurrencyScaled()); break;
    case VarType::Date: out->set_date(v.ToDateTime()); break;
    case VarType::Boolean: out->set_boolean(v.ToBool()); break;
    case VarType::String: {
      const QByteArray utf8 = v.StringRef().toUtf8();
      // The explicit length keeps zero characters inside the text; a bare pointer would stop at
      // the first one.
      out->set_string(utf8.constData(), static_cast<size_t>(utf8.size()));
      break;
    }
    case VarType::Bytes: {
      const QByteArray& b = v.BytesRef();
      out->set_bytes(b.constData(), static_cast<size_t>(b.size()));
      break;
    }
    case VarType::Array: {
      // Selects the array member even when there are no elements, so an empty array does not
      // arrive as Empty.
      wire::VariantArray* array = out->mutable_array();
      array->mutable_elements()->Reserve(v.Count());
      for (const Variant& e : v.Elements()) ToWire(e, array->add_elements());
      break;
    }
  }
}

// Texts and bytes are copied out of the message, so the result may outlive it.
Variant FromWire(const wire::Variant& w) {
  using K = wire::Variant::ValueCase;
  switch (w.value_case()) {
    case K::VALUE_NOT_SET: return Variant();
    case K::kNull: return Variant::Null();
    case K::kInt8: return Variant::FromInt8(static_cast<int8_t>(w.int8()));
    case K::kInt16: return Variant::FromInt16(static_cast<int16_t>(w.int16()));
    case K::kInt32: return Variant::FromInt32(w.int32());
    case K::kInt64: return Variant::FromInt64(w.int64());
    case K::kUint8: return Variant::FromUInt8(static_cast<uint8_t>(w.uint8()));
    case K::kUint16: return Variant::FromUInt16(static_cast<uint16_t>(w.uint16()));
    case K::kUint32: return Variant::FromUInt32(w.uint32());
    case K::kUint64: return Variant::FromUInt64(w.uint64());
    case K::kSingle: return Variant::FromSingle(w.single());
    case K::kDouble: return Variant::FromDouble(w.double_());
    case K::kCurrency: return Variant::FromCurrencyScaled(w.currency());
    case K::kDate: return Variant::FromDate(w.date());
    case K::kBoolean: return Variant::FromBool(w.boolean());
    case K::kString:
      return Variant(
          QString::fromUtf8(w.string().data(), static_cast<qsizetype>(w.string().size())));
    case K::kBytes:
      return Variant(QByteArray(w.bytes().data(), static_cast<qsizetype>(w.bytes().size())));
    case K::kArray: {
      VariantList items;
      items.reserve(static_cast<size_t>(w.array().elements_size()));
      // Keeps the order of the elements; an array within an array goes one call deeper.
      for (const wire::Variant& e : w.array().elements()) items.push_back(FromWire(e));
      return Variant(std::move(items));
    }
  }
  // Only for a case number outside the enumerators; it reads as Empty, like an unset message.
  return Variant();
}

}  // namespace orvane::rpc
