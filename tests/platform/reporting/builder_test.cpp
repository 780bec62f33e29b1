/*
 * Builds small reports through ReportBuilder and checks what ends up on their pages. Bands go in,
 * Finish gives a PreparedReport, and the tests read its pages back as items with text, position
 * and size. BodyTexts narrows a page to what lies between its headers and its footer, so page
 * breaks show as lists of strings. The last two tests leave the builder out and call BreakLines
 * directly, measuring with the same FontCache that the expected widths come from.
 */
#include <gtest/gtest.h>

#include "platform/reporting/text_layout.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "report_fixtures.h"

namespace orvane::reporting::test {
namespace {

// Turns the two page variables into the single mark characters that a prepared page stores in
// their place. For example, "[Page#]/[TotalPages#]" becomes three characters: a mark, the slash
// and the other mark.
QString Marked(const QString& text) {
  QString s = text;
  s.replace(QStringLiteral("[Page#]"), QChar(kPageNumberMark));
  s.replace(QStringLiteral("[TotalPages#]"), QChar(kPageCountMark));
  return s;
}

// Details in the body of a page, in order.
QStringList BodyTexts(const Page& page) {
  QStringList texts;
  for (const PageItem& item : page.items) {
    // The margin of 0.01 absorbs rounding in stored positions: an item exactly at kBodyTop counts
    // as body, and the footer, which starts at kBodyBottom, does not.
    if (item.kind == ItemKind::Text && item.y >= kBodyTop - 0.01 && item.y < kBodyBottom - 0.01) {
      texts.append(item.text);
    }
  }
  return texts;
}

TEST(ReportBuilderTest, DetailsFlowOntoNewPagesUnderRepeatedHeadersAndFooters) {
  auto builder = SmallBuilder();
  for (int i = 1; i <= 25; ++i) {
    builder->AddDetail(Detail(QStringLiteral("detalle %1").arg(i)));
  }
  const PreparedReport report = builder->Finish();

  ASSERT_EQ(report.PageCount(), 3);
  // The body holds ten details, so 25 of them split into 10, 10 and 5.
  const int perPage[] = {10, 10, 5};
  // Runs on across the pages without a reset, so a detail lost, doubled or out of order at a page
  // break fails the comparison.
  int next = 1;
  for (int p = 0; p < 3; ++p) {
    const Page page = report.GetPage(p);
    const QStringList texts = Texts(page);
    // Stops the test before the fixed indexes below could read past a short list.
    ASSERT_GE(texts.size(), 4);
    EXPECT_EQ(texts[0], "Encabezado");
    // The stored text still holds marks, so it is the same on all three pages; the numbers only
    // appear when a page is drawn.
    EXPECT_EQ(texts[1], Marked("Página [Page#] de [TotalPages#]"));
    EXPECT_EQ(texts[2], "Columna");
    EXPECT_EQ(texts.last(), "Pie");
    // Also holds for page 3 with its five details: the footer keeps its place at the bottom and
    // does not move up under the last one.
    EXPECT_NEAR(FindText(page, "Pie")->y, kBodyBottom, 1e-4);

    const QStringList body = BodyTexts(page);
    ASSERT_EQ(body.size(), perPage[p]) << "page " << p + 1;
    for (const QString& text : body) {
      EXPECT_EQ(text, QStringLiteral("detalle %1").arg(next++));
    }
    EXPECT_NEAR(FindText(page, body.first())->y, kBodyTop, 1e-4);
  }
}

TEST(ReportBuilderTest, EmptyReportHasOnePageWithItsHeaders) {
  // No band is added between creating the builder and Finish, so the single page comes from Finish
  // itself.
  const PreparedReport report = SmallBuilder()->Finish();
  ASSERT_EQ(report.PageCount(), 1);
  EXPECT_TRUE(Texts(report.GetPage(0)).contains("Pie"));
}

TEST(ReportBuilderTest, GroupHeaderRepeatsOnEveryPageOfItsGroupAndNeverEndsAPage) {
  auto builder = SmallBuilder();
  Band a(kDetail, RowRole::GroupHeader);
  a.AddText(QRectF(0, 0, 60, kDetail), "Grupo A");
  builder->BeginGroup(a);
  for (int i = 1; i <= 15; ++i) {  // 1 header + 9 details fill page 1
    builder->AddDetail(Detail(QStringLiteral("a%1").arg(i)));
  }
  // Ends the repeating of the header: the loose details that follow belong to no group.
  builder->EndGroup();
  for (int i = 1; i <= 3; ++i) {  // page 2: repeated header + 6 + 3 = 10 slots, one left
    builder->AddDetail(Detail(QStringLiteral("suelto%1").arg(i)));
  }
  Band b(kDetail, RowRole::GroupHeader);
  b.AddText(QRectF(0, 0, 60, kDetail), "Grupo B");
  builder->BeginGroup(b);  // fits in the last slot, but not with its first detail
  builder->AddDetail(Detail("b1"));
  builder->EndGroup();
  const PreparedReport report = builder->Finish();

  ASSERT_EQ(report.PageCount(), 3);
  const QStringList page1 = BodyTexts(report.GetPage(0));
  EXPECT_EQ(page1.first(), "Grupo A");
  EXPECT_EQ(page1.last(), "a9");
  const QStringList page2 = BodyTexts(report.GetPage(1));
  EXPECT_EQ(page2.first(), "Grupo A");
  EXPECT_EQ(page2[1], "a10");
  EXPECT_FALSE(page2.contains("Grupo B"));
  // The ten are the repeated header, a10 to a15 and the three loose details.
  EXPECT_EQ(page2.size(), 10);
  // Page 3 starts with its own group's header and not with "Grupo A", since that group was closed
  // before the break.
  EXPECT_EQ(BodyTexts(report.GetPage(2)), QStringList({"Grupo B", "b1"}));
}

TEST(ReportBuilderTest, GroupFooterPushedOntoANewPageComesUnderTheGroupsHeader) {
  auto builder = SmallBuilder();
  Band a(kDetail, RowRole::GroupHeader);
  a.AddText(QRectF(0, 0, 60, kDetail), "Grupo A");
  builder->BeginGroup(a);
  for (int i = 1; i <= 9; ++i) {  // 1 header + 9 details fill page 1
    builder->AddDetail(Detail(QStringLiteral("a%1").arg(i)));
  }
  // Page 1 is already full, so the footer has to break the page. The group still counts as open
  // while its footer is placed, which is why page 2 gets the header again before "Total A".
  builder->EndGroup(Detail("Total A"));
  builder->AddDetail(Detail("suelto"));
  const PreparedReport report = builder->Finish();

  ASSERT_EQ(report.PageCount(), 2);
  EXPECT_EQ(BodyTexts(report.GetPage(0)).last(), "a9");
  EXPECT_EQ(BodyTexts(report.GetPage(1)), QStringList({"Grupo A", "Total A", "suelto"}));
}

TEST(ReportBuilderTest, WrappedTextStretchesItsBand) {
  auto builder = SmallBuilder();
  TextFormat wrap;
  wrap.wrap = true;
  // The band asks for the height of one detail only; the text in its 30 mm column needs more than
  // two lines, so the band has to grow.
  Band band(kDetail, RowRole::Detail);
  const QString text = QStringLiteral(
      "El texto de esta línea es bastante más largo de lo que cabe en el ancho de su columna");
  band.AddText(QRectF(0, 0, 30, kDetail), text, wrap);
  builder->AddDetail(band);
  builder->AddDetail(Detail("siguiente"));
  const Page page = builder->Finish().GetPage(0);

  const QStringList body = BodyTexts(page);
  ASSERT_EQ(body.size(), 2);
  // A wrapped text stays one item, with its lines joined by line feeds.
  const QStringList lines = body[0].split('\n');
  ASSERT_GT(lines.size(), 2);
  EXPECT_EQ(lines.join(' '), text);  // broken between words, nothing lost
  FontCache fonts;
  FontMetrics& metrics = fonts.Get(FontSpec());
  for (const QString& line : lines) {
    // The lines have the column width less the padding on both sides. The wrap format leaves
    // padding at its default, so a fresh TextFormat gives the right value.
    EXPECT_LE(metrics.Width(line), 30 - 2 * TextFormat().padding + 1e-6) << line.toStdString();
  }
  const PageItem* wrapped = FindText(page, body[0]);
  EXPECT_NEAR(wrapped->h, lines.size() * metrics.LineHeight(), 1e-3);
  // The next detail starts where the stretched text ends. Were the band still as high as it was
  // declared, the two would overlap.
  EXPECT_NEAR(FindText(page, "siguiente")->y, kBodyTop + wrapped->h, 1e-3);
}

TEST(ReportBuilderTest, BandTallerThanAPageContinuesOnTheFollowingPages) {
  auto builder = SmallBuilder();
  QStringList lines;
  for (int i = 1; i <= 60; ++i) {
    lines.append(QStringLiteral("línea %1").arg(i));
  }
  TextFormat wrap;
  wrap.wrap = true;
  Band band(kDetail, RowRole::Detail);
  // All 60 lines go into one text item of one band, so the builder has to split inside the item
  // and not between bands.
  band.AddText(QRectF(0, 0, 60, kDetail), lines.join('\n'), wrap);
  builder->AddDetail(Detail("antes"));
  builder->AddDetail(band);
  builder->AddDetail(Detail("después"));
  const PreparedReport report = builder->Finish();

  // 60 lines of about 3.3 mm need more than three bodies of 60 mm.
  ASSERT_GE(report.PageCount(), 4);
  QStringList seen;
  for (int p = 0; p < report.PageCount(); ++p) {
    const Page page = report.GetPage(p);
    for (const PageItem& item : page.items) {
      if (item.kind == ItemKind::Text && item.y >= kBodyTop - 0.01 && item.y < kBodyBottom) {
        // Each piece must end within its own body, so a cut through the middle of a line or a
        // piece running into the footer fails here.
        EXPECT_LE(item.y + item.h, kBodyBottom + 1e-3) << "page " << p + 1;
        // A piece holds several lines; splitting it puts them in the flat list one by one, which
        // at the end must have "antes", the 60 lines and "después" in that order.
        seen.append(item.text.split('\n'));
      }
    }
  }
  EXPECT_EQ(seen, QStringList{"antes"} + lines + QStringList{"después"});
  // Like any band that does not fit, it starts on a new page and is split from there.
  EXPECT_EQ(BodyTexts(report.GetPage(0)), QStringList{"antes"});
}

TEST(ReportBuilderTest, VariablesOfMarkedTexts) {
  ReportBuilder builder(SmallPage());
  // A date and a time of day add up to one DateTime. Fixing it makes the expected [Date] and
  // [Time] texts independent of the clock.
  const rtl::DateTime printed = rtl::EncodeDate(2026, 3, 5) + rtl::EncodeTime(14, 7, 9, 0);
  builder.SetPrintDateTime(printed);
  builder.SetVariable("gStCodUsua", "ADMIN");
  // Supplies values by name when the report is built. Returning false says the name is not known
  // here, and the value is then left untouched.
  builder.SetOnGetValue([](const QString& name, QString* value) {
    if (name != "gStNomProg") {
      return false;
    }
    *value = "ZPelcora";
    return true;
  });
  TextFormat vars;
  vars.variables = true;
  // Covers each source of a value: the print time, SetVariable, the handler and the page marks.
  // The last case has no closing bracket, so it is no variable and must come through unchanged.
  const struct {
    QString text, expected;
  } cases[] = {
      {"Fecha: [Date]", "Fecha: " + rtl::DateToStr(printed)},
      {"Hora: [Time]", "Hora: " + rtl::TimeToStr(printed)},
      {"Usuario: [gStCodUsua]", "Usuario: ADMIN"},
      {"Orvane: [gStNomProg]", "Orvane: ZPelcora"},
      {"[Page#]/[TotalPages#]", Marked("[Page#]/[TotalPages#]")},
      {"sin [cierre", "sin [cierre"},
  };
  // Six cases of 5 mm take 30 mm and the literal text below them ends at 35, so everything fits in
  // the 40 mm band.
  Band band(40);
  double y = 0;
  for (const auto& c : cases) {
    band.AddText(QRectF(0, y, 100, 5), c.text, vars);
    y += 5;
  }
  band.AddText(QRectF(0, y, 100, 5), "[Date] literal");  // not marked: kept as it is
  builder.AddBand(band);
  const QStringList texts = Texts(builder.Finish().GetPage(0));
  for (const auto& c : cases) {
    EXPECT_TRUE(texts.contains(c.expected)) << c.expected.toStdString();
  }
  EXPECT_TRUE(texts.contains("[Date] literal"));

  ReportBuilder unknown(SmallPage());
  Band bad(5);
  bad.AddText(QRectF(0, 0, 50, 5), "[gStTituloRpt]", vars);
  try {
    // This builder has neither the variable nor a handler. The error must come from AddBand, while
    // the caller still knows which band it was adding, and must name the variable.
    unknown.AddBand(bad);
    FAIL() << "an unknown variable was accepted";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains("gStTituloRpt"));
  }
}

TEST(ReportBuilderTest, AlternateShadingBacksTheOddDetailsOfEachGroup) {
  ReportBuilder builder(SmallPage());
  builder.SetAlternateShading(QColor(233, 233, 233));
  for (const char* group : {"uno", "dos"}) {
    Band header(kDetail, RowRole::GroupHeader);
    header.AddText(QRectF(0, 0, 60, kDetail), group);
    builder.BeginGroup(header);
    for (int i = 1; i <= 3; ++i) {
      builder.AddDetail(Detail(QStringLiteral("%1-%2").arg(group).arg(i)));
    }
    builder.EndGroup();
  }
  const Page page = builder.Finish().GetPage(0);
  QStringList shaded;
  // Looks at pairs, a rectangle and the item after it, so it stops one short of the end. The
  // shading goes in just before the text it lies under, and that text tells which detail was
  // shaded.
  for (size_t i = 0; i + 1 < page.items.size(); ++i) {
    const PageItem& item = page.items[i];
    if (item.kind == ItemKind::Rect && item.color == QColor(233, 233, 233).rgba()) {
      EXPECT_NEAR(item.h, kDetail, 1e-4);
      EXPECT_NEAR(item.w, SmallPage().ContentWidth(), 1e-4);
      shaded.append(page.items[i + 1].text);
    }
  }
  // The count starts again in each group. Counted through the whole report, the second group would
  // hold details 4 to 6 and "dos-2" would be shaded instead.
  EXPECT_EQ(shaded, QStringList({"uno-1", "uno-3", "dos-1", "dos-3"}));
}

TEST(TextLayoutTest, BreakLinesKeepsBoldAcrossWrappedLines) {
  FontCache fonts;
  const QStringList lines = BreakLines(fonts, FontSpec(), "<b>1234567 negrita larga</b>  resto", 22,
                                       /*wrap=*/true, /*markup=*/true);
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("<b>"));
  EXPECT_TRUE(lines[1].startsWith("<b>")) << "the second line must open bold again";
  // The break and the two blanks after the closing tag can leave runs of blanks, so both are
  // evened out before comparing the words.
  EXPECT_EQ(StripMarkup(lines.join(' ')).simplified(), "1234567 negrita larga resto");

