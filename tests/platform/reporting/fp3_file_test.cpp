/*
 * Saves prepared reports as .fp3 files and loads them again, both intact and with bytes changed. A
 * good file is made through SmallBuilder and SavePreparedReport, and damaged copies of it must
 * each be refused with a fitting message. The second test writes the same report twice, page by
 * page through Fp3Writer and in one go, and compares the results. It then changes a file that is
 * already loaded, to show that pages are checked at the time they are read.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/reporting/fp3_file.h"
#include "platform/rtl/exception.h"
#include "report_fixtures.h"

namespace orvane::reporting::test {
namespace {

// Uses EXPECT because the fatal ASSERT macros need a function that returns void; a file that does
// not open gives an empty array.
QByteArray Read(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// The file closes as f goes out of scope, so the data is on disk before the caller loads it. A
// failed ASSERT leaves only this function, not the calling test.
void Write(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

TEST(PreparedFileTest, DamagedOrForeignFilesAreRefusedWithAClearError) {
  QTemporaryDir dir;
  auto builder = SmallBuilder();
  for (int i = 0; i < 30; ++i) {
    builder->AddDetail(Detail(QStringLiteral("detalle %1").arg(i)));
  }
  const QString good = dir.filePath("bueno.fp3");
  SavePreparedReport(builder->Finish(), good);
  const QByteArray bytes = Read(good);
  // Makes sure that the fixed offsets used below, from both the start and the end, lie inside the
  // file.
  ASSERT_GT(bytes.size(), 200);

  // Changes one byte in a fresh copy. XOR with a value other than zero always gives a different
  // byte, so no case can turn out undamaged by chance.
  auto flipped = [&](qsizetype at) {
    QByteArray b = bytes;
    b[at] = char(b[at] ^ 0x5a);
    return b;
  };
  QByteArray newer = bytes;
  // The version number that the error message quotes is read from this byte.
  newer[8] = 2;
  const struct {
    const char* name;
    QByteArray data;
    const char* message;
  } cases[] = {
      {"empty", QByteArray(), "no es un reporte preparado"},
      {"foreign", QByteArray("\x89PNG\r\n\x1a\n0000000000000000000000000000000000000000", 48),
       "no es un reporte preparado"},
      {"truncated", bytes.left(bytes.size() - 40), "dañado o incompleto"},
      {"cut in half", bytes.left(bytes.size() / 2), "dañado o incompleto"},
      {"page block byte", flipped(bytes.size() / 2), "dañado o incompleto"},
      {"directory byte", flipped(bytes.size() - 40), "dañado o incompleto"},
      {"header flags", flipped(13), "dañado o incompleto"},
      {"newer version", newer, "versión 2 del formato"},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromUtf8(c.name) + ".fp3");
    Write(path, c.data);
    // ADD_FAILURE records an accepted file and carries on, so one bad case does not hide the ones
    // after it.
    try {
      LoadPreparedReport(path);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << c.name << ": " << e.what();
      EXPECT_TRUE(e.Message().contains(path)) << c.name;
    }
  }

  EXPECT_THROW(LoadPreparedReport(dir.filePath("no-existe.fp3")), Exception);
  // The untouched file still loads, so the refusals above are due to the changes alone.
  EXPECT_EQ(LoadPreparedReport(good).PageCount(), 3);
}

// The server writes pages as they are laid out; the preview reads each page from the file when it
// draws it, also once the file is gone, and notices a file changed under it.
TEST(PreparedFileTest, PagesWrittenAsTheyAreLaidOutAreReadWhenDrawn) {
  QTemporaryDir dir;
  const QString streamed = dir.filePath("streamed.fp3"), whole = dir.filePath("whole.fp3");
  // Fills both builders alike, so any difference between the two files comes from the way they
  // were written.
  auto fill = [](ReportBuilder& builder) {
    builder.SetTitle("Prueba");
    for (int i = 0; i < 30; ++i) {
      builder.AddDetail(Detail(QStringLiteral("detalle %1").arg(i)));
    }
  };
  {
    Fp3Writer writer(streamed);
    auto builder = SmallBuilder();
    // The sink has to be in place before the first detail, since pages go to it as they fill up.
    // It holds a reference to writer, which is declared before the builder and so outlives it.
    builder->SetPageSink([&](const PreparedReport&, const Page& page) { writer.AddPage(page); });
    fill(*builder);
    const PreparedReport rest = builder->Finish();
    EXPECT_EQ(rest.PageCount(), 0);
    // The report has no pages left at this point, but it still brings what belongs to the whole
    // file, such as the title checked below.
    writer.Finish(rest);
    auto plain = SmallBuilder();
    fill(*plain);
    SavePreparedReport(plain->Finish(), whole);
  }
  // Hidden files are listed too, so a temporary file left behind under a dotted name would show
  // up.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"streamed.fp3", "whole.fp3"}));  // no pages left waiting

  const PreparedReport expected = LoadPreparedReport(whole);
  const PreparedReport loaded = LoadPreparedReport(streamed);
  ASSERT_TRUE(QFile::remove(streamed));
  ASSERT_EQ(loaded.PageCount(), 3);
  EXPECT_EQ(loaded.Title(), "Prueba");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Texts(loaded.GetPage(i)), Texts(expected.GetPage(i))) << "page " << i;
    EXPECT_EQ(loaded.PageSize(i), expected.PageSize(i));
  }
  EXPECT_TRUE(Texts(loaded.GetPage(2)).contains("detalle 29"));

  // Saved again from a loaded report: the pages come from its file.
  const QString copy = dir.filePath("copia.fp3");
  SavePreparedReport(expected, copy);
  // Equal byte for byte: loading and saving again neither loses nor adds anything.
  EXPECT_EQ(Read(copy), Read(whole));

  {
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    file.seek(bytes.size() / 2);
    // Overwrites one byte in place, so the length and all offsets stay the same and the report
    // loaded earlier meets the change in its own file.
    file.write(QByteArray(1, char(bytes[bytes.size() / 2] ^ 0x5a)));
  }
  int refused = 0;
  for (int i = 0; i < 3; ++i) {
    try {
      expected.GetPage(i);
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains("dañado o incompleto")) << e.what();
      ++refused;
    }
  }
  // The changed byte belongs to one page, and only that page is refused; the other two can still
  // be read.
  EXPECT_EQ(refused, 1);
}

}  // namespace
}  // namespace orvane::reporting::test
