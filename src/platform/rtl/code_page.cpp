#include "platform/rtl/code_page.h"

namespace orvane::rtl {

namespace {

// Characters of the bytes 0x80 to 0x9F; the free bytes keep their own number.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte of a character, or -1.
int ByteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == c) return 0x80 + i;
  }
  return -1;
}

}  // namespace

QString DecodeWindows1252(QByteArrayView bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  QChar* p = out.data();
  for (char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    *p++ = QChar(u >= 0x80 && u < 0xA0 ? kHighControls[u - 0x80] : char16_t(u));
  }
  return out;
}

namespace {

// Calls f with the byte of each character (-1 when the code page lacks it).
template <typename F>
void ForEachByte(QStringView text, F f) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = text[i].unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      f(static_cast<int>(u));
    } else if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate()) {
      ++i;  // one character beyond 16 bits, one byte
      f(-1);
    } else {
      f(ByteOf(u));
    }
  }
}

}  // namespace

QByteArray EncodeWindows1252(QStringView text) {
  QByteArray out(text.size(), Qt::Uninitialized);
  char* p = out.data();
  ForEachByte(text, [&p](int b) { *p++ = b < 0 ? '?' : static_cast<char>(b); });
  out.truncate(p - out.data());
  return out;
}

bool FitsWindows1252(QStringView text) {
  bool fits = true;
  ForEachByte(text, [&fits](int b) { fits = fits && b >= 0; });
  return fits;
}

}  // namespace orvane::rtl