  // Without wrap, a line that does not fit is cut where it stops fitting.
  const QStringList cut =
      BreakLines(fonts, FontSpec(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 10, false, false);
  ASSERT_EQ(cut.size(), 1);
  EXPECT_TRUE(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ").startsWith(cut[0]));
  EXPECT_LT(cut[0].size(), 26);
  EXPECT_LE(fonts.Get(FontSpec()).Width(cut[0]), 10);
}

TEST(TextLayoutTest, ALineThatFitsStaysWholeAndOneThatDoesNotIsBrokenOrCut) {
  FontCache fonts;
  const QString text = "Aportes a fondos de pensiones";
  double exact = 0;
  for (QChar c : text) {
    // Adds up the advances one character at a time, giving the narrowest width in which the text
    // must still count as fitting.
    exact += fonts.Get(FontSpec()).Advance(c.unicode());
  }
  // At the exact width the text stays whole. A hundredth less sends the last word to a new line
  // with wrap, or drops just the last letter without it. A line feed starts a new line even when
  // wrap is off.
  const struct {
    QString text;
    double width;
    bool wrap;
    QStringList lines;
  } cases[] = {
      {text, exact, true, {text}},
      {text + "   ", exact, false, {text}},  // trailing blanks are dropped, not measured
      {text, exact - 0.01, true, {"Aportes a fondos de", "pensiones"}},
      {text, exact - 0.01, false, {text.chopped(1)}},
      {"uno\ndos", 100, false, {"uno", "dos"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BreakLines(fonts, FontSpec(), c.text, c.width, c.wrap, false), c.lines)
        << c.text.toStdString() << " in " << c.width;
  }
}

}  // namespace
}  // namespace orvane::reporting::test
