#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/variant/value_view.h"
#include "platform/variant/variant.h"

namespace orvane::rpc {

// Compact binary form of the values of a row chunk: one kind byte, then the value (integers as
// zigzag varints, floating point as little-endian bytes, texts as UTF-16 code units, or one byte
// per character when every character fits in one). Every kind
// of Variant survives unchanged. Rows are values one after the other, in field order.
class RowWriter {
 public:
  // Kinds of texts beside those of Variant: one byte a character, and UTF-8.
  static constexpr char kLatin1Text = 0x40;
  static constexpr char kUtf8Text = 0x41;

  // Appends to *out. Values go straight into its buffer, which grows ahead of them: *out holds
  // exactly what was written once Finish() has run, which must come before it is read or sent.
  explicit RowWriter(std::string* out) : out_(out), used_(out->size()) {}
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  void Finish() { out_->resize(used_); }
  // Starts over at the beginning of another text, or of the same one: what it holds is room to
  // write over, not cleared first (clearing a chunk's worth of room costs as much as filling it).
  // The text before must be finished.
  void Restart(std::string* out) {
    out_ = out;
    used_ = 0;
  }
  // Bytes written (the text's size once finished).
  size_t Size() const { return used_; }

  void Write(const Variant& value);
  // The same value as Write(view.ToVariant()), without building it where it can.
  void Write(const ValueView& value) {
    if (value.kind == ValueView::Kind::Utf8) {
      WriteUtf8(value.text, static_cast<size_t>(value.length));
    } else if (value.kind == ValueView::Kind::Integer && value.type != VarType::UInt64) {
      WriteInteger(value.type, value.integer);
    } else {
      WriteOther(value);
    }
  }
  void WriteEmpty() { Tag(VarType::Empty); }
  void WriteNull() { Tag(VarType::Null); }
  // Any integer kind (Int8 to UInt32, Int64), Boolean (0 or 1) or Currency (scaled).
  void WriteInteger(VarType kind, int64_t value) {
    const uint64_t zigzag = ZigZag(value);
    if (kind == VarType::Boolean || zigzag >= 0x4000) return WriteLongInteger(kind, value);
    // the usual small number: its kind and one or two bytes
    if (zigzag < 0x80) {
      char* p = Room(2);
      p[0] = static_cast<char>(kind);
      p[1] = static_cast<char>(zigzag);
    } else {
      char* p = Room(3);
      p[0] = static_cast<char>(kind);
      p[1] = static_cast<char>(zigzag | 0x80);
      p[2] = static_cast<char>(zigzag >> 7);
    }
  }
  void WriteDouble(double value) { WriteReal(VarType::Double, value); }
  void WriteDate(double dateTime) { WriteReal(VarType::Date, dateTime); }
  void WriteBool(bool value) {
    char* p = Room(2);
    p[0] = static_cast<char>(VarType::Boolean);
    p[1] = value ? 1 : 0;
  }
  void WriteString(const char16_t* units, size_t count);
  // Read back as a string.
  void WriteUtf8(const char* utf8, size_t bytes) {
    if (bytes < 0x80) {  // the usual short text: its kind and length in one go
      char* p = Room(2 + bytes);
      p[0] = kUtf8Text;
      p[1] = static_cast<char>(bytes);
      if (bytes) std::memcpy(p + 2, utf8, bytes);
    } else {
      Tag(static_cast<VarType>(kUtf8Text));
      Varint(bytes);
      Raw(utf8, bytes);
    }
  }
  void WriteBytes(const char* data, size_t size);

 private:
  static uint64_t ZigZag(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
  }
  // Room for n more bytes, taken.
  char* Room(size_t n) {
    if (out_->size() - used_ < n) Grow(n);
    char* at = out_->data() + used_;
    used_ += n;
    return at;
  }
  void Grow(size_t n);
  void Tag(VarType type) { *Room(1) = static_cast<char>(type); }
  void WriteReal(VarType kind, double value) {
    char* p = Room(1 + sizeof value);
    p[0] = static_cast<char>(kind);
    std::memcpy(p + 1, &value, sizeof value);
  }
  void WriteLongInteger(VarType kind, int64_t value);
  void WriteOther(const ValueView& value);
  void Varint(uint64_t value);
  void Raw(const void* data, size_t size) {
    if (size) std::memcpy(Room(size), data, size);
  }

  std::string* out_;
  size_t used_;
};

// Reads what RowWriter wrote. A truncated or malformed chunk raises Exception; it never reads
// past its end.
class RowReader {
 public:
  RowReader(const char* data, size_t size) : p_(data), end_(data + size) {}
  explicit RowReader(const std::string& data) : RowReader(data.data(), data.size()) {}

  Variant Read();
  // The next value without a Variant where it can: texts point into the chunk, which must
  // outlive their use; arrays and bytes go to `spare`, which `out` then points at.
  void Read(ValueView* out, Variant* spare);
  bool AtEnd() const { return p_ >= end_; }

 private:
  static constexpr int kMaxDepth = 64;
  Variant ReadValue(int depth);
  uint64_t Varint();
  void Need(size_t bytes) const;

  const char* p_;
  const char* end_;
};

}  // namespace orvane::rpc
