/*
 * Breaks text, with or without bold tags, into lines that fit a width in millimetres, and measures
 * and draws single lines. FontMetrics sizes its font so that one pixel is a hundredth of a
 * millimetre; a width is then a plain sum of character advances, and Draw places the font's own
 * glyphs by the same sums. BreakLines splits the text at line feeds and gives each paragraph to
 * BreakParagraph, which takes its fonts from the FontCache and leaves the tags in the lines. The
 * bold state travels by pointer, so a tag opened in one paragraph still holds in the next.
 */
#include "platform/reporting/text_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

namespace orvane::reporting {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMmPerInch = 25.4;

// Length of the tag at `pos` (<b> or </b>, any case), 0 when there is none.
int TagAt(QStringView text, qsizetype pos, bool* opens) {
  // The caller must pass a position inside the text, since it is read without a check.
  if (text[pos] != u'<') {
    return 0;
  }
  const QStringView rest = text.mid(pos);
  if (rest.startsWith(u"<b>", Qt::CaseInsensitive)) {
    *opens = true;
    return 3;
  }
  if (rest.startsWith(u"</b>", Qt::CaseInsensitive)) {
    *opens = false;
    return 4;
  }
  return 0;
}

}  // namespace

std::vector<TextRun> ParseMarkup(const QString& line, bool* bold) {
  std::vector<TextRun> runs;
  QString current;
  for (qsizetype i = 0; i < line.size();) {
    bool opens = false;
    if (const int len = TagAt(line, i, &opens)) {
      // A run ends only where the weight really changes: a second opening tag inside bold text is
      // dropped without splitting the run.
      if (opens != *bold) {
        if (!current.isEmpty()) {
          runs.push_back({current, *bold});
          current.clear();
        }
        *bold = opens;
      }
      i += len;
      continue;
    }
    current += line[i];
    ++i;
  }
  if (!current.isEmpty()) {
    runs.push_back({current, *bold});
  }
  return runs;
}

QString StripMarkup(const QString& text) {
  bool bold = false;
  QString plain;
  for (const TextRun& run : ParseMarkup(text, &bold)) {
    plain += run.text;
  }
  return plain;
}

struct FontMetrics::Impl {
  QFont font;
  QRawFont raw;
  QFontMetricsF fallback{QFont()};
  QList<quint32> glyphs;
  QList<QPointF> positions;
};

FontMetrics::FontMetrics(const FontSpec& spec) : d_(std::make_unique<Impl>()) {
  QFont& font = d_->font;
  font.setFamily(spec.family);
  // 8 points give 8 / 72 * 25.4 * 100 = 282.2, rounded to 282 pixels. Qt takes only pixel sizes
  // above zero, hence the lower bound.
  font.setPixelSize(qMax(1, qRound(spec.size / kPointsPerInch * kMmPerInch * kUnitsPerMm)));
  font.setBold(spec.bold);
  font.setItalic(spec.italic);
  // Kerned pairs would not be as wide as the sum of their advances, on which measuring, breaking
  // and the glyph positions in Draw rely.
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferNoHinting);
  d_->raw = QRawFont::fromFont(font);
  d_->fallback = QFontMetricsF(font);
  if (d_->raw.isValid()) {
    ascent_ = d_->raw.ascent() / kUnitsPerMm;
    lineHeight_ = (d_->raw.ascent() + d_->raw.descent() + d_->raw.leading()) / kUnitsPerMm;
  } else {
    ascent_ = d_->fallback.ascent() / kUnitsPerMm;
    lineHeight_ = d_->fallback.lineSpacing() / kUnitsPerMm;
  }
  table_.resize(kTableSize);
}

FontMetrics::~FontMetrics() = default;

const QFont& FontMetrics::Font() const { return d_->font; }

const QRawFont& FontMetrics::RawFont() const { return d_->raw; }

