/*
 * Builds small reports whose page breaks can be worked out by hand, and offers ways to look into
 * what they produce. A test takes a builder with its header and footer already set, adds detail
 * bands, finishes it and searches the resulting page for texts. Rendered pages are compared as
 * images, either by average grey level or by the share of pixels that differ. An environment
 * registered at program start prepares the GUI application before the first test runs.
 */
#include "report_fixtures.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "support/gui_application.h"

namespace orvane::reporting::test {

namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { orvane::test::EnsureGuiApplication(); }
};

// Runs during static initialisation, so the environment is known before the tests start.
// GoogleTest takes ownership of the object and deletes it; the pointer exists only to give the
// call a place at namespace scope.
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

PageSetup SmallPage() {
  PageSetup p;
  p.width = 120;
  p.height = 100;
  return p;
}

std::unique_ptr<ReportBuilder> SmallBuilder() {
  auto builder = std::make_unique<ReportBuilder>(SmallPage());
  TextFormat vars;
  vars.variables = true;
  Band header(10);
  header.AddText(QRectF(0, 0, 50, 5), QStringLiteral("Encabezado"));
  // Only this text gets the variables format; the marks become numbers when the report is written
  // out, as in "Página 1 de 2".
  header.AddText(QRectF(50, 0, 50, 5), QStringLiteral("Página [Page#] de [TotalPages#]"), vars);
  builder->SetPageHeader(header);
  Band columns(5, RowRole::Header);
  columns.AddText(QRectF(0, 0, 50, 5), QStringLiteral("Columna"));
  builder->SetColumnHeader(columns);
  Band footer(5);
  footer.AddText(QRectF(0, 0, 50, 5), QStringLiteral("Pie"));
  builder->SetPageFooter(footer);
  return builder;
}

Band Detail(const QString& text) {
  Band band(kDetail, RowRole::Detail);
  // The last argument ties the text to table column 0.
  band.AddText(QRectF(0, 0, 60, kDetail), text, {}, 0);
  return band;
}

QStringList Texts(const Page& page) {
  QStringList texts;
  for (const PageItem& item : page.items) {
    if (item.kind == ItemKind::Text) {
      texts.append(item.text);
    }
  }
  return texts;
}

// Matches the whole text, not a part of it. The pointer leads into the page's own items, so the
// page must outlive it.
const PageItem* FindText(const Page& page, const QString& text) {
  for (const PageItem& item : page.items) {
    if (item.kind == ItemKind::Text && item.text == text) {
      return &item;
    }
  }
  return nullptr;
}

double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) {
    // The largest possible difference, so images of unequal size fail any sensible limit.
    return 255;
  }
  const QSize half = a.size() / 2;
  const QImage x = a.convertToFormat(QImage::Format_Grayscale8)
                       .scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage y = b.convertToFormat(QImage::Format_Grayscale8)
                       .scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int col = 0; col < x.width(); ++col) {
      sum += std::abs(int(p[col]) - int(q[col]));
    }
  }
  return sum / (double(x.width()) * x.height());
}

// The result keeps the size of the input: what moves past an edge is cut off, and the strip left
// behind stays white.
QImage Shifted(const QImage& image, int dx, int dy) {
  QImage out(image.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter painter(&out);
  painter.drawImage(QPoint(dx, dy), image);
  return out;
}

double DifferentPixels(const QImage& a, const QImage& b, int threshold) {
  if (a.size() != b.size()) {
    return 1.0;
  }
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  qint64 differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      // The comparison is strict: with a threshold of 10, a red of 100 against 110 counts as equal
      // and against 111 as different.
      if (std::abs(qRed(p[col]) - qRed(q[col])) > threshold ||
          std::abs(qGreen(p[col]) - qGreen(q[col])) > threshold ||
          std::abs(qBlue(p[col]) - qBlue(q[col])) > threshold) {
        ++differing;
      }
    }
  }
  return double(differing) / (double(x.width()) * x.height());
}

}  // namespace orvane::reporting::test
