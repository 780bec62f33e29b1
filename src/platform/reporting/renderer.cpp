/*
 * Draws prepared pages on any QPainter and writes them out as PDF or PNG. LayOutTextItem works out
 * where the lines and runs of a text go and hands them to a callback, so the placing does not
 * depend on the device; PageRenderer::Render passes a callback that draws on its painter.
 * RenderPageImage paints one page on a white image and ExportPng saves one such image per page,
 * while ExportPdf feeds the pages in order to a PdfWriter. Page numbers are filled in at drawing
 * time, from the report's page count.
 */
#include "platform/reporting/renderer.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include "platform/reporting/pdf_writer.h"
#include "platform/reporting/prepared_report.h"
#include "platform/reporting/text_layout.h"
#include "platform/rtl/exception.h"

namespace orvane::reporting {

namespace {

QString WithPageNumbers(QStringView line, int page, int count) {
  QString out = line.toString();
  out.replace(QChar(kPageNumberMark), QString::number(page));
  out.replace(QChar(kPageCountMark), QString::number(count));
  return out;
}

[[noreturn]] void WriteFailed(const QString& path, const QString& reason) {
  throw Exception(QStringLiteral("No fue posible escribir el archivo %1: %2").arg(path, reason),
                  ErrorKind::OutOfResources);
}

}  // namespace

void LayOutTextItem(FontCache& fonts, const TextStyle& style, const PageItem& item, int pageNumber,
                    int pageCount, const DrawTextRun& draw) {
  FontMetrics& plain = fonts.Get(style.font);
  FontMetrics& bold = fonts.Get(style.font.Bold(true));
  const bool markup = item.flags & kMarkup;
  const qsizetype lineCount = item.text.count(u'\n') + 1;
  double top = item.y;
  const double textHeight = lineCount * plain.LineHeight();
  // The lines are aligned as one block: two lines of 4 mm centred in 10 mm start 1 mm down. Text
  // taller than its item gives a negative offset and starts above it.
  if (style.valign == VAlign::Center) {
    top += (item.h - textHeight) / 2;
  } else if (style.valign == VAlign::Bottom) {
    top += item.h - textHeight;
  }
  double baseline = top + plain.Ascent();
  for (QStringView source : QStringView(item.text).split(u'\n')) {
    // Declared outside the branch because line is only a view into it. The width is measured after
    // the marks are replaced, so alignment fits the real digits.
    QString resolved;
    QStringView line = source;
    if (item.flags & kPageVars) {
      resolved = WithPageNumbers(source, pageNumber, pageCount);
      line = resolved;
    }
    bool state = false;
    const double width = markup ? MarkupWidth(fonts, style.font, line, &state) : plain.Width(line);
    double x = item.x;
    if (style.align == HAlign::Right) {
      x += item.w - width;
    } else if (style.align == HAlign::Center) {
      x += (item.w - width) / 2;
    }
    if (!markup) {
      // An empty line draws nothing but still moves the baseline below.
      if (!line.isEmpty()) {
        draw(plain, QPointF(x, baseline), line);
      }
    } else {
      // Measuring may have changed the state, so drawing starts again from the same value.
      state = false;
      for (const TextRun& run : ParseMarkup(line.toString(), &state)) {
        FontMetrics& metrics = run.bold ? bold : plain;
        draw(metrics, QPointF(x, baseline), run.text);
        x += metrics.Width(run.text);
      }
    }
    baseline += plain.LineHeight();
  }
}

PageRenderer::PageRenderer(const PreparedReport& report)
    : report_(report), fonts_(std::make_unique<FontCache>()) {}

PageRenderer::~PageRenderer() = default;

void PageRenderer::Render(QPainter* painter, int index, const QRectF& target) {
  Render(painter, report_.GetPage(index), index, target);
}

void PageRenderer::Render(QPainter* painter, const Page& page, int index, const QRectF& target) {
  const double u = kUnitsPerMm;
  painter->save();
  painter->translate(target.topLeft());
  // From here on, one millimetre of the page is kUnitsPerMm units. Each axis has its own factor,
  // so the page fills the target even when their proportions differ.
  painter->scale(target.width() / (page.width * u), target.height() / (page.height * u));
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::TextAntialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);

