#pragma once

#include <QImage>
#include <QStringList>

#include "platform/reporting/prepared_report.h"
#include "platform/reporting/report_builder.h"

// Small reports whose geometry makes page breaks easy to predict: a page 100 mm high with 10 mm
// margins, a 10 mm page header, a 5 mm column header and a 5 mm footer leave a body of 60 mm,
// from 25 mm to 85 mm; a detail band is 6 mm, so ten fit on a page.
namespace orvane::reporting::test {

inline constexpr double kBodyTop = 25;
inline constexpr double kBodyBottom = 85;
inline constexpr double kDetail = 6;

PageSetup SmallPage();
// A builder with the page header ("Encabezado", "Página [Page#] de [TotalPages#]"), the column
// header ("Columna") and the footer ("Pie") set.
std::unique_ptr<ReportBuilder> SmallBuilder();
Band Detail(const QString& text);

// The texts of a page, in drawing order, with the page marks left in.
QStringList Texts(const Page& page);
const PageItem* FindText(const Page& page, const QString& text);
// Mean difference of grey level (0 to 255) after both images are halved with smoothing, so that
// two rasterisers' anti-aliasing counts little and a misplaced or missing mark counts much.
double MeanDifference(const QImage& a, const QImage& b);
// The image moved right and down by `dx`, `dy` pixels on white.
QImage Shifted(const QImage& image, int dx, int dy);
// Share of pixels that differ by more than `threshold` in any channel.
double DifferentPixels(const QImage& a, const QImage& b, int threshold = 0);

}  // namespace orvane::reporting::test
