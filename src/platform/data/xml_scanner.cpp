/*
 * Walks an XML buffer from tag to tag, giving the caller start and end tokens and rewriting
 * decoded attribute values in place. Next() finds the next '<' from at_ and hands the markup to
 * StartTag(), EndTag(), DocumentType() or PassOver(), which move at_ behind it. The stack open_
 * pairs end tags with start tags, and pendingEnd_ holds back the end of an empty-element tag for
 * the following call. The inner loops carry no bounds check: they rely on the NUL behind the data
 * to stop them. Names and values point into the buffer, so it must outlive them.
 */
#include "platform/data/xml_scanner.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace orvane::data::detail {

namespace {

enum : uint8_t {
  kSpace = 1,
  kNameStart = 2,
  kNameChar = 4,
  kStopDouble = 8,  // ends a run of a value in double quotes
  kStopSingle = 16,
};

// One lookup tells what a byte may be. Bytes from 0x80 up count as name characters, so UTF-8 names
// pass without being decoded. The NUL has no space or name bit but both stop bits, which is what
// halts SkipWhile() and SkipUntil() at the end of the buffer.
constexpr std::array<uint8_t, 256> kClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c : {' ', '\t', '\n', '\r'}) t[size_t(c)] |= kSpace;
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter || c == '_' || c == ':' || c >= 0x80) t[size_t(c)] |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') t[size_t(c)] |= kNameChar;
  }
  // Line ends are normalised and references resolved; the NUL is the end of the buffer.
  for (int c : {'&', '\r', '\0'}) t[size_t(c)] |= kStopDouble | kStopSingle;
  t[size_t('"')] |= kStopDouble;
  t[size_t('\'')] |= kStopSingle;
  return t;
}();

// The cast matters where char is signed: a byte such as 0xC3 would otherwise be a negative index.
inline uint8_t ClassOf(char c) { return kClass[static_cast<uint8_t>(c)]; }

