/*
 * Places work files under the per-user folder and supplies small helpers for text, time stamps and
 * variant arrays, none of which keeps state between calls. Paths go through rtl::Paths, which puts
 * them in native form or maps them, and then through PathCleanUp, which PerUserPath and
 * WriteTextFile share. An append reads the old file whole and writes it out again with the new
 * content. The array helpers rest on ElementCount, which gives 0 for anything that is not an
 * array.
 */
#include "diagnostics/FrameworkUtilities.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/rtl/formatting.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/shell.h"
#include "platform/rtl/text_file.h"

namespace orvane {

namespace {

// Folder part (with its last separator) and file name part of a path.
void SplitPath(const QString& path, QString* folder, QString* name) {
  // Only "/" counts as a separator, so the path must already be in native form. Without one
  // lastIndexOf gives -1, the cut falls at 0 and the whole path is the name.
  const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
  *folder = path.left(cut + 1);
  *name = path.mid(cut + 1);
}

void CreateFolderOf(const QString& path) {
  QString folder, name;
  SplitPath(path, &folder, &name);
  if (!folder.isEmpty()) QDir().mkpath(folder);
}

}  // namespace

QString PerUserPath(const QString& pSubPath, bool pCreate) {
  const QString path = PathCleanUp(rtl::Paths::UserFolder() + rtl::Paths::Native(pSubPath));
  if (pCreate) CreateFolderOf(path);  // a folder that cannot be made shows when writing
  return path;
}

QString PathCleanUp(const QString& pPath) {
  QString folder, name;
  SplitPath(rtl::Paths::Native(pPath), &folder, &name);
  folder = folder.trimmed();
  // Without a folder the name stays bare: a lone separator would put it at the top of the disk.
  if (folder.isEmpty()) return name;
  // Noted before the pairs are folded, since the folding takes the leading pair too: "//srv//x/"
  // becomes "/srv/x/" and then gets its second separator back.
  const bool network = folder.startsWith(QLatin1String("//"));
  folder.replace(QLatin1String("//"), QLatin1String("/"));
  if (network) folder.prepend(QLatin1Char('/'));
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + name;
}

QString WriteTextFile(const QString& pContent, const QString& pFileName, bool pAppend,
                      bool pUnderRoot, bool pUtf8) {
  const QString fileName = rtl::Paths::Native(pFileName);
  QString path;
  if (pUnderRoot) {
    path = PerUserPath(fileName, true);
  } else if (!fileName.contains(QLatin1Char('/'))) {
    path = PerUserPath(QStringLiteral("/Tmp/"), true) + fileName;
  } else {
    path = rtl::Paths::Map(pFileName);  // "C:\Orvane\…" lives under the installation root
  }
  path = PathCleanUp(path);
  // A mapped path has had no folder made for it yet; for the per-user ones this changes nothing.
  CreateFolderOf(path);

  // An append must use the pUtf8 the file was written with: the old text is decoded that way and
  // the whole file written anew, so a mismatch would garble its accented letters.
  const rtl::TextEncoding readAs = pUtf8 ? rtl::TextEncoding::Utf8 : rtl::TextEncoding::Windows1252;
  QString text;
  if (pAppend && QFileInfo::exists(path)) {
    text = rtl::JoinTextLines(rtl::SplitTextLines(rtl::ReadTextFile(path, readAs)));
  }
  // The old lines end with CR LF; the extra CR leaves one empty line before the new content.
  if (!text.isEmpty()) text += QLatin1Char('\r');
  text += pContent;
  rtl::WriteTextLines(path, rtl::SplitTextLines(text),
                      pUtf8 ? rtl::TextEncoding::Utf8Bom : rtl::TextEncoding::Windows1252);
  return path;
}

void OpenFile(const QString& pPath, bool pWithTextEditor) {
  const QString path = rtl::Paths::Map(pPath);
  if (!QFileInfo::exists(path)) return;
  if (pWithTextEditor) {
    rtl::Shell::Run(QStringLiteral("notepad.exe"), {path});
  } else {
    rtl::Shell::Open(path);
  }
}

QString TimeStamp(rtl::DateTime pMoment, bool pSeparators, bool pDate, bool pTime) {
  // Fixed digits whatever the user's settings, on every log line: written directly.
  const rtl::DateParts p = rtl::DecodeDateTime(pMoment);
  char text[24];
  int n = 0;
  if (pDate) {
    n += std::snprintf(text + n, sizeof text - n, pSeparators ? "%04d-%02d-%02d" : "%04d%02d%02d",
                       p.year, p.month, p.day);
  }
  if (pTime) {
    // The blank replaces the terminator the date left, and the time is printed right after it.
    // Both parts fill 19 of the 24 characters; with neither asked for, n stays 0 and the text is
    // empty.
    if (pDate && pSeparators) text[n++] = ' ';
    n += std::snprintf(text + n, sizeof text - n, pSeparators ? "%02d:%02d:%02d" : "%02d%02d%02d",
                       p.hour, p.minute, p.second);
  }
  return QString::fromLatin1(text, n);
}

QString TimeStamp(bool pSeparators, bool pDate, bool pTime) {
  return TimeStamp(rtl::Now(), pSeparators, pDate, pTime);
}

// The dots count within pLength: "abcdefgh" cut to 5 gives "ab...", cut to 2 gives "..", and a
// length of 0 or less gives an empty text.
QString CutWithDots(const QString& pText, int pLength) {
  if (pText.size() <= pLength) return pText;
  if (pLength <= 0) return QString();
  QString out = pText.left(pLength);
  const int dots = std::min(pLength, 3);
  out.replace(pLength - dots, dots, QString(dots, QLatin1Char('.')));
  return out;
}

QString LeftPad(const QString& pText, int pLength, QChar pFill) {
  // A negative length must not reach right(), which would then return the whole text.
  if (pLength <= 0) return QString();
  if (pText.size() >= pLength) return pText.right(pLength);
  return QString(pLength - pText.size(), pFill) + pText;
}

QStringList Split(const QString& pText, const QString& pSeparator) {
  // QString::split would give one empty item here.
  if (pText.isEmpty()) return {};
  return pText.split(pSeparator.isEmpty() ? QChar(QLatin1Char(' ')) : pSeparator.at(0));
}

bool NameInList(const QString& pName, const QStringList& pNames) {
  const QString name = pName.trimmed();
  for (const QString& n : pNames) {
    if (n.trimmed().compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

int ElementCount(const Variant& pValue) { return pValue.IsArray() ? pValue.Count() : 0; }

bool HasElements(const Variant& pValue) { return ElementCount(pValue) > 0; }

bool IsBlank(const Variant& pValue) { return pValue.IsBlank(); }

Variant NewArray(int pHighBound) { return Variant::NewArray(pHighBound + 1); }

bool SameValues(const Variant& pA, const Variant& pB) {
  const int count = ElementCount(pA);
  // Two empty arrays, or two values that are not arrays, count as different.
  if (count == 0 || count != ElementCount(pB)) return false;
  for (int i = 0; i < count; ++i) {
    if (pA[i] != pB[i]) return false;
  }
  return true;
}

bool InDevelopmentEnvironment() {
  // A debugger shows as the tracer of this process.
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  while (!status.atEnd()) {
    const QByteArray line = status.readLine();
    if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toLongLong() != 0;
  }
  return false;
}

}  // namespace orvane
