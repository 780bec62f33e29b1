#pragma once

#include <QString>
#include <cstdint>

// Automation strings: the length-prefixed UTF-16 strings that cross the module's exports. The
// pointer addresses the first character; the 32-bit length in bytes stands just before it and a
// NUL follows the last character. Whoever receives one from AllocString owns it and frees it with
// FreeString.
namespace orvane::automation {

using BStr = char16_t*;

BStr AllocString(QStringView text);
void FreeString(BStr text);                   // accepts nullptr
uint32_t StringLength(const char16_t* text);  // characters; 0 for nullptr
QString ToQString(const char16_t* text);      // nullptr gives an empty text

}  // namespace orvane::automation