// The length is compared first, so memcmp does not read past end.
bool StartsWith(const char* p, const char* end, std::string_view prefix) {
  return size_t(end - p) >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// The character of a reference at p ("&lt;", "&#233;", "&#xE9;"); its length, or 0 when p starts
// no reference this reader knows (the text then stays as it is).
size_t Reference(const char* p, uint32_t* code) {
  static constexpr struct {
    std::string_view text;
    char c;
  } kNamed[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  // p stands on '&', so p[1] is at worst the closing NUL. strncmp stops at that NUL, where memcmp
  // could read beyond a reference cut off by the end.
  if (p[1] != '#') {
    for (const auto& n : kNamed) {
      if (std::strncmp(p, n.text.data(), n.text.size()) == 0) {
        *code = static_cast<uint8_t>(n.c);
        return n.text.size();
      }
    }
    return 0;
  }
  // Only a small 'x' means hexadecimal; with "&#X41;" no decimal digit follows the '#' and the
  // result is 0.
  const bool hex = p[2] == 'x';
  const char* q = p + (hex ? 3 : 2);
  const char* digits = q;
  uint32_t value = 0;
  for (;; ++q) {
    int d;
    if (*q >= '0' && *q <= '9') {
      d = *q - '0';
    } else if (hex && *q >= 'a' && *q <= 'f') {
      d = *q - 'a' + 10;
    } else if (hex && *q >= 'A' && *q <= 'F') {
      d = *q - 'A' + 10;
    } else {
      break;
    }
    value = value * (hex ? 16 : 10) + uint32_t(d);
    // Checked after each digit, so the next multiplication by 16 still fits in 32 bits however
    // many digits follow.
    if (value > 0x10FFFF) return 0;
  }
  // Refuses a reference without digits or semicolon, surrogates, and zero, which would put a NUL
  // inside a value that ends by one. "&#233;" builds 2, 23, 233 and gives length 6.
  if (q == digits || *q != ';' || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return size_t(q + 1 - p);
}

// Never longer than the reference it stands for.
char* AppendUtf8(char* out, uint32_t c) {
  // Example: 233 (0xE9) takes the second branch and becomes 0xC3 0xA9, two bytes for the six of
  // "&#233;". Resolve() needs this, as it writes over the text it is still reading.
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The first character from p not of the class; four at a time (the NUL at the end of the buffer
// is of none of the classes).
template <uint8_t kClassOf>
inline char* SkipWhile(char* p) {
  // p[1] is read only once p[0] has proved to be of the class and so not the NUL; the same holds
  // for the next two, so four at a time does not overrun the buffer.
  for (;; p += 4) {
    if (!(ClassOf(p[0]) & kClassOf)) return p;
    if (!(ClassOf(p[1]) & kClassOf)) return p + 1;
    if (!(ClassOf(p[2]) & kClassOf)) return p + 2;
    if (!(ClassOf(p[3]) & kClassOf)) return p + 3;
  }
}

template <uint8_t kStop>
inline char* SkipUntil(char* p) {
  for (;; p += 4) {
    if (ClassOf(p[0]) & kStop) return p;
    if (ClassOf(p[1]) & kStop) return p + 1;
    if (ClassOf(p[2]) & kStop) return p + 2;
    if (ClassOf(p[3]) & kStop) return p + 3;
  }
}

// The first of a value's stops from p: its quote, '&', '\r' or the NUL.
inline char* ValueStop(char* p, char quote) {
  return quote == '"' ? SkipUntil<kStopDouble>(p) : SkipUntil<kStopSingle>(p);
}

// Gathers the bytes with OR and tests the high bits once at the end. The last bytes, fewer than
// eight, fall into the lowest byte of bits, which the mask covers too. An empty value counts as
// ASCII.
bool IsAscii(const char* p, size_t n) {
  uint64_t bits = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    bits |= word;
  }
  for (; i < n; ++i) bits |= static_cast<uint8_t>(p[i]);
  return (bits & 0x8080808080808080ULL) == 0;
}

}  // namespace

XmlScanner::XmlScanner(char* data, size_t size) : begin_(data), end_(data + size), at_(data) {}

void XmlScanner::Fail(const char* what, const char* at) const {
  throw XmlSyntaxError{what, static_cast<size_t>(at - begin_)};
}

XmlScanner::Token XmlScanner::Next(bool decode) {
  // StartTag() has already pushed the name and moved at_ behind "/>", so the end token needs no
  // reading, just the pop.
  if (pendingEnd_) {
    pendingEnd_ = false;
    name_ = open_.back();
    open_.pop_back();
    return Token::End;
  }
  for (;;) {
    char* p = at_;
    if (*p != '<') {
      // At the end the length is 0 and memchr finds nothing, so a further call after Eof gives Eof
      // again.
      p = static_cast<char*>(std::memchr(p, '<', static_cast<size_t>(end_ - p)));
      if (!p) {
        at_ = end_;
        if (!open_.empty()) Fail("Start-end tags mismatch", end_);
        if (!sawElement_) Fail("No document element found", end_);
        return Token::Eof;
      }
      // Set before the markup is read, so that errors report the offset of its '<'.
      at_ = p;
    }
    switch (p[1]) {
      case '/': EndTag(); return Token::End;
      case '?':
        if (!(ClassOf(p[2]) & kNameStart)) {
          Fail("Error parsing document declaration/processing instruction", p);
        }
        PassOver(p + 2, "?>", "Error parsing document declaration/processing instruction");
        break;
      case '!':
        if (StartsWith(p, end_, "<!--")) {
          // The search starts behind the opening, so the dashes of "<!-->" do not also count as
          // its close.
          PassOver(p + 4, "-->", "Error parsing comment");
        } else if (StartsWith(p, end_, "<![CDATA[")) {
          PassOver(p + 9, "]]>", "Error parsing CDATA section");
        } else if (StartsWith(p, end_, "<!DOCTYPE") && open_.empty() && !sawElement_) {
          DocumentType();
        } else {
          Fail("Unrecognized tag", p);
        }
        break;
      default: StartTag(decode); return Token::Start;
    }
  }
}

// at_ moves only when the closing text is found; a failure therefore points at the opening, not at
// the end of the data.
void XmlScanner::PassOver(const char* from, std::string_view until, const char* what) {
  const size_t at = std::string_view(from, static_cast<size_t>(end_ - from)).find(until);
  if (at == std::string_view::npos) Fail(what, at_);
  at_ = const_cast<char*>(from) + at + until.size();
}

// Quoted texts, an internal subset in brackets and comments in it may all hold a '>'.
void XmlScanner::DocumentType() {
  const char* p = at_ + 9;
  int brackets = 0;
  for (;;) {
    const char c = *p;
    if (p == end_ || c == '\0') Fail("Error parsing document type declaration", at_);
    if (c == '"' || c == '\'') {
      const void* close = std::memchr(p + 1, c, static_cast<size_t>(end_ - p - 1));
      if (!close) Fail("Error parsing document type declaration", at_);
      p = static_cast<const char*>(close) + 1;
      continue;
    }
    if (c == '<' && brackets > 0 && StartsWith(p, end_, "<!--")) {
      const size_t at = std::string_view(p + 4, static_cast<size_t>(end_ - p - 4)).find("-->");
      if (at == std::string_view::npos) Fail("Error parsing document type declaration", at_);
      p += 4 + at + 3;
      continue;
    }
    if (c == '[') ++brackets;
    if (c == ']') --brackets;
    ++p;
    // Example: in <!DOCTYPE a [<!ENTITY b "c">]> the first '>' comes at bracket depth 1 and is
    // passed; the ']' brings the depth to 0 and the last '>' ends the declaration.
    if (c == '>' && brackets <= 0) break;
  }
  at_ = const_cast<char*>(p);
}

void XmlScanner::StartTag(bool decode) {
  char* p = at_ + 1;
  if (!(ClassOf(*p) & kNameStart)) Fail("Unrecognized tag", at_);
  const char* name = p;
  p = SkipWhile<kNameChar>(p);
  name_ = std::string_view(name, static_cast<size_t>(p - name));
  attributes_.clear();
  for (;;) {
    // Remembers where the blanks began: an attribute must have some before it, so <a b="1"c="2">
    // fails at c.
    const char* gap = p;
    p = SkipWhile<kSpace>(p);
    if (*p == '>') {
      ++p;
      break;
    }
    if (*p == '/') {
      if (p[1] != '>') Fail("Error parsing start element tag", p);
      p += 2;
      pendingEnd_ = true;
      break;
    }
    if (p == gap || !(ClassOf(*p) & kNameStart)) Fail("Error parsing start element tag", p);
    const char* attribute = p;
    p = SkipWhile<kNameChar>(p);
    const std::string_view attributeName(attribute, static_cast<size_t>(p - attribute));
    while (ClassOf(*p) & kSpace) ++p;
    if (*p != '=') Fail("Error parsing element attribute", p);
    ++p;
    while (ClassOf(*p) & kSpace) ++p;
    const char quote = *p;
    if (quote != '"' && quote != '\'') Fail("Error parsing element attribute", p);
    char* value = ++p;
    p = ValueStop(p, quote);
    if (!decode) {
      // '&' and '\r' also stop ValueStop(), so the loop goes on past them until the quote. The NUL
      // test comes before p + 1, which keeps the scan inside the buffer.
      while (*p != quote) {
        if (*p == '\0') Fail("Error parsing element attribute", p);
        p = ValueStop(p + 1, quote);
      }
    } else if (*p == quote) {  // nothing to resolve: the usual value
      *p = '\0';
      // The closing quote is now a NUL, so these bytes can't be scanned a second time; places to
      // return to need decode false.
      const auto length = static_cast<size_t>(p - value);
      attributes_.push_back({attributeName, value, length, IsAscii(value, length)});
    } else {
      // Length and ascii are filled in by Resolve(), which does not touch the vector, so the
      // pointer to its last entry stays good.
      attributes_.push_back({attributeName, value, 0, true});
      p = Resolve(p, quote, &attributes_.back());
    }
    ++p;
  }
  // The view stays true after decoding, because that writes only within attribute values and their
  // closing quotes.
  open_.push_back(name_);
  sawElement_ = true;
  at_ = p;
}

// The rest of a value from its first reference or carriage return at r, resolved in place; gives
// the closing quote.
char* XmlScanner::Resolve(char* r, char quote, Attribute* attribute) {
  // w never passes r, since what is written is no longer than what was read. For a&lt;b, w and r
  // start at '&'; '<' moves w by 1 and r by 4, then b is moved down and the length is 3.
  char* w = r;  // where the resolved text goes
  while (*r != quote) {
    if (*r == '\0') Fail("Error parsing element attribute", r);
    if (*r == '\r') {
      *w++ = '\n';
      r += r[1] == '\n' ? 2 : 1;
    } else {
      uint32_t code = 0;
      const size_t reference = Reference(r, &code);
      // An unknown reference keeps its '&' as text; stepping over it also keeps the loop from
      // stopping on it forever.
      if (reference == 0) {
        *w++ = *r++;
      } else {
        w = AppendUtf8(w, code);
        r += reference;
      }
    }
    char* from = r;
    r = ValueStop(r, quote);
    // Source and target may overlap, hence memmove.
    std::memmove(w, from, static_cast<size_t>(r - from));
    w += r - from;
  }
  *w = '\0';
  attribute->length = static_cast<size_t>(w - attribute->value);
  attribute->ascii = IsAscii(attribute->value, attribute->length);
  return r;
}

void XmlScanner::EndTag() {
  char* p = at_ + 2;
  const char* name = p;
  while (ClassOf(*p) & kNameChar) ++p;
  const std::string_view closed(name, static_cast<size_t>(p - name));
  // The name must match the innermost open element byte for byte, letter case included.
  if (open_.empty() || closed != open_.back()) Fail("Start-end tags mismatch", at_);
  while (ClassOf(*p) & kSpace) ++p;
  if (*p != '>') Fail("Error parsing end element tag", p);
  name_ = closed;
  open_.pop_back();
  at_ = p + 1;
}

void XmlScanner::SkipContent() {
  // The element itself is counted in depth. From depth 2, a child raises the size to 3 and its end
  // brings it back to 2, which goes on; the element's own end leaves 1 and stops. Call it right
  // after a start tag. Child start tags clear attributes_, so read the attributes first.
  const size_t depth = open_.size();
  while (Next(false) != Token::End || open_.size() >= depth) {
  }
}

// Attributes are not part of a mark and are cleared; Name() keeps the last token scanned until the
// next Next().
void XmlScanner::Return(const Mark& mark) {
  at_ = const_cast<char*>(mark.at);
  open_ = mark.open;
  pendingEnd_ = mark.pendingEnd;
  attributes_.clear();
}

}  // namespace orvane::data::detail
