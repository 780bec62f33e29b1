#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>

// Values shared by the builder, the prepared pages, the renderer and the exports. Geometry is in
// millimetres from the top left corner of the page; font sizes are in points.
namespace orvane::reporting {

struct PageSetup {
  double width = 215.9;  // Letter
  double height = 279.4;
  double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;

  static PageSetup Letter(bool landscape = false);
  static PageSetup A4(bool landscape = false);
  double ContentWidth() const { return width - marginLeft - marginRight; }
  double ContentHeight() const { return height - marginTop - marginBottom; }
};

struct FontSpec {
  QString family = QStringLiteral("DejaVu Sans");
  double size = 8;  // points
  bool bold = false;
  bool italic = false;

  bool operator==(const FontSpec&) const = default;
  FontSpec Bold(bool on = true) const {
    FontSpec f = *this;
    f.bold = on;
    return f;
  }
  FontSpec Sized(double points) const {
    FontSpec f = *this;
    f.size = points;
    return f;
  }
};

enum class HAlign : uint8_t { Left = 0, Center = 1, Right = 2 };
enum class VAlign : uint8_t { Top = 0, Center = 1, Bottom = 2 };

// How a piece of text looks; the prepared report keeps a table of them.
struct TextStyle {
  FontSpec font;
  QRgb color = 0xff000000;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Top;

  bool operator==(const TextStyle&) const = default;
};

// What a band is in the table that the spreadsheet export rebuilds from the pages. A band marked
// None is layout only (page headers and footers, decoration).
enum class RowRole : uint8_t {
  None = 0,
  Title = 1,        // report title lines, written once above the table
  Header = 2,       // column titles; the export writes them from the table definition
  GroupHeader = 3,  // its cells repeat in every row of the group
  Detail = 4,
  Subtotal = 5,
  Total = 6,
};

enum class CellType : uint8_t { Text = 0, Number = 1 };

struct TableColumn {
  QString title;
  CellType type = CellType::Text;
  QString numberFormat;  // spreadsheet number format of numeric cells ("#,##0.00")

  bool operator==(const TableColumn&) const = default;
};

// The tabular shape of a report: the export to spreadsheets writes these columns.
struct TableDefinition {
  QStringList titleLines;
  QList<TableColumn> columns;

  bool IsEmpty() const { return columns.isEmpty(); }
  bool operator==(const TableDefinition&) const = default;
};

}  // namespace orvane::reporting
