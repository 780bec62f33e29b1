/*
 * Converts class identifiers between the Guid struct and the registry text form. Parsing checks
 * length and punctuation first, then reads each hexadecimal group at its fixed offset, and
 * FromString turns a failed parse into a ConvertError.
 */
#include "platform/rpc/guid.h"

#include "platform/rtl/exception.h"

namespace orvane::rpc {

namespace {

// Does no bounds check, so the caller must have checked the text length. Upper and lower case are
// both accepted: "1f" gives 1 * 16 + 15 = 31.
bool ParseHex(const QString& text, int from, int digits, uint64_t* out) {
  uint64_t value = 0;
  for (int i = from; i < from + digits; ++i) {
    const char16_t c = text[i].unicode();
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d < 0) return false;
    value = value * 16 + static_cast<uint64_t>(d);
  }
  *out = value;
  return true;
}

}  // namespace

bool Guid::TryFromString(const QString& text, Guid* out) {
  // {8-4-4-4-12}
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-') {
    return false;
  }
  // Filled separately, so *out keeps its old value when a later group fails.
  Guid g;
  uint64_t v = 0;
  if (!ParseHex(text, 1, 8, &v)) return false;
  g.d1 = static_cast<uint32_t>(v);
  if (!ParseHex(text, 10, 4, &v)) return false;
  g.d2 = static_cast<uint16_t>(v);
  if (!ParseHex(text, 15, 4, &v)) return false;
  g.d3 = static_cast<uint16_t>(v);
  // Text offsets of the two-digit bytes; the step from 22 to 25 skips the dash at 24.
  static constexpr int kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ParseHex(text, kByteAt[i], 2, &v)) return false;
    g.d4[i] = static_cast<uint8_t>(v);
  }
  *out = g;
  return true;
}

Guid Guid::FromString(const QString& text) {
  Guid g;
  if (!TryFromString(text, &g)) {
    throw ConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
  }
  return g;
}

QString Guid::ToString() const {
  // Pads with zeros to the full group width: 0x1A in four digits gives "001A".
  auto hex = [](uint64_t v, int digits) {
    return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper();
  };
  QString s = QLatin1Char('{') + hex(d1, 8) + QLatin1Char('-') + hex(d2, 4) + QLatin1Char('-') +
              hex(d3, 4) + QLatin1Char('-') + hex(d4[0], 2) + hex(d4[1], 2) + QLatin1Char('-');
  for (int i = 2; i < 8; ++i) s += hex(d4[i], 2);
  return s + QLatin1Char('}');
}

bool Guid::IsNull() const {
  if (!HeadIsZero()) return false;
  for (uint8_t b : d4) {
    if (b != 0) return false;
  }
  return true;
}

}  // namespace orvane::rpc
