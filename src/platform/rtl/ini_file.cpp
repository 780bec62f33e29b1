/*
 * Gives keyed access to an INI file through an in-memory copy that is kept in step with the disk.
 * Each read or write starts in Loaded(), which reuses the cached Store while the file's time and
 * size are unchanged and otherwise parses the file afresh. Store then maps the caller's section
 * and key names to the spellings held in the file. Changes are made in that copy, and Save()
 * writes it out at once in the remembered encoding and line ends. Name pointers lead into the
 * copy, so they must not be kept across another Loaded() call.
 */
#include "platform/rtl/ini_file.h"

// Encodings are handled here; SimpleIni sees UTF-8 bytes only.
#define SI_NO_CONVERSION
// Debian keeps the template bodies behind this switch; only this file instantiates them.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/rtl/code_page.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"

namespace orvane::rtl {

namespace {

// Names are kept as written and matched here, so that letter case folds beyond ASCII too.
using Ini = CSimpleIniCaseA;

std::string Utf8(const QString& s) { return s.toStdString(); }
QString FromUtf8(const char* s) { return QString::fromUtf8(s); }

// Blanks around either name are ignored too, so a key stored as "Path" answers to " PATH ".
bool SameName(const char* stored, const QString& wanted) {
  return FromUtf8(stored).trimmed().compare(wanted.trimmed(), Qt::CaseInsensitive) == 0;
}

// Entries in the order of the file.
Ini::TNamesDepend InFileOrder(Ini::TNamesDepend names) {
  // The library's own listing is not in file order; the load number in each entry restores it.
  // Lookups depend on this, as the first match has to be the first one in the file.
  names.sort(Ini::Entry::LoadOrder());
  return names;
}

// SimpleIni writes two blank lines between sections and one before every commented key; the
// profile layout has one between sections and none right under a section's name.
std::string Tidy(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  bool lastBlank = false, lastHeader = false;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    const bool blank = line.empty();
    // A blank line is dropped after another blank or after a section header, so "[A]", "", "x=1",
    // "", "", "[B]" becomes "[A]", "x=1", "", "[B]".
    if (!(blank && (lastBlank || lastHeader))) {
      out.append(line);
      out += '\n';
      lastBlank = blank;
      lastHeader = !blank && line.front() == '[';
    }
    start = end + 1;
  }
  return out;
}

// Removes a single matching pair: "'a'" in double quotes keeps its inner single quotes. A lone
// quote character is shorter than two and stays, as do quotes that differ at the two ends.
QString Unquoted(QString value) {
  if (value.size() >= 2) {
    const QChar first = value.front();
    if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first) {
      return value.mid(1, value.size() - 2);
    }
  }
  return value;
}

}  // namespace

// The parsed file together with what Save() needs to write it back in the same form, and the time
// and size that tell Loaded() whether it is still current.
struct IniFile::Store {
  Ini ini{/*isUtf8=*/true, /*multiKey=*/true, /*multiLine=*/false};
  TextEncoding encoding = TextEncoding::Windows1252;
  bool crlf = true;
  bool loaded = false;
  QDateTime modified;
  qint64 size = -1;

  // The stored name of a section or key that matches, or nullptr.
  const char* Section(const QString& name) const {
    Ini::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto& e : InFileOrder(sections)) {
      // Keys standing before the first header belong to a section with an empty name, which is
      // never matched. The returned pointer refers to the text held by ini, not to the local list,
      // so it outlives this call.
      if (*e.pItem && SameName(e.pItem, name)) return e.pItem;
    }
    return nullptr;
  }
  const char* Key(const char* section, const QString& name) const {
    Ini::TNamesDepend keys;
    // A null section is accepted, so callers can pass the result of Section() on without testing
    // it.
    if (!section || !ini.GetAllKeys(section, keys)) return nullptr;
    for (const auto& e : InFileOrder(keys)) {
      if (SameName(e.pItem, name)) return e.pItem;
    }
    return nullptr;
  }
};

IniFile::IniFile(QString fileName, TextEncoding newFileEncoding)
    : fileName_(std::move(fileName)), newFileEncoding_(newFileEncoding) {}

// Defined here because unique_ptr needs the complete Store to destroy it, and the header only
// declares that type.
IniFile::~IniFile() = default;

IniFile::Store& IniFile::Loaded() const {
  const QFileInfo info(fileName_);
  // The change time moves also when another writer renames a new file into place.
  const QDateTime modified =
      info.exists() ? std::max(info.lastModified(), info.metadataChangeTime()) : QDateTime();
  const qint64 size = info.exists() ? info.size() : -1;
  // A missing file matches as well: its null time and size of -1 compare equal next time, so the
  // empty store is reused until the file appears.
  if (store_ && store_->loaded && store_->modified == modified && store_->size == size) {
    return *store_;
  }
  store_ = std::make_unique<Store>();
  Store& s = *store_;
  s.ini.SetSpaces(false);
  // Quotes stay part of the stored value, so saving writes them back; only ReadString() takes them
  // off.
  s.ini.SetQuotes(false);
  s.ini.SetAllowKeyOnly(false);
  s.encoding = newFileEncoding_;
  s.loaded = true;
  s.modified = modified;
  s.size = size;

  QFile file(fileName_);
  if (!info.exists() || !file.open(QIODevice::ReadOnly)) return s;
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    s.encoding = TextEncoding::Utf8Bom;
    bytes.remove(0, 3);
  } else {
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      // Plain ASCII says nothing; new characters go in the encoding asked for new files.
    } else if (QString::fromUtf8(bytes).toUtf8() == bytes) {
      // Invalid sequences decode to replacement characters and do not encode back to the same
      // bytes. A lone byte E9 therefore fails this comparison and the text is taken as
      // Windows-1252.
      s.encoding = TextEncoding::Utf8;
    } else {
      s.encoding = TextEncoding::Windows1252;
      bytes = DecodeWindows1252(bytes).toUtf8();
    }
  }
  // One CR LF is enough to have the whole file saved with CR LF; so is a file without any line
  // end.
  s.crlf = bytes.contains("\r\n") || !bytes.contains('\n');
  s.ini.LoadData(bytes.constData(), static_cast<size_t>(bytes.size()));
  return s;
}

