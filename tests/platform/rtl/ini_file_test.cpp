/*
 * Checks reading and changing INI files in place. The fixture writes exact bytes to a temporary
 * file, an IniFile works on its path, and the tests look either at the values it returns or at the
 * bytes left on disk. Names are matched without regard to case, but the file keeps its own
 * spelling, comments, encoding and line ends. Several tests open a second object on the same path
 * to show that a change has reached the disk and that another reader sees it.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "scoped_folders.h"
#include "test_paths.h"

namespace orvane::rtl {
namespace {

class IniFileTest : public ::testing::Test {
 protected:
  // Uses the same path each time, so a second call in one test replaces the earlier file. The file
  // is closed when f goes out of scope, before the caller opens it as an IniFile.
  QString Write(const QByteArray& bytes) {
    const QString path = folders_.Temp() + QStringLiteral("Textos.ini");
    QFile f(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // As Latin-1 text, so that failures print the whole file.
  static QString Bytes(const QString& path) {
    // Latin-1 gives each byte exactly one character, so comparing these texts is the same as
    // comparing the bytes.
    return QString::fromLatin1(test::ReadFileBytes(path));
  }
  test::ScopedFolders folders_;
};

TEST_F(IniFileTest, ReadsAsTheProfileFunctions) {
  const QString path = Write(
      "; comentario\r\n"
      "[FormatoFechaServidor]\r\n"
      "Formato = yyyy/mm/dd \r\n"
      "[CORREO]\r\n"
      "SERVIDOR=smtp.example.com\r\n"
      "PORT=587\r\n"
      "Hex=$1F\r\n"
      "Quoted=\"  con blancos  \"\r\n"
      "Raw=a,b;c \\n %d <<<X\r\n"
      "Dup=first\r\n"
      "dup=second\r\n"
      "[Compañía]\r\n"
      "NOMBRE=Compañía\r\n");
  IniFile ini(path);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"formatofechaservidor", "FORMATO", "yyyy/mm/dd"},  // any case, trimmed
      {"Correo", "servidor", "smtp.example.com"},
      {"CORREO", "Quoted", "  con blancos  "},  // one pair of quotes dropped
      {"CORREO", "Raw", "a,b;c \\n %d <<<X"},   // no escapes, lists or here-texts
      {"CORREO", "DUP", "first"},               // the first of equal names wins
      {"COMPAÑÍA", "nombre", "Compañía"},       // case folds beyond ASCII
      {"CORREO", "Missing", "default"},
      {"Missing", "PORT", "default"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                             QStringLiteral("default")),
              QString::fromUtf8(c.expected))
        << c.section << "/" << c.key;
  }
  EXPECT_EQ(ini.ReadInteger("CORREO", "PORT", 0), 587);
  EXPECT_EQ(ini.ReadInteger("CORREO", "Hex", 0), 31);
  // A value that is present but is no number gives the default, just like a missing key.
  EXPECT_EQ(ini.ReadInteger("CORREO", "SERVIDOR", 65), 65);
  // A number other than zero counts as true, here 587.
  EXPECT_TRUE(ini.ReadBool("CORREO", "PORT", false));
  EXPECT_TRUE(ini.ReadBool("CORREO", "Missing", true));
  // Sections come in file order with the spelling of the file, although lookups ignore case.
  EXPECT_EQ(ini.ReadSections(),
            QStringList({"FormatoFechaServidor", "CORREO", QStringLiteral("Compañía")}));
  EXPECT_EQ(ini.ReadSection("correo").first(), QStringLiteral("SERVIDOR"));
  EXPECT_TRUE(ini.SectionExists("correo"));
  EXPECT_TRUE(ini.ValueExists("correo", "port"));
  EXPECT_FALSE(ini.ValueExists("correo", "nothing"));

  // A missing file reads as an empty one: defaults and no sections, with nothing raised.
  IniFile none(folders_.Temp() + QStringLiteral("absent.ini"));
  EXPECT_EQ(none.ReadString("A", "B", "d"), QStringLiteral("d"));
  EXPECT_TRUE(none.ReadSections().isEmpty());
}

TEST_F(IniFileTest, WritingOneKeyKeepsTheRestOfTheFile) {
  // A single-byte file with CR LF line ends: it stays so.
  const QString path = Write(
      "[SQL]\r\n"
      "; nombre del empleado\r\n"
      "NOM_EMPL=JUAN%\r\n"
      "COD_EMPL=10\r\n"
      "[ORDER]\r\n"
      "0=NOM_EMPL - DESC\r\n");
  IniFile ini(path);
  ini.WriteString("sql", "nom_empl", QStringLiteral("PEÑA%"));  // existing key keeps its spelling
  ini.WriteString("SQL", "FEC_INGR", QStringLiteral("01/02/2026"));  // new key: end of section
  ini.WriteInteger("Nueva", "1", 5);                                 // new section: end of file
  // The file held only ASCII, which fits either encoding, and the write takes the single-byte one:
  // "Ñ" becomes the byte D1. The new key goes after the last key of its section, and a blank line
  // now separates it from the next header. The literal is split so that the "A" is not read as a
  // third hex digit.
  EXPECT_EQ(Bytes(path), QLatin1String("[SQL]\r\n"
                                       "; nombre del empleado\r\n"
                                       "NOM_EMPL=PE\xD1"
                                       "A%\r\n"
                                       "COD_EMPL=10\r\n"
                                       "FEC_INGR=01/02/2026\r\n"
                                       "\r\n"
                                       "[ORDER]\r\n"
                                       "0=NOM_EMPL - DESC\r\n"
                                       "\r\n"
                                       "[Nueva]\r\n"
                                       "1=5\r\n"));

  ini.DeleteKey("SQL", "cod_empl");
  ini.EraseSection("order");
  // A new object has to find the deletions on disk, not in the memory of the first one.
  IniFile again(path);
  EXPECT_EQ(again.ReadSection("SQL"), QStringList({"NOM_EMPL", "FEC_INGR"}));
  EXPECT_EQ(again.ReadSections(), QStringList({"SQL", "Nueva"}));
  EXPECT_EQ(again.ReadString("SQL", "NOM_EMPL", ""), QStringLiteral("PEÑA%"));
}

TEST_F(IniFileTest, EncodingsAndLineEndsAreKept) {
  struct Case {
    QByteArray before;
    QByteArray after;
  } cases[] = {
      {"\xEF\xBB\xBF[A]\nk=\xC3\xB1\n", "\xEF\xBB\xBF[A]\nk=\xC3\xB1\nz=\xC3\xA9\xE2\x82\xAC\n"},
      {"[A]\nk=\xC3\xB1\n", "[A]\nk=\xC3\xB1\nz=\xC3\xA9\xE2\x82\xAC\n"},
      {"[A]\r\nk=\xF1\r\n", "[A]\r\nk=\xF1\r\nz=\xE9\x80\r\n"},
  };
  // The same two characters are added each time, and the old bytes decide how they are stored.
  // With or without a mark, C3 B1 is valid UTF-8, so the file stays UTF-8; F1 before a CR is not,
  // so "é€" becomes E9 80. The line end is taken from the file as well.
  for (const auto& c : cases) {
    const QString path = Write(c.before);
    IniFile(path).WriteString("a", "z", QStringLiteral("é€"));
    EXPECT_EQ(Bytes(path), QString::fromLatin1(c.after));
    EXPECT_EQ(IniFile(path).ReadString("A", "K", ""), QStringLiteral("ñ"));
  }
  // A new file: the single-byte code page with CR LF, or what the caller asks for.
  const QString fresh = folders_.Temp() + QStringLiteral("fresh.ini");
  IniFile(fresh).WriteString("S", "k", QStringLiteral("ñ\u0101"));
  // The code page has no byte for U+0101, so it is written as "?" and is lost for later reads.
  EXPECT_EQ(Bytes(fresh), QLatin1String("[S]\r\nk=\xF1?\r\n"));
  const QString utf8 = folders_.Temp() + QStringLiteral("utf8.ini");
  IniFile(utf8, TextEncoding::Utf8).WriteString("S", "k", QStringLiteral("\u0101"));
  // Opened without naming the encoding: the bytes already in the file are enough to recognize
  // UTF-8.
  EXPECT_EQ(IniFile(utf8).ReadString("s", "K", ""), QStringLiteral("\u0101"));
}

TEST_F(IniFileTest, ReadsFollowOtherWriters) {
  const QString path = Write("[A]\r\nk=1\r\n");
  IniFile reader(path);
  EXPECT_EQ(reader.ReadInteger("A", "k", 0), 1);
  // A second object changes the file behind the reader, which must not answer from what it read
  // before. The new value also makes the file one byte longer.
  IniFile(path).WriteString("A", "k", QStringLiteral("22"));
  EXPECT_EQ(reader.ReadInteger("A", "k", 0), 22);
}

TEST_F(IniFileTest, AnUnwritableFileRaises) {
  // Creating the object does not touch the folder; only the write below raises.
  IniFile ini(folders_.Temp() + QStringLiteral("missing/folder/x.ini"));
  try {
    ini.WriteString("A", "k", QStringLiteral("v"));
    FAIL();
  } catch (const InOutError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to %1").arg(ini.FileName()));
  }
  // After the failed write the value must not linger in memory, so reading gives the default.
  EXPECT_EQ(ini.ReadString("A", "k", "d"), QStringLiteral("d"));
}

}  // namespace
}  // namespace orvane::rtl