FontMetrics::Glyph& FontMetrics::GlyphOf(char16_t c) {
  // Units from kTableSize up share this slot: they are measured again at each lookup, and the next
  // such lookup on the thread, even for another font, overwrites the result.
  static thread_local Glyph wide;
  Glyph& g = c < kTableSize ? table_[c] : wide;
  if (c >= kTableSize) {
    g.known = false;
  }
  if (g.known) {
    return g;
  }
  g.known = true;
  g.index = 0;
  const QChar ch(c);
  // Surrogate halves, unprintable characters and those the raw font lacks keep index 0 and take
  // the fallback's advance; Simple then rejects the line that holds them.
  if (d_->raw.isValid() && !ch.isSurrogate() && ch.isPrint()) {
    quint32 index = 0;
    int count = 1;
    if (d_->raw.glyphIndexesForChars(&ch, 1, &index, &count) && count == 1 && index != 0) {
      QPointF advance;
      if (d_->raw.advancesForGlyphIndexes(&index, &advance, 1, QRawFont::UseDesignMetrics)) {
        g.index = index;
        g.advance = float(advance.x());
        return g;
      }
    }
  }
  g.advance = float(d_->fallback.horizontalAdvance(ch));
  return g;
}

bool FontMetrics::Simple(QStringView text) {
  for (QChar c : text) {
    if (GlyphOf(c.unicode()).index == 0) {
      return false;
    }
  }
  return true;
}

double FontMetrics::Width(QStringView text) {
  double units = 0;
  for (QChar c : text) {
    units += GlyphOf(c.unicode()).advance;
  }
  return units / kUnitsPerMm;
}

void FontMetrics::Draw(QPainter* painter, const QPointF& origin, QStringView text) {
  if (text.isEmpty()) {
    return;
  }
  const QPointF at = origin * kUnitsPerMm;
  // A glyph run holds glyphs of one raw font only, so a single character without its own glyph
  // sends the whole line to drawText.
  if (!Simple(text)) {
    painter->setFont(d_->font);
    painter->drawText(at, text.toString());
    return;
  }
  d_->glyphs.resize(text.size());
  d_->positions.resize(text.size());
  double x = 0;
  // Each glyph starts at the sum of the advances before it: advances of 50, 60 and 40 give x = 0,
  // 50 and 110.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const Glyph& g = GlyphOf(text[i].unicode());
    d_->glyphs[i] = g.index;
    d_->positions[i] = QPointF(x, 0);
    x += g.advance;
  }
  QGlyphRun run;
  run.setRawFont(d_->raw);
  run.setGlyphIndexes(d_->glyphs);
  run.setPositions(d_->positions);
  painter->drawGlyphRun(at, run);
}

FontCache::FontCache() = default;
FontCache::~FontCache() = default;

FontMetrics& FontCache::Get(const FontSpec& spec) {
  for (auto& [key, metrics] : fonts_) {
    if (key == spec) {
      return *metrics;
    }
  }
  // The metrics sit behind pointers, so references handed out earlier stay valid when the vector
  // grows; BreakParagraph holds two at once.
  fonts_.emplace_back(spec, std::make_unique<FontMetrics>(spec));
  return *fonts_.back().second;
}

// Tags add no width but switch the font for what follows them.
double MarkupWidth(FontCache& fonts, const FontSpec& font, QStringView line, bool* bold) {
  FontMetrics& regular = fonts.Get(font.Bold(false));
  FontMetrics& heavy = fonts.Get(font.Bold(true));
  double width = 0;
  for (qsizetype i = 0; i < line.size();) {
    bool opens = false;
    if (const int len = TagAt(line, i, &opens)) {
      *bold = opens;
      i += len;
      continue;
    }
    width += (*bold ? heavy : regular).Advance(line[i].unicode());
    ++i;
  }
  return width;
}

