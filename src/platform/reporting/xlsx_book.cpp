/*
 * Writes a workbook with one sheet, and optionally a table on it, as the zipped XML parts of an
 * xlsx file. Cells must come row by row and left to right: BeginCell appends them to a buffer that
 * CloseRow hands to the sheet's zip entry in large pieces. Texts are collected once each in a
 * shared list, and cells and table columns name their styles by the numbers that Style returns.
 * The sheet's head and the content types depend on what is set later, so the constructor reserves
 * places for them; Write fills these, adds the remaining parts and finishes the file.
 */
#include "platform/reporting/xlsx_book.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <map>

#include "platform/reporting/zip_writer.h"
#include "platform/rtl/exception.h"

namespace orvane::reporting {

namespace {

// Rows and columns are compared as zero-based indexes, so the last cell allowed is row 1048575,
// column 16383. The text limit counts UTF-16 units.
constexpr int kMaxRows = 1048576, kMaxColumns = 16384, kMaxText = 32767;
constexpr qsizetype kPiece = 1 << 20;  // the sheet goes to the compressor in pieces of this size

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelations[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kPackageRelations[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// XML text or attribute value. Control characters, which XML cannot hold, are written as the
// spreadsheet's own escapes (_x0001_), and a text that looks like one keeps its underscore.
void AppendEscaped(QByteArray& out, const QByteArray& utf8) {
  const char* p = utf8.constData();
  const qsizetype n = utf8.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = p[i];
    switch (c) {
      // In this switch, continue goes on to the next byte, while break leads to the control
      // character test below.
      case '&': out.append("&amp;"); continue;
      case '<': out.append("&lt;"); continue;
      case '>': out.append("&gt;"); continue;
      case '"': out.append("&quot;"); continue;
      case '\t':
      case '\n': out.append(c); continue;
      case '_':
        // The text _x0041_ would be read back as the letter A, so its first underscore is written
        // as an escape of its own, giving _x005F_x0041_. The test on i + 6 keeps the look-ahead
        // inside the text.
        if (i + 6 < n && p[i + 1] == 'x' && IsHex(p[i + 2]) && IsHex(p[i + 3]) &&
            IsHex(p[i + 4]) && IsHex(p[i + 5]) && p[i + 6] == '_') {
          out.append("_x005F_");
          continue;
        }
        break;
      default:
        break;
    }
    // The cast keeps the bytes of multi-byte UTF-8 characters, which are negative where char is
    // signed, out of this branch. A carriage return becomes _x000D_; these seven characters and
    // the terminator just fill the buffer.
    if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "_x%04X_", unsigned(c));
      out.append(code);
    } else {
      out.append(c);
    }
  }
}

QByteArray Escaped(const QString& text) {
  QByteArray out;
  AppendEscaped(out, text.toUtf8());
  return out;
}

void AppendInt(QByteArray& out, long long value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
}

QByteArray ColumnName(int col) {
  QByteArray letters;
  // The letters have no zero digit, hence the c - 1 in both places: column 0 gives A, 25 gives Z
  // and 26 gives AA.
  for (int c = col + 1; c > 0; c = (c - 1) / 26) letters.prepend(char('A' + (c - 1) % 26));
  return letters;
}

QByteArray CellRef(int row, int col) {
  QByteArray ref = ColumnName(col);
  AppendInt(ref, row + 1);
  return ref;
}

// A column's width as the spreadsheet stores it: whole pixels of an 11 point font (7 pixels a
// digit) plus the 5 pixels of padding.
double StoredWidth(double characters) {
  // Ten characters give 10 * 7 + 5 = 75 pixels, stored as trunc(75 / 7 * 256) / 256 = 10.7109375.
  // Below one character the width scales at 12 pixels a unit; both forms give 12 pixels at exactly
  // 1.
  const double pixels = characters < 1 ? std::round(characters * 12) : std::round(characters * 7) + 5;
  return std::trunc(pixels / 7 * 256) / 256;
}

// Returns the position of the value, appending it when it is new. Existing entries keep their
// positions, which is why these can serve as ids in the XML. The search is linear, so it suits
// short lists such as styles and formats.
template <typename T>
int IndexIn(std::vector<T>& list, const T& value) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == value) return int(i);
  }
  list.push_back(value);
  return int(list.size()) - 1;
}

}  // namespace

