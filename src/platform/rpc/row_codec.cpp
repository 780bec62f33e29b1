/*
 * Writes values into a byte buffer and reads them back. Each value is a one-byte tag followed by
 * its payload: varints for integers, raw bytes for floating-point numbers, and a length or count
 * in front of text, bytes and arrays. The reader has two paths, one that builds Variants and one
 * that fills views pointing into the chunk. Both must agree with the writer on every payload, so a
 * layout change has to be made in all three places. Values carry no row or column marks and must
 * be read in the order they were written.
 */
#include "platform/rpc/row_codec.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/exception.h"

namespace orvane::rpc {

namespace {

constexpr char kLatin1Text = RowWriter::kLatin1Text;
constexpr char kUtf8Text = RowWriter::kUtf8Text;

// Undoes the zigzag mapping, which keeps small negative numbers short: 0, 1, 2, 3 stand for 0, -1,
// 1, -2. For 3, the shift gives 1, and 1 ^ -1 is -2.
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

}  // namespace

// used_ counts the bytes really written, while the string's size includes the spare room. The
// resize may move the buffer, so pointers taken into it earlier are no longer valid.
void RowWriter::Grow(size_t n) {
  // Room the string zero-fills first: a little ahead of the values, as much as it holds up to
  // 64 KB. Its capacity grows by doubling all the same.
  const size_t ahead = std::clamp(out_->size(), size_t{4096}, size_t{64 * 1024});
  out_->resize(used_ + n + ahead);
}

// Seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes AC 02. A
// full 64-bit value takes ten bytes, the size of buf.
void RowWriter::Varint(uint64_t v) {
  char buf[10];
  int n = 0;
  while (v >= 0x80) {
    buf[n++] = static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  buf[n++] = static_cast<char>(v);
  Raw(buf, static_cast<size_t>(n));
}

void RowWriter::WriteLongInteger(VarType kind, int64_t value) {
  // The reader expects a single plain byte for a boolean, not a zigzag varint. UInt64 must not
  // come through here either, as it is read back without zigzag.
  if (kind == VarType::Boolean) {
    WriteBool(value != 0);
    return;
  }
  Tag(kind);
  Varint(ZigZag(value));
}

// Text whose units all fit in Latin-1 takes one byte a character, other text two. The count is in
// UTF-16 units, not bytes: a three-unit string carries the length 3 in both forms, followed by 3
// or 6 bytes.
void RowWriter::WriteString(const char16_t* units, size_t count) {
  if (QtPrivate::isLatin1(QStringView(units, static_cast<qsizetype>(count)))) {
    Tag(static_cast<VarType>(kLatin1Text));
    Varint(count);
    char* p = Room(count);
    for (size_t i = 0; i < count; ++i) p[i] = static_cast<char>(units[i]);
    return;
  }
  Tag(VarType::String);
  Varint(count);
  // The units are copied in memory order, so writer and reader must share the same byte order; the
  // same holds for the raw floating-point values.
  Raw(units, count * sizeof(char16_t));
}

void RowWriter::WriteOther(const ValueView& v) {
  using Kind = ValueView::Kind;
  switch (v.kind) {
    case Kind::Null:
      if (v.type == VarType::Empty) {
        WriteEmpty();
      } else {
        WriteNull();
      }
      return;
    case Kind::Real:
      if (v.type == VarType::Date) return WriteDate(v.real);
      if (v.type == VarType::Double) return WriteDouble(v.real);
      // Other real types, such as Single, go through a Variant below and so keep their own tag.
      break;
    case Kind::Latin1: {
      Tag(static_cast<VarType>(kLatin1Text));
      Varint(static_cast<uint64_t>(v.length));
      Raw(v.text, static_cast<size_t>(v.length));
      return;
    }
    case Kind::Utf8: return WriteUtf8(v.text, static_cast<size_t>(v.length));
    case Kind::Value: return Write(*v.value);
    case Kind::Integer:
    case Kind::Utf16: break;
  }
  Write(v.ToVariant());  // unsigned 64-bit integers, singles, unaligned UTF-16
}

void RowWriter::WriteBytes(const char* data, size_t size) {
  Tag(VarType::Bytes);
  Varint(size);
  Raw(data, size);
}

void RowWriter::Write(const Variant& v) {
  switch (v.Type()) {
    case VarType::Empty: WriteEmpty(); return;
    case VarType::Null: WriteNull(); return;
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
      Tag(v.Type());
      Varint(ZigZag(v.ToInt64()));
      return;
    case VarType::UInt64:
      Tag(v.Type());
      // Goes through the decimal text because values above 9223372036854775807 do not fit the
      // signed integer used for the other kinds. It is written without zigzag, as the reader
      // expects.
      Varint(v.ToString().toULongLong());
      return;
    case VarType::Single: {
      Tag(v.Type());
      const float f = static_cast<float>(v.ToDouble());
      Raw(&f, sizeof f);
      return;
    }
    case VarType::Double: WriteDouble(v.ToDouble()); return;
    case VarType::Currency:
      Tag(v.Type());
      // The scaled integer travels, which avoids any rounding through a double.
      Varint(ZigZag(v.CurrencyScaled()));
      return;
    case VarType::Date: WriteDate(v.ToDateTime()); return;
    case VarType::Boolean: WriteBool(v.ToBool()); return;
    case VarType::String: {
      const QString& s = v.StringRef();
      WriteString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
      return;
    }
    case VarType::Bytes:
      WriteBytes(v.BytesRef().constData(), static_cast<size_t>(v.BytesRef().size()));
      return;
    case VarType::Array:
      Tag(v.Type());
      Varint(static_cast<uint64_t>(v.Count()));
      // Each element is a complete value with its own tag, so it takes at least one byte; the
      // reader relies on this when it checks the count.
      for (const Variant& e : v.Elements()) Write(e);
      return;
  }
}

void RowReader::Need(size_t bytes) const {
  // Compares with the bytes left instead of advancing p_, so a huge length cannot overflow the
  // pointer. Need(SIZE_MAX) is used elsewhere to raise this same error.
  if (static_cast<size_t>(end_ - p_) < bytes) {
    throw Exception(QStringLiteral("Malformed row data: the chunk ends inside a value"));
  }
}

uint64_t RowReader::Varint() {
  if (p_ < end_ && !(*p_ & 0x80)) return static_cast<uint8_t>(*p_++);  // most are one byte
  uint64_t v = 0;
  // The shift runs from 0 to 63, which allows ten bytes; if the tenth still has its high bit set,
  // the value is refused. AC 02 gives 0x2C + (2 << 7) = 300.
  for (int shift = 0; shift < 64; shift += 7) {
    Need(1);
    const auto byte = static_cast<uint8_t>(*p_++);
    v |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return v;
  }
  throw Exception(QStringLiteral("Malformed row data: integer too long"));
}

Variant RowReader::Read() { return ReadValue(0); }

// Text is not copied: the view points into the chunk and is valid only as long as the chunk is. A
// view that refers to spare lasts until spare is next written.
void RowReader::Read(ValueView* out, Variant* spare) {
  using Kind = ValueView::Kind;
  Need(1);
  // Only peeked at, because the default branch leaves the whole value, tag included, to ReadValue.
  const char tag = *p_;
  if (tag == kLatin1Text || tag == kUtf8Text) {
    ++p_;
    const uint64_t n = Varint();
    Need(n);
    out->kind = tag == kLatin1Text ? Kind::Latin1 : Kind::Utf8;
    out->text = p_;
    out->length = static_cast<int>(n);
    p_ += n;
    return;
  }
  const auto type = static_cast<VarType>(static_cast<uint8_t>(tag));
  out->type = type;
  switch (type) {
    case VarType::Empty:
    case VarType::Null:
      ++p_;
      out->kind = Kind::Null;
      return;
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    // Shares the integer path: the view holds the scaled amount, and its type tells it apart from
    // a plain integer.
    case VarType::Currency:
      ++p_;
      out->kind = Kind::Integer;
      out->integer = UnZigZag(Varint());
      // narrower kinds keep their width, as Read() gives them
      switch (type) {
        case VarType::Int8: out->integer = static_cast<int8_t>(out->integer); break;
        case VarType::Int16: out->integer = static_cast<int16_t>(out->integer); break;
        case VarType::Int32: out->integer = static_cast<int32_t>(out->integer); break;
        case VarType::UInt8: out->integer = static_cast<uint8_t>(out->integer); break;
        case VarType::UInt16: out->integer = static_cast<uint16_t>(out->integer); break;
        case VarType::UInt32: out->integer = static_cast<uint32_t>(out->integer); break;
        default: break;
      }
      return;
    case VarType::Boolean:
      ++p_;
      Need(1);
      out->kind = Kind::Integer;
      out->integer = *p_++ != 0 ? 1 : 0;
      return;
    case VarType::Double:
    case VarType::Date: {
      ++p_;
      Need(sizeof(double));
      out->kind = Kind::Real;
      // Copied bytewise, as nothing aligns the values within the chunk.
      std::memcpy(&out->real, p_, sizeof(double));
      p_ += sizeof(double);
      return;
    }
    case VarType::String: {
      ++p_;
      const uint64_t n = Varint();
      // Halves the bytes left instead of doubling n, which could overflow. With 7 bytes left, at
      // most 3 units are accepted.
      if (n > static_cast<uint64_t>(end_ - p_) / 2) Need(SIZE_MAX);
      out->kind = Kind::Utf16;
      out->text = p_;
      out->length = static_cast<int>(n);
      p_ += n * 2;
      return;
    }
    default:  // UInt64, Single, bytes, arrays
      *spare = ReadValue(0);
      out->kind = Kind::Value;
      out->value = spare;
      return;
  }
}

// Consumes one whole value and leaves p_ at the next tag, which lets array elements be read back
// to back. Only arrays increase the depth.
Variant RowReader::ReadValue(int depth) {
  Need(1);
  if (*p_ == kLatin1Text || *p_ == kUtf8Text) {
    const bool latin1 = *p_++ == kLatin1Text;
    const uint64_t n = Varint();
    Need(n);
    QString s = latin1 ? QString::fromLatin1(p_, static_cast<qsizetype>(n))
                       : QString::fromUtf8(p_, static_cast<qsizetype>(n));
    p_ += n;
    return Variant(std::move(s));
  }
  const auto type = static_cast<VarType>(static_cast<uint8_t>(*p_++));
  switch (type) {
    case VarType::Empty: return Variant();
    case VarType::Null: return Variant::Null();
    case VarType::Int8: return Variant::FromInt8(static_cast<int8_t>(UnZigZag(Varint())));
    case VarType::Int16: return Variant::FromInt16(static_cast<int16_t>(UnZigZag(Varint())));
    case VarType::Int32: return Variant::FromInt32(static_cast<int32_t>(UnZigZag(Varint())));
    case VarType::Int64: return Variant::FromInt64(UnZigZag(Varint()));
    case VarType::UInt8: return Variant::FromUInt8(static_cast<uint8_t>(UnZigZag(Varint())));
    case VarType::UInt16: return Variant::FromUInt16(static_cast<uint16_t>(UnZigZag(Varint())));
    case VarType::UInt32: return Variant::FromUInt32(static_cast<uint32_t>(UnZigZag(Varint())));
    case VarType::UInt64: return Variant::FromUInt64(Varint());
    case VarType::Single: {
      float f;
      Need(sizeof f);
      std::memcpy(&f, p_, sizeof f);
      p_ += sizeof f;
      return Variant::FromSingle(f);
    }
    case VarType::Double:
    case VarType::Date: {
      double d;
      Need(sizeof d);
      std::memcpy(&d, p_, sizeof d);
      p_ += sizeof d;
      return type == VarType::Date ? Variant::FromDate(d) : Variant::FromDouble(d);
    }
    case VarType::Currency: return Variant::FromCurrencyScaled(UnZigZag(Varint()));
    case VarType::Boolean: Need(1); return Variant::FromBool(*p_++ != 0);
    case VarType::String: {
      const uint64_t n = Varint();
      if (n > static_cast<uint64_t>(end_ - p_) / 2) Need(SIZE_MAX);
      // The copy below overwrites every unit, so filling the string first would be wasted work.
      QString s(static_cast<qsizetype>(n), Qt::Uninitialized);
      std::memcpy(s.data(), p_, n * 2);
      p_ += n * 2;
      return Variant(std::move(s));
    }
    case VarType::Bytes: {
      const uint64_t n = Varint();
      Need(n);
      QByteArray b(p_, static_cast<qsizetype>(n));
      p_ += n;
      return Variant(b);
    }
    case VarType::Array: {
      const uint64_t n = Varint();
      // Checked before the reserve, so a corrupt count cannot ask for a huge allocation: a count
      // of 1000 with 20 bytes left raises here.
      if (n > static_cast<uint64_t>(end_ - p_)) Need(SIZE_MAX);  // each element takes a byte
      // Bounds the recursion, and with it the stack a chunk can use. The outermost array has depth
      // 0, so kMaxDepth levels are accepted.
      if (depth >= kMaxDepth) {
        throw Exception(QStringLiteral("Malformed row data: arrays nested too deep"));
      }
      VariantList items;
      items.reserve(n);
      for (uint64_t i = 0; i < n; ++i) items.push_back(ReadValue(depth + 1));
      return Variant(std::move(items));
    }
  }
  // Reached by a tag that matches no case above, since the switch has no default.
  throw Exception(QStringLiteral("Malformed row data: unknown value kind %1").arg(int(type)));
}

}  // namespace orvane::rpc
