#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/rtl/text_file.h"

// Initialisation files with the behaviour of the system's profile functions.
namespace orvane::rtl {

// An INI file read and written as the system's profile functions do:
// - section and key names match without regard to letter case; the first of equal names wins;
// - values are read trimmed, without one pair of enclosing double or single quotes, and are
//   otherwise kept as written (no escapes, lists or continuation lines);
// - a missing file, section or key reads as the default;
// - every write goes to the file at once and keeps the rest of it: other sections and keys in
//   their order, and their comments (blank lines are laid out anew: one between sections);
//   a new key goes to the end of its section, a new section to the end of the file;
// - the file's encoding is kept: UTF-8 (with or without a byte-order mark) when it is UTF-8,
//   otherwise the single-byte code page (characters outside it written as "?"); a new file is
//   written in the code page unless the constructor names another encoding; line ends are kept
//   (CR LF for a new file).
// Reads follow changes other writers make to the file.
class IniFile {
 public:
  explicit IniFile(QString fileName, TextEncoding newFileEncoding = TextEncoding::Windows1252);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const QString& FileName() const { return fileName_; }

  QString ReadString(const QString& section, const QString& ident,
                     const QString& defaultValue) const;
  // Decimal or hexadecimal ("$1F", "0x1F"); the default when the value is missing or no number.
  int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
  // A number other than 0 is true; the default when the value is missing or no number.
  bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
  double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;

  // Each raises InOutError "Unable to write to <file>" when the file cannot be written (a
  // missing folder is not created).
  void WriteString(const QString& section, const QString& ident, const QString& value);
  void WriteInteger(const QString& section, const QString& ident, int value);
  void WriteBool(const QString& section, const QString& ident, bool value);  // "1" or "0"

  QStringList ReadSections() const;                             // in file order
  QStringList ReadSection(const QString& section) const;        // key names in file order
  QStringList ReadSectionValues(const QString& section) const;  // "key=value" in file order
  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& ident) const;
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& ident);

 private:
  struct Store;
  Store& Loaded() const;
  void Save();

  QString fileName_;
  TextEncoding newFileEncoding_;
  mutable std::unique_ptr<Store> store_;
};

}  // namespace orvane::rtl
