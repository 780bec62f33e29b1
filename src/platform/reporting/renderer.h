#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPointF;

// One renderer of prepared pages for every device, so that the preview, the files and the
// printout (print.h) look alike.
namespace orvane::reporting {

class PreparedReport;
struct Page;
struct PageItem;
struct TextStyle;
class FontCache;
class FontMetrics;

// Where the lines of a text item go, as every device draws them: aligned in the item's
// rectangle, page variables resolved, bold runs apart. `draw` gets each run with the left end of
// its baseline in millimetres.
using DrawTextRun = std::function<void(FontMetrics& font, const QPointF& origin, QStringView text)>;
void LayOutTextItem(FontCache& fonts, const TextStyle& style, const PageItem& item, int pageNumber,
                    int pageCount, const DrawTextRun& draw);

class PageRenderer {
 public:
  explicit PageRenderer(const PreparedReport& report);
  ~PageRenderer();

  // Draws page `index` (0-based) filling `target`, in the painter's device coordinates.
  void Render(QPainter* painter, int index, const QRectF& target);
  void Render(QPainter* painter, const Page& page, int index, const QRectF& target);

 private:
  const PreparedReport& report_;
  std::unique_ptr<FontCache> fonts_;
};

// The page as an image at `dpi` dots per inch on white.
QImage RenderPageImage(const PreparedReport& report, int index, double dpi);

// The whole report as a PDF file. Files are written under a temporary name and renamed when
// complete, so that nobody sees half a file; a failure raises orvane::Exception.
void ExportPdf(const PreparedReport& report, const QString& path);
// The pages as PNG images: `path` itself for a report of one page, otherwise one file per page
// named after it with "-1", "-2", … before the extension.
void ExportPng(const PreparedReport& report, const QString& path, double dpi = 150);

}  // namespace orvane::reporting
