/*
 * Packs numbers, byte strings and text into a QByteArray and reads them back in the same order.
 * The data carries no type marks, so reader and writer must make matching calls; lengths and
 * counts go ahead as variable-length integers. ByteReader checks what is left before it takes
 * anything and throws through Fail when the data runs out.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>

#include "platform/rtl/exception.h"

// Little-endian writing and bounds-checked reading of the prepared-report records.
namespace orvane::reporting::detail {

class ByteWriter {
 public:
  explicit ByteWriter(QByteArray* out) : out_(out) {}
  void U8(uint8_t v) { out_->append(char(v)); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void F32(float v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  // Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
  void VarU(uint64_t v) {
    while (v >= 0x80) {
      U8(uint8_t(v) | 0x80);
      v >>= 7;
    }
    U8(uint8_t(v));
  }
  // Interleaves the signs so that small negatives stay short: -1 becomes 1, 1 becomes 2, -2
  // becomes 3.
  void VarS(int64_t v) { VarU((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
  void Bytes(const QByteArray& b) {
    VarU(uint64_t(b.size()));
    out_->append(b);
  }
  void String(const QString& s) { Bytes(s.toUtf8()); }

 private:
  void Raw(const void* p, size_t n) { out_->append(static_cast<const char*>(p), qsizetype(n)); }
  QByteArray* out_;
};

class ByteReader {
 public:
  // Keeps pointers into the caller's data, which must outlive the reader.
  ByteReader(const char* data, qsizetype size) : p_(data), end_(data + size) {}
  explicit ByteReader(const QByteArray& b) : ByteReader(b.constData(), b.size()) {}

  uint8_t U8() {
    Need(1);
    return uint8_t(*p_++);
  }
  uint16_t U16() { return Raw<uint16_t>(); }
  uint32_t U32() { return Raw<uint32_t>(); }
  uint64_t U64() { return Raw<uint64_t>(); }
  float F32() { return Raw<float>(); }
  double F64() { return Raw<double>(); }
  uint64_t VarU() {
    uint64_t v = 0;
    // Ten bytes at most, with shifts from 0 to 63; a tenth byte that still announces more is
    // refused.
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = U8();
      v |= uint64_t(b & 0x7f) << shift;
      if (!(b & 0x80)) {
        return v;
      }
    }
    Fail();
  }
  int64_t VarS() {
    const uint64_t u = VarU();
    return int64_t(u >> 1) ^ -int64_t(u & 1);
  }
  // A count of things that each take at least `minBytes`; refuses counts the data cannot hold.
  uint32_t Count(size_t minBytes = 1) {
    const uint64_t n = VarU();
    // Dividing avoids the overflow a product could have: 100 bytes left at 11 each allow a count
    // of 9.
    if (n > uint64_t(end_ - p_) / (minBytes ? minBytes : 1)) {
      Fail();
    }
    return uint32_t(n);
  }
  QByteArray Bytes() {
    // Count has already ensured that n bytes remain, so no further check is needed.
    const uint32_t n = Count();
    QByteArray b(p_, n);
    p_ += n;
    return b;
  }
  QString String() {
    const uint32_t n = Count();
    QString s = QString::fromUtf8(p_, n);
    p_ += n;
    return s;
  }
  bool AtEnd() const { return p_ == end_; }

  [[noreturn]] static void Fail() {
    throw Exception(
        QStringLiteral("El reporte preparado está dañado: su contenido no es legible."));
  }

 private:
  void Need(size_t n) const {
    if (size_t(end_ - p_) < n) {
      Fail();
    }
  }
  template <typename T>
  T Raw() {
    Need(sizeof(T));
    T v;
    // Copied rather than cast, since p_ may not be aligned for T.
    std::memcpy(&v, p_, sizeof(T));
    p_ += sizeof(T);
    return v;
  }
  const char* p_;
  const char* end_;
};

}  // namespace orvane::reporting::detail