struct XlsxBook::Impl {
  QString sheetName;
  ZipWriter zip;
  int typesEntry = -1, typesPlace = -1, sheetEntry = -1, headPlace = -1;
  // Sheet XML not yet handed to the zip entry.
  QByteArray body;
  int row = -1, col = -1;  // the last cell written
  // Bounds of the cells written so far. The last row needs no field of its own, since rows only
  // ascend and row holds it. The starting values make the first cell set both column bounds.
  int firstRow = -1, firstCol = kMaxColumns, lastCol = -1;
  std::vector<QByteArray> columnNames;

  QHash<QString, int> strings;
  QByteArray sharedStrings;  // their <si> elements, in the order of their numbers
  // Counts repeated texts too: cells with "a", "a" and "b" make 3 here but only 2 entries in
  // strings.
  qint64 stringCells = 0;

  // Number 0 is the default style, which BeginCell leaves out of the cell. A style's number is its
  // position here and in the cellXfs list.
  std::vector<CellStyle> styles{CellStyle()};
  // Sorted by column, the order in which Head writes the column elements.
  std::map<int, double> widths;
  int frozenAbove = 0;
  bool hasTable = false;
  int tableHeader = 0, tableLast = 0;
  QStringList tableNames;
  std::vector<int> tableStyles;

  const QByteArray& Column(int c) {
    while (int(columnNames.size()) <= c) columnNames.push_back(ColumnName(int(columnNames.size())));
    return columnNames[size_t(c)];
  }

  void CloseRow() {
    // Until the first cell is written there is no row element to close.
    if (row < 0) return;
    body.append("</row>");
    // The buffer is emptied only between rows, so it can pass kPiece by the length of a row; the
    // extra 4096 bytes reserved leave room for that.
    if (body.size() >= kPiece) {
      zip.Append(sheetEntry, std::exchange(body, QByteArray()));
      body.reserve(kPiece + 4096);
    }
  }

  // Opens the cell's <c> element up to its value.
  void BeginCell(int r, int c, int style, const char* type) {
    // Both checks come before any change, so a refused cell leaves the buffer and the bounds as
    // they were.
    if (r < 0 || c < 0 || r >= kMaxRows || c >= kMaxColumns) {
      throw Exception(QStringLiteral(
          "La hoja de cálculo admite hasta 1.048.576 filas y 16.384 columnas."));
    }
    // Earlier rows may already be with the zip writer, so nothing can be inserted before the last
    // cell. Writing the same cell twice is refused too.
    if (r < row || (r == row && c <= col)) {
      throw Exception(QStringLiteral("Celda fuera de orden en la hoja de cálculo: %1")
                          .arg(QString::fromLatin1(CellRef(r, c))));
    }
    // Rows and cells that the caller skips are left out of the XML, which works because each
    // element carries its own reference.
    if (r != row) {
      CloseRow();
      body.append("<row r=\"");
      AppendInt(body, r + 1);
      body.append("\">");
      row = r;
      if (firstRow < 0) firstRow = r;
    }
    col = c;
    firstCol = std::min(firstCol, c);
    lastCol = std::max(lastCol, c);
    // The quote of the reference stays open and the next piece closes it, which is why type starts
    // with a quote. Cell A1 with style 3 and the text type gets r="A1" s="3" t="s"; with style 0
    // and an empty type it gets r="A1" alone.
    body.append("<c r=\"");
    body.append(Column(c));
    AppendInt(body, r + 1);
    if (style > 0) {
      body.append("\" s=\"");
      AppendInt(body, style);
    }
    body.append(type);
    // The caller appends the value and closes both elements.
    body.append("\"><v>");
  }

  QByteArray Head() const;
  // The number format of rows the user adds to a table column; empty for the general one.
  QByteArray ColumnFormat(int col) const {
    // A column with no entry, with style 0 or with a number beyond the style list counts as
    // general.
    const int style = size_t(col) < tableStyles.size() ? tableStyles[size_t(col)] : 0;
    return style > 0 && size_t(style) < styles.size() ? styles[size_t(style)].numberFormat
                                                      : QByteArray();
  }
  // The distinct ones of the columns, in the order of their first column.
  std::vector<QByteArray> TableFormats() const {
    // Styles writes its dxf elements in this order and Table builds the same list again to number
    // them, so the order must depend on nothing but the table's styles. Columns with the codes "",
    // "0.00", "0" and "0.00" give the list "0.00", "0".
    std::vector<QByteArray> codes;
    for (int c = 0; c < int(tableStyles.size()); ++c) {
      if (const QByteArray code = ColumnFormat(c); !code.isEmpty()) IndexIn(codes, code);
    }
    return codes;
  }

