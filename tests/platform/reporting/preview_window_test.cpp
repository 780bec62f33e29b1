/*
 * Drives the preview window and the Report component as a user and an application would, with real
 * widgets on a screen or a virtual one. ThreePages supplies the report; the tests then navigate,
 * zoom, export and print, and read the outcome from the window's state, the files written or the
 * pixels grabbed. Printed output is examined with the external program pdfinfo. The component test
 * follows a preview from a loaded file through the owner's handler to its deletion.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "platform/reporting/fp3_file.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "report_fixtures.h"
#include "support/xlsx_reader.h"

namespace orvane::reporting::test {
namespace {

// At ten details to a page, 25 of them give the three pages that the tests count on.
std::shared_ptr<PreparedReport> ThreePages() {
  auto builder = SmallBuilder();
  for (int i = 1; i <= 25; ++i) {
    builder->AddDetail(Detail(QStringLiteral("detalle %1").arg(i)));
  }
  return std::make_shared<PreparedReport>(builder->Finish());
}

// Share of the grabbed window that is not the window's own background: the drawn pages.
int NonBackgroundPixels(QWidget* w) {
  // Converting to RGB32 makes every pixel opaque, so the plain comparison with white below works
  // whatever format the grab has.
  const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int white = 0;
  // Samples every second row and column: a window of 800 by 600 gives 120000 samples, not 480000.
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      white += image.pixel(x, y) == qRgb(255, 255, 255);
    }
  }
  return white;
}

TEST(PreviewWindowTest, NavigatesZoomsAndFitsTheWidth) {
  // Set before the window exists, because the window takes its title from the application's
  // display name.
  QGuiApplication::setApplicationDisplayName("Reporte de Costos y Gastos");
  PreviewWindow window;
  window.SetReport(ThreePages());
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  EXPECT_EQ(window.windowTitle(), "Reporte de Costos y Gastos");
  EXPECT_EQ(window.PageCount(), 3);
  EXPECT_EQ(window.CurrentPage(), 0);
  auto* spin = window.findChild<QSpinBox*>();
  ASSERT_NE(spin, nullptr);
  const auto labels = window.findChildren<QLabel*>();
  EXPECT_TRUE(
      std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "de 3"; }));

  window.SetZoom(1.0);
  window.NextPage();
  EXPECT_EQ(window.CurrentPage(), 1);
  // The window counts pages from 0 and the spin box shows them from 1.
  EXPECT_EQ(spin->value(), 2);
  window.LastPage();
  EXPECT_EQ(window.CurrentPage(), 2);
  // The link works the other way too: a new value in the box moves the window to that page.
  spin->setValue(1);
  EXPECT_EQ(window.CurrentPage(), 0);
  QTest::keyClick(&window, Qt::Key_PageDown);
  EXPECT_EQ(window.CurrentPage(), 1);

  window.SetZoom(2.0);
  window.ZoomIn();
  // Zooming goes in steps, here from 2.0 to 3.0, and ZoomOut takes the same step back.
  EXPECT_DOUBLE_EQ(window.Zoom(), 3.0);
  window.ZoomOut();
  EXPECT_DOUBLE_EQ(window.Zoom(), 2.0);
  EXPECT_EQ(window.CurrentPage(), 1) << "zooming keeps the page in view";

  window.FitWidthAction()->trigger();
  const double narrow = window.Zoom();
  window.resize(1200, 600);
  // Lets the resize reach the window; without it Zoom would still give the value for the old
  // width.
  QApplication::processEvents();
  // Some 30 pixels of the window do not go to the page, so the expected ratio is 1170 / 770, about
  // 1.52. The tolerance leaves room for the exact size of margins and scroll bar.
  EXPECT_NEAR(window.Zoom() / narrow, (1200.0 - 30) / (800.0 - 30), 0.08)
      << "fit width follows the window";
  EXPECT_GT(NonBackgroundPixels(&window), 1000) << "the page is drawn";
}

TEST(PreviewWindowTest, ExportsWhatItShows) {
  QTemporaryDir dir;
  PreviewWindow window;
  window.SetReport(ThreePages());
  // The window has not been shown: setting a report is enough to enable the actions.
  EXPECT_TRUE(window.ExportPdfAction()->isEnabled());
  EXPECT_TRUE(window.ExportXlsxAction()->isEnabled());
  EXPECT_TRUE(window.PrintAction()->isEnabled());
  window.ExportToPdf(dir.filePath("vista.pdf"));
  window.ExportToXlsx(dir.filePath("vista.xlsx"));
  QFile pdf(dir.filePath("vista.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(5) == "%PDF-");
  EXPECT_EQ(orvane::test::ReadFirstSheet(dir.filePath("vista.xlsx")).Value(3, 0).toString(),
            "detalle 1");

  // Printing goes through the same renderer: three pages of the report's size.
  QPrinter printer(QPrinter::HighResolution);
  // With PDF as output format the printer writes to a file, so no real printer is needed.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("impreso.pdf"));
  window.PrintTo(&printer);
  QProcess info;
  info.start("pdfinfo", {dir.filePath("impreso.pdf")});
  // Also fails when pdfinfo is not installed, as a process that never started cannot finish.
  ASSERT_TRUE(info.waitForFinished());
  const QString details = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(details.contains(QRegularExpression("Pages:\\s+3\\b"))) << details.toStdString();
  // The small page is 120 by 100 mm; at 72 points to 25.4 mm that is 340.2 by 283.5 points.
  EXPECT_TRUE(
      details.contains(QRegularExpression("Page size:\\s+340(\\.\\d+)? x 283(\\.\\d+)? pts")))
      << details.toStdString();

  PreviewWindow empty;
  EXPECT_FALSE(empty.ExportPdfAction()->isEnabled());
}

TEST(ReportComponentTest, ShowsALoadedFileThatIsGoneAndLetsItsOwnerAdjustThePreview) {
  QTemporaryDir dir;
  const QString path = dir.filePath("reporte.fp3");
  SavePreparedReport(*ThreePages(), path);

  QWidget owner;
  // The owner deletes the component along with its other children, so the test must not delete it.
  auto* report = new Report(&owner);
  report->LoadPreparedReport(path);
  ASSERT_TRUE(QFile::remove(path));  // the window deletes the file before the preview shows
  // Starts as true so that the check for false further on also proves that the handler ran.
  bool visibleInHandler = true;
  report->SetOnPreview([&](Report* sender) {
    visibleInHandler = sender->Preview()->isVisible();
    sender->Preview()->setWindowTitle("Título de la aplicación");
    // Qt hides a visible window when its flags change, so the handler has to run before the
    // preview is shown.
    sender->Preview()->setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint |
                                      Qt::WindowCloseButtonHint);
  });
  report->ShowPreparedReport(&owner);
  PreviewWindow* preview = report->Preview();
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(visibleInHandler);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->windowTitle(), "Título de la aplicación");
  EXPECT_EQ(preview->PageCount(), 3);
  EXPECT_GT(NonBackgroundPixels(preview), 1000);
  EXPECT_EQ(owner.findChildren<Report*>().size(), 1);
  preview->close();
  QApplication::processEvents();
  // Processing events does not carry out deferred deletions here, as no event loop is running;
  // they have to be sent explicitly. After this the local preview pointer must not be used.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The component notices that its window is gone and gives null rather than a stale pointer.
  EXPECT_EQ(report->Preview(), nullptr);
}

}  // namespace
}  // namespace orvane::reporting::test
