#include "platform/rpc/row_codec.h"

#include <cstring>

#include "platform/rtl/exception.h"

namespace orvane::rpc {

namespace {

// Texts whose characters all fit in one byte travel one byte per character.
constexpr char kLatin1Text = 0x40;
// Texts as the database holds them.
constexpr char kUtf8Text = 0x41;

uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

}  // namespace

void RowWriter::Varint(uint64_t v) {
  char buf[10];
  int n = 0;
  while (v >= 0x80) {
    buf[n++] = static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  buf[n++] = static_cast<char>(v);
  out_->append(buf, static_cast<size_t>(n));
}

void RowWriter::WriteEmpty() { Tag(VarType::Empty); }
void RowWriter::WriteNull() { Tag(VarType::Null); }

void RowWriter::WriteInt64(int64_t value) {
  Tag(VarType::Int64);
  Varint(ZigZag(value));
}

void RowWriter::WriteInt32(int32_t value) {
  Tag(VarType::Int32);
  Varint(ZigZag(value));
}

void RowWriter::WriteDouble(double value) {
  Tag(VarType::Double);
  Raw(&value, sizeof value);
}

void RowWriter::WriteDate(double dateTime) {
  Tag(VarType::Date);
  Raw(&dateTime, sizeof dateTime);
}

void RowWriter::WriteBool(bool value) {
  Tag(VarType::Boolean);
  out_->push_back(value ? 1 : 0);
}

void RowWriter::WriteString(const char16_t* units, size_t count) {
  if (QtPrivate::isLatin1(QStringView(units, static_cast<qsizetype>(count)))) {
    out_->push_back(kLatin1Text);
    Varint(count);
    const size_t at = out_->size();
    out_->resize(at + count);
    char* p = out_->data() + at;
    for (size_t i = 0; i < count; ++i) p[i] = static_cast<char>(units[i]);
    return;
  }
  Tag(VarType::String);
  Varint(count);
  Raw(units, count * sizeof(char16_t));
}

void RowWriter::WriteUtf8(const char* utf8, size_t bytes) {
  out_->push_back(kUtf8Text);
  Varint(bytes);
  Raw(utf8, bytes);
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
      Varint(ZigZag(v.CurrencyScaled()));
      return;
    case VarType::Date: WriteDate(v.ToDateTime()); return;
    case VarType::Boolean: WriteBool(v.ToBool()); return;
    case VarType::String: {
      const QString& s = v.StringRef();
      WriteString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
      return;
    }
    case VarType::Bytes: WriteBytes(v.BytesRef().constData(), static_cast<size_t>(v.BytesRef().size())); return;
    case VarType::Array:
      Tag(v.Type());
      Varint(static_cast<uint64_t>(v.Count()));
      for (const Variant& e : v.Elements()) Write(e);
      return;
  }
}

void RowReader::Need(size_t bytes) const {
  if (static_cast<size_t>(end_ - p_) < bytes) {
    throw Exception(QStringLiteral("Malformed row data: the chunk ends inside a value"));
  }
}

uint64_t RowReader::Varint() {
  uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    Need(1);
    const auto byte = static_cast<uint8_t>(*p_++);
    v |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return v;
  }
  throw Exception(QStringLiteral("Malformed row data: integer too long"));
}

Variant RowReader::Read() { return ReadValue(0); }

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
    case VarType::Boolean:
      Need(1);
      return Variant::FromBool(*p_++ != 0);
    case VarType::String: {
      const uint64_t n = Varint();
      if (n > static_cast<uint64_t>(end_ - p_) / 2) Need(SIZE_MAX);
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
      if (n > static_cast<uint64_t>(end_ - p_)) Need(SIZE_MAX);  // each element takes a byte
      if (depth >= kMaxDepth) {
        throw Exception(QStringLiteral("Malformed row data: arrays nested too deep"));
      }
      VariantList items;
      items.reserve(n);
      for (uint64_t i = 0; i < n; ++i) items.push_back(ReadValue(depth + 1));
      return Variant(std::move(items));
    }
  }
  throw Exception(QStringLiteral("Malformed row data: unknown value kind %1").arg(int(type)));
}

}  // namespace orvane::rpc
