/*
 * Sends a range of prepared pages to a printer, each on a sheet of its own size, drawn by the same
 * PageRenderer that makes the page images.
 */
#include "platform/reporting/print.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "platform/reporting/prepared_report.h"
#include "platform/reporting/renderer.h"
#include "platform/rtl/exception.h"

namespace orvane::reporting {

void Print(const PreparedReport& report, QPrinter* printer, int from, int to) {
  // With 10 pages, from 3 and to 0 print 3 to 10. An empty range returns before the printer is
  // touched.
  const int last = to <= 0 || to > report.PageCount() ? report.PageCount() : to;
  const int first = std::max(1, from);
  if (first > last) {
    return;
  }
  printer->setFullPage(true);
  printer->setPageMargins(QMarginsF(0, 0, 0, 0));
  PageRenderer renderer(report);
  QPainter painter;
  for (int n = first; n <= last; ++n) {
    const Page page = report.GetPage(n - 1);
    // The size has to be set before begin or newPage, because it applies to the sheet they start.
    printer->setPageSize(QPageSize(QSizeF(page.width, page.height), QPageSize::Millimeter,
                                   QString(), QPageSize::ExactMatch));
    if (n == first) {
      if (!painter.begin(printer)) {
        throw Exception(
            QStringLiteral("No fue posible imprimir en %1.").arg(printer->printerName()));
      }
    } else {
      printer->newPage();
    }
    renderer.Render(&painter, page, n - 1, QRectF(0, 0, printer->width(), printer->height()));
  }
  painter.end();
}

}  // namespace orvane::reporting
