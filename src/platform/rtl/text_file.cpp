/*
 * Converts between files, text and lists of lines. Reading loads the whole file and picks the
 * decoder from its first bytes, then from the requested encoding; writing encodes everything in
 * memory before the target is touched. Failures of either kind surface as InOutError with the path
 * and the file's own reason.
 */
#include "platform/rtl/text_file.h"

#include <QFile>
#include <QSaveFile>

#include "platform/rtl/code_page.h"
#include "platform/rtl/exception.h"

namespace orvane::rtl {

namespace {
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
}

QStringList SplitTextLines(QStringView text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  while (start < n) {
    qsizetype end = start;
    while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    lines.append(text.mid(start, end - start).toString());
    // CR is tested before LF, so CR LF is consumed as one end while LF CR counts as two: "a\n\rb"
    // gives "a", "" and "b".
    if (end < n && text[end] == u'\r') ++end;
    if (end < n && text[end] == u'\n') ++end;
    start = end;
  }
  return lines;
}

QString JoinTextLines(const QStringList& lines) {
  QString out;
  qsizetype size = 0;
  for (const QString& l : lines) size += l.size() + 2;
  out.reserve(size);
  for (const QString& l : lines) {
    out += l;
    out += QLatin1String("\r\n");
  }
  return out;
}

QString ReadTextFile(const QString& path, TextEncoding encoding) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw InOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  // readAll has no failure result of its own, so a partly read file shows only in the error state.
  if (file.error() != QFileDevice::NoError) {
    throw InOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
  }
  if (bytes.startsWith(kUtf8Bom)) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  if (encoding == TextEncoding::Windows1252) return DecodeWindows1252(bytes);
  return QString::fromUtf8(bytes);
}

void WriteTextFile(const QString& path, const QString& text, TextEncoding encoding) {
  QByteArray bytes;
  if (encoding == TextEncoding::Windows1252) {
    bytes = EncodeWindows1252(text);
  } else {
    if (encoding == TextEncoding::Utf8Bom) bytes = kUtf8Bom;
    bytes += text.toUtf8();
  }
  QSaveFile file(path);
  // The old file is replaced only by commit; if an earlier step fails, the short circuit skips it
  // and QSaveFile discards its temporary file.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw InOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
  }
}

void WriteTextLines(const QString& path, const QStringList& lines, TextEncoding encoding) {
  WriteTextFile(path, JoinTextLines(lines), encoding);
}

}  // namespace orvane::rtl
