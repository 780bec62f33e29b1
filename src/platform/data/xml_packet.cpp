// XML data packets of the client dataset: writing and reading.

#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/data/client_dataset.h"
#include "platform/data/value_coercion.h"
#include "platform/data/xml_scanner.h"
#include "platform/rtl/code_page.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"

namespace orvane::data {

using detail::RecordBlock;
using detail::RecordLayout;
using detail::Storage;
using detail::XmlScanner;

namespace {

// Row states of the packet format (bit flags).
constexpr int kRowOriginal = 1;
constexpr int kRowDeleted = 2;
constexpr int kRowInserted = 4;
// A row with this flag alone lists just the columns that differ, so it has a meaning only together
// with the row it changes.
constexpr int kRowModified = 8;
// Our addition on modified rows: the columns the change set to null (a partial row cannot say
// it otherwise). Readers that do not know it ignore it.
constexpr const char* kBlankFields = "BlankFields";

// A field named like one of the row's own attributes gets another attribute name.
bool IsRowAttribute(const QString& name) {
  // Case counts here, as it does in XML names: a field called "rowstate" does not clash with the
  // row's own attribute.
  return name == QLatin1String("RowState") || name == QLatin1String(kBlankFields);
}

// fromUtf8 drops a leading byte-order mark; in a packet it is a character of the name or value.
QString FromUtf8(const char* text) {
  QString s = QString::fromUtf8(text);
  if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) s.prepend(QChar(0xFEFF));
  return s;
}

// Callers depend on this not returning. ReadField, for one, goes on to use a type that is set only
// when the type was recognised.
[[noreturn]] void Invalid(const QString& detail) {
  throw DatabaseError(QStringLiteral("Invalid data packet: %1").arg(detail));
}

// --- types -------------------------------------------------------------------------------------

struct TypeText {
  // A null subType makes WritePacket leave the SUBTYPE attribute out.
  const char* fieldType;
  const char* subType;  // or null
};

// TypeOfText reverses this with two exceptions: OraClob is written like Memo and comes back as
// Memo, and Unknown is written like Blob and comes back as Blob.
TypeText TextOfType(FieldType type) {
  switch (type) {
    case FieldType::String: return {"string", nullptr};
    case FieldType::FixedChar: return {"string", "FixedChar"};
    case FieldType::WideString: return {"string.uni", nullptr};
    case FieldType::ShortInt: return {"i1", nullptr};
    case FieldType::Byte: return {"ui1", nullptr};
    case FieldType::Smallint: return {"i2", nullptr};
    case FieldType::Word: return {"ui2", nullptr};
    case FieldType::Integer: return {"i4", nullptr};
    case FieldType::LongWord: return {"ui4", nullptr};
    case FieldType::LargeInt: return {"i8", nullptr};
    case FieldType::AutoInc: return {"i4", "Autoinc"};
    case FieldType::Boolean: return {"boolean", nullptr};
    case FieldType::Float: return {"r8", nullptr};
    case FieldType::Currency: return {"r8", "Money"};
    case FieldType::BCD: return {"fixed", nullptr};
    case FieldType::Date: return {"date", nullptr};
    case FieldType::Time: return {"time", nullptr};
    case FieldType::DateTime: return {"dateTime", nullptr};
    case FieldType::Memo:
    case FieldType::OraClob: return {"bin.hex", "Text"};
    case FieldType::WideMemo: return {"bin.hex", "WideText"};
    case FieldType::Blob:
    case FieldType::Unknown: return {"bin.hex", "Binary"};
  }
  return {"bin.hex", "Binary"};
}

bool Same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// An absent subtype must arrive as "", not null, because it goes to strcmp. More names are
// understood than TextOfType writes, among them "r4", "ui8" and "SQLdateTime". On false, *type is
// left unset.
bool TypeOfText(const char* fieldType, const char* subType, FieldType* type) {
  if (Same(fieldType, "string")) {
    *type = Same(subType, "FixedChar") ? FieldType::FixedChar : FieldType::String;
  } else if (Same(fieldType, "string.uni")) {
    *type = Same(subType, "WideText") ? FieldType::WideMemo : FieldType::WideString;
  } else if (Same(fieldType, "i1")) {
    *type = FieldType::ShortInt;
  } else if (Same(fieldType, "ui1")) {
    *type = FieldType::Byte;
  } else if (Same(fieldType, "i2")) {
    *type = FieldType::Smallint;
  } else if (Same(fieldType, "ui2")) {
    *type = FieldType::Word;
  } else if (Same(fieldType, "i4")) {
    *type = Same(subType, "Autoinc") ? FieldType::AutoInc : FieldType::Integer;
  } else if (Same(fieldType, "ui4")) {
    *type = FieldType::LongWord;
  } else if (Same(fieldType, "i8") || Same(fieldType, "ui8")) {
    *type = FieldType::LargeInt;
  } else if (Same(fieldType, "boolean")) {
    *type = FieldType::Boolean;
  } else if (Same(fieldType, "r8") || Same(fieldType, "r4")) {
    *type = Same(subType, "Money") ? FieldType::Currency : FieldType::Float;
  } else if (Same(fieldType, "fixed") || Same(fieldType, "fixedFMT")) {
    *type = FieldType::BCD;
  } else if (Same(fieldType, "date")) {
    *type = FieldType::Date;
  } else if (Same(fieldType, "time")) {
    *type = FieldType::Time;
  } else if (Same(fieldType, "dateTime") || Same(fieldType, "SQLdateTime")) {
    *type = FieldType::DateTime;
  } else if (Same(fieldType, "bin.hex")) {
    if (Same(subType, "Text"))
      *type = FieldType::Memo;
    else if (Same(subType, "WideText"))
      *type = FieldType::WideMemo;
    else
      *type = FieldType::Blob;
  } else {
    return false;
  }
  return true;
}

// A letter that every XML parser takes in a name: ASCII letters, and the letters of the Latin
// blocks (á, ñ, ü…); "²", "ª" or "Ⅰ" count as letters or numbers for Qt but not for every parser.
bool IsNameLetter(QChar c) {
  const char16_t u = c.unicode();
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
  // U+00D7 and U+00F7 are the multiplication and division signs, which sit in the middle of the
  // accented letters.
  return u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7 && c.isLetter();
}

bool IsNameChar(QChar c) {
  return IsNameLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
         c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

// Attribute names are XML names; a field whose name is not one gets a made-up attribute name
// and keeps its own in "fieldname".
bool IsXmlName(const QString& name) {
  if (name.isEmpty()) return false;
  if (!IsNameLetter(name[0]) && name[0] != QLatin1Char('_')) return false;
  for (QChar c : name) {
    if (!IsNameChar(c)) return false;
  }
  return !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

// Replaces what cannot stand in a name, and also '-' and '.', by an underscore: "Unit Price" gives
// "Unit_Price", "2nd" gives "_2nd" and an empty name gives "_". Different names can end up alike
// ("A B" and "A-B"), so WritePacket still has to make the result unique.
QString XmlNameFor(const QString& name) {
  QString out;
  for (QChar c : name) {
    out += IsNameChar(c) && c != QLatin1Char('-') && c != QLatin1Char('.') ? c : QLatin1Char('_');
  }
  if (out.isEmpty() || !IsNameLetter(out[0])) out.prepend(QLatin1Char('_'));
  return out;
}

// --- writing -----------------------------------------------------------------------------------

void AppendInt(QByteArray& out, int64_t value) {
  // The longest value, the most negative 64-bit integer, takes 20 characters. to_chars writes no
  // terminating zero, hence the append by length.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end - buffer);
}

// Without a format or precision, to_chars picks the shortest text that reads back to the same
// double, so 0.1 is written as 0.1. It ignores the locale, so the decimal point cannot turn into a
// comma.
void AppendDouble(QByteArray& out, double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end - buffer);
}

// Works on the scaled integer, so no rounding through a double takes place. For -12500 it writes
// the sign, then 1 for the whole part, then the fraction 2500 without its trailing zeros: -1.25.
void AppendCurrency(QByteArray& out, int64_t scaled) {
  // The sign is removed in unsigned arithmetic because the most negative value has no positive
  // counterpart in int64_t.
  const uint64_t magnitude = scaled < 0 ? 0ULL - static_cast<uint64_t>(scaled) : scaled;
  if (scaled < 0) out.append('-');
  AppendInt(out, static_cast<int64_t>(magnitude / 10000));
  uint64_t fraction = magnitude % 10000;
  if (fraction == 0) return;
  char digits[5] = {char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                    char('0' + fraction / 10 % 10), char('0' + fraction % 10), 0};
  // The fraction is not zero at this point, so the loop that drops trailing zeros stops at a real
  // digit. 500 has the digits 0500 and is written as .05.
  int length = 4;
  while (digits[length - 1] == '0') --length;
  out.append('.');
  out.append(digits, length);
}

// Fills the field from the right and pads with zeros: 7 at width 3 becomes 007. Digits beyond the
// width are dropped, and the width may not exceed the 8-byte buffer.
void AppendDigits(QByteArray& out, int value, int width) {
  char buffer[8];
  for (int i = width - 1; i >= 0; --i) {
    buffer[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(buffer, width);
}

void AppendDateTime(QByteArray& out, double value, bool date, bool time) {
  const rtl::DateParts p = rtl::DecodeDateTime(value);
  if (date) {
    AppendDigits(out, p.year, 4);
    AppendDigits(out, p.month, 2);
    AppendDigits(out, p.day, 2);
  }
  if (date && time) out.append('T');
  if (time) {
    AppendDigits(out, p.hour, 2);
    out.append(':');
    AppendDigits(out, p.minute, 2);
    out.append(':');
    AppendDigits(out, p.second, 2);
    // Milliseconds follow the seconds without a point. 5 March 2024, 14:07:09.250 is written as
    // 20240305T14:07:09250, a form ParseDateTime reads back.
    AppendDigits(out, p.msec, 3);
  }
}

// XML 1.0 has no way to carry the other control characters (not even as references), nor
// U+FFFE, U+FFFF and unpaired surrogates: they are written as U+FFFD, the replacement character.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Escapes one character of an attribute value (code point below 0x80).
inline void AppendAscii(QByteArray& out, char c) {
  switch (c) {
    case '&': out.append("&amp;", 5); break;
    case '<': out.append("&lt;", 4); break;
    case '>': out.append("&gt;", 4); break;
    case '"': out.append("&quot;", 6); break;
    case '\t': out.append("&#9;", 4); break;   // line breaks and tabs survive attribute
    case '\n': out.append("&#10;", 5); break;  // normalisation only as references
    case '\r': out.append("&#13;", 5); break;
    default:
      // Tab, line feed and carriage return have been dealt with above; the control characters that
      // remain take the three-byte replacement.
      if (static_cast<unsigned char>(c) < 0x20) {
        out.append(kReplacement, 3);
      } else {
        out.append(c);
      }
  }
}

void AppendEscapedLatin1(QByteArray& out, const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      AppendAscii(out, static_cast<char>(c));
    } else {
      // Characters from 0x80 to 0xFF need two bytes of UTF-8: 0xE9 splits into 3 and 0x29 and goes
      // out as C3 A9.
      out.append(static_cast<char>(0xC0 | (c >> 6)));
      out.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

void AppendEscapedUtf16(QByteArray& out, const QChar* text, int length) {
  for (int i = 0; i < length; ++i) {
    uint32_t c = text[i].unicode();
    if (c < 0x80) {
      AppendAscii(out, static_cast<char>(c));
      continue;
    }
    // A complete pair has to be recognised before the lone-surrogate test, which would match its
    // first half too. The increment consumes the second half: D83D DE00 becomes U+1F600 and is
    // written as F0 9F 98 80.
    if (QChar::isHighSurrogate(c) && i + 1 < length && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[++i].unicode());
    } else if (QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
      c = 0xFFFD;
    }
    // The code point sets the number of bytes: two below 0x800, three below 0x10000, four above.
    // Each trailing byte carries six bits.
    if (c < 0x800) {
      out.append(static_cast<char>(0xC0 | (c >> 6)));
      out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.append(static_cast<char>(0xE0 | (c >> 12)));
      out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.append(static_cast<char>(0xF0 | (c >> 18)));
      out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

void AppendEscaped(QByteArray& out, const QString& text) {
  AppendEscapedUtf16(out, text.constData(), static_cast<int>(text.size()));
}

// Only the value is escaped; the name is written as given and must already be a valid attribute
// name.
void AppendAttribute(QByteArray& out, const char* name, const QString& value) {
  out.append(' ');
  out.append(name);
  out.append("=\"", 2);
  AppendEscaped(out, value);
  out.append('"');
}

// The position in the vector is the column number in the record layout. The attribute is kept as
// UTF-8 so that it is not converted again for each row.
struct PacketColumn {
  FieldType type;
  QByteArray attribute;
};

// Texts, memos among them, are written as attribute text; only binary fields as base64.
void AppendValue(QByteArray& out, const RecordLayout& layout, const uint8_t* block, int column,
                 FieldType type) {
  switch (layout.StorageAt(column)) {
    case Storage::Text: {
      const detail::TextView t = layout.ReadText(block, column);
      if (t.latin1) {
        AppendEscapedLatin1(out, t.data, t.length);
      } else {
        AppendEscapedUtf16(out, reinterpret_cast<const QChar*>(t.data), t.length);
      }
      break;
    }
    case Storage::Bytes:
      out.append(layout.ReadBytes(block, column).toByteArray().toBase64());
      break;
    case Storage::Bool: out.append(layout.ReadInt(block, column) ? "TRUE" : "FALSE"); break;
    case Storage::Double: AppendDouble(out, layout.ReadDouble(block, column)); break;
    case Storage::Currency: AppendCurrency(out, layout.ReadCurrency(block, column)); break;
    case Storage::Date:
      // The storage is the same for the three date kinds, so the field type decides which parts
      // are written: a Date has no time, a Time no date, and a DateTime both.
      AppendDateTime(out, layout.ReadDouble(block, column), type != FieldType::Time,
                     type != FieldType::Date);
      break;
    default: AppendInt(out, layout.ReadInt(block, column)); break;
  }
}

// Without an original the row is complete, and a null column is shown by leaving its attribute
// out. With one, a missing attribute means "unchanged", so columns that became null are gathered
// in blanks. If Name changes to B and Price becomes null, the row has Name="B" and
// BlankFields="Price".
void AppendRow(QByteArray& out, const RecordLayout& layout,
               const std::vector<PacketColumn>& columns, const uint8_t* block, int rowState,
               const uint8_t* original) {
  out.append("<ROW", 4);
  if (rowState != 0) {
    out.append(" RowState=\"", 11);
    AppendInt(out, rowState);
    out.append('"');
  }
  QByteArray blanks;
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    // This test comes before the null test, so a column that was null and still is does not reach
    // the blank list.
    if (original && layout.Compare(block, original, c) == 0) continue;  // unchanged
    if (layout.IsNull(block, c)) {
      if (original) {
        // A space can separate the names because attribute names contain none; ReadRow splits the
        // list on it.
        if (!blanks.isEmpty()) blanks.append(' ');
        blanks.append(columns[static_cast<size_t>(c)].attribute);
      }
      continue;
    }
    out.append(' ');
    out.append(columns[static_cast<size_t>(c)].attribute);
    out.append("=\"", 2);
    AppendValue(out, layout, block, c, columns[static_cast<size_t>(c)].type);
    out.append('"');
  }
  if (!blanks.isEmpty()) {
    out.append(' ');
    out.append(kBlankFields);
    out.append("=\"", 2);
    out.append(blanks);
    out.append('"');
  }
  out.append("/>", 2);
}

// --- reading -----------------------------------------------------------------------------------

// An optional '-' and up to 15 digits, the common form of numbers in a packet, read faster than
// from_chars does and to the same value; false for any other text.
bool ShortInteger(const char* text, const char* end, bool* negative, uint64_t* value) {
  *negative = text < end && *text == '-';
  if (*negative) ++text;
  // Fifteen digits stay below 2^53, so v cannot overflow and ParseDouble can convert it exactly.
  // Empty text and a lone minus sign are refused here as well.
  if (text == end || end - text > 15) return false;
  uint64_t v = 0;
  for (; text < end; ++text) {
    // The subtraction is unsigned, so a character below '0' wraps to a large number and a single
    // comparison rejects both sides of the digit range.
    const unsigned d = static_cast<unsigned char>(*text) - '0';
    if (d > 9) return false;
    v = v * 10 + d;
  }
  *value = v;
  return true;
}

bool ParseInt(const char* text, size_t length, int64_t* value) {
  const char* end = text + length;
  bool negative;
  uint64_t magnitude;
  if (ShortInteger(text, end, &negative, &magnitude)) {
    *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
  }
  // Takes longer numbers and gives the verdict on odd ones. The whole text must be used up, so
  // "12a" fails, as do an empty text, a leading plus and a number beyond 64 bits.
  const auto r = std::from_chars(text, end, *value);
  return r.ec == std::errc() && r.ptr == end;
}

bool ParseDouble(const char* text, size_t length, double* value) {
  const char* end = text + length;
  // from_chars accepts no plus sign, so it is stepped over first. The character is read even when
  // length is 0, so the text must be zero-terminated.
  if (*text == '+') ++text;
  bool negative;
  uint64_t magnitude;
  if (ShortInteger(text, end, &negative, &magnitude)) {
    const double d = static_cast<double>(magnitude);  // exact below 2^53
    *value = negative ? -d : d;
    return true;
  }
  // Reached for fractions, exponents and long numbers, such as 1.25 or 1e-7.
  const auto r = std::from_chars(text, end, *value);
  return r.ec == std::errc() && r.ptr == end;
}

// Reads n digits.
bool Digits(const char*& p, int n, int* value) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    // The terminating zero is not a digit, so a short text ends the loop before anything behind it
    // is read. p moves only after all n digits were found.
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
  }
  p += n;
  *value = v;
  return true;
}

// Dates as YYYYMMDD or YYYY-MM-DD; times as HH:NN:SS, then optional milliseconds written right
// after the seconds or after a point; both joined by "T" (or a blank).
bool ParseDateTime(const char* text, FieldType type, double* value) {
  const char* p = text;
  while (*p == ' ') ++p;
  double date = 0, time = 0;
  // A time has a colon in third place, a date a digit: "12:30:00" is taken as a time and
  // "20240305" as a date. Text under eight characters, such as "12:30", goes straight to the time
  // part.
  const bool hasDate = std::strlen(p) >= 8 && p[2] != ':';
  if (hasDate) {
    int y = 0, m = 0, d = 0;
    if (!Digits(p, 4, &y)) return false;
    if (*p == '-' || *p == '/') ++p;
    if (!Digits(p, 2, &m)) return false;
    if (*p == '-' || *p == '/') ++p;
    if (!Digits(p, 2, &d)) return false;
    if (!rtl::TryEncodeDate(y, m, d, &date)) return false;
    if (*p == 'T' || *p == ' ') ++p;
  }
  if (*p) {
    int h = 0, n = 0, s = 0, z = 0;
    if (!Digits(p, 2, &h)) return false;
    if (*p == ':') ++p;
    if (!Digits(p, 2, &n)) return false;
    // Seconds may be missing: "12:30" leaves s and z at 0.
    if (*p) {
      if (*p == ':') ++p;
      if (!Digits(p, 2, &s)) return false;
      if (*p == '.' || *p == ',') ++p;
      if (*p) {
        int digits = 0;
        z = 0;
        while (p[digits] >= '0' && p[digits] <= '9') ++digits;
        if (digits == 0) return false;
        int ms = 0;
        const char* q = p;
        // The first three digits count and shorter fractions are scaled up: "5" means 500 ms, "25"
        // means 250, and "1234567" gives 123 with the rest skipped.
        Digits(q, std::min(digits, 3), &ms);
        for (int i = digits; i < 3; ++i) ms *= 10;
        z = ms;
        p += digits;
      }
    }
    while (*p == ' ') ++p;
    // Anything left after the time and trailing blanks makes the whole value invalid.
    if (*p) return false;
    if (!rtl::TryEncodeTime(h, n, s, z, &time)) return false;
  }
  // The half the column does not keep is dropped, but only after it was parsed: a Date column
  // given a malformed time is still refused.
  switch (type) {
    case FieldType::Date: *value = date; break;
    case FieldType::Time: *value = time; break;
    default: *value = rtl::ComposeDateTime(date, time); break;
  }
  return true;
}

// The general path from attribute text to value, used for change rows and for whatever ReadCell
// turns down. False means the text does not fit the type, and ReadRow then raises the error with
// the field and row. Text must be zero-terminated.
bool ParseValue(const FieldDef& def, const char* text, Variant* value) {
  switch (def.DataType) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Memo:  // memos carry their text as the attribute's text
    case FieldType::WideMemo:
    case FieldType::OraClob: *value = Variant(FromUtf8(text)); return true;
    case FieldType::Blob: {
      // fromRawData wraps the text without copying it. Decoding stops at the first invalid
      // character, so damaged content is reported instead of being shortened unnoticed.
      const auto decoded = QByteArray::fromBase64Encoding(
          QByteArray::fromRawData(text, static_cast<qsizetype>(std::strlen(text))),
          QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) return false;
      *value = Variant(*decoded);
      return true;
    }
    case FieldType::Boolean:
      if (Same(text, "TRUE") || Same(text, "true") || Same(text, "True") || Same(text, "1")) {
        *value = Variant::FromBool(true);
      } else if (Same(text, "FALSE") || Same(text, "false") || Same(text, "False") ||
                 Same(text, "0")) {
        *value = Variant::FromBool(false);
      } else {
        return false;
      }
      return true;
    case FieldType::Float:
    case FieldType::BCD:
    case FieldType::Currency: {
      double d = 0;
      if (!ParseDouble(text, std::strlen(text), &d)) return false;
      *value =
          def.DataType == FieldType::Currency ? Variant::FromCurrency(d) : Variant::FromDouble(d);
      return true;
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
      double d = 0;
      if (!ParseDateTime(text, def.DataType, &d)) return false;
      *value = Variant::FromDate(d);
      return true;
    }
    default: {
      int64_t i = 0;
      if (!ParseInt(text, std::strlen(text), &i)) return false;
      // Coerce checks the range of the column's integer type: 300 for a Byte column raises
      // ConvertError, which becomes a plain false so that the caller can name the row.
      try {
        *value = detail::Coerce(def.DataType, 0, Variant::FromInt64(i), def.Name);
      } catch (const ConvertError&) {
        return false;  // out of the column's range
      }
      return true;
    }
  }
}

// How a column's attribute text goes straight into a record's cell.
enum class Direct : uint8_t { No, Text, Integer, Real, Date };

// The cell of an attribute's text, pointing into the text; false when the value needs the
// conversion through a Variant (characters beyond Latin-1, a text longer than the column, a
// kind not read directly, a value that does not parse: the Variant path reports it).
bool ReadCell(const FieldDef& def, Direct kind, const XmlScanner::Attribute& value,
              detail::Cell* cell) {
  using Form = detail::Cell::Form;
  const char* text = value.value;
  const size_t bytes = value.length;
  switch (kind) {
    case Direct::No: return false;
    case Direct::Text: {
      // The length is passed on as an int below, so longer texts take the other path.
      if (bytes > size_t{INT32_MAX}) return false;
      const int chars = value.ascii ? static_cast<int>(bytes)
                                    : detail::Utf8Latin1Length(text, static_cast<int>(bytes));
      // A count of -1 means a character beyond Latin-1 or malformed UTF-8. Texts over the column's
      // size are left to the Variant path, where Coerce cuts them.
      if (chars < 0 || (def.Size > 0 && chars > def.Size)) return false;
      // As many characters as bytes means pure ASCII, which Encode can copy in one go. "é" has 1
      // character in 2 bytes and must be folded.
      cell->form = size_t(chars) == bytes ? Form::Latin1 : Form::Utf8Latin1;
      cell->data = text;
      cell->length = static_cast<uint32_t>(chars);
      cell->bytes = static_cast<uint32_t>(bytes);
      return true;
    }
    case Direct::Integer: {
      // The limits are inclusive, and LargeInt keeps the full 64-bit range. Encode narrows
      // integers without checking, so a value out of range has to be stopped here.
      int64_t low = INT64_MIN, high = INT64_MAX;
      switch (def.DataType) {
        case FieldType::ShortInt: low = INT8_MIN, high = INT8_MAX; break;
        case FieldType::Byte: low = 0, high = UINT8_MAX; break;
        case FieldType::Smallint: low = INT16_MIN, high = INT16_MAX; break;
        case FieldType::Word: low = 0, high = UINT16_MAX; break;
        case FieldType::Integer:
        case FieldType::AutoInc: low = INT32_MIN, high = INT32_MAX; break;
        case FieldType::LongWord: low = 0, high = UINT32_MAX; break;
        default: break;
      }
      // On failure the cell may already hold the parsed number, but its form is untouched; ReadRow
      // replaces the whole cell or raises an error.
      if (!ParseInt(text, bytes, &cell->integer) || cell->integer < low || cell->integer > high)
        return false;
      cell->form = Form::Integer;
      return true;
    }
    case Direct::Real:
      if (!ParseDouble(text, bytes, &cell->real)) return false;
      cell->form = Form::Real;
      return true;
    case Direct::Date:
      // The date goes into the cell as a double, the form Encode expects for Date storage.
      if (!ParseDateTime(text, def.DataType, &cell->real)) return false;
      cell->form = Form::Real;
      return true;
  }
  return false;
}

// A packet in the system's single-byte code page: one that names it (or Latin-1, which Windows
// programs write for it), or one that names no encoding and is not valid UTF-8 (the platform's
// plain XML files carry their accents as single bytes without saying so).
bool IsSingleBytePacket(const char* data, size_t size) {
  if (size >= 2 && (static_cast<unsigned char>(data[0]) >= 0xFE || data[1] == 0)) {
    return false;  // UTF-16 or UTF-32: the parser finds those itself
  }
  // The declaration stands at the very start, so a short prefix is enough to look for it.
  const std::string_view head(data, std::min<size_t>(size, 256));
  std::string encoding;
  if (head.starts_with("<?xml")) {
    const size_t end = head.find("?>");
    const std::string_view declaration = head.substr(0, end);
    const size_t at = declaration.find("encoding");
    if (at != std::string_view::npos) {
      // The value may be in either kind of quote, and it ends at the next quote of the same kind.
      // If one is missing, the packet counts as naming no encoding.
      const size_t open = declaration.find_first_of("\"'", at);
      const size_t close = open == std::string_view::npos
                               ? std::string_view::npos
                               : declaration.find(declaration[open], open + 1);
      if (close != std::string_view::npos) {
        for (char c : declaration.substr(open + 1, close - open - 1)) {
          // Lower-cased so that "Windows-1252" and "WINDOWS-1252" compare alike below.
          encoding += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
      }
    }
  }
  if (encoding == "windows-1252" || encoding == "cp1252" || encoding == "iso-8859-1" ||
      encoding == "latin1" || encoding == "iso_8859-1") {
    return true;
  }
  // An encoding named but not listed above settles the matter without looking at the content.
  if (!encoding.empty()) return false;
  QStringDecoder utf8(QStringDecoder::Utf8);
  // Only the validity counts; decoding in pieces keeps the memory small.
  for (size_t at = 0; at < size; at += 1 << 20) {
    // The decoder keeps its state between calls, so a character split across two pieces of 1 MiB
    // is not mistaken for an error.
    const size_t length = std::min<size_t>(size - at, 1 << 20);
    const QString piece = utf8(QByteArrayView(data + at, static_cast<qsizetype>(length)));
    if (utf8.hasError()) return true;
  }
  return false;
}

// The change log of a packet: triples of a row number, the number of the row it changes (0 for
// none) and its state. Gives the rows that hold changes of another row; nothing for a log it
// cannot read.
std::unordered_map<int, int> ChangedRowsOf(const char* log) {
  // From "1 0 4 3 2 8" come the triples (1, 0, 4) and (3, 2, 8). The first lacks the modified
  // flag; the second records that row 3 changes row 2.
  std::unordered_map<int, int> changed;
  std::vector<int64_t> numbers;
  const char* p = log;
  const char* end = log + std::strlen(log);
  while (p < end) {
    while (p < end && *p == ' ') ++p;
    if (p == end) break;
    int64_t value = 0;
    const auto r = std::from_chars(p, end, value);
    // Anything that is not a number followed by a space or the end discards the whole log. Half a
    // log could pair a change with the wrong row.
    if (r.ec != std::errc() || (r.ptr < end && *r.ptr != ' ')) return {};
    numbers.push_back(value);
    p = r.ptr;
  }
  // An incomplete triple at the end is ignored.
  for (size_t i = 0; i + 2 < numbers.size(); i += 3) {
    if ((numbers[i + 2] & kRowModified) && numbers[i + 1] > 0 && numbers[i] <= INT32_MAX &&
        numbers[i + 1] <= INT32_MAX) {
      // emplace keeps the first entry when a row number is logged twice.
      changed.emplace(static_cast<int>(numbers[i]), static_cast<int>(numbers[i + 1]));
    }
  }
  return changed;
}

bool IsTrue(const char* text) {
  return Same(text, "true") || Same(text, "TRUE") || Same(text, "True") || Same(text, "1");
}

// Names are short: a call of memcmp costs more than comparing them in two loads.
inline bool SameName(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  const auto load64 = [](const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  const auto load32 = [](const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  if (n > 16) return std::memcmp(x, y, n) == 0;
  // Two loads that may overlap cover the whole name: for 10 characters they read bytes 0 to 7 and
  // 2 to 9. The four-byte version below does the same for 4 to 7 characters.
  if (n >= 8) return load64(x) == load64(y) && load64(x + n - 8) == load64(y + n - 8);
  if (n >= 4) return load32(x) == load32(y) && load32(x + n - 4) == load32(y + n - 4);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// The value of an element's first attribute of that name, or "" when it has none.
const char* AttributeValue(const std::vector<XmlScanner::Attribute>& attributes,
                           std::string_view name) {
  for (const XmlScanner::Attribute& a : attributes) {
    if (a.name == name) return a.value;
  }
  // An empty text instead of null lets callers compare, measure or parse the result directly.
  return "";
}

// Leading digits, as sizes are read: blanks and a sign before them, anything after them ignored,
// 0 when there are none.
int LeadingInt(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n') ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  int64_t value = 0;
  // The value is held at INT32_MAX while digits go on, so a long number cannot overflow. "10,2"
  // gives 10.
  for (; *text >= '0' && *text <= '9'; ++text)
    value = std::min<int64_t>(value * 10 + (*text - '0'), INT32_MAX);
  return static_cast<int>(negative ? -value : value);
}

// The record as the dataset will receive it. The original is filled only for modified rows.
struct PendingRow {
  RecordBlock block;
  data::UpdateStatus status;
  RecordBlock original;
};

// Reads a packet in one pass over its bytes: the fields of METADATA, then each ROW of ROWDATA
// straight into a record block. Rows are kept aside, so that a bad packet changes nothing.
class PacketReader {
 public:
  PacketReader(char* data, size_t size) : xml_(data, size) {}
  void Read();

  data::FieldDefs columns;
  std::vector<PendingRow> rows;

 private:
  void ReadMetadata();
  void ReadField();
  void PrepareRows();
  void ReadRows();
  void ReadRow();

  XmlScanner xml_;
  std::vector<std::string> attributes_;  // of each column
  // The keys are views into the strings of attributes_, so that vector must not change once
  // PrepareRows has filled this map.
  std::unordered_map<std::string_view, int> columnOf_;
  bool sawFields_ = false;
  // Our packets put a row's changes right after its original; other writers may put them
  // anywhere and say in the change log of PARAMS which row each one changes.
  std::unordered_map<int, int> changedRows_;

  RecordLayout layout_;
  std::vector<Direct> direct_;
  // values_ serves change rows and cells_ the complete ones. Both are reused from row to row, and
  // a text cell may point into values_, so an entry must stay as it is until the row is encoded.
  VariantList values_;
  std::vector<detail::Cell> cells_;
  RecordBlock original_;  // of a modified row, waiting for its changes
  int originalRow_ = 0;
  // Rows are numbered from 1, as the change log refers to them; the entry at 0 is filler that lets
  // the row number serve as the index.
  std::vector<int> pendingOf_{-1};  // row number -> its entry in rows (-1: none yet)
  int rowNumber_ = 0;
};

// Walks the top two levels of the document. Rows can be encoded only once the fields are known, so
// a ROWDATA that comes before METADATA is marked and skipped, and the reader returns to it after
// the rest.
void PacketReader::Read() {
  using Token = XmlScanner::Token;
  bool packet = false, metadata = false, rowData = false;
  std::optional<XmlScanner::Mark> rowsLater;  // a ROWDATA before the fields
  for (Token t; (t = xml_.Next()) != Token::Eof;) {
    if (t != Token::Start) continue;
    // Only the first DATAPACKET, its first METADATA and its first ROWDATA count.
    const std::string_view name = xml_.Name();
    if (xml_.Depth() == 1 && !packet && name == "DATAPACKET") {
      packet = true;
    } else if (xml_.Depth() == 2 && !metadata && name == "METADATA") {
      metadata = true;
      ReadMetadata();
    } else if (xml_.Depth() == 2 && !rowData && name == "ROWDATA") {
      rowData = true;
      if (metadata) {
        ReadRows();
      } else {
        rowsLater = xml_.Here();
        xml_.SkipContent();
      }
    } else {
      // Other elements, including a second METADATA or ROWDATA, are passed over with all they
      // contain.
      xml_.SkipContent();
    }
  }
  if (!packet) Invalid(QStringLiteral("no DATAPACKET element"));
  if (!metadata) Invalid(QStringLiteral("no METADATA/FIELDS element"));
  if (rowsLater) {
    // Going back waits until both checks above have passed, since ReadRow relies on the columns,
    // layout and change log set up by ReadMetadata.
    xml_.Return(*rowsLater);
    ReadRows();
  }
}

void PacketReader::ReadMetadata() {
  using Token = XmlScanner::Token;
  bool params = false;
  while (xml_.Next() == Token::Start) {
    if (!sawFields_ && xml_.Name() == "FIELDS") {
      sawFields_ = true;
      while (xml_.Next() == Token::Start) {
        if (xml_.Name() == "FIELD") ReadField();
        // ReadField looks only at the attributes; whatever the element contains is skipped here,
        // for fields and unknown elements alike.
        xml_.SkipContent();
      }
    } else {
      if (!params && xml_.Name() == "PARAMS") {
        params = true;
        // The log must be known before the first row is read, because ReadRow consults it as it
        // goes.
        changedRows_ = ChangedRowsOf(AttributeValue(xml_.Attributes(), "CHANGE_LOG"));
      }
      xml_.SkipContent();
    }
  }
  if (!sawFields_) Invalid(QStringLiteral("no METADATA/FIELDS element"));
  if (columns.IsEmpty()) Invalid(QStringLiteral("no fields"));
  // Runs after the loop, when the last field has been added: the layout and the lookup map cover
  // the whole column list.
  PrepareRows();
}

void PacketReader::ReadField() {
  const auto& a = xml_.Attributes();
  const char* attribute = AttributeValue(a, "attrname");
  if (!*attribute) Invalid(QStringLiteral("a FIELD without attrname"));
  const char* ownName = AttributeValue(a, "fieldname");
  // "fieldname" is present when the real name could not serve as an attribute. Otherwise the
  // attribute name is the field name.
  const QString name = FromUtf8(*ownName ? ownName : attribute);
  FieldType type;
  if (!TypeOfText(AttributeValue(a, "fieldtype"), AttributeValue(a, "SUBTYPE"), &type)) {
    Invalid(QStringLiteral("unknown field type '%1' of field '%2'")
                .arg(QString::fromUtf8(AttributeValue(a, "fieldtype")), name));
  }
  int width = LeadingInt(AttributeValue(a, "WIDTH"));
  // For this type WIDTH counts bytes, two to a character: 40 becomes a size of 20. WritePacket
  // doubles it again.
  if (type == FieldType::WideString) width /= 2;
  if (columns.IndexOf(name) >= 0) Invalid(QStringLiteral("duplicate field name '%1'").arg(name));
  FieldDef& def = columns.Add(name, type, width);
  def.Size = width;  // a text without WIDTH has no limit: nothing read is cut
  def.Precision = LeadingInt(AttributeValue(a, "DECIMALS"));
  def.Required = IsTrue(AttributeValue(a, "required"));
  def.ReadOnly = IsTrue(AttributeValue(a, "readonly"));
  // Added in step with columns, so the same index gives a field and its attribute.
  attributes_.emplace_back(attribute);
}

void PacketReader::PrepareRows() {
  const int n = columns.Count();
  // The first of two columns with the same attribute gets its values, as a lookup finds it.
  for (int c = 0; c < n; ++c) columnOf_.emplace(attributes_[static_cast<size_t>(c)], c);
  std::vector<FieldType> types;
  for (const FieldDef& def : columns.Items()) types.push_back(def.DataType);
  layout_.Build(types);
  values_.resize(static_cast<size_t>(n));
  cells_.resize(static_cast<size_t>(n));
  // The common columns go from the attribute's text straight into the record's cells; the others
  // (and every column of a row of changes) through a Variant.
  direct_.assign(static_cast<size_t>(n), Direct::No);
  for (int c = 0; c < n; ++c) {
    Direct& d = direct_[static_cast<size_t>(c)];
    switch (columns[c].DataType) {
      case FieldType::String:
      case FieldType::FixedChar:
      case FieldType::WideString:
      case FieldType::Memo:
      case FieldType::WideMemo:
      case FieldType::OraClob: d = Direct::Text; break;
      case FieldType::ShortInt:
      case FieldType::Byte:
      case FieldType::Smallint:
      case FieldType::Word:
      case FieldType::Integer:
      case FieldType::AutoInc:
      case FieldType::LongWord:
      case FieldType::LargeInt: d = Direct::Integer; break;
      case FieldType::Float:
      case FieldType::BCD: d = Direct::Real; break;
      case FieldType::Date:
      case FieldType::Time:
      case FieldType::DateTime: d = Direct::Date; break;
      // Boolean, Currency and Blob columns stay at No and go through ParseValue.
      default: break;
    }
  }
}

void PacketReader::ReadRows() {
  while (xml_.Next() == XmlScanner::Token::Start) {
    if (xml_.Name() == "ROW") ReadRow();
    xml_.SkipContent();
  }
  // An original still waiting at the end had no change after it, so it is an ordinary unmodified
  // row.
  if (original_) rows.push_back({std::move(original_), data::UpdateStatus::Unmodified, {}});
}

// A complete row starts from null cells and is filled from its attributes; a change row starts
// from the values of the row it changes and overwrites some. The block is encoded at the end and
// then filed: merged into an earlier entry, paired with the waiting original, held back as an
// original itself, or added as it is.
void PacketReader::ReadRow() {
  const std::vector<XmlScanner::Attribute>& attributes = xml_.Attributes();
  const int n = columns.Count();
  // Each ROW counts, originals and changes included, so that the numbers match those in the change
  // log.
  ++rowNumber_;
  pendingOf_.push_back(-1);
  int rowState = 0;
  for (const XmlScanner::Attribute& a : attributes) {
    // The first letter rules out most names before the full comparison.
    if (a.name.empty() || a.name[0] != 'R' || !SameName(a.name, "RowState")) continue;
    int64_t s = 0;
    if (!ParseInt(a.value, a.length, &s))
      Invalid(QStringLiteral("bad RowState in row %1").arg(rowNumber_));
    rowState = static_cast<int>(s);
    break;
  }
  // A deleted or inserted flag next to the modified one makes the row a complete one: 12, inserted
  // and modified, does not look for an original.
  const bool changes = (rowState & kRowModified) && !(rowState & (kRowDeleted | kRowInserted));
  int changed = -1;  // the entry of rows that a change row changes, when it is not adjacent
  // A waiting original takes precedence; the change log is consulted only when there is none.
  if (changes && !original_) {
    const auto it = changedRows_.find(rowNumber_);
    // Only an earlier row can be changed, since its entry must exist already. An original that was
    // followed by another complete row has its entry by then, because that row filed it.
    if (it != changedRows_.end() && it->second > 0 && it->second < rowNumber_) {
      changed = pendingOf_[static_cast<size_t>(it->second)];
    }
    // A change without a target cannot be completed, as its row lacks the unchanged columns. A
    // deleted target is refused too.
    if (changed < 0 || rows[static_cast<size_t>(changed)].status == data::UpdateStatus::Deleted)
      Invalid(QStringLiteral("row %1 changes a row that is not there").arg(rowNumber_));
  }
  const uint8_t* base = !changes      ? nullptr
                        : changed < 0 ? original_.Data()
                                      : rows[static_cast<size_t>(changed)].block.Data();
  if (changes) {
    for (int c = 0; c < n; ++c) {
      // Filling in the old values first means that columns the change row does not mention keep
      // them.
      values_[static_cast<size_t>(c)] = base ? layout_.Decode(base, c) : Variant::Null();
    }
  } else {
    for (detail::Cell& cell : cells_) cell.form = detail::Cell::Form::Null;  // all it reads of one
  }
  int expected = 0;
  for (const XmlScanner::Attribute& a : attributes) {
    int c;
    // Guesses that attributes come in column order, which spares the map lookup. With columns A,
    // B, C and a row that has only A and C, A is a hit, C misses the guess B and is found in the
    // map, and the guess moves on behind C.
    if (expected < n && SameName(attributes_[static_cast<size_t>(expected)], a.name)) {
      c = expected;
    } else {
      const auto it = columnOf_.find(a.name);
      if (it == columnOf_.end()) {
        if (changes && a.name == kBlankFields) {
          for (const QString& blank :
               QString::fromUtf8(a.value).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const auto b = columnOf_.find(blank.toStdString());
            // Names in the list that match no column are ignored.
            if (b != columnOf_.end()) values_[static_cast<size_t>(b->second)] = Variant::Null();
          }
        }
        continue;  // RowState, and attributes other programs add
      }
      c = it->second;
    }
    expected = c + 1;
    const FieldDef& def = columns[c];
    const auto column = static_cast<size_t>(c);
    // The quick path is for complete rows only: a change row is encoded from values_, so its
    // values have to be put there.
    if (!changes && ReadCell(def, direct_[column], a, &cells_[column])) continue;
    if (!ParseValue(def, a.value, &values_[column])) {
      Invalid(QStringLiteral("value '%1' of field '%2' in row %3")
                  .arg(QString::fromUtf8(a.value), def.Name)
                  .arg(rowNumber_));
    }
    if (IsTextType(def.DataType) && def.Size > 0) {
      // Cuts a text to the column's size, which ParseValue does not do. Columns without a size
      // skip this.
      values_[column] = detail::Coerce(def.DataType, def.Size, values_[column], def.Name);
    }
    // The cell may point into values_[column], which is not touched again before the row is
    // encoded.
    if (!changes) cells_[column] = layout_.CellOf(c, values_[column]);
  }
  RecordBlock block = changes ? layout_.Encode(values_.data()) : layout_.Encode(cells_.data());
  if (changed >= 0) {
    // The row keeps its place and its first original; an inserted row stays inserted.
    PendingRow& target = rows[static_cast<size_t>(changed)];
    if (target.status == data::UpdateStatus::Unmodified) {
      // The old block moves aside only on the first change. A second change to the same row finds
      // it Modified and replaces just the current block.
      target.original = std::move(target.block);
      target.status = data::UpdateStatus::Modified;
    }
    target.block = std::move(block);
    // A later row may name this change row as its target; it then reaches the same entry.
    pendingOf_.back() = changed;
    return;
  }
  if (changes) {
    // The original and its change become one entry, and both row numbers lead to it.
    pendingOf_.back() = pendingOf_[static_cast<size_t>(originalRow_)] =
        static_cast<int>(rows.size());
    rows.push_back({std::move(block), data::UpdateStatus::Modified, std::move(original_)});
    original_ = RecordBlock();
    return;
  }
  // A complete row shows that the waiting original has no adjacent change. It is filed as
  // unmodified before the new row, which keeps the packet's order.
  if (original_) {
    pendingOf_[static_cast<size_t>(originalRow_)] = static_cast<int>(rows.size());
    rows.push_back({std::move(original_), data::UpdateStatus::Unmodified, {}});
  }
  // Held back because the next row may be its change; its entry in pendingOf_ stays -1 until it is
  // filed.
  if (rowState & kRowOriginal && !(rowState & (kRowDeleted | kRowInserted))) {
    original_ = std::move(block);
    originalRow_ = rowNumber_;
    return;
  }
  pendingOf_.back() = static_cast<int>(rows.size());
  // Deleted wins when both flags are set, and a row without a RowState counts as unmodified.
  const data::UpdateStatus status = rowState & kRowDeleted    ? data::UpdateStatus::Deleted
                                    : rowState & kRowInserted ? data::UpdateStatus::Inserted
                                                              : data::UpdateStatus::Unmodified;
  rows.push_back({std::move(block), status, {}});
}

// UTF-16 or UTF-32, by a byte-order mark or by the first '<'.
std::optional<QStringConverter::Encoding> WideEncodingOf(const char* data, size_t size) {
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  using E = QStringConverter::Encoding;
  // Detection without a mark relies on the packet starting with '<': the zero bytes around it give
  // away the width and the byte order.
  if (size >= 4 && ((b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) ||
                    (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == '<'))) {
    return E::Utf32BE;
  }
  // UTF-32 has to be tested before UTF-16, because FF FE 00 00 also begins with the UTF-16 mark FF
  // FE.
  if (size >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                    (b[0] == '<' && b[1] == 0 && b[2] == 0 && b[3] == 0))) {
    return E::Utf32LE;
  }
  if (size >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] == '<')))
    return E::Utf16BE;
  if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == '<' && b[1] == 0)))
    return E::Utf16LE;
  return std::nullopt;
}

}  // namespace

