#pragma once

#include <QString>
#include <QStringList>

// Text files as the system reads and writes them: lines ended by CR LF, in the single-byte code
// page or in UTF-8.
namespace orvane::rtl {

enum class TextEncoding {
  Windows1252,  // the system's single-byte code page
  Utf8,         // UTF-8 without a byte-order mark
  Utf8Bom,      // UTF-8 with a byte-order mark
};

// The lines of a text, as a string list reads them: CR, LF and CR LF each end a line; a last line
// without an end counts, an empty text has no lines ("a\r\n" is one line, "a\r\n\rb" three).
QStringList SplitTextLines(QStringView text);
// The lines, each ended by CR LF.
QString JoinTextLines(const QStringList& lines);

// The file's text. A UTF-8 byte-order mark always means UTF-8 (and is dropped); otherwise the
// bytes are read in the given encoding (Utf8 and Utf8Bom read alike). Raises InOutError
// "Cannot open file "…". <reason>" when the file cannot be read.
QString ReadTextFile(const QString& path, TextEncoding encoding);

// Replaces the file's content with the text (written as it is: no line-end conversion), through a
// temporary file so that a failed write leaves the old content. Characters outside the code page
// become "?" in Windows1252. Raises InOutError "Cannot create file "…". <reason>".
void WriteTextFile(const QString& path, const QString& text, TextEncoding encoding);

// Writes the lines, each ended by CR LF.
void WriteTextLines(const QString& path, const QStringList& lines, TextEncoding encoding);

}  // namespace orvane::rtl