void IniFile::Save() {
  // Needs a preceding Loaded() call, as store_ is used without a check.
  Store& s = *store_;
  std::string text;
  if (s.ini.Save(text) < 0) {
    throw InOutError(QStringLiteral("Unable to write to %1").arg(fileName_));
  }
  QByteArray bytes = QByteArray::fromStdString(Tidy(text));
  if (s.crlf) bytes.replace("\n", "\r\n");
  if (s.encoding == TextEncoding::Windows1252) {
    bytes = EncodeWindows1252(QString::fromUtf8(bytes));
  } else if (s.encoding == TextEncoding::Utf8Bom) {
    bytes.prepend("\xEF\xBB\xBF");
  }
  QSaveFile file(fileName_);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    // Drops the copy holding the unsaved change, so that the next read shows what is really on
    // disk. The reference s is dead from here on.
    store_.reset();
    throw InOutError(QStringLiteral("Unable to write to %1").arg(fileName_));
  }
  const QFileInfo info(fileName_);
  // Takes over the stamp of the file just written; otherwise the next call would parse our own
  // output again.
  s.modified = std::max(info.lastModified(), info.metadataChangeTime());
  s.size = info.size();
}

QString IniFile::ReadString(const QString& section, const QString& ident,
                            const QString& defaultValue) const {
  const Store& s = Loaded();
  const char* sec = s.Section(section);
  const char* key = s.Key(sec, ident);
  if (!key) return defaultValue;
  const char* value = s.ini.GetValue(sec, key, nullptr);
  // Trimming comes before unquoting, so blanks inside the quotes survive.
  return value ? Unquoted(FromUtf8(value).trimmed()) : defaultValue;
}

int IniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
  // A missing key arrives as empty text, which is no number and so gives the default like any
  // other unreadable value.
  return StrToIntDef(ReadString(section, ident, QString()), defaultValue);
}

bool IniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const {
  // The text is converted with the current format settings, so its decimal separator must be
  // theirs.
  return StrToFloatDef(ReadString(section, ident, QString()), defaultValue);
}

void IniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  Store& s = Loaded();
  const char* sec = s.Section(section);
  // An existing section or key keeps its stored spelling; writing the caller's would add a second
  // entry differing only in case. The names are copied because SetValue() changes the storage they
  // point into.
  const std::string secName = sec ? std::string(sec) : Utf8(section.trimmed());
  const char* key = s.Key(sec, ident);
  const std::string keyName = key ? std::string(key) : Utf8(ident.trimmed());
  s.ini.SetValue(secName.c_str(), keyName.c_str(), Utf8(value).c_str(), nullptr,
                 /*forceReplace=*/true);
  Save();
}

void IniFile::WriteInteger(const QString& section, const QString& ident, int value) {
  WriteString(section, ident, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::ReadSections() const {
  const Store& s = Loaded();
  Ini::TNamesDepend sections;
  s.ini.GetAllSections(sections);
  QStringList out;
  for (const auto& e : InFileOrder(sections)) {
    if (*e.pItem) out << FromUtf8(e.pItem);
  }
  return out;
}

QStringList IniFile::ReadSection(const QString& section) const {
  const Store& s = Loaded();
  Ini::TNamesDepend keys;
  QStringList out;
  const char* sec = s.Section(section);
  if (!sec || !s.ini.GetAllKeys(sec, keys)) return out;
  for (const auto& e : InFileOrder(keys)) out << FromUtf8(e.pItem);
  return out;
}

QStringList IniFile::ReadSectionValues(const QString& section) const {
  QStringList out;
  // ReadSection() returns copies, so a reload inside ReadString() cannot disturb this loop.
  for (const QString& key : ReadSection(section)) {
    out << key + QLatin1Char('=') + ReadString(section, key, QString());
  }
  return out;
}

bool IniFile::SectionExists(const QString& section) const {
  return Loaded().Section(section) != nullptr;
}

bool IniFile::ValueExists(const QString& section, const QString& ident) const {
  const Store& s = Loaded();
  return s.Key(s.Section(section), ident) != nullptr;
}

void IniFile::EraseSection(const QString& section) {
  Store& s = Loaded();
  const char* sec = s.Section(section);
  if (!sec) return;
  // Copied first, since Delete() releases the text sec points to.
  const std::string name(sec);
  s.ini.Delete(name.c_str(), nullptr);
  Save();
}

void IniFile::DeleteKey(const QString& section, const QString& ident) {
  Store& s = Loaded();
  const char* sec = s.Section(section);
  const char* key = s.Key(sec, ident);
  // Also covers a missing section, for which Key() returns null; sec is valid below. Nothing is
  // written when there is nothing to delete.
  if (!key) return;
  const std::string secName(sec), keyName(key);
  s.ini.Delete(secName.c_str(), keyName.c_str());
  Save();
}

}  // namespace orvane::rtl
