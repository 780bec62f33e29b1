#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

#include "platform/variant/variant.h"

namespace orvane::rpc {

// Compact binary form of the values of a row chunk: one kind byte, then the value (integers as
// zigzag varints, floating point as little-endian bytes, texts as UTF-16 code units, or one byte
// per character when every character fits in one). Every kind
// of Variant survives unchanged. Rows are values one after the other, in field order.
class RowWriter {
 public:
  explicit RowWriter(std::string* out) : out_(out) {}

  void Write(const Variant& value);
  void WriteEmpty();
  void WriteNull();
  void WriteInt64(int64_t value);  // kept as the Int64 kind on reading
  void WriteInt32(int32_t value);
  void WriteDouble(double value);
  void WriteDate(double dateTime);
  void WriteBool(bool value);
  void WriteString(const char16_t* units, size_t count);
  void WriteUtf8(const char* utf8, size_t bytes);  // read back as a string
  void WriteBytes(const char* data, size_t size);

  size_t Size() const { return out_->size(); }

 private:
  void Tag(VarType type) { out_->push_back(static_cast<char>(type)); }
  void Varint(uint64_t value);
  void Raw(const void* data, size_t size) { out_->append(static_cast<const char*>(data), size); }

  std::string* out_;
};

// Reads what RowWriter wrote. A truncated or malformed chunk raises Exception; it never reads
// past its end.
class RowReader {
 public:
  RowReader(const char* data, size_t size) : p_(data), end_(data + size) {}
  explicit RowReader(const std::string& data) : RowReader(data.data(), data.size()) {}

  Variant Read();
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
