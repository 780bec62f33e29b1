#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "platform/reporting/xlsx_book.h"
#include "platform/reporting/zip_writer.h"
#include "platform/rtl/exception.h"
#include "support/xlsx_reader.h"

namespace orvane::reporting::test {
namespace {

using orvane::test::CellRef;
using orvane::test::ReadFirstSheet;

// Text that compresses as a sheet does, unlike itself from one piece to the next.
QByteArray Rows(int from, int count) {
  QByteArray out;
  for (int r = from; r < from + count; ++r) {
    out += "<row r=\"" + QByteArray::number(r) + "\"><c><v>" + QByteArray::number(r * 7919 % 100003) +
           "</v></c></row>";
  }
  return out;
}

// Entries in pieces, on several threads, with a place filled last, read back whole by another
// reader (names, bytes and checksums).
TEST(ZipWriterTest, PiecesOfAnEntryReadBackAsOneStream) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.zip");
  const QByteArray head = "<?xml?><sheet>", big1 = Rows(0, 40000), big2 = Rows(40000, 60000);
  {
    ZipWriter zip;
    zip.Add("empty.txt", QByteArray());
    const int sheet = zip.Begin("sheet.xml");
    const int place = zip.Reserve(sheet);
    zip.Append(sheet, big1);
    zip.Append(sheet, big2);
    zip.Append(sheet, "</sheet>");
    zip.Add("small.txt", "ñandú");
    zip.Fill(sheet, place, head);
    zip.Write(path);
    // Deflated pieces are let go at once: a sheet is not held whole until the file is written.
    EXPECT_TRUE(big1.isDetached());
    EXPECT_TRUE(big2.isDetached());
  }
  const QMap<QString, QByteArray> entries = orvane::test::ReadZip(path);
  ASSERT_EQ(entries.keys(), QStringList({"empty.txt", "sheet.xml", "small.txt"}));
  EXPECT_TRUE(entries["empty.txt"].isEmpty());
  EXPECT_EQ(entries["small.txt"], QByteArray("ñandú"));
  EXPECT_EQ(entries["sheet.xml"], head + big1 + big2 + "</sheet>");
}

TEST(ZipWriterTest, UnwritablePathRaises) {
  ZipWriter zip;
  zip.Add("a.txt", "a");
  EXPECT_THROW(zip.Write("/nonexistent-folder/a.zip"), InOutError);
}

// Texts and numbers come back as they went in, whatever XML makes of them.
TEST(XlsxBookTest, CellsReadBackExactly) {
  const QStringList texts = {
      "a & b <c> \"d\"", "  espacios al borde ", "tab\ty\nlínea", QString(QChar(1)) + "control",
      "_x0041_ no es una A", "ñandú €", "repetido", "repetido"};  // as many as the numbers
  const std::vector<double> numbers = {0, -0.5, 0.1 + 0.2, 1e-7, 123456789012345.0, 2e20,
                                       -1234567.89, std::numeric_limits<double>::max()};
  QTemporaryDir dir;
  const QString path = dir.filePath("a.xlsx");
  {
    XlsxBook book("Hoja & <1>");
    CellStyle bold;
    bold.bold = true;
    const int strong = book.Style(bold);
    for (int i = 0; i < int(texts.size()); ++i) {
      book.Text(i, 0, texts[i], i == 0 ? strong : 0);
      book.Number(i, 1, numbers[size_t(i)]);
    }
    book.Number(int(numbers.size()), 0, std::nan(""));
    book.Text(int(numbers.size()), 1, QString(40000, u'x'));  // beyond what a cell holds
    book.Write(path);
  }
  const auto sheet = ReadFirstSheet(path);
  EXPECT_EQ(sheet.name, "Hoja & <1>");
  for (qsizetype i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(sheet.Value(int(i) + 1, 0).toString(), texts[i]) << i;
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(sheet.Value(int(i) + 1, 1).toDouble(), numbers[i]) << numbers[i];
  }
  EXPECT_EQ(sheet.Value(int(numbers.size()) + 1, 0).toString(), "#NUM!");
  EXPECT_EQ(sheet.Value(int(numbers.size()) + 1, 1).toString(), QString(32767, u'x'));
  EXPECT_TRUE(sheet.Cell("A1").bold);
  EXPECT_FALSE(sheet.Cell("A2").bold);
}

// A sheet larger than one piece of the compressor, with its table, frozen rows and widths.
TEST(XlsxBookTest, LargeSheetKeepsEveryRow) {
  constexpr int kRows = 60000;
  QTemporaryDir dir;
  const QString path = dir.filePath("a.xlsx");
  {
    XlsxBook book("Hoja");
    CellStyle money;
    money.numberFormat = "#,##0.00";
    const int amount = book.Style(money);
    book.Text(0, 0, "Nombre");
    book.Text(0, 1, "Valor");
    for (int r = 1; r <= kRows; ++r) {
      book.Text(r, 0, QStringLiteral("Empleado %1").arg(r % 500));
      book.Number(r, 1, r + 0.25, amount);
    }
    book.FreezeAbove(1);
    book.SetTable(0, kRows, {"Nombre", "Valor"}, {0, amount});
    book.SetWidth(0, 20);
    book.Write(path);
  }
  const auto sheet = ReadFirstSheet(path);
  EXPECT_EQ(sheet.lastRow, kRows + 1);
  EXPECT_EQ(sheet.cells.size(), 2 * (kRows + 1));
  for (int r : {1, 2, 777, 31000, kRows}) {
    EXPECT_EQ(sheet.Value(r + 1, 0).toString(), QStringLiteral("Empleado %1").arg(r % 500));
    EXPECT_EQ(sheet.Value(r + 1, 1).toDouble(), r + 0.25);
    EXPECT_EQ(sheet.Cell(CellRef(r + 1, 1)).numberFormat, "#,##0.00");
  }
  EXPECT_EQ(sheet.table.ref, QStringLiteral("A1:B%1").arg(kRows + 1));
  EXPECT_EQ(sheet.table.columns, QStringList({"Nombre", "Valor"}));
  EXPECT_EQ(sheet.frozenAt, "A2");
  EXPECT_GT(sheet.widths.value(0), 20);
  EXPECT_LT(sheet.widths.value(0), 21);
}

// Cells out of reading order or beyond the sheet's size are refused, not lost.
TEST(XlsxBookTest, CellsOutOfOrderOrBeyondTheSheetRaise) {
  XlsxBook book("Hoja");
  book.Text(3, 2, "c");
  EXPECT_THROW(book.Text(3, 2, "otra vez"), Exception);
  EXPECT_THROW(book.Text(3, 1, "antes"), Exception);
  EXPECT_THROW(book.Number(2, 5, 1), Exception);
  EXPECT_THROW(book.Number(1048576, 0, 1), Exception);
  EXPECT_THROW(book.Text(4, 16384, "x"), Exception);
  EXPECT_NO_THROW(book.Text(1048575, 16383, "última"));
}

}  // namespace
}  // namespace orvane::reporting::test