namespace {

// Greedy line breaking of one paragraph; `bold` is the markup state at its start and is left as
// the paragraph ends it.
void BreakParagraph(FontCache& fonts, const FontSpec& font, QStringView text, double width,
                    bool wrap, bool markup, bool* bold, QStringList* lines) {
  FontMetrics& plain = fonts.Get(font);
  FontMetrics& heavy = fonts.Get(font.Bold(true));
  auto advance = [&](qsizetype i, bool isBold) {
    return (markup && isBold ? heavy : plain).Advance(text[i].unicode());
  };

  qsizetype lineStart = 0;
  bool boldAtLineStart = *bold;
  double lineWidth = 0;
  qsizetype lastSpace = -1;
  // Tags between the last space and the break move to the next line with their word, so that line
  // must start with the state at the space.
  bool boldAfterSpace = *bold;
  bool cut = false;  // without wrap, the rest of the line is dropped

  auto push = [&](qsizetype end) {
    QStringView piece = text.mid(lineStart, end - lineStart);
    while (!piece.isEmpty() && piece.back() == u' ') {
      piece.chop(1);
    }
    QString line = piece.toString();
    if (markup && boldAtLineStart) {
      line.prepend(QStringLiteral("<b>"));  // every line stands alone, also on another page
    }
    lines->append(line);
  };

  for (qsizetype i = 0; i < text.size();) {
    bool opens = false;
    if (markup) {
      if (const int len = TagAt(text, i, &opens)) {
        *bold = opens;
        i += len;
        continue;
      }
    }
    // The dropped rest is still searched for tags, so that the next paragraph starts with the
    // right weight.
    if (cut) {
      ++i;
      continue;
    }
    const QChar c = text[i];
    const double adv = advance(i, *bold);
    // A space does not cause a break even beyond the width; push trims it when it ends a line.
    if (c == u' ') {
      lastSpace = i;
      boldAfterSpace = *bold;
    } else if (lineWidth + adv > width && i > lineStart) {
      if (!wrap) {
        push(i);
        cut = true;
        ++i;
        continue;
      }
      // With characters 1 wide and a width of 5, "aaa bbb" overflows at the second b: "aaa" is
      // pushed and the new line starts at the first b. Without a space in the line, the break
      // falls before the current character.
      qsizetype next = i;
      bool boldAtNext = *bold;
      if (lastSpace >= lineStart) {
        next = lastSpace + 1;
        boldAtNext = boldAfterSpace;
      }
      push(next);
      while (next < i && text[next] == u' ') {
        ++next;
      }
      lineStart = next;
      boldAtLineStart = boldAtNext;
      lastSpace = -1;
      bool state = boldAtLineStart;
      // The part of the word already walked moves to the new line and is measured again before the
      // current character is added.
      lineWidth = markup ? MarkupWidth(fonts, font, text.mid(lineStart, i - lineStart), &state)
                         : plain.Width(text.mid(lineStart, i - lineStart));
    }
    lineWidth += adv;
    ++i;
  }
  // An empty paragraph also ends here and gives one empty line.
  if (!cut) {
    push(text.size());
  }
}

}  // namespace

QStringList BreakLines(FontCache& fonts, const FontSpec& font, const QString& text, double width,
                       bool wrap, bool markup) {
  // Most texts are one line that fits: no need to walk them as the line breaker does.
  if (!markup && !text.contains(u'\n') && !text.endsWith(u'\r')) {
    FontMetrics& plain = fonts.Get(font);
    double total = 0;
    for (QChar c : text) {
      total += plain.Advance(c.unicode());
    }
    if (total <= width) {
      QStringView line(text);
      while (!line.isEmpty() && line.back() == u' ') {
        line.chop(1);
      }
      return {line.size() == text.size() ? text : line.toString()};
    }
  }
  QStringList lines;
  bool bold = false;
  qsizetype start = 0;
  // The <= gives an empty text one empty line, and a text that ends in a line feed an empty last
  // line.
  while (start <= text.size()) {
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0) {
      end = text.size();
    }
    QStringView paragraph = QStringView(text).mid(start, end - start);
    if (paragraph.endsWith(u'\r')) {
      paragraph.chop(1);
    }
    BreakParagraph(fonts, font, paragraph, width, wrap, markup, &bold, &lines);
    start = end + 1;
  }
  return lines;
}

}  // namespace orvane::reporting
