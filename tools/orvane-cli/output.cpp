/*
 * Turns the rows of a dataset into text in two forms, CSV for programs and aligned columns for
 * people. Both writers walk the dataset from First to Eof, so its cursor is left at the end. The
 * CSV path writes each row as it is read, converting a value by its field type and then quoting
 * it. The table path keeps the rows in memory first, because a column's width is known only after
 * the last row.
 */
#include "output.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"

namespace orvane::cli {

namespace {

// Text without a quote, comma or line break comes back unchanged, so an empty string and a null
// look the same in the CSV. Otherwise a"b becomes "a""b".
QString Quoted(const QString& text) {
  static const QRegularExpression special(QStringLiteral("[\",\r\n]"));
  if (!special.match(text).hasMatch()) return text;
  QString q = text;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

QString Number(double v) {
  // the shortest text that reads back as the same number, never with an exponent
  return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

QString IsoDate(double value, bool withTime) {
  const rtl::DateParts p = rtl::DecodeDateTime(value);
  QString text = QStringLiteral("%1-%2-%3")
                     .arg(p.year, 4, 10, QLatin1Char('0'))
                     .arg(p.month, 2, 10, QLatin1Char('0'))
                     .arg(p.day, 2, 10, QLatin1Char('0'));
  if (withTime) {
    text += QStringLiteral(" %1:%2:%3")
                .arg(p.hour, 2, 10, QLatin1Char('0'))
                .arg(p.minute, 2, 10, QLatin1Char('0'))
                .arg(p.second, 2, 10, QLatin1Char('0'));
  }
  return text;
}

QString CsvValue(const data::Field& f) {
  if (f.IsNull()) return QString();
  switch (f.DataType()) {
    case data::FieldType::Boolean:
      return f.AsBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case data::FieldType::Float:
    case data::FieldType::Currency:
    case data::FieldType::BCD: return Number(f.AsFloat());
    case data::FieldType::Date: return IsoDate(f.AsDateTime(), false);
    // The full text is "YYYY-MM-DD HH:MM:SS"; skipping its first 11 characters, the date and the
    // space, leaves the time.
    case data::FieldType::Time: return IsoDate(f.AsDateTime(), true).mid(11);
    case data::FieldType::DateTime: {
      const double v = f.AsDateTime();
      return IsoDate(v, true);
    }
    case data::FieldType::Blob: return QString::fromLatin1(f.AsBytes().toBase64());
    default:
      if (IsIntegerType(f.DataType())) return QString::number(f.AsLargeInt());
      return f.AsString();
  }
}

}  // namespace

void WriteCsv(data::DataSet& ds, QTextStream& out) {
  QStringList header;
  for (const data::Field* f : ds.Fields()) header << Quoted(f->FieldName());
  out << header.join(QLatin1Char(',')) << "\r\n";
  for (ds.First(); !ds.Eof(); ds.Next()) {
    QStringList row;
    for (const data::Field* f : ds.Fields()) row << Quoted(CsvValue(*f));
    out << row.join(QLatin1Char(',')) << "\r\n";
  }
}

void WriteTable(data::DataSet& ds, QTextStream& out) {
  const auto& fields = ds.Fields();
  std::vector<QStringList> rows;
  std::vector<int> width(fields.size());
  QStringList header;
  for (size_t c = 0; c < fields.size(); ++c) {
    header << fields[c]->DisplayLabel();
    width[c] = static_cast<int>(header.last().size());
  }
  for (ds.First(); !ds.Eof(); ds.Next()) {
    QStringList row;
    for (size_t c = 0; c < fields.size(); ++c) {
      // Binary content shows only its size, such as "(12 bytes)"; memo blobs show their text.
      QString text = fields[c]->IsNull() ? QString()
                     : fields[c]->IsBlob() && !IsMemoType(fields[c]->DataType())
                         ? QStringLiteral("(%1 bytes)").arg(fields[c]->AsBytes().size())
                         : fields[c]->DisplayText();
      // A line break inside a cell would split the row and spoil the alignment; CR LF becomes two
      // spaces.
      text.replace(QLatin1Char('\n'), QLatin1Char(' '))
          .replace(QLatin1Char('\r'), QLatin1Char(' '));
      width[c] = std::max(width[c], static_cast<int>(text.size()));
      row << text;
    }
    rows.push_back(row);
  }
  // Captures width by reference and pads to it, so it may run only after the loop above has
  // measured the last row. Headers follow the alignment of their column, numbers to the right.
  auto line = [&](const QStringList& cells) {
    QStringList padded;
    for (qsizetype c = 0; c < cells.size(); ++c) {
      const bool numeric = IsNumericType(fields[c]->DataType());
      padded << (numeric ? cells[static_cast<int>(c)].rightJustified(width[c])
                         : cells[static_cast<int>(c)].leftJustified(width[c]));
    }
    QString text = padded.join(QStringLiteral("  "));
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    out << text << "\n";
  };
  line(header);
  QStringList rule;
  for (int w : width) rule << QString(w, QLatin1Char('-'));
  out << rule.join(QStringLiteral("  ")) << "\n";
  for (const QStringList& r : rows) line(r);
  out << QStringLiteral("(%1 rows)\n").arg(rows.size());
}

}  // namespace orvane::cli