  QByteArray Styles() const;
  QByteArray Table() const;
};

XlsxBook::XlsxBook(const QString& sheetName) : d_(std::make_unique<Impl>()) {
  d_->sheetName = sheetName;
  // The list of content types must name the table part if there is one, which is settled only in
  // Write.
  d_->typesEntry = d_->zip.Begin("[Content_Types].xml");
  d_->typesPlace = d_->zip.Reserve(d_->typesEntry);
  d_->zip.Add("_rels/.rels",
              QByteArray(kDeclaration) + "<Relationships xmlns=\"" + kPackageRelations +
                  "\"><Relationship Id=\"rId1\" Type=\"" + kRelations +
                  "/officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" "
                  "Type=\"" +
                  kPackageRelations +
                  "/metadata/core-properties\" Target=\"docProps/core.xml\"/><Relationship "
                  "Id=\"rId3\" Type=\"" +
                  kRelations +
                  "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>");
  // The dimension, the frozen rows and the column widths stand before the rows in the XML but can
  // change until Write, so their place is reserved ahead of the first piece of rows.
  d_->sheetEntry = d_->zip.Begin("xl/worksheets/sheet1.xml");
  d_->headPlace = d_->zip.Reserve(d_->sheetEntry);
  d_->body.reserve(kPiece + 4096);
}

XlsxBook::~XlsxBook() = default;

// Equal styles share one number, so asking again for the same style does not lengthen the list.
int XlsxBook::Style(const CellStyle& style) { return IndexIn(d_->styles, style); }

void XlsxBook::Text(int row, int col, const QString& text, int style) {
  QString cut = text;
  if (cut.size() > kMaxText) {
    // When the last unit to be kept is the first half of a surrogate pair, it is dropped as well,
    // so that no half character is written.
    cut.truncate(cut.at(kMaxText - 1).isHighSurrogate() ? kMaxText - 1 : kMaxText);
  }
  // Comes before the string is recorded, so a cell refused here adds nothing to the shared
  // strings.
  d_->BeginCell(row, col, style, "\" t=\"s");
  auto it = d_->strings.constFind(cut);
  if (it == d_->strings.cend()) {
    // The number is the count before the insertion, which is also the position of the element
    // appended below; the hash and the XML list must grow together.
    it = d_->strings.insert(cut, int(d_->strings.size()));
    const QByteArray utf8 = cut.toUtf8();
    // Without the preserve attribute, spaces at either end of the text could be lost on reading.
    // The test for an empty string guards front and back.
    const bool keepSpaces = !cut.isEmpty() && (cut.front().isSpace() || cut.back().isSpace());
    d_->sharedStrings.append(keepSpaces ? "<si><t xml:space=\"preserve\">" : "<si><t>");
    AppendEscaped(d_->sharedStrings, utf8);
    d_->sharedStrings.append("</t></si>");
  }
  ++d_->stringCells;
  AppendInt(d_->body, it.value());
  d_->body.append("</v></c>");
}

void XlsxBook::Number(int row, int col, double value, int style) {
  if (!std::isfinite(value)) {
    // The spreadsheet has no such numbers: the cell shows the error instead.
    d_->BeginCell(row, col, style, "\" t=\"e");
    d_->body.append("#NUM!</v></c>");
    return;
  }
  d_->BeginCell(row, col, style, "");
  // The shortest digits that read back as the same number; whole numbers without an exponent.
  if (value == std::trunc(value) && std::abs(value) < 1e15) {
    // Whole doubles below 1e15 fit a long long exactly, so the cast loses nothing. Larger ones
    // take the shortest form, such as 1e+15, as fractions do.
    AppendInt(d_->body, static_cast<long long>(value));
  } else {
    char digits[32];
    d_->body.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  }
  d_->body.append("</v></c>");
}

// Used only when Write builds the head, so widths may be set before or after the cells; the last
// one set for a column holds.
void XlsxBook::SetWidth(int col, double characters) { d_->widths[col] = characters; }