  const QList<TextStyle>& styles = report_.Styles();
  const int pageNumber = index + 1;
  const int pageCount = report_.PageCount();
  // Mirrors the painter's pen so that consecutive texts of one colour set it once. The Rect and
  // Line cases change the pen between save and restore, which keeps the mirror true.
  QRgb pen = 0;
  painter->setPen(QColor::fromRgba(pen));
  auto setPen = [&](QRgb color) {
    if (color != pen) {
      pen = color;
      painter->setPen(QColor::fromRgba(color));
    }
  };

  for (const PageItem& item : page.items) {
    const QRectF rect(item.x * u, item.y * u, item.w * u, item.h * u);
    switch (item.kind) {
      case ItemKind::Rect:
        if (qAlpha(item.color)) {
          painter->fillRect(rect, QColor::fromRgba(item.color));
        }
        if (qAlpha(item.border)) {
          painter->save();
          painter->setPen(QPen(QColor::fromRgba(item.border), item.lineWidth * u));
          painter->setBrush(Qt::NoBrush);
          painter->drawRect(rect);
          painter->restore();
        }
        break;
      case ItemKind::Line:
        painter->save();
        painter->setPen(
            QPen(QColor::fromRgba(item.color), item.lineWidth * u, Qt::SolidLine, Qt::FlatCap));
        // A line running left or up has a negative width or height; these two corners are its ends
        // all the same.
        painter->drawLine(rect.topLeft(), rect.bottomRight());
        painter->restore();
        break;
      case ItemKind::Image: painter->drawImage(rect, report_.Image(item.style)); break;
      case ItemKind::Text:
        if (item.flags & kHidden) {
          break;
        }
        setPen(styles[item.style].color);
        LayOutTextItem(*fonts_, styles[item.style], item, pageNumber, pageCount,
                       [painter](FontMetrics& font, const QPointF& origin, QStringView text) {
                         font.Draw(painter, origin, text);
                       });
        break;
    }
  }
  painter->restore();
}

QImage RenderPageImage(const PreparedReport& report, int index, double dpi) {
  const Page page = report.GetPage(index);
  // Millimetres to pixels: 210 by 297 mm at 150 dpi give 1240 by 1754.
  const QSize size(qRound(page.width / 25.4 * dpi), qRound(page.height / 25.4 * dpi));
  QImage image(size, QImage::Format_RGB32);
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  image.fill(Qt::white);
  QPainter painter(&image);
  PageRenderer(report).Render(&painter, page, index, QRectF(QPointF(0, 0), QSizeF(size)));
  painter.end();
  return image;
}

void ExportPdf(const PreparedReport& report, const QString& path) {
  PdfWriter writer(path);
  for (int i = 0; i < report.PageCount(); ++i) {
    writer.AddPage(report, report.GetPage(i), report.PageCount());
  }
  writer.Finish(report.Title());
}

void ExportPng(const PreparedReport& report, const QString& path, double dpi) {
  const QFileInfo info(path);
  for (int i = 0; i < report.PageCount(); ++i) {
    QString name = path;
    if (report.PageCount() > 1) {
      // Only the last extension is split off: three pages for "sales.v2.png" become
      // "sales.v2-1.png" to "sales.v2-3.png". The number is 1-based.
      name = info.dir().filePath(
          QStringLiteral("%1-%2.%3")
              .arg(info.completeBaseName())
              .arg(i + 1)
              .arg(info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix()));
    }
    // Each page is committed on its own, so a failure on page 3 leaves the files of pages 1 and 2
    // in place.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || !RenderPageImage(report, i, dpi).save(&file, "PNG") ||
        !file.commit()) {
      WriteFailed(name, file.errorString());
    }
  }
}

}  // namespace orvane::reporting
