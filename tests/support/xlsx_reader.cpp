/*
 * Unpacks workbooks with minizip and parses their XML into plain structures that tests can
 * compare. ReadFirstSheet reads its parts and closes the zip before it parses anything. Styles and
 * shared strings come before the sheet, because a cell holds only indexes into them. ReadZip does
 * no parsing and returns the bytes of the entries. Both read through ReadEntry, which closes the
 * archive itself before it throws.
 */
#include "xlsx_reader.h"

#include <minizip/unzip.h>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <stdexcept>

namespace orvane::test {

namespace {

// An entry that is not in the zip gives an empty array, so the caller decides which parts are
// optional. One that breaks off or fails its checksum throws.
QByteArray ReadEntry(unzFile zip, const char* name) {
  if (unzLocateFile(zip, name, 0) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
    return {};
  }
  QByteArray data;
  char buffer[65536];
  int n;
  // The result is 0 at the end of the entry and negative on an error; both end the loop, and the
  // sign is checked below.
  while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
    data.append(buffer, n);
  }
  // Closing checks the entry's checksum and size.
  if (unzCloseCurrentFile(zip) != UNZ_OK || n < 0) {
    // The caller holds a bare handle that nothing would close once the exception passes through
    // it.
    unzClose(zip);
    throw std::runtime_error(std::string("entry does not read back whole: ") + name);
  }
  return data;
}

// The spreadsheet's escapes of characters XML cannot hold: "_x0001_"; "_x005F_" is the underscore
// of a text that only looks like one.
QString Unescape(const QString& text) {
  static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
  QString out;
  qsizetype last = 0;
  // "a_x0001_b" gives "a", the character U+0001 and "b". "_x005F_x0001_" gives the text "_x0001_":
  // the first match uses up the underscore before "x0001_", so the rest no longer looks like an
  // escape.
  for (auto it = escape.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += QChar(char16_t(m.captured(1).toUInt(nullptr, 16)));
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

}  // namespace

QMap<QString, QByteArray> ReadZip(const QString& path) {
  unzFile zip = unzOpen(QFile::encodeName(path).constData());
  if (!zip) {
    throw std::runtime_error("not a zip file: " + path.toStdString());
  }
  QMap<QString, QByteArray> entries;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    char name[1024];
    unz_file_info info;
    unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    entries.insert(QString::fromUtf8(name), ReadEntry(zip, name));
  }
  unzClose(zip);
  return entries;
}

QString CellRef(int row, int column) {
  QString letters;
  // Column letters count in base 26 without a zero, hence the c - 1. Column 25 starts at c = 26
  // and gives "Z". Column 26 starts at c = 27, gives "A", goes on with c = 1 and puts another "A"
  // in front: "AA".
  for (int c = column + 1; c > 0; c = (c - 1) / 26) {
    letters.prepend(QChar(u'A' + (c - 1) % 26));
  }
  return letters + QString::number(row);
}

// A cell the sheet does not hold gives an invalid QVariant, which differs from empty text and from
// 0.
QVariant XlsxSheet::Value(int row, int column) const { return Cell(CellRef(row, column)).value; }

XlsxSheet ReadFirstSheet(const QString& path) {
  unzFile zip = unzOpen(QFile::encodeName(path).constData());
  if (!zip) {
    throw std::runtime_error("not a zip file: " + path.toStdString());
  }
  const QByteArray sheetXml = ReadEntry(zip, "xl/worksheets/sheet1.xml");
  const QByteArray stylesXml = ReadEntry(zip, "xl/styles.xml");
  const QByteArray sharedXml = ReadEntry(zip, "xl/sharedStrings.xml");
  const QByteArray workbookXml = ReadEntry(zip, "xl/workbook.xml");
  const QByteArray tableXml = ReadEntry(zip, "xl/tables/table1.xml");
  unzClose(zip);
  // Only the sheet is required. Without the other parts their fields keep their defaults: no name,
  // no formats, no table.
  if (sheetXml.isEmpty()) {
    throw std::runtime_error("no first sheet in " + path.toStdString());
  }

  // Styles: number formats, fonts, and the cell formats that join them.
  QHash<int, QString> numberFormats = {{0, QString()}};
  QList<bool> fontBold;
  struct Xf {
    int numFmt = 0, font = 0;
  };
  QList<Xf> xfs;
  {
    QXmlStreamReader xml(stylesXml);
    // An xf element also occurs under cellStyleXfs, and counting those would shift the indexes
    // that the cells' "s" attribute refers to.
    bool inCellXfs = false, inFont = false;
    while (!xml.atEnd()) {
      xml.readNext();
      const auto name = xml.name();
      if (xml.isStartElement()) {
        if (name == u"numFmt") {
          numberFormats.insert(xml.attributes().value("numFmtId").toInt(),
                               xml.attributes().value("formatCode").toString());
        } else if (name == u"font") {
          inFont = true;
          // One entry per font element in file order, so that the position in the list is the
          // fontId an xf names.
          fontBold.append(false);
        } else if (name == u"b" && inFont) {
          fontBold.last() = true;
        } else if (name == u"cellXfs") {
          inCellXfs = true;
        } else if (name == u"xf" && inCellXfs) {
          xfs.append({xml.attributes().value("numFmtId").toInt(),
                      xml.attributes().value("fontId").toInt()});
        }
      } else if (xml.isEndElement()) {
        if (name == u"font") {
          inFont = false;
        } else if (name == u"cellXfs") {
          inCellXfs = false;
        }
      }
    }
  }
  QStringList shared;
  {
    QXmlStreamReader xml(sharedXml);
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == u"si") {
        // One entry per si keeps the indexes right. Text with mixed formatting has several t
        // elements in one si, and they are joined.
        shared.append(QString());
      } else if (xml.isStartElement() && xml.name() == u"t" && !shared.isEmpty()) {
        shared.last() += Unescape(xml.readElementText());
      }
    }
  }

  XlsxSheet sheet;
  {
    QXmlStreamReader xml(workbookXml);
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == u"sheet") {
        sheet.name = xml.attributes().value("name").toString();
        break;
      }
    }
  }
  QXmlStreamReader xml(sheetXml);
  // These outlive one pass of the loop: the c element sets them, and the v or t element that
  // follows uses them to find its cell and read its value.
  QString ref, type;
  int style = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) {
      continue;
    }
    const auto name = xml.name();
    const auto attrs = xml.attributes();
    if (name == u"pane" && attrs.value("state") == u"frozen") {
      sheet.frozenAt = attrs.value("topLeftCell").toString();
    } else if (name == u"autoFilter") {
      sheet.autoFilter = attrs.value("ref").toString();
    } else if (name == u"col") {
      // One col element can cover several columns, counted from 1: min 2 and max 4 store the same
      // width under 1, 2 and 3.
      for (int c = attrs.value("min").toInt(); c <= attrs.value("max").toInt(); ++c) {
        sheet.widths.insert(c - 1, attrs.value("width").toDouble());
      }
    } else if (name == u"row") {
      sheet.lastRow = std::max(sheet.lastRow, attrs.value("r").toInt());
    } else if (name == u"c") {
      ref = attrs.value("r").toString();
      type = attrs.value("t").toString();
      style = attrs.value("s").toInt();
      XlsxCell cell;
      cell.style = style;
      if (style < xfs.size()) {
        // Only formats declared in the styles are known here. A built-in one that is not declared
        // gives an empty text, as "General" does.
        cell.numberFormat = numberFormats.value(xfs[style].numFmt);
        cell.bold = xfs[style].font < fontBold.size() && fontBold[xfs[style].font];
      }
      sheet.cells.insert(ref, cell);
    } else if (name == u"v" || (name == u"t" && type == u"inlineStr")) {
      const QString text = xml.readElementText();
      // The c element has already stored this cell with its style, so only the value is added.
      XlsxCell& cell = sheet.cells[ref];
      if (type == u"s") {
        cell.value = shared.value(text.toInt());
      } else if (type == u"inlineStr" || type == u"str") {
        // Appended, because inline text may be split over several t elements.
        cell.value = cell.value.toString() + Unescape(text);
      } else if (type == u"e") {
        cell.value = text;  // an error value, "#NUM!"
      } else {
        cell.value = text.toDouble();
      }
    }
  }
  // The sheet's spreadsheet table: its range, its columns, its own filter buttons.
  QXmlStreamReader table(tableXml);
  // A workbook without a table gives no bytes here, and the table's ref stays empty.
  while (!tableXml.isEmpty() && !table.atEnd()) {
    table.readNext();
    if (!table.isStartElement()) continue;
    if (table.name() == u"table") {
      sheet.table.ref = table.attributes().value("ref").toString();
      // The attribute is left out when there is one header row; a table without one says 0.
      sheet.table.headerRows = table.attributes().hasAttribute("headerRowCount")
                                   ? table.attributes().value("headerRowCount").toInt()
                                   : 1;
      sheet.table.totalsRow = table.attributes().value("totalsRowCount").toInt() > 0 ||
                              table.attributes().value("totalsRowShown").toInt() > 0;
    } else if (table.name() == u"autoFilter") {
      sheet.table.autoFilter = table.attributes().value("ref").toString();
    } else if (table.name() == u"tableColumn") {
      sheet.table.columns << table.attributes().value("name").toString();
    }
  }
  return sheet;
}

}  // namespace orvane::test
