#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/reporting/report_types.h"

class QFont;
class QPainter;
class QRawFont;
class QPointF;

// Text measurement and drawing shared by the builder and the renderer. Lines are broken once, when
// the report is built, with unhinted font metrics in page units, so that every device draws the
// same lines at the same places: screen, PDF, image and printer look alike.
namespace orvane::reporting {

// Characters that the builder puts in place of the page variables; the renderer replaces them,
// since the page count is only known when the report is finished.
inline constexpr char16_t kPageNumberMark = u'\uE000';
inline constexpr char16_t kPageCountMark = u'\uE001';

// The renderer draws in hundredths of a millimetre; fonts are sized in the same unit so that
// their metrics do not depend on the device.
inline constexpr double kUnitsPerMm = 100.0;

// A piece of a line drawn in one font weight (text marked with <b> … </b>).
struct TextRun {
  QString text;
  bool bold = false;
};

// Splits a line of marked-up text into runs; `bold` carries the state across lines and is left
// as the line ends it.
std::vector<TextRun> ParseMarkup(const QString& line, bool* bold);
// The text without its <b> and </b> tags.
QString StripMarkup(const QString& text);

// Metrics and glyphs of one font in millimetres. Not thread-safe; each thread keeps its own cache.
class FontMetrics {
 public:
  explicit FontMetrics(const FontSpec& spec);
  ~FontMetrics();
  FontMetrics(const FontMetrics&) = delete;
  FontMetrics& operator=(const FontMetrics&) = delete;

  double Ascent() const { return ascent_; }
  double LineHeight() const { return lineHeight_; }
  // Width of a line of plain text (no tags, no line breaks).
  double Width(QStringView text);
  double Advance(char16_t c) { return GlyphOf(c).advance / kUnitsPerMm; }
  // Draws one line with the left end of its baseline at `origin`; the painter draws in
  // hundredths of a millimetre.
  void Draw(QPainter* painter, const QPointF& origin, QStringView text);
  const QFont& Font() const;
  // The font's own glyph for `c`; 0 when it has none and Qt falls back to another font.
  uint32_t GlyphIndex(char16_t c) { return GlyphOf(c).index; }
  // Every character has its own glyph in the font.
  bool Simple(QStringView text);
  const QRawFont& RawFont() const;

 private:
  struct Glyph {
    uint32_t index = 0;  // 0: the font has none; the line is drawn by Qt with font fallback
    float advance = 0;   // page units
    bool known = false;
  };
  Glyph& GlyphOf(char16_t c);

  struct Impl;
  std::unique_ptr<Impl> d_;
  double ascent_ = 0;
  double lineHeight_ = 0;
  std::vector<Glyph> table_;  // indexed by UTF-16 unit below kTableSize
  static constexpr int kTableSize = 0x3000;
};

// The fonts of a report, looked up by spec. One per thread.
class FontCache {
 public:
  FontCache();
  ~FontCache();
  FontMetrics& Get(const FontSpec& spec);

 private:
  std::vector<std::pair<FontSpec, std::unique_ptr<FontMetrics>>> fonts_;
};

// Breaks text into the lines that fit `width` millimetres: at line breaks, then (with `wrap`)
// between words, or inside a word longer than the width. Without `wrap`, a line that does not fit
// is cut. With `markup`, <b> tags are kept in the lines and measured in bold.
QStringList BreakLines(FontCache& fonts, const FontSpec& font, const QString& text, double width,
                       bool wrap, bool markup);

// Width of a line that may carry <b> tags.
double MarkupWidth(FontCache& fonts, const FontSpec& font, QStringView line, bool* bold);

}  // namespace orvane::reporting