// Writes the field list first, settling one attribute name per column, and then the rows under
// those names. With changesOnly the unmodified records are left out; the rest is the same.
QByteArray ClientDataSet::WritePacket(bool changesOnly) const {
  CheckActive();
  const RecordLayout& layout = Layout();
  const data::FieldDefs& defs = Columns();
  const std::vector<RecordRef> records = NaturalRecords(true);

  std::vector<PacketColumn> columns;
  QByteArray out;
  // Only an estimate to save reallocations; the array still grows when the rows need more.
  out.reserve(512 + static_cast<qsizetype>(records.size()) * (24 + defs.Count() * 16));
  out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
  out.append("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
  QStringList used;
  for (int c = 0; c < defs.Count(); ++c) {
    const FieldDef& def = defs[c];
    const Field* field = FindField(def.Name);
    QString attribute =
        IsXmlName(def.Name) && !IsRowAttribute(def.Name) ? def.Name : XmlNameFor(def.Name);
    // Underscores are added until the name is free: not used by an earlier column, not one of the
    // row's own attributes and not another field's real name. "A B" and "A-B" become "A_B" and
    // "A_B_", and a field called RowState becomes "RowState_".
    while (used.contains(attribute, Qt::CaseSensitive) || IsRowAttribute(attribute) ||
           (attribute != def.Name && FindField(attribute))) {
      attribute += QLatin1Char('_');
    }
    used << attribute;
    columns.push_back({def.DataType, attribute.toUtf8()});

    const TypeText type = TextOfType(def.DataType);
    out.append("<FIELD");
    if (attribute != def.Name) AppendAttribute(out, "fieldname", def.Name);
    AppendAttribute(out, "attrname", attribute);
    out.append(" fieldtype=\"");
    out.append(type.fieldType);
    out.append('"');
    if (type.subType) {
      out.append(" SUBTYPE=\"");
      out.append(type.subType);
      out.append('"');
    }
    if (IsTextType(def.DataType) || def.DataType == FieldType::BCD) {
      out.append(" WIDTH=\"");
      // Here too, the width of a wide string is given in bytes, twice its size in characters.
      AppendInt(out, def.DataType == FieldType::WideString ? 2 * def.Size : def.Size);
      out.append('"');
    }
    if (def.DataType == FieldType::BCD) {
      out.append(" DECIMALS=\"");
      AppendInt(out, def.Precision);
      out.append('"');
    }
    // The dataset's field object, when there is one, overrides the column definition.
    if (field ? field->Required() : def.Required) out.append(" required=\"true\"");
    if (field ? field->ReadOnly() : def.ReadOnly) out.append(" readonly=\"true\"");
    out.append("/>");
  }
  // PARAMS stays empty: a change row is written right behind its original, so the reader needs no
  // change log.
  out.append("</FIELDS><PARAMS/></METADATA><ROWDATA>");
  for (const RecordRef& r : records) {
    switch (r.status) {
      case data::UpdateStatus::Unmodified:
        if (!changesOnly) AppendRow(out, layout, columns, r.data, 0, nullptr);
        break;
      case data::UpdateStatus::Inserted:
        AppendRow(out, layout, columns, r.data, kRowInserted, nullptr);
        break;
      case data::UpdateStatus::Deleted:
        // A record that was edited and then deleted is written with its values from before the
        // edit.
        AppendRow(out, layout, columns, r.original ? r.original : r.data, kRowDeleted, nullptr);
        break;
      case data::UpdateStatus::Modified:
        // The order of the two rows matters: the reader holds an original back and applies the
        // next change row to it.
        AppendRow(out, layout, columns, r.original, kRowOriginal, nullptr);
        AppendRow(out, layout, columns, r.data, kRowModified, r.original);
        break;
    }
  }
  out.append("</ROWDATA></DATAPACKET>");
  return out;
}

QByteArray ClientDataSet::DataPacket() const { return WritePacket(false); }
QByteArray ClientDataSet::DeltaPacket() const { return WritePacket(true); }
QString ClientDataSet::XMLData() const { return QString::fromUtf8(WritePacket(false)); }

void ClientDataSet::SetXMLData(const QString& xml) { ReadPacketText(xml); }

void ClientDataSet::ReadPacketText(QStringView text) {
  qsizetype start = 0;
  while (start < text.size() && (text[start].isSpace() || text[start] == QChar(0xFEFF))) ++start;
  QByteArray utf8 = text.mid(start).toUtf8();
  // The caller supplied characters, not bytes, so an error position is reported in characters.
  ReadPacket(utf8.data(), static_cast<size_t>(utf8.size()), true);
}

void ClientDataSet::LoadDataPacket(QByteArrayView packet) {
  // The packet is read where it stands, and the caller's bytes stay as they are.
  QByteArray bytes(packet.data(), packet.size());
  LoadPacketBytes(bytes.data(), static_cast<size_t>(bytes.size()));
}

// Settles the encoding in steps: the wide ones first, then a UTF-8 mark, then the single-byte
// check. All but UTF-8 are decoded to text and come back through ReadPacketText, so ReadPacket
// receives UTF-8 either way.
void ClientDataSet::LoadPacketBytes(char* data, size_t size) {
  if (const auto wide = WideEncodingOf(data, size)) {
    QStringDecoder decoder(*wide);
    const QString text = decoder(QByteArrayView(data, static_cast<qsizetype>(size)));
    ReadPacketText(text);
    return;
  }
  const bool utf8Bom = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
  if (utf8Bom) data += 3, size -= 3;
  // Programs that write packets put blanks before the root; the declaration must come first.
  while (size > 0 && (*data == ' ' || *data == '\t' || *data == '\r' || *data == '\n'))
    ++data, --size;
  // A UTF-8 mark decides the encoding by itself, so the check is skipped even if the declaration
  // names another one.
  if (!utf8Bom && IsSingleBytePacket(data, size)) {
    ReadPacketText(rtl::DecodeWindows1252(QByteArrayView(data, static_cast<qsizetype>(size))));
    return;
  }
  ReadPacket(data, size, false);
}

// Everything is parsed into the reader first, and an error leaves before the dataset is touched.
// Only after that does the load begin, with the columns first and then the rows.
void ClientDataSet::ReadPacket(char* data, size_t size, bool offsetsInCharacters) {
  if (size == 0) Invalid(QStringLiteral("the packet is empty"));
  PacketReader reader(data, size);
  try {
    reader.Read();
  } catch (const detail::XmlSyntaxError& e) {
    const size_t offset =
        offsetsInCharacters
            ? static_cast<size_t>(QString::fromUtf8(data, static_cast<qsizetype>(e.offset)).size())
            : e.offset;
    Invalid(QStringLiteral("%1 at offset %2").arg(QLatin1String(e.what)).arg(offset));
  }

  // Commit.
  BeginPacketLoad(reader.columns);
  // The blocks are handed over, not copied; the reader's rows are empty afterwards.
  for (PendingRow& r : reader.rows) LoadBlock(std::move(r.block), r.status, std::move(r.original));
  // Skipped when the packet is being loaded as part of opening, which would otherwise start a
  // second Open inside the first.
  if (!Opening()) Open();
}

}  // namespace orvane::data
