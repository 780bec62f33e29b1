#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/data/data_types.h"

namespace orvane {
class Variant;
}

// Compact storage of records, private to the dataset. A record is one heap block: its size, a
// bitmap of null columns, one fixed slot per column (numbers in place, texts and bytes as offset
// and length) and then the texts and bytes themselves. Texts whose characters all fit in one byte
// are kept one byte per character.
namespace orvane::data::detail {

enum class Storage : uint8_t {
  Int8,
  UInt8,
  Bool,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  Double,    // floats and BCD
  Currency,  // the value times 10,000
  Date,      // date-time double
  Text,
  Bytes,
};

Storage StorageOf(FieldType type);

// Owns one record block.
class RecordBlock {
 public:
  RecordBlock() = default;
  explicit RecordBlock(uint8_t* data) : data_(data) {}
  RecordBlock(RecordBlock&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
  RecordBlock& operator=(RecordBlock&& other) noexcept {
    if (this != &other) {
      Reset();
      data_ = other.data_;
      other.data_ = nullptr;
    }
    return *this;
  }
  RecordBlock(const RecordBlock&) = delete;
  RecordBlock& operator=(const RecordBlock&) = delete;
  ~RecordBlock() { Reset(); }

  const uint8_t* Data() const { return data_; }
  uint8_t* MutableData() { return data_; }
  explicit operator bool() const { return data_ != nullptr; }
  uint32_t Size() const {
    uint32_t size = 0;
    std::memcpy(&size, data_, sizeof size);
    return size;
  }
  RecordBlock Clone() const;
  bool SameBytes(const RecordBlock& other) const;
  void Reset();

 private:
  uint8_t* data_ = nullptr;
};

// A text as stored: one byte per character or UTF-16.
struct TextView {
  const char* data = nullptr;
  int length = 0;  // in characters
  bool latin1 = true;

  QString ToString() const;
  int Compare(const TextView& other, Qt::CaseSensitivity cs) const;
  int Compare(QStringView other, Qt::CaseSensitivity cs) const;
  bool StartsWith(QStringView prefix, Qt::CaseSensitivity cs) const;
};

// One column's value on its way into a record block, already of the column's kind (a number of
// the column's storage, a text, bytes). Texts and bytes stay in the caller's memory. A plain
// aggregate: arrays of cells cost nothing until filled (Cell{} is the null cell).
struct Cell {
  enum class Form : uint8_t {
    Null,
    Integer,     // every integer storage, Bool and Currency (scaled)
    Real,        // Double and Date
    Latin1,      // `length` characters, one byte each
    Utf8Latin1,  // `bytes` of UTF-8 that hold `length` characters, each below 256
    Utf16,  // `length` code units (not necessarily aligned); `fitsLatin1` when each is below 256
    Bytes,  // `length` bytes
  };
  Form form;
  bool fitsLatin1;
  uint32_t length;
  uint32_t bytes;
  int64_t integer;
  double real;
  const void* data;
};

// The characters of UTF-8 text whose characters all fit in one byte, or -1 when one does not
// (or the text is not well-formed): such text can be kept one byte per character.
int Utf8Latin1Length(const char* utf8, int bytes);
// Whether each of the UTF-16 code units (not necessarily aligned) is below 256.
bool Utf16FitsLatin1(const void* units, int count);

class RecordLayout {
 public:
  void Build(const std::vector<FieldType>& types);
  void Clear();
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  Storage StorageAt(int column) const { return columns_[static_cast<size_t>(column)].storage; }

  // Builds a block from one value per column; each value is Null/Empty or already of the
  // column's kind (the field conversions take care of that).
  RecordBlock Encode(const Variant* values) const;
  // The same from one cell per column.
  RecordBlock Encode(const Cell* cells) const;
  // The cell of a value that is Null/Empty or already of the column's kind; a text's cell points
  // into the value.
  Cell CellOf(int column, const Variant& value) const;
  // A block with every column null.
  RecordBlock EncodeNull() const;

  bool IsNull(const uint8_t* block, int column) const {
    return (block[kHeader + column / 8] >> (column % 8) & 1) != 0;
  }
  Variant Decode(const uint8_t* block, int column) const;

  // Raw reads for searching, sorting and writing packets; the column must not be null.
  int64_t ReadInt(const uint8_t* block, int column) const;    // every integer kind and Bool
  double ReadDouble(const uint8_t* block, int column) const;  // Double and Date
  int64_t ReadCurrency(const uint8_t* block, int column) const;
  TextView ReadText(const uint8_t* block, int column) const;
  QByteArrayView ReadBytes(const uint8_t* block, int column) const;

  // Order of two records on one column: nulls first, then by value (texts by UTF-16 code unit).
  int Compare(const uint8_t* a, const uint8_t* b, int column,
              Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

 private:
  static constexpr uint32_t kHeader = sizeof(uint32_t);
  struct Column {
    Storage storage;
    uint32_t offset;  // of the fixed slot
  };
  uint32_t SlotSize(Storage storage) const;
  template <typename T>
  T Read(const uint8_t* block, int column) const {
    T value;
    std::memcpy(&value, block + columns_[static_cast<size_t>(column)].offset, sizeof value);
    return value;
  }

  std::vector<Column> columns_;
  uint32_t fixedSize_ = kHeader;  // header, bitmap and slots
};

}  // namespace orvane::data::detail
