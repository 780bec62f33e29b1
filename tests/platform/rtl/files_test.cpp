/*
 * Checks the path of text between memory and disk. The code page functions turn characters into
 * bytes and back, the line functions split and join text, and the file functions combine an
 * encoding with reading or writing. The disk tests compare raw bytes first and then read the file
 * again, so that two errors that cancel out cannot pass.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/rtl/code_page.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_file.h"
#include "scoped_folders.h"
#include "test_paths.h"

namespace orvane::rtl {
namespace {

TEST(CodePage, Windows1252BothWays) {
  struct Case {
    QString text;
    QByteArray bytes;
  } cases[] = {
      {QStringLiteral("Nómina Año"), QByteArray("N\xF3mina A\xF1o")},
      {QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ"),
       QByteArray("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E")},
      {QStringLiteral("‘’“”•–—˜™š›œžŸ"),
       QByteArray("\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F")},
      {QString(QChar(0x81)) + QChar(0x9D), QByteArray("\x81\x9D")},  // free bytes stay themselves
      {QStringLiteral("\u00A0\u00FF"), QByteArray("\xA0\xFF")},
  };
  // Each pair is checked in both directions, so a wrong table entry shows up even if encoding and
  // decoding agree with each other.
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeWindows1252(c.text), c.bytes) << c.text.toStdString();
    EXPECT_EQ(DecodeWindows1252(c.bytes), c.text) << c.text.toStdString();
    EXPECT_TRUE(FitsWindows1252(c.text));
  }
  // One "?" per character the code page lacks, also for characters beyond 16 bits.
  EXPECT_EQ(EncodeWindows1252(QStringLiteral("a\u0101b\U0001F600c")), QByteArray("a?b?c"));
  EXPECT_FALSE(FitsWindows1252(QStringLiteral("\u0101")));
  EXPECT_FALSE(FitsWindows1252(QString(QChar(0x80))));  // U+0080 has no byte: 0x80 is "€"
}

TEST(TextFile, LinesAsAStringListReadsThem) {
  struct Case {
    const char* text;
    QStringList lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\n", {"a", "b", "c"}},
      {"a\r\n\rb", {"a", "", "b"}},  // old text, a CR, new text: one empty line between
      {"\r\n\r\n", {"", ""}},
  };
  // CR LF, a lone LF and a lone CR each end a line. A line end at the very end of the text adds no
  // empty line, so "a" and "a\r\n" give the same list.
  for (const auto& c : cases) {
    EXPECT_EQ(SplitTextLines(QString::fromUtf8(c.text)), c.lines) << c.text;
  }
  // Joining ends the last line too, which is why splitting must not count a final line end as
  // another line.
  EXPECT_EQ(JoinTextLines({"a", "", "b"}), QStringLiteral("a\r\n\r\nb\r\n"));
}

TEST(TextFile, EncodingsOnDisk) {
  test::ScopedFolders folders;
  const QString path = folders.Temp() + QStringLiteral("t.txt");
  const QString text = QStringLiteral("Compañía €\r\n");

  WriteTextFile(path, text, TextEncoding::Windows1252);
  // The literal is split because a hex escape takes in all hex digits that follow it: the "a"
  // would become part of "\xED".
  EXPECT_EQ(test::ReadFileBytes(path), QByteArray("Compa\xF1\xED"
                                                  "a \x80\r\n"));
  EXPECT_EQ(ReadTextFile(path, TextEncoding::Windows1252), text);

  WriteTextFile(path, text, TextEncoding::Utf8Bom);
  EXPECT_EQ(test::ReadFileBytes(path), QByteArray("\xEF\xBB\xBF") + text.toUtf8());
  // The mark decides, whatever the caller expected.
  EXPECT_EQ(ReadTextFile(path, TextEncoding::Windows1252), text);

  WriteTextLines(path, {"uno", "dos"}, TextEncoding::Utf8);
  EXPECT_EQ(test::ReadFileBytes(path), QByteArray("uno\r\ndos\r\n"));
}

TEST(TextFile, FailuresNameTheFile) {
  test::ScopedFolders folders;
  const QString missing = folders.Temp() + QStringLiteral("no/such/folder/x.txt");
  try {
    WriteTextFile(missing, QStringLiteral("x"), TextEncoding::Utf8);
    // Reached only if nothing was raised; FAIL then records the failure and leaves the test.
    FAIL();
  } catch (const InOutError& e) {
    // Only the start is compared, so the message may go on after the file name.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create file \"%1\"").arg(missing)));
    EXPECT_EQ(e.Kind(), ErrorKind::InputOutput);
  }
  EXPECT_THROW(ReadTextFile(missing, TextEncoding::Utf8), InOutError);
}

}  // namespace
}  // namespace orvane::rtl
