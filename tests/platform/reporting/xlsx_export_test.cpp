/*
 * Exports prepared reports to spreadsheet files and reads the first sheet back to check rows,
 * styles, table range and widths. One grouped report serves several tests; its values follow a
 * formula that the checks compute again, so both places must change together. Other tests cover
 * cells that are kept but not drawn, text cut on the page, reports without a table, and a target
 * that cannot be written. Row positions are counted from 1 and columns from 0 throughout.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <vector>

#include "platform/reporting/renderer.h"
#include "platform/reporting/xlsx_export.h"
#include "platform/rtl/exception.h"
#include "report_fixtures.h"
#include "support/xlsx_reader.h"

namespace orvane::reporting::test {
namespace {

using orvane::test::ReadFirstSheet;

// Four groups of seven lines give 28 details; with 4 group headers, 4 subtotals and the total that
// makes 37 bands, which at ten to a page need at least four pages.
constexpr int kGroups = 4;
constexpr int kLines = 7;

// Employees with their lines, subtotals and a grand total, over several pages.
PreparedReport Tabular() {
  auto builder = SmallBuilder();
  // The colon is not allowed in a sheet name, so the exported sheet is expected to be called
  // "Costos prueba".
  builder->SetTitle("Costos: prueba");
  TableDefinition table;
  table.titleLines = {"Reporte de Costos y Gastos"};
  table.columns = {{"Empleado", CellType::Text, ""},
                   {"Cuenta", CellType::Text, ""},
                   {"Valor", CellType::Number, "#,##0.00"}};
  builder->SetTable(table);
  TextFormat right;
  right.align = HAlign::Right;
  double grand = 0;
  for (int g = 1; g <= kGroups; ++g) {
    Band header(kDetail, RowRole::GroupHeader);
    header.AddText(QRectF(0, 0, 60, kDetail), QStringLiteral("Empleado %1 (grupo)").arg(g));
    header.AddCell(0, QStringLiteral("Empleado %1").arg(g));  // in the table, not on the page
    builder->BeginGroup(header);
    double sum = 0;
    for (int l = 1; l <= kLines; ++l) {
      const double value = g * 1000 + l + 0.25;
      sum += value;
      Band line(kDetail, RowRole::Detail);
      // Goes to column 1. No line fills column 0; the export is expected to repeat there the cell
      // of the group's header.
      line.AddText(QRectF(0, 0, 40, kDetail), QStringLiteral("5105%1 SUELDOS").arg(l), {}, 1);
      line.AddNumber(QRectF(40, 0, 40, kDetail), value, QString::number(value, 'f', 2), right, 2);
      builder->AddDetail(line);
    }
    Band subtotal(kDetail, RowRole::Subtotal);
    // The subtotal does not name its employee either; it must come from the group it closes, so
    // this band is passed to EndGroup.
    subtotal.AddText(QRectF(0, 0, 40, kDetail), "Total empleado", {}, 1);
    subtotal.AddNumber(QRectF(40, 0, 40, kDetail), sum, QString::number(sum, 'f', 2), right, 2);
    builder->EndGroup(subtotal);
    grand += sum;
  }
  Band total(kDetail, RowRole::Total);
  total.AddText(QRectF(0, 0, 40, kDetail), "Total general", {}, 1);
  total.AddNumber(QRectF(40, 0, 40, kDetail), grand, QString::number(grand, 'f', 2), right, 2);
  // Added after the last group has ended, so no employee applies to it.
  builder->AddBand(total);
  return builder->Finish();
}

TEST(XlsxExportTest, TabularReportBecomesARealTable) {
  QTemporaryDir dir;
  const PreparedReport report = Tabular();
  ASSERT_GE(report.PageCount(), 3);  // headers repeated on each page must not repeat rows
  const QString path = dir.filePath("costos.xlsx");
  ExportXlsx(report, path);
  const auto sheet = ReadFirstSheet(path);

  EXPECT_EQ(sheet.name, "Costos prueba");
  EXPECT_EQ(sheet.Value(1, 0).toString(), "Reporte de Costos y Gastos");
  EXPECT_TRUE(sheet.Cell("A1").bold);
  // The title stands in row 1 and the column headings in row 3. Everything down to the headings is
  // frozen, which makes A4 the first cell that scrolls.
  const int header = 3;
  EXPECT_EQ(sheet.Value(header, 0).toString(), "Empleado");
  EXPECT_EQ(sheet.Value(header, 1).toString(), "Cuenta");
  EXPECT_EQ(sheet.Value(header, 2).toString(), "Valor");
  EXPECT_EQ(sheet.frozenAt, "A4");
  // The details are a spreadsheet table of their own, with its filter buttons and no subtotal or
  // total inside: filtering, sorting and summing it give right answers.
  const int lastDetail = header + kGroups * kLines;
  // 3 + 4 * 7 = 31, so the table covers A3:C31, headings included.
  EXPECT_EQ(sheet.table.ref, QStringLiteral("A3:C%1").arg(lastDetail));
  EXPECT_EQ(sheet.table.autoFilter, sheet.table.ref);
  EXPECT_EQ(sheet.table.columns, QStringList({"Empleado", "Cuenta", "Valor"}));
  EXPECT_FALSE(sheet.table.totalsRow);
  EXPECT_TRUE(sheet.autoFilter.isEmpty()) << "the table's filter, not one of the sheet";

  // Runs on through all the loops below: details in rows 4 to 31, an empty row 32, subtotals in 33
  // to 36 and the grand total in 37.
  int row = header + 1;
  double grand = 0, column = 0;
  std::vector<double> sums;
  for (int g = 1; g <= kGroups; ++g) {
    double sum = 0;
    for (int l = 1; l <= kLines; ++l, ++row) {
      const double value = g * 1000 + l + 0.25;
      sum += value;
      EXPECT_EQ(sheet.Value(row, 0).toString(), QStringLiteral("Empleado %1").arg(g)) << row;
      EXPECT_EQ(sheet.Value(row, 1).toString(), QStringLiteral("5105%1 SUELDOS").arg(l));
      const auto cell = sheet.Cell(orvane::test::CellRef(row, 2));
      EXPECT_EQ(cell.value.typeId(), QMetaType::Double);
      EXPECT_DOUBLE_EQ(cell.value.toDouble(), value);
      EXPECT_EQ(cell.numberFormat, "#,##0.00");
      EXPECT_FALSE(cell.bold);
      column += cell.value.toDouble();
    }
    sums.push_back(sum);
    grand += sum;
  }
  // Below the table, after an empty row: each group's subtotal with its group, then the total.
  EXPECT_EQ(row, lastDetail + 1);
  EXPECT_FALSE(sheet.Value(row, 1).isValid());
  ++row;
  for (int g = 1; g <= kGroups; ++g, ++row) {
    EXPECT_EQ(sheet.Value(row, 1).toString(), "Total empleado");
    EXPECT_EQ(sheet.Value(row, 0).toString(), QStringLiteral("Empleado %1").arg(g));
    EXPECT_DOUBLE_EQ(sheet.Value(row, 2).toDouble(), sums[size_t(g - 1)]);
    EXPECT_TRUE(sheet.Cell(orvane::test::CellRef(row, 2)).bold);
  }
  EXPECT_EQ(sheet.Value(row, 1).toString(), "Total general");
  EXPECT_FALSE(sheet.Value(row, 0).isValid()) << "the grand total belongs to no employee";
  EXPECT_DOUBLE_EQ(sheet.Value(row, 2).toDouble(), grand);
  EXPECT_DOUBLE_EQ(column, grand) << "the table's column adds up to the grand total";
  // Nothing follows the grand total; page footers or repeated headers written as rows would push
  // the last row further down.
  EXPECT_EQ(sheet.lastRow, row);
  // The column must fit its longest text, here the 14 characters of "Total empleado", yet stay
  // within 60 however long a text is.
  EXPECT_GE(sheet.widths.value(1), QStringLiteral("Total empleado").size());
  EXPECT_LE(sheet.widths.value(1), 60);
}

// A hidden cell is an item of the page like any other, so FindText finds it; only the renderer
// passes over it. The test therefore checks both the items and the picture.
TEST(XlsxExportTest, HiddenCellsAreNotDrawn) {
  const PreparedReport report = Tabular();
  const Page page = report.GetPage(0);
  ASSERT_NE(FindText(page, "Empleado 1"), nullptr);
  ASSERT_NE(FindText(page, "Empleado 1 (grupo)"), nullptr);
  // Hiding the visible text of the group header changes the picture; the hidden cell does not.
  ReportBuilder plain(SmallPage());
  Band band(kDetail, RowRole::GroupHeader);
  band.AddText(QRectF(0, 0, 60, kDetail), "Empleado 1 (grupo)");
  band.AddCell(0, "Empleado 1");
  plain.AddBand(band);
  const PreparedReport withCell = plain.Finish();
  ASSERT_NE(FindText(withCell.GetPage(0), "Empleado 1"), nullptr);
  ReportBuilder without(SmallPage());
  Band bare(kDetail);
  bare.AddText(QRectF(0, 0, 60, kDetail), "Empleado 1 (grupo)");
  without.AddBand(bare);
  // Two reports that differ in the hidden cell and the band's role must give identical images,
  // pixel for pixel.
  EXPECT_EQ(RenderPageImage(withCell, 0, 100), RenderPageImage(without.Finish(), 0, 100));
}

TEST(XlsxExportTest, TextCutToItsColumnIsWholeInTheSheet) {
  QTemporaryDir dir;
  ReportBuilder builder(SmallPage());
  // With no title lines the headings move up to row 1, so the single detail is read from row 2.
  builder.SetTable({{}, {{"Nombre cuenta", CellType::Text, ""}}});
  const QString name = "SUELDOS Y SALARIOS DEL PERSONAL ADMINISTRATIVO DE LA SEDE PRINCIPAL";
  Band line(kDetail, RowRole::Detail);
  // 30 mm is too narrow for this name. The page gets a shortened text and the full one travels
  // along as a hidden cell for the export.
  line.AddText(QRectF(0, 0, 30, kDetail), name, {}, 0);
  builder.AddDetail(line);
  const PreparedReport report = builder.Finish();
  const QStringList drawn = Texts(report.GetPage(0));
  ASSERT_EQ(drawn.size(), 2);  // what the page shows, and the hidden cell
  // The visible text comes first and must be a true beginning of the name, with nothing added in
  // place of what was cut.
  EXPECT_TRUE(name.startsWith(drawn[0]));
  EXPECT_LT(drawn[0].size(), name.size());
  ExportXlsx(report, dir.filePath("corto.xlsx"));
  EXPECT_EQ(ReadFirstSheet(dir.filePath("corto.xlsx")).Value(2, 0).toString(), name);
}

// Without a table the pages are written as they stand, headers and footers included. Ten of the
// twelve lines fit on page 1: header in row 1, column header in row 2, lines in rows 3 to 12,
// footer in row 13. Page 2 then starts with its header in row 14.
TEST(XlsxExportTest, ReportWithoutTableIsWrittenLineByLine) {
  QTemporaryDir dir;
  auto builder = SmallBuilder();
  for (int i = 1; i <= 12; ++i) {
    builder->AddDetail(Detail(QStringLiteral("línea %1").arg(i)));
  }
  const QString path = dir.filePath("lineas.xlsx");
  ExportXlsx(builder->Finish(), path);
  const auto sheet = ReadFirstSheet(path);
  EXPECT_EQ(sheet.Value(1, 0).toString(), "Encabezado");
  EXPECT_EQ(sheet.Value(1, 1).toString(), "Página 1 de 2");
  EXPECT_EQ(sheet.Value(2, 0).toString(), "Columna");
  EXPECT_EQ(sheet.Value(3, 0).toString(), "línea 1");
  EXPECT_EQ(sheet.Value(13, 0).toString(), "Pie");
  EXPECT_EQ(sheet.Value(14, 1).toString(), "Página 2 de 2");
}

TEST(XlsxExportTest, UnwritableFolderRaisesAndLeavesNoTemporaryFile) {
  QTemporaryDir dir;
  const QString locked = dir.filePath("cerrada");
  ASSERT_TRUE(QDir().mkpath(locked));
  // Without write permission no file can be created inside, neither the target nor a temporary one
  // beside it.
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const bool root = QFileInfo(locked).isWritable();  // root writes anyway
  // Permissions do not stop root, so for root the target lies under /proc, where no folder can be
  // made.
  const QString target = root ? "/proc/no-such-folder/x.xlsx" : locked + "/x.xlsx";
  // Caught by hand because the message itself is checked, which EXPECT_THROW would not allow.
  try {
    ExportXlsx(Tabular(), target);
    ADD_FAILURE() << "written in a folder that cannot be written";
  } catch (const Exception& e) {
    // Named as the user knows it, not by its temporary name.
    EXPECT_TRUE(e.Message().contains(target)) << e.what();
    EXPECT_FALSE(e.Message().contains(".tmp")) << e.what();
  }
  // Write permission is given back so that the temporary folder can be removed at the end, even if
  // a file was left inside.
  QFile::setPermissions(locked,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_TRUE(QDir(locked).isEmpty());
}

}  // namespace
}  // namespace orvane::reporting::test