// The number of rows to freeze, which is also the zero-based index of the first row that scrolls:
// 3 keeps rows 1 to 3 in view and starts the lower pane at A4. Zero freezes nothing.
void XlsxBook::FreezeAbove(int row) { d_->frozenAbove = row; }

void XlsxBook::SetTable(int headerRow, int lastRow, const QStringList& names,
                        const std::vector<int>& dataStyles) {
  // An empty list of names means no table. The rows are zero-based, the table starts in column A,
  // and the data styles are numbers from Style, matched to the names by position.
  d_->hasTable = !names.isEmpty();
  d_->tableHeader = headerRow;
  d_->tableLast = lastRow;
  d_->tableNames = names;
  d_->tableStyles = dataStyles;
}

QByteArray XlsxBook::Impl::Head() const {
  QByteArray out = kDeclaration;
  out += QByteArray("<worksheet xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelations + "\">";
  out += "<dimension ref=\"";
  // With no cell written the bounds still hold their starting values, which name no cell, so A1 is
  // given instead.
  if (firstRow < 0) {
    out += "A1";
  } else {
    out += CellRef(firstRow, firstCol);
    // A single cell is given as one reference, without a range.
    if (row != firstRow || lastCol != firstCol) out += ":" + CellRef(row, lastCol);
  }
  out += "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">";
  if (frozenAbove > 0) {
    out += "<pane ySplit=\"" + QByteArray::number(frozenAbove) + "\" topLeftCell=\"" +
           CellRef(frozenAbove, 0) +
           "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/>";
  }
  out += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
  // The file format does not allow an empty list of columns, so the element is left out when no
  // width is set.
  if (!widths.empty()) {
    out += "<cols>";
    for (const auto& [c, w] : widths) {
      const QByteArray n = QByteArray::number(c + 1);
      out += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" +
             QByteArray::number(StoredWidth(w), 'g', 17) + "\" customWidth=\"1\"/>";
    }
    out += "</cols>";
  }
  out += "<sheetData>";
  return out;
}

QByteArray XlsxBook::Impl::Styles() const {
  std::vector<QByteArray> formats;  // custom number formats, from 164 on
  // Font 0 is the default one: the Normal cell style refers to it, and regular 11 point styles
  // find it here.
  std::vector<std::pair<bool, int>> fonts{{false, 11}};
  std::vector<unsigned> fills;
  QByteArray xfs;
  for (const CellStyle& s : styles) {
    const int numFmt = s.numberFormat.isEmpty() ? 0 : 164 + IndexIn(formats, s.numberFormat);
    const int font = IndexIn(fonts, std::pair(s.bold, s.fontSize));
    // Fills 0 and 1 are the two fixed patterns written below, so the first colour gets number 2.
    const int fill = s.filled ? 2 + IndexIn(fills, s.fillRgb) : 0;
    const bool aligned = s.wrap || s.verticalCenter;
    // One element per style, in the order of the list, because cells refer to them by position. If
    // the first style after the default is bold, 11 points and filled, it gets fontId 1 and fillId
    // 2.
    xfs += "<xf numFmtId=\"" + QByteArray::number(numFmt) + "\" fontId=\"" +
           QByteArray::number(font) + "\" fillId=\"" + QByteArray::number(fill) +
           "\" borderId=\"" + (s.bottomBorder ? "1" : "0") + "\" xfId=\"0\"";
    if (numFmt) xfs += " applyNumberFormat=\"1\"";
    if (font) xfs += " applyFont=\"1\"";
    if (fill) xfs += " applyFill=\"1\"";
    if (s.bottomBorder) xfs += " applyBorder=\"1\"";
    if (aligned) {
      xfs += " applyAlignment=\"1\"><alignment";
      if (s.verticalCenter) xfs += " vertical=\"center\"";
      if (s.wrap) xfs += " wrapText=\"1\"";
      xfs += "/></xf>";
    } else {
      xfs += "/>";
    }
  }
  auto numFmt = [](size_t index, const QByteArray& code) {
    QByteArray escaped;
    AppendEscaped(escaped, code);
    return "<numFmt numFmtId=\"" + QByteArray::number(qsizetype(164 + index)) +
           "\" formatCode=\"" + escaped + "\"/>";
  };
  // The table's columns take their formats from cell styles: every code is among the cells'.
  const std::vector<QByteArray> dxfFormats = TableFormats();
  QByteArray dxfs;
  for (const QByteArray& code : dxfFormats) {
    // The loop over the styles has already collected this code, so IndexIn finds it and adds
    // nothing. Both steps must stay ahead of the numFmts element, whose count and ids come from
    // the same list.
    dxfs += "<dxf>" + numFmt(size_t(IndexIn(formats, code)), code) + "</dxf>";
  }

  QByteArray out = kDeclaration;
  out += QByteArray("<styleSheet xmlns=\"") + kMain + "\">";
  if (!formats.empty()) {
    out += "<numFmts count=\"" + QByteArray::number(qsizetype(formats.size())) + "\">";
    for (size_t i = 0; i < formats.size(); ++i) out += numFmt(i, formats[i]);
    out += "</numFmts>";
  }
  out += "<fonts count=\"" + QByteArray::number(qsizetype(fonts.size())) + "\">";
  for (const auto& [bold, size] : fonts) {
    out += QByteArray("<font>") + (bold ? "<b/>" : "") + "<sz val=\"" + QByteArray::number(size) +
           "\"/><name val=\"Calibri\"/><family val=\"2\"/></font>";
  }
  out += "</fonts><fills count=\"" + QByteArray::number(qsizetype(fills.size() + 2)) +
         "\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
         "patternType=\"gray125\"/></fill>";
  for (unsigned rgb : fills) {
    char color[8];
    // The mask drops anything above the three colour bytes, so six digits always fit the buffer.
    // The FF written before them makes the colour opaque: 0x1E90FF becomes FF1E90FF.
    std::snprintf(color, sizeof color, "%06X", rgb & 0xFFFFFFu);
    out += QByteArray("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF") + color +
           "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
  }
  out += "</fills><borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
         "<border><left/><right/><top/><bottom style=\"thin\"><color auto=\"1\"/></bottom>"
         "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" "
         "fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  out += "<cellXfs count=\"" + QByteArray::number(qsizetype(styles.size())) + "\">" + xfs +
         "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
         "builtinId=\"0\"/></cellStyles>";
  out += "<dxfs count=\"" + QByteArray::number(qsizetype(dxfFormats.size())) + "\">" + dxfs +
         "</dxfs><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
         "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
  return out;
}

QByteArray XlsxBook::Impl::Table() const {
  // The range takes in at least one row below the header, even when there is no data: header and
  // last row both 5 with three names give A6:C7.
  const QByteArray ref = CellRef(tableHeader, 0) + ":" +
                         CellRef(std::max(tableLast, tableHeader + 1), int(tableNames.size()) - 1);
  std::vector<QByteArray> dxfFormats = TableFormats();
  QByteArray out = kDeclaration;
  out += QByteArray("<table xmlns=\"") + kMain +
         "\" id=\"1\" name=\"Tabla1\" displayName=\"Tabla1\" ref=\"" + ref +
         "\" totalsRowShown=\"0\"><autoFilter ref=\"" + ref + "\"/><tableColumns count=\"" +
         QByteArray::number(tableNames.size()) + "\">";
  for (qsizetype c = 0; c < tableNames.size(); ++c) {
    // The names are written as given; Excel expects them to match the text of the header cells and
    // to differ from one another.
    out += "<tableColumn id=\"" + QByteArray::number(c + 1) + "\" name=\"" +
           Escaped(tableNames[c]) + "\"";
    const QByteArray code = ColumnFormat(int(c));
    if (!code.isEmpty()) {
      // The position in this list is the number of the dxf element that Styles writes for the same
      // code.
      out += " dataDxfId=\"" + QByteArray::number(IndexIn(dxfFormats, code)) + "\"";
    }
    out += "/>";
  }
  out += "</tableColumns><tableStyleInfo name=\"TableStyleLight9\" showFirstColumn=\"0\" "
         "showLastColumn=\"0\" showRowStripes=\"1\" showColumnStripes=\"0\"/></table>";
  return out;
}

// Uses up the row buffer and the string list, so it must be the last call on a book.
void XlsxBook::Write(const QString& path) {
  Impl& d = *d_;
  // The last row is still open, and its end must be in the buffer before the tail takes it over.
  d.CloseRow();
  // The cells are all written by now, so the bounds that Head reads are final.
  d.zip.Fill(d.sheetEntry, d.headPlace, d.Head());
  QByteArray tail = std::exchange(d.body, QByteArray());
  tail += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
          "header=\"0.3\" footer=\"0.3\"/>";
  // The sheet's own relationships part resolves this rId1. That part, the table part and the
  // table's content type are written under the same condition, and the four must stay in step.
  if (d.hasTable) tail += "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>";
  tail += "</worksheet>";
  d.zip.Append(d.sheetEntry, std::move(tail));

  // Escaped once for its two uses, as element text in app.xml and as an attribute in workbook.xml.
  const QByteArray name = Escaped(d.sheetName);
  QByteArray types = QByteArray(kDeclaration) +
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                     "content-types\"><Default Extension=\"rels\" "
                     "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  auto part = [&types](const char* name, const char* type) {
    types += QByteArray("<Override PartName=\"") + name + "\" ContentType=\"application/" +
             type + "+xml\"/>";
  };
  part("/docProps/app.xml", "vnd.openxmlformats-officedocument.extended-properties");
  part("/docProps/core.xml", "vnd.openxmlformats-package.core-properties");
  part("/xl/workbook.xml", "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main");
  part("/xl/worksheets/sheet1.xml", "vnd.openxmlformats-officedocument.spreadsheetml.worksheet");
  part("/xl/styles.xml", "vnd.openxmlformats-officedocument.spreadsheetml.styles");
  part("/xl/sharedStrings.xml", "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings");
  if (d.hasTable) part("/xl/tables/table1.xml", "vnd.openxmlformats-officedocument.spreadsheetml.table");
  types += "</Types>";
  // Filled only now that the last part, the optional table, has been listed.
  d.zip.Fill(d.typesEntry, d.typesPlace, std::move(types));

  // The time is taken in UTC, so Qt ends the ISO text with a Z, which the W3CDTF type accepts as
  // its time zone.
  const QByteArray now =
      QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
  d.zip.Add("docProps/app.xml",
            QByteArray(kDeclaration) +
                "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "extended-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/docPropsVTypes\"><Application>Orvane</Application>"
                "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>"
                "Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant>"
                "</vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"1\" "
                "baseType=\"lpstr\"><vt:lpstr>" +
                name + "</vt:lpstr></vt:vector></TitlesOfParts></Properties>");
  d.zip.Add("docProps/core.xml",
            QByteArray(kDeclaration) +
                "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dcterms:created "
                "xsi:type=\"dcterms:W3CDTF\">" +
                now + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now +
                "</dcterms:modified></cp:coreProperties>");
  d.zip.Add("xl/workbook.xml",
            QByteArray(kDeclaration) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                kRelations +
                "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"" + name +
                "\" sheetId=\"1\" r:id=\"rId1\"/></sheets><calcPr fullCalcOnLoad=\"1\"/>"
                "</workbook>");
  // These ids are local to the workbook: rId1 is the one its sheet element names, and it has
  // nothing to do with the rId1 of the package or of the sheet.
  d.zip.Add("xl/_rels/workbook.xml.rels",
            QByteArray(kDeclaration) + "<Relationships xmlns=\"" + kPackageRelations +
                "\"><Relationship Id=\"rId1\" Type=\"" + kRelations +
                "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                "Type=\"" +
                kRelations + "/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId3\" Type=\"" +
                kRelations + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
  d.zip.Add("xl/styles.xml", d.Styles());
  // The strings can be written only after the last cell. The count is that of the text cells and
  // uniqueCount that of the distinct texts; the exchange empties the member once its content is
  // copied into the part.
  d.zip.Add("xl/sharedStrings.xml",
            QByteArray(kDeclaration) + "<sst xmlns=\"" + kMain + "\" count=\"" +
                QByteArray::number(d.stringCells) + "\" uniqueCount=\"" +
                QByteArray::number(d.strings.size()) + "\">" +
                std::exchange(d.sharedStrings, QByteArray()) + "</sst>");
  if (d.hasTable) {
    d.zip.Add("xl/worksheets/_rels/sheet1.xml.rels",
              QByteArray(kDeclaration) + "<Relationships xmlns=\"" + kPackageRelations +
                  "\"><Relationship Id=\"rId1\" Type=\"" + kRelations +
                  "/table\" Target=\"../tables/table1.xml\"/></Relationships>");
    d.zip.Add("xl/tables/table1.xml", d.Table());
  }
  d.zip.Write(path);
}

}  // namespace orvane::reporting
