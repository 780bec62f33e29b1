/*
 * Draws prepared reports as images, PDF and PNG files and compares the pictures and texts that
 * come out. Expected pictures are either built from plainer bands or taken from a second path
 * through the code, such as a saved and reloaded report or a PDF turned back into images. Showcase
 * provides the rich report shared by the tests from the file round trip on, and can hand out its
 * pages as they are laid out. The PDF tests need the programs pdftoppm, pdftotext, pdfinfo and
 * pdffonts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/reporting/fp3_file.h"
#include "platform/reporting/pdf_writer.h"
#include "platform/reporting/renderer.h"
#include "platform/reporting/text_layout.h"
#include "platform/rtl/exception.h"
#include "report_fixtures.h"

namespace orvane::reporting::test {
namespace {

constexpr double kDpi = 100;

// Gives a one-page report with a single text, x mm from the left and 2 mm down, so that two
// pictures differ only by the text and its format.
PreparedReport OneText(double x, const QString& text, const TextFormat& format) {
  ReportBuilder builder(SmallPage());
  Band band(10);
  band.AddText(QRectF(x, 2, 100, 5), text, format);
  builder.AddBand(band);
  return builder.Finish();
}

TEST(RendererTest, BoldTagsDrawTheirRunsInBoldWithoutTheTags) {
  TextFormat markup;
  markup.markup = true;
  // Without padding the second run can be placed exactly at the end of the first in the expected
  // picture; padding would put a gap between the two items.
  markup.padding = 0;
  const QImage marked =
      RenderPageImage(OneText(5, "<b>1234567</b>  Error en NM_CONTR", markup), 0, kDpi);

  // The same line drawn as two plain texts, the bold one first.
  FontCache fonts;
  // Measured with the bold font, as bold letters are wider and the plain run starts where they
  // end.
  const double boldWidth = fonts.Get(FontSpec().Bold()).Width(u"1234567");
  ReportBuilder builder(SmallPage());
  TextFormat bold, plain;
  bold.font.bold = true;
  bold.padding = plain.padding = 0;
  Band band(10);
  band.AddText(QRectF(5, 2, 100, 5), "1234567", bold);
  band.AddText(QRectF(5 + boldWidth, 2, 100, 5), "  Error en NM_CONTR", plain);
  builder.AddBand(band);
  const QImage expected = RenderPageImage(builder.Finish(), 0, kDpi);

  EXPECT_LT(DifferentPixels(marked, expected, 8), 0.0002);
  // Without markup the tags are plain text and the picture changes.
  const QImage literal =
      RenderPageImage(OneText(5, "<b>1234567</b>  Error en NM_CONTR", plain), 0, kDpi);
  // The lower limit here is five times the upper limit above, so a picture cannot pass as both
  // equal and different.
  EXPECT_GT(DifferentPixels(literal, expected, 8), 0.001);
}

TEST(RendererTest, PageNumberAndCountAreDrawnForEachPage) {
  auto builder = SmallBuilder();
  // 25 details at ten to a page make three pages, which gives the "de 3" in the expected text.
  for (int i = 0; i < 25; ++i) {
    builder->AddDetail(Detail(QStringLiteral("detalle %1").arg(i)));
  }
  const PreparedReport report = builder->Finish();
  ASSERT_EQ(report.PageCount(), 3);

  ReportBuilder literal(SmallPage());
  Band header(10);
  header.AddText(QRectF(50, 0, 50, 5), "Página 2 de 3");
  literal.AddBand(header);
  // Converts millimetres to pixels: 120 mm at 100 dpi is 472 pixels and 15 mm is 59, enough for
  // the header and none of the details.
  const QRect headerArea(0, 0, qRound(120 / 25.4 * kDpi), qRound(15 / 25.4 * kDpi));
  const QImage expected = RenderPageImage(literal.Finish(), 0, kDpi).copy(headerArea);
  const QImage page2 = RenderPageImage(report, 1, kDpi).copy(headerArea);
  const QImage page3 = RenderPageImage(report, 2, kDpi).copy(headerArea);
  // The literal lacks "Encabezado"; compare the right half only.
  const QRect right(headerArea.width() / 2 - 20, 0, headerArea.width() / 2 + 20,
                    headerArea.height());
  // The compared part runs from pixel 216 to 472. Exact equality is possible because both pictures
  // come from the same renderer, with the text at the same place.
  EXPECT_EQ(DifferentPixels(page2.copy(right), expected.copy(right)), 0.0);
  // Page 3 reads "3 de 3" and must differ, which shows that the number is filled in for each page
  // and not once for the report.
  EXPECT_GT(DifferentPixels(page3.copy(right), expected.copy(right)), 0.0);
}

// A report that uses every kind of item: image, bold, boxes, lines, shading, several pages.
PreparedReport Showcase(ReportBuilder::PageSink sink = {}) {
  ReportBuilder builder(PageSetup::Letter());
  // Comes before any band so that the first finished page already goes to the sink. With the empty
  // default no sink is in effect and the report keeps its pages.
  builder.SetPageSink(std::move(sink));
  builder.SetTitle("Reporte de prueba");
  // A fixed time makes two calls draw the same page header, so their results can be compared.
  builder.SetPrintDateTime(rtl::EncodeDate(2026, 3, 5) + rtl::EncodeTime(10, 30, 0, 0));
  TableDefinition table;
  table.titleLines = {"Reporte de prueba"};
  // The final 0 and 1 passed with the texts and numbers further down match these two columns in
  // order.
  table.columns = {{"Nombre", CellType::Text, ""}, {"Valor", CellType::Number, "#,##0.00"}};
  builder.SetTable(table);
  QImage logo(120, 60, QImage::Format_ARGB32);
  logo.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the image before the header
    // takes it.
    QPainter p(&logo);
    p.setBrush(QColor(20, 90, 160));
    p.drawEllipse(QRect(5, 5, 50, 50));
    p.fillRect(QRect(60, 10, 55, 40), QColor(200, 60, 30));
  }
  TextFormat bold, vars, number;
  bold.font.bold = true;
  bold.font.size = 12;
  vars.variables = true;
  vars.align = HAlign::Right;
  number.align = HAlign::Right;
  Band header(24);
  header.AddImage(QRectF(0, 0, 30, 15), logo);
  header.AddText(QRectF(35, 0, 100, 7), "Compañía de Prueba S.A.", bold);
  header.AddText(QRectF(35, 7, 100, 5), "NIT: 900123456");
  header.AddText(QRectF(140, 0, 55, 5), "Página: [Page#] de [TotalPages#]", vars);
  header.AddText(QRectF(140, 5, 55, 5), "Fecha: [Date]", vars);
  header.AddLine(QPointF(0, 22), QPointF(195.9, 22), Qt::black, 0.4);
  builder.SetPageHeader(header);
  builder.SetAlternateShading(QColor(233, 233, 233));
  TextFormat markup;
  markup.markup = true;
  markup.wrap = true;
  // 120 lines of 5 mm take 600 mm, more than two Letter sheets of 279.4 mm, so there are at least
  // three pages.
  for (int i = 1; i <= 120; ++i) {
    Band line(5, RowRole::Detail);
    // The number is bold and the rest is not, so every line needs both fonts and tags that must
    // not show up in the output.
    line.AddText(QRectF(0, 0, 150, 5),
                 QStringLiteral("<b>%1</b>  Descripción número %1 con acentos: áéíóú ñ").arg(i),
                 markup, 0);
    line.AddNumber(QRectF(150, 0, 45.9, 5), i * 1000.5, QString::number(i * 1000.5, 'f', 2), number,
                   1);
    builder.AddDetail(line);
  }
  Band total(8, RowRole::Total);
  total.AddRect(QRectF(0, 1, 195.9, 6), QColor(), Qt::black, 0.3);
  total.AddText(QRectF(0, 1, 150, 6), "TOTAL", bold, 0);
  // The round trip test looks for this very text in the PDF, so the two have to change together.
  total.AddNumber(QRectF(150, 1, 45.9, 6), 7260030, "7260030.00", number, 1);
  builder.AddBand(total);
  return builder.Finish();
}

// A missing or unreadable file fails the test but still returns a null image, as EXPECT does not
// stop the function.
QImage ReadPng(const QString& path) {
  QImage image(path);
  EXPECT_FALSE(image.isNull()) << path.toStdString();
  return image;
}

TEST(RendererTest, PreparedFileRoundTripDrawsTheSamePagesAsThePdf) {
  QTemporaryDir dir;
  const PreparedReport original = Showcase();
  ASSERT_GE(original.PageCount(), 3);
  const QString fp3 = dir.filePath("reporte.fp3");
  SavePreparedReport(original, fp3);
  const PreparedReport loaded = LoadPreparedReport(fp3);

  ASSERT_EQ(loaded.PageCount(), original.PageCount());
  EXPECT_EQ(loaded.Title(), original.Title());
  EXPECT_EQ(loaded.Table(), original.Table());
  EXPECT_EQ(loaded.Created(), original.Created());
  for (int i = 0; i < original.PageCount(); ++i) {
    // Both sides use the same renderer, so the images must be identical and no tolerance is
    // needed.
    EXPECT_EQ(RenderPageImage(loaded, i, 72), RenderPageImage(original, i, 72)) << "page " << i;
  }

  const QString pdf = dir.filePath("reporte.pdf");
  ExportPdf(loaded, pdf);
  ASSERT_EQ(QProcess::execute("pdftoppm", {"-r", "150", "-png", pdf, dir.filePath("pdf")}), 0);
  // Sorting by name gives page order, as pdftoppm pads the page numbers to equal length. The
  // pattern needs the dash, so other files in the folder stay out.
  const QStringList rendered = QDir(dir.path()).entryList({"pdf-*.png"}, QDir::Files, QDir::Name);
  ASSERT_EQ(rendered.size(), loaded.PageCount());
  for (int i = 0; i < loaded.PageCount(); ++i) {
    const QImage fromPdf = ReadPng(dir.filePath(rendered[i]));
    const QImage ours = RenderPageImage(loaded, i, 150);
    // The pixel comparison below makes sense only for pictures of equal size, hence ASSERT.
    ASSERT_EQ(fromPdf.size(), ours.size());
    // Two rasterisers never agree on every anti-aliased edge; the same page must stay far
    // closer than the page moved by a third of a millimetre.
    const double same = MeanDifference(fromPdf, ours);
    // Two pixels at 150 dpi are 0.34 mm, the third of a millimetre mentioned above.
    const double moved = MeanDifference(fromPdf, Shifted(ours, 2, 2));
    EXPECT_LT(same, 4.0) << "page " << i;
    // Ties the limit to the page itself: with a difference of 1.5, the moved page must come out
    // above 4.5. A nearly blank picture would barely change when moved and would fail here.
    EXPECT_GT(moved, same * 3) << "page " << i;
  }

  QProcess text;
  text.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished());
  const QString content = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(content.contains("Compañía de Prueba S.A."));
  // The page label must be found as real numbers in the text, so the marks have been replaced in
  // the PDF and not just in the picture.
  EXPECT_TRUE(content.contains(QStringLiteral("Página: 2 de %1").arg(loaded.PageCount())));
  EXPECT_TRUE(content.contains("Descripción número 77 con acentos: áéíóú ñ"));
  EXPECT_TRUE(content.contains("7260030.00"));
  EXPECT_FALSE(content.contains("<b>"));
}

QStringList RenderedPdf(const QString& pdf, const QString& prefix) {
  // The program writes one file per page, named with the prefix, a dash and the page number. The
  // prefix is a full path, so it is split again below to list the folder.
  EXPECT_EQ(QProcess::execute("pdftoppm", {"-r", "100", "-png", pdf, prefix}), 0);
  const QFileInfo info(prefix);
  QStringList pages;
  for (const QString& name :
       QDir(info.path()).entryList({info.fileName() + "-*.png"}, QDir::Files, QDir::Name)) {
    pages << info.dir().filePath(name);
  }
  return pages;
}

// Returns what the program prints on its standard output. A program that cannot start fails the
// check and gives an empty string.
QString Output(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished()) << program.toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Pages written while the report is still being laid out do not know the page count yet: the
// file shows it all the same, and looks as the finished report's PDF does.
TEST(PdfWriterTest, PagesWrittenAsTheyAreLaidOutMatchTheFinishedReport) {
  QTemporaryDir dir;
  const QString streamed = dir.filePath("streamed.pdf");
  // The sink refers to this writer, so it is created before the report is laid out and stays alive
  // until after Finish.
  PdfWriter writer(streamed);
  const PreparedReport rest = Showcase(
      [&writer](const PreparedReport& report, const Page& page) { writer.AddPage(report, page); });
  EXPECT_EQ(rest.PageCount(), 0);  // nothing kept
  // By now the number of pages is settled, so the "de" part of every label can be completed; the
  // title also arrives only here.
  writer.Finish(rest.Title());
  const QString whole = dir.filePath("whole.pdf");
  const PreparedReport report = Showcase();
  ExportPdf(report, whole);
  ASSERT_EQ(writer.PageCount(), report.PageCount());

  const QString text = Output("pdftotext", {"-layout", streamed, "-"});
  for (int i = 1; i <= report.PageCount(); ++i) {
    EXPECT_TRUE(text.contains(QStringLiteral("Página: %1 de %2").arg(i).arg(report.PageCount())))
        << "page " << i;
  }
  EXPECT_TRUE(text.contains("Descripción número 77 con acentos: áéíóú ñ"));
  EXPECT_TRUE(Output("pdfinfo", {streamed}).contains("Title:           Reporte de prueba"));

  // Each PDF gets its own prefix, so the images of both can share the folder without mixing.
  const QStringList a = RenderedPdf(streamed, dir.filePath("a")),
                    b = RenderedPdf(whole, dir.filePath("b"));
  ASSERT_EQ(a.size(), report.PageCount());
  ASSERT_EQ(b.size(), a.size());
  for (qsizetype i = 0; i < a.size(); ++i) {
    EXPECT_LT(DifferentPixels(ReadPng(a[i]), ReadPng(b[i]), 8), 0.0001) << "page " << i + 1;
  }
}

// Only the glyphs the pages use are embedded: the whole of DejaVu Sans alone is 700 kB.
TEST(PdfWriterTest, FontsAreEmbeddedAsSubsetsWithTheirText) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("r.pdf");
  ExportPdf(Showcase(), pdf);
  // The first two lines that pdffonts prints are the column titles and a rule, so the fonts start
  // at the third.
  const QStringList fonts = Output("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_EQ(fonts.size(), 2) << fonts.join('\n').toStdString();  // regular and bold
  for (const QString& font : fonts) {
    // embedded, subset, with the map back to the text
    EXPECT_TRUE(font.contains(QRegularExpression(R"(CID TrueType +Identity-H +yes yes yes)")))
        << font.toStdString();
  }
  // Far below the size of a single complete font, so embedding even one whole would break the
  // limit.
  EXPECT_LT(QFileInfo(pdf).size(), 80000);
}

TEST(RendererTest, PngExportWritesOneImagePerPage) {
  QTemporaryDir dir;
  const PreparedReport report = Showcase();
  ExportPng(report, dir.filePath("hoja.png"), 50);
  for (int i = 1; i <= report.PageCount(); ++i) {
    // Files are numbered from 1, before the extension, while the renderer counts pages from 0.
    const QImage image = ReadPng(dir.filePath(QStringLiteral("hoja-%1.png").arg(i)));
    EXPECT_EQ(image.size(), RenderPageImage(report, i - 1, 50).size());
  }
  // The name passed in serves only as a pattern and is not itself written.
  EXPECT_FALSE(QFile::exists(dir.filePath("hoja.png")));
}

TEST(RendererTest, ExportToAnUnwritableFolderRaisesAndLeavesNothing) {
  const PreparedReport report = Showcase();
  // Nothing can be created under /proc, even by root, so the failure does not depend on the user
  // running the tests.
  EXPECT_THROW(ExportPdf(report, "/proc/no-such-folder/r.pdf"), Exception);
  // The constructor itself must raise, so a caller learns of a bad path before laying out any
  // page.
  EXPECT_THROW(PdfWriter("/proc/no-such-folder/r.pdf"), Exception);
  EXPECT_THROW(SavePreparedReport(report, "/proc/no-such-folder/r.fp3"), Exception);
}

}  // namespace
}  // namespace orvane::reporting::test
