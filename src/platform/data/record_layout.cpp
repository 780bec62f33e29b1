/*
 * Packs one record's column values into a single heap block and reads them back by column number.
 * Build fixes where each slot lies; variants then pass through CellOf into cells, and the cell
 * form of Encode measures the block, fills the slots and appends texts and bytes behind them. The
 * readers go from the slot back to a number, or to a view that points into the block. A block
 * knows its size but not its column types, so it can be read only with a layout built from the
 * same types, and a view lasts no longer than its block.
 */
#include "platform/data/record_layout.h"

#include <QLatin1String>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>

#include "platform/variant/variant.h"

namespace orvane::data::detail {

namespace {

// Slot of a text or byte column: where its content starts in the block, and its length with
// the "one byte per character" flag in the top bit.
constexpr uint32_t kLatin1Flag = 0x80000000u;

// Offsets count from the start of the block, so a byte-for-byte copy keeps them right. A one-byte
// text of 5 characters at 40 is {40, 0x80000005}; the same length in UTF-16 is {40, 5} and takes
// 10 bytes. Byte columns use the length without a flag.
struct VarSlot {
  uint32_t offset;
  uint32_t length;
};

bool FitsLatin1(const QString& text) {
  // Branch-free, so that the compiler can take several characters at a time.
  const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
  char16_t high = 0;
  // OR collects the high bytes of the units: one 0x20AC leaves 0x2000 behind and fails the text,
  // while 0x00E9 leaves nothing. An empty text passes.
  for (qsizetype i = 0; i < text.size(); ++i) high |= p[i] & 0xFF00;
  return high == 0;
}

// Uses malloc because RecordBlock::Reset returns the memory with free. Failure surfaces as an
// exception, so callers do not test for null.
uint8_t* Allocate(size_t size) {
  auto* p = static_cast<uint8_t*>(std::malloc(size));
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

// Several field types share a storage, so a block cannot tell a Date from a Time. Code that needs
// the difference must carry the field type along with the layout.
Storage StorageOf(FieldType type) {
  switch (type) {
    case FieldType::ShortInt: return Storage::Int8;
    case FieldType::Byte: return Storage::UInt8;
    case FieldType::Boolean: return Storage::Bool;
    case FieldType::Smallint: return Storage::Int16;
    case FieldType::Word: return Storage::UInt16;
    case FieldType::Integer:
    case FieldType::AutoInc: return Storage::Int32;
    case FieldType::LongWord: return Storage::UInt32;
    case FieldType::LargeInt: return Storage::Int64;
    case FieldType::Float:
    case FieldType::BCD: return Storage::Double;
    case FieldType::Currency: return Storage::Currency;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return Storage::Date;
    case FieldType::Blob: return Storage::Bytes;
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::WideMemo:
    case FieldType::OraClob:
    case FieldType::Unknown: return Storage::Text;
  }
  return Storage::Text;
}

// --- RecordBlock -------------------------------------------------------------------------------

RecordBlock RecordBlock::Clone() const {
  if (!data_) return RecordBlock();
  // The header counts the bytes used, not those allocated, so a copy drops the spare byte Encode
  // may have reserved for alignment.
  const uint32_t size = Size();
  uint8_t* copy = Allocate(size);
  std::memcpy(copy, data_, size);
  return RecordBlock(copy);
}

// Two empty handles are equal, an empty and a filled one are not. For blocks of one layout this is
// stricter than Compare: 0.0 and -0.0 differ in their bytes, though Compare finds them equal.
bool RecordBlock::SameBytes(const RecordBlock& other) const {
  if (!data_ || !other.data_) return data_ == other.data_;
  const uint32_t size = Size();
  return size == other.Size() && std::memcmp(data_, other.data_, size) == 0;
}

// free accepts null, so an empty block may be reset too. Clearing the pointer keeps the destructor
// from freeing the memory a second time.
void RecordBlock::Reset() {
  std::free(data_);
  data_ = nullptr;
}

// --- TextView ----------------------------------------------------------------------------------

QString TextView::ToString() const {
  if (latin1) return QString::fromLatin1(data, length);
  return QString(reinterpret_cast<const QChar*>(data), length);
}

int TextView::Compare(QStringView other, Qt::CaseSensitivity cs) const {
  const int c = latin1
                    ? QLatin1String(data, length).compare(other, cs)
                    : QStringView(reinterpret_cast<const QChar*>(data), length).compare(other, cs);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A one-byte other side is handled here and a UTF-16 one goes to the QStringView overload, which
// copes with both kinds on this side. No pairing needs a temporary QString.
int TextView::Compare(const TextView& other, Qt::CaseSensitivity cs) const {
  if (other.latin1) {
    const QLatin1String o(other.data, other.length);
    const int c = latin1 ? QLatin1String(data, length).compare(o, cs)
                         : QStringView(reinterpret_cast<const QChar*>(data), length).compare(o, cs);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return Compare(QStringView(reinterpret_cast<const QChar*>(other.data), other.length), cs);
}

bool TextView::StartsWith(QStringView prefix, Qt::CaseSensitivity cs) const {
  // Lengths count characters in both kinds of storage, so cutting the view works for either.
  // "Müller" against "mü" becomes the head "Mü", equal when case is ignored; an empty prefix
  // matches.
  if (prefix.size() > length) return false;
  TextView head = *this;
  head.length = static_cast<int>(prefix.size());
  return head.Compare(prefix, cs) == 0;
}

// --- RecordLayout ------------------------------------------------------------------------------

uint32_t RecordLayout::SlotSize(Storage storage) const {
  // These widths must agree with what Encode copies into a slot and what Read copies out of it; a
  // narrower slot would let one column overwrite the next.
  switch (storage) {
    case Storage::Int8:
    case Storage::UInt8:
    case Storage::Bool: return 1;
    case Storage::Int16:
    case Storage::UInt16: return 2;
    case Storage::Int32:
    case Storage::UInt32: return 4;
    case Storage::Int64:
    case Storage::Double:
    case Storage::Currency:
    case Storage::Date: return 8;
    case Storage::Text:
    case Storage::Bytes: return sizeof(VarSlot);
  }
  return 8;
}

// Slots are packed without padding, which is why they are accessed through memcpy. For Integer,
// String, Boolean the bitmap takes 1 byte after the 4-byte size, the slots start at 5, 9 and 17,
// and fixedSize_ is 18. Blocks made before a rebuild with other types no longer match.
void RecordLayout::Build(const std::vector<FieldType>& types) {
  columns_.clear();
  columns_.reserve(types.size());
  // One bit per column, rounded up to whole bytes: 8 columns need 1 byte, 9 need 2.
  uint32_t offset = kHeader + static_cast<uint32_t>((types.size() + 7) / 8);
  for (FieldType type : types) {
    const Storage storage = StorageOf(type);
    columns_.push_back({storage, offset});
    offset += SlotSize(storage);
  }
  fixedSize_ = offset;
}

void RecordLayout::Clear() {
  columns_.clear();
  fixedSize_ = kHeader;
}

// Yields the same bytes as Encode given a null in each column: zeroed slots, the bits set and a
// size equal to fixedSize_.
RecordBlock RecordLayout::EncodeNull() const {
  uint8_t* block = Allocate(fixedSize_);
  std::memset(block, 0, fixedSize_);
  std::memcpy(block, &fixedSize_, sizeof fixedSize_);
  // Column 10 is bit 2 of the second bitmap byte, the place IsNull looks at.
  for (size_t c = 0; c < columns_.size(); ++c) block[kHeader + c / 8] |= uint8_t(1u << (c % 8));
  return RecordBlock(block);
}

// Counts a byte below 0x80, or a pair led by 0xC2 or 0xC3, as one character. "é" (C3 A9) adds 1
// for 2 bytes; "€" (E2 82 AC) ends with -1. Empty text gives 0.
int Utf8Latin1Length(const char* utf8, int bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(utf8);
  const auto* end = p + bytes;
  int chars = 0;
  while (p < end) {
    if (end - p >= 8) {  // ASCII eight bytes at a time
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      // Tests the top bit of eight bytes at once. If one is set, the bytes from p on are examined
      // singly until a whole word is plain ASCII again.
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        chars += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      ++p;
    } else if ((*p == 0xC2 || *p == 0xC3) && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      p += 2;  // U+0080 to U+00FF
    } else {
      return -1;
    }
    ++chars;
  }
  return chars;
}

// Both the check below and Encode expect the low byte of a unit at the even position and the high
// byte at the odd one.
static_assert(std::endian::native == std::endian::little, "UTF-16 units are read byte-wise");

bool Utf16FitsLatin1(const void* units, int count) {
  const auto* p = static_cast<const uint8_t*>(units);
  uint8_t high = 0;  // the high byte of each little-endian unit
  for (int i = 0; i < count; ++i) high |= p[2 * i + 1];
  return high == 0;
}

Cell RecordLayout::CellOf(int column, const Variant& v) const {
  // A blank value leaves as the null cell. The other cells of texts and bytes borrow memory from
  // the value, which must stay unchanged until Encode has run.
  Cell cell{};
  if (v.IsBlank()) return cell;
  switch (columns_[static_cast<size_t>(column)].storage) {
    case Storage::Int8:
    case Storage::UInt8:
    case Storage::Int16:
    case Storage::UInt16:
    case Storage::Int32:
    case Storage::UInt32:
    case Storage::Int64:
      cell.form = Cell::Form::Integer;
      cell.integer = v.ToInt64();
      break;
    case Storage::Bool:
      cell.form = Cell::Form::Integer;
      cell.integer = v.ToBool() ? 1 : 0;
      break;
    case Storage::Currency:
      cell.form = Cell::Form::Integer;
      // A currency value hands over its scaled integer untouched; another number is scaled on the
      // way, so 1.25 becomes 12500.
      cell.integer = v.Type() == VarType::Currency
                         ? v.CurrencyScaled()
                         : Variant::FromCurrency(v.ToDouble()).CurrencyScaled();
      break;
    case Storage::Double:
    case Storage::Date:
      cell.form = Cell::Form::Real;
      cell.real = v.ToDouble();
      break;
    case Storage::Text: {
      const QString& s = v.StringRef();
      cell.form = Cell::Form::Utf16;
      cell.data = s.constData();
      cell.length = static_cast<uint32_t>(s.size());
      // Recorded once here, so that both passes of Encode choose the same width without scanning
      // the text again.
      cell.fitsLatin1 = FitsLatin1(s);
      break;
    }
    case Storage::Bytes: {
      const QByteArray& b = v.BytesRef();
      cell.form = Cell::Form::Bytes;
      cell.data = b.constData();
      cell.length = static_cast<uint32_t>(b.size());
      break;
    }
  }
  return cell;
}

RecordBlock RecordLayout::Encode(const Variant* values) const {
  // Records of up to 64 columns need no heap memory for their cells. The stack array starts
  // uninitialised; the loop below fills each cell that Encode will read.
  constexpr size_t kOnStack = 64;
  Cell onStack[kOnStack];
  std::vector<Cell> onHeap;
  Cell* cells = onStack;
  if (columns_.size() > kOnStack) {
    onHeap.resize(columns_.size());
    cells = onHeap.data();
  }
  for (size_t c = 0; c < columns_.size(); ++c) cells[c] = CellOf(static_cast<int>(c), values[c]);
  return Encode(cells);
}

// The two passes must agree on the space each form takes, since the second writes without checking
// bounds. Each cell's form must also suit its column's storage.
RecordBlock RecordLayout::Encode(const Cell* cells) const {
  // First pass: the size of the texts and bytes.
  size_t size = fixedSize_;
  for (size_t c = 0; c < columns_.size(); ++c) {
    const Cell& cell = cells[c];
    switch (cell.form) {
      case Cell::Form::Latin1:
      case Cell::Form::Utf8Latin1:
      // For UTF-8 input length counts characters, not source bytes: "Café" arrives as 5 bytes and
      // is stored in 4.
      case Cell::Form::Bytes: size += cell.length; break;
      case Cell::Form::Utf16:
        // The extra 1 covers the gap byte that may be needed to bring a UTF-16 text to an even
        // offset.
        size += cell.fitsLatin1 ? cell.length : 1 + 2 * size_t{cell.length};
        break;
      default: break;
    }
  }

  uint8_t* block = Allocate(size);
  std::memset(block, 0, fixedSize_);
  uint32_t tail = fixedSize_;
  for (size_t c = 0; c < columns_.size(); ++c) {
    const Cell& cell = cells[c];
    uint8_t* slot = block + columns_[c].offset;
    if (cell.form == Cell::Form::Null) {
      block[kHeader + c / 8] |= uint8_t(1u << (c % 8));
      // The slot of a null column stays zeroed, so equal records do not differ by leftover memory.
      continue;
    }
    switch (columns_[c].storage) {
      case Storage::Int8:
      // Only the low bits are kept; the storage type restores the sign on reading. -1 is stored as
      // 0xFF and comes back as -1 from Int8, while UInt8 reads that byte as 255.
      case Storage::UInt8: *slot = static_cast<uint8_t>(cell.integer); break;
      case Storage::Bool: *slot = cell.integer != 0 ? 1 : 0; break;
      case Storage::Int16:
      case Storage::UInt16: {
        const uint16_t x = static_cast<uint16_t>(cell.integer);
        std::memcpy(slot, &x, sizeof x);
        break;
      }
      case Storage::Int32:
      case Storage::UInt32: {
        const uint32_t x = static_cast<uint32_t>(cell.integer);
        std::memcpy(slot, &x, sizeof x);
        break;
      }
      case Storage::Int64:
      case Storage::Currency: std::memcpy(slot, &cell.integer, sizeof cell.integer); break;
      case Storage::Double:
      case Storage::Date: std::memcpy(slot, &cell.real, sizeof cell.real); break;
      case Storage::Text: {
        const uint32_t length = cell.length;
        VarSlot vs{};
        char* out = reinterpret_cast<char*>(block + tail);
        switch (cell.form) {
          case Cell::Form::Latin1:
            vs = {tail, length | kLatin1Flag};
            if (length) std::memcpy(out, cell.data, length);
            tail += length;
            break;
          case Cell::Form::Utf8Latin1: {
            vs = {tail, length | kLatin1Flag};
            const auto* in = static_cast<const uint8_t*>(cell.data);
            for (uint32_t i = 0, j = 0; i < length; ++i) {
              const uint8_t b = in[j++];
              // A pair is folded into one byte: C3 A9 gives 3 shifted left by 6, plus 0x29, which
              // is 0xE9. j runs ahead of i by one for each pair.
              out[i] = static_cast<char>(b < 0x80 ? b : ((b & 0x1F) << 6) | (in[j++] & 0x3F));
            }
            tail += length;
            break;
          }
          default: {  // Utf16
            const auto* in = static_cast<const uint8_t*>(cell.data);
            if (cell.fitsLatin1) {
              vs = {tail, length | kLatin1Flag};
              for (uint32_t i = 0; i < length; ++i) out[i] = static_cast<char>(in[2 * i]);
              tail += length;
            } else {
              if (tail & 1) block[tail++] = 0;  // UTF-16 stays aligned; the gap compares equal
              vs = {tail, length};
              // The target is computed from tail again because out was taken before the gap byte
              // was added.
              std::memcpy(block + tail, in, 2 * size_t{length});
              tail += 2 * length;
            }
            break;
          }
        }
        std::memcpy(slot, &vs, sizeof vs);
        break;
      }
      case Storage::Bytes: {
        const VarSlot vs{tail, cell.length};
        if (cell.length) std::memcpy(block + tail, cell.data, cell.length);
        tail += cell.length;
        std::memcpy(slot, &vs, sizeof vs);
        break;
      }
    }
  }
  // The block's size as used (the estimate leaves room for aligning UTF-16 texts).
  std::memcpy(block, &tail, sizeof tail);
  return RecordBlock(block);
}

// Currency comes back scaled, so 1.5 reads as 15000. Double and Date lose their fraction, and
// texts and bytes give 0.
int64_t RecordLayout::ReadInt(const uint8_t* block, int column) const {
  switch (StorageAt(column)) {
    case Storage::Int8: return Read<int8_t>(block, column);
    case Storage::UInt8: return Read<uint8_t>(block, column);
    case Storage::Bool: return Read<uint8_t>(block, column);
    case Storage::Int16: return Read<int16_t>(block, column);
    case Storage::UInt16: return Read<uint16_t>(block, column);
    case Storage::Int32: return Read<int32_t>(block, column);
    case Storage::UInt32: return Read<uint32_t>(block, column);
    case Storage::Int64:
    case Storage::Currency: return Read<int64_t>(block, column);
    case Storage::Double:
    case Storage::Date: return static_cast<int64_t>(Read<double>(block, column));
    case Storage::Text:
    case Storage::Bytes: return 0;
  }
  return 0;
}

double RecordLayout::ReadDouble(const uint8_t* block, int column) const {
  switch (StorageAt(column)) {
    case Storage::Double:
    case Storage::Date: return Read<double>(block, column);
    case Storage::Currency: return static_cast<double>(Read<int64_t>(block, column)) / 10000.0;
    default: return static_cast<double>(ReadInt(block, column));
  }
}

// Takes the eight slot bytes as they are, without looking at the storage, so the column has to be
// a Currency one.
int64_t RecordLayout::ReadCurrency(const uint8_t* block, int column) const {
  return Read<int64_t>(block, column);
}

TextView RecordLayout::ReadText(const uint8_t* block, int column) const {
  const auto vs = Read<VarSlot>(block, column);
  TextView t;
  t.data = reinterpret_cast<const char*>(block + vs.offset);
  t.latin1 = (vs.length & kLatin1Flag) != 0;
  t.length = static_cast<int>(vs.length & ~kLatin1Flag);
  return t;
}

QByteArrayView RecordLayout::ReadBytes(const uint8_t* block, int column) const {
  const auto vs = Read<VarSlot>(block, column);
  return QByteArrayView(reinterpret_cast<const char*>(block + vs.offset),
                        static_cast<qsizetype>(vs.length));
}

// Texts and bytes are copied into the variant, so the result outlives the block, unlike the views
// from ReadText and ReadBytes.
Variant RecordLayout::Decode(const uint8_t* block, int column) const {
  if (IsNull(block, column)) return Variant::Null();
  switch (StorageAt(column)) {
    case Storage::Int8: return Variant::FromInt8(Read<int8_t>(block, column));
    case Storage::UInt8: return Variant::FromUInt8(Read<uint8_t>(block, column));
    case Storage::Bool: return Variant::FromBool(Read<uint8_t>(block, column) != 0);
    case Storage::Int16: return Variant::FromInt16(Read<int16_t>(block, column));
    case Storage::UInt16: return Variant::FromUInt16(Read<uint16_t>(block, column));
    case Storage::Int32: return Variant::FromInt32(Read<int32_t>(block, column));
    case Storage::UInt32: return Variant::FromUInt32(Read<uint32_t>(block, column));
    case Storage::Int64: return Variant::FromInt64(Read<int64_t>(block, column));
    case Storage::Double: return Variant::FromDouble(Read<double>(block, column));
    case Storage::Date: return Variant::FromDate(Read<double>(block, column));
    case Storage::Currency: return Variant::FromCurrencyScaled(Read<int64_t>(block, column));
    case Storage::Text: return Variant(ReadText(block, column).ToString());
    case Storage::Bytes: return Variant(ReadBytes(block, column).toByteArray());
  }
  return Variant::Null();
}

int RecordLayout::Compare(const uint8_t* a, const uint8_t* b, int column,
                          Qt::CaseSensitivity cs) const {
  const bool an = IsNull(a, column), bn = IsNull(b, column);
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  switch (StorageAt(column)) {
    // Reals need their own branch: ReadInt would cut 1.2 and 1.7 to the same number.
    case Storage::Double:
    case Storage::Date: {
      const double x = Read<double>(a, column), y = Read<double>(b, column);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Storage::Text: return ReadText(a, column).Compare(ReadText(b, column), cs);
    case Storage::Bytes: {
      const QByteArrayView x = ReadBytes(a, column), y = ReadBytes(b, column);
      const size_t common = static_cast<size_t>(std::min(x.size(), y.size()));
      // The shared part decides first; when it is equal the shorter value sorts first, so {1, 2}
      // comes before {1, 2, 0}.
      const int c = common ? std::memcmp(x.data(), y.data(), common) : 0;
      if (c != 0) return c < 0 ? -1 : 1;
      return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
    }
    // Integers, Bool and Currency. Scaled amounts sort like the amounts themselves, and 64 bits
    // hold the largest LongWord without turning it negative.
    default: {
      const int64_t x = ReadInt(a, column), y = ReadInt(b, column);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
  }
}

}  // namespace orvane::data::detail
