#pragma once

#include <QByteArray>
#include <QString>

// The system's single-byte code page, Windows-1252 (Western European), in which the suite writes
// its text files. Qt 6 has no codec for it.
namespace orvane::rtl {

// Every byte has a character: 0x80–0x9F are the code page's typographic characters (€ ‚ ƒ „ …),
// the five bytes it leaves free (0x81 0x8D 0x8F 0x90 0x9D) stand for the control characters of
// the same numbers, as the system decodes them.
QString DecodeWindows1252(QByteArrayView bytes);

// A character the code page lacks becomes "?", one per character (not per UTF-16 unit).
QByteArray EncodeWindows1252(QStringView text);

// True when every character of the text has a byte in the code page.
bool FitsWindows1252(QStringView text);

}  // namespace orvane::rtl
