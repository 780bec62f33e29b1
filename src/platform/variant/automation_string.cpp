/*
 * Allocates, measures, copies and frees length-prefixed UTF-16 strings, all relying on one layout:
 * a 4-byte length, the characters, a terminating NUL.
 */
#include "platform/variant/automation_string.h"

#include <cstdlib>
#include <cstring>

#include "platform/rtl/exception.h"

namespace orvane::automation {

// For "ab" the prefix holds 4, the block takes 4 + 4 + 2 = 10 bytes and the result points at
// offset 4.
BStr AllocString(QStringView text) {
  const uint32_t bytes = static_cast<uint32_t>(text.size()) * sizeof(char16_t);
  auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(char16_t)));
  if (!block) throw OutOfResourcesError(QStringLiteral("Out of memory allocating a string"));
  std::memcpy(block, &bytes, sizeof bytes);
  auto* chars = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
  if (bytes) std::memcpy(chars, text.utf16(), bytes);
  chars[text.size()] = u'\0';
  return chars;
}

void FreeString(BStr text) {
  // Steps back to the start of the block, the address malloc returned.
  if (text) std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

uint32_t StringLength(const char16_t* text) {
  if (!text) return 0;
  uint32_t bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof(uint32_t), sizeof bytes);
  return bytes / sizeof(char16_t);
}

QString ToQString(const char16_t* text) {
  if (!text) return QString();
  // Copies by the stored length, so embedded NULs survive.
  return QString(reinterpret_cast<const QChar*>(text), static_cast<qsizetype>(StringLength(text)));
}

}  // namespace orvane::automation
