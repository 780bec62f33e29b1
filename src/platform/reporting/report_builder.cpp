/*
 * Turns bands given in reading order into pages. A Band only records objects in its own
 * coordinates; Layout expands their variables, breaks the text and yields page items with a final
 * height, and Place puts these at y_, ending and starting pages as needed. StartPage repeats the
 * headers, including those of open groups, and EndPage adds the footer and passes the page to the
 * sink or to report_. A group's header waits until the height of what follows is known. Headers,
 * footer and variables must be set before the bands that rely on them, and Finish closes the last
 * page.
 */
#include "platform/reporting/report_builder.h"

#include <algorithm>
#include <cmath>

#include "platform/reporting/text_layout.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"

namespace orvane::reporting {

PageSetup PageSetup::Letter(bool landscape) {
  PageSetup p;
  if (landscape) {
    std::swap(p.width, p.height);
  }
  return p;
}

PageSetup PageSetup::A4(bool landscape) {
  PageSetup p;
  p.width = 210;
  p.height = 297;
  if (landscape) {
    std::swap(p.width, p.height);
  }
  return p;
}

Band::Band(double height, RowRole role) : height_(height), role_(role) {}

void Band::AddText(const QRectF& rect, const QString& text, const TextFormat& format, int column) {
  Object o;
  o.kind = ItemKind::Text;
  o.rect = rect;
  o.text = text;
  o.format = format;
  o.column = column;
  objects_.push_back(std::move(o));
  // The band grows to hold what is added and never shrinks; Layout may grow it further when text
  // wraps.
  height_ = std::max(height_, rect.bottom());
}

void Band::AddNumber(const QRectF& rect, double value, const QString& text,
                     const TextFormat& format, int column) {
  AddText(rect, text, format, column);
  objects_.back().number = true;
  objects_.back().value = value;
}

// A cell for the table alone: it has no rectangle and leaves the height as it is. Layout drops it
// when the band has no role, since there is then no row to put it in.
void Band::AddCell(int column, const QString& text) {
  Object o;
  o.kind = ItemKind::Text;
  o.text = text;
  o.column = column;
  o.hidden = true;
  objects_.push_back(std::move(o));
}

void Band::AddCell(int column, double value, const QString& text) {
  AddCell(column, text);
  objects_.back().number = true;
  objects_.back().value = value;
}

void Band::AddRect(const QRectF& rect, const QColor& fill, const QColor& border, double lineWidth) {
  Object o;
  o.kind = ItemKind::Rect;
  o.rect = rect;
  o.color = fill;
  o.border = border;
  o.lineWidth = lineWidth;
  objects_.push_back(std::move(o));
  height_ = std::max(height_, rect.bottom());
}

void Band::AddLine(const QPointF& from, const QPointF& to, const QColor& color, double lineWidth) {
  Object o;
  o.kind = ItemKind::Line;
  // Holds a start and an offset rather than an area: from (10, 5) to (4, 5) the width is -6. The
  // height below therefore looks at both ends.
  o.rect = QRectF(from, QSizeF(to.x() - from.x(), to.y() - from.y()));
  o.color = color;
  o.lineWidth = lineWidth;
  objects_.push_back(std::move(o));
  height_ = std::max(height_, std::max(from.y(), to.y()));
}

void Band::AddImage(const QRectF& rect, const QImage& image) {
  Object o;
  o.kind = ItemKind::Image;
  o.rect = rect;
  o.image = image;
  objects_.push_back(std::move(o));
  height_ = std::max(height_, rect.bottom());
}

namespace {

// An invalid QColor would convert to opaque black; 0 has alpha 0, which the renderer takes as
// nothing to draw.
QRgb Rgba(const QColor& c) { return c.isValid() ? c.rgba() : 0; }

PageItem RectItem(const QRectF& r, const QColor& fill, const QColor& border, double lineWidth) {
  PageItem item;
  item.kind = ItemKind::Rect;
  item.x = float(r.x());
  item.y = float(r.y());
  item.w = float(r.width());
  item.h = float(r.height());
  item.color = Rgba(fill);
  item.border = Rgba(border);
  item.lineWidth = float(lineWidth);
  return item;
}

}  // namespace

ReportBuilder::ReportBuilder(const PageSetup& page)
    : setup_(page), fonts_(std::make_unique<FontCache>()), printed_(rtl::Now()) {}

ReportBuilder::~ReportBuilder() = default;

void ReportBuilder::SetTitle(const QString& title) { report_.SetTitle(title); }
void ReportBuilder::SetTable(const TableDefinition& table) { report_.SetTable(table); }

void ReportBuilder::SetPageHeader(const Band& band) { pageHeader_ = band; }
void ReportBuilder::SetColumnHeader(const Band& band) { columnHeader_ = band; }

void ReportBuilder::SetPageFooter(const Band& band) {
  pageFooter_ = band;
  // Measured here to reserve its room in Limit. This already expands the text, so a variable it
  // names must be known by now or Expand raises.
  footerHeight_ = band.IsEmpty() ? 0 : Layout(band, true).height;
}

void ReportBuilder::SetVariable(const QString& name, const QString& value) {
  variables_.insert(name, value);
}

// Replaces each [name] in a single pass, so brackets inside a value are not expanded again.
// Built-in names win over variables_, and those over the onGetValue_ callback. pageVars is set to
// true but not cleared, so the caller initialises it.
QString ReportBuilder::Expand(const QString& text, bool* pageVars) const {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype open = text.indexOf(u'[', i);
    const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open + 1);
    // A bracket that is not closed is plain text: "Total [x" is copied as it stands.
    if (close < 0) {
      out += QStringView(text).mid(i);
      break;
    }
    out += QStringView(text).mid(i, open - i);
    const QString name = text.mid(open + 1, close - open - 1);
    QString value;
    // The page a text ends up on and the total are not settled yet, so a mark goes in and the
    // renderer replaces it with the figure.
    if (name == u"Page#") {
      value = QChar(kPageNumberMark);
      *pageVars = true;
    } else if (name == u"TotalPages#") {
      value = QChar(kPageCountMark);
      *pageVars = true;
    } else if (name == u"Date") {
      value = rtl::DateToStr(printed_);
    } else if (name == u"Time") {
      value = rtl::TimeToStr(printed_);
    } else if (auto it = variables_.constFind(name); it != variables_.cend()) {
      value = *it;
    } else if (!onGetValue_ || !onGetValue_(name, &value)) {
      throw Exception(QStringLiteral("Variable desconocida en el reporte: %1").arg(name));
    }
    out += value;
    i = close + 1;
  }
  return out;
}

// The items stay relative to the band's top left corner. A call also changes the builder: it adds
// styles and images to report_, and takes a new table row if the band has a role.
ReportBuilder::Laid ReportBuilder::Layout(const Band& band, bool expand) {
  Laid laid;
  laid.role = band.role_;
  laid.height = band.height_;
  const int32_t row = band.role_ == RowRole::None ? -1 : rowCounter_++;
  laid.items.reserve(band.objects_.size() + 1);
  for (const Band::Object& o : band.objects_) {
    switch (o.kind) {
      case ItemKind::Text: {
        const TextFormat& f = o.format;
        if (o.hidden) {
          if (row < 0) {
            break;
          }
          PageItem item;
          item.kind = ItemKind::Text;
          item.role = band.role_;
          item.flags = kCell | kHidden | (o.number ? kNumber : 0);
          item.style = report_.AddStyle(TextStyle{f.font, Rgba(f.color), f.align, f.valign});
          item.text = o.text;
          item.row = row;
          item.column = int16_t(o.column);
          item.value = o.value;
          laid.items.push_back(std::move(item));
          break;
        }
        bool pageVars = false;
        const QString text = expand && f.variables ? Expand(o.text, &pageVars) : o.text;
        const double width = std::max(0.0, o.rect.width() - 2 * f.padding);
        // Page marks stand for numbers not known yet; such texts are never cut.
        const QStringList lines =
            BreakLines(*fonts_, f.font, text, pageVars ? 1e9 : width, f.wrap, f.markup);
        double height = o.rect.height();
        // Wrapped or multi-line text stretches its box: three lines of 4 mm in a 10 mm box at y 2
        // make it 12 mm high, and the band at least 14.
        if (f.wrap || lines.size() > 1) {
          height = std::max(height, lines.size() * fonts_->Get(f.font).LineHeight());
        }
        laid.height = std::max(laid.height, o.rect.y() + height);
        if (f.background.isValid() || f.border.isValid()) {
          laid.items.push_back(RectItem(QRectF(o.rect.x(), o.rect.y(), o.rect.width(), height),
                                        f.background, f.border, 0.2));
        }
        PageItem item;
        item.kind = ItemKind::Text;
        item.role = band.role_;
        item.x = float(o.rect.x() + f.padding);
        item.y = float(o.rect.y());
        item.w = float(width);
        item.h = float(height);
        item.style = report_.AddStyle(TextStyle{f.font, Rgba(f.color), f.align, f.valign});
        item.text = lines.size() == 1 ? lines.front() : lines.join(u'\n');
        if (f.markup) {
          item.flags |= kMarkup;
        }
        if (pageVars) {
          item.flags |= kPageVars;
        }
        // One item normally serves as both page text and table cell. If the text was cut, the
        // short visible text and a hidden cell go in separately.
        if (o.column >= 0 && row >= 0) {
          PageItem cell = item;
          cell.flags |= kCell;
          cell.row = row;
          cell.column = int16_t(o.column);
          if (o.number) {
            cell.flags |= kNumber;
            cell.value = o.value;
          }
          if (!f.wrap && !pageVars && item.text != text) {
            // Cut to fit its column: the table still gets the whole text.
            cell.flags |= kHidden;
            cell.text = text;
            laid.items.push_back(std::move(item));
          }
          laid.items.push_back(std::move(cell));
          break;
        }
        laid.items.push_back(std::move(item));
        break;
      }
      case ItemKind::Rect:
        laid.items.push_back(RectItem(o.rect, o.color, o.border, o.lineWidth));
        break;
      case ItemKind::Line: {
        PageItem item;
        item.kind = ItemKind::Line;
        item.x = float(o.rect.x());
        item.y = float(o.rect.y());
        item.w = float(o.rect.width());
        item.h = float(o.rect.height());
        item.color = Rgba(o.color);
        item.lineWidth = float(o.lineWidth);
        laid.items.push_back(item);
        break;
      }
      case ItemKind::Image: {
        if (o.image.isNull() || o.rect.isEmpty()) {
          break;
        }
        uint32_t index;
        // Copies of one QImage share a cache key, so a logo in a header repeated on every page is
        // stored once.
        if (auto it = imageIndex_.constFind(o.image.cacheKey()); it != imageIndex_.cend()) {
          index = *it;
        } else {
          index = report_.AddImage(o.image);
          imageIndex_.insert(o.image.cacheKey(), index);
        }
        // Proportions are kept and the image is centred: 200 by 100 pixels in 30 by 30 mm become
        // 30 by 15, placed 7.5 mm down.
        const QSizeF size = QSizeF(o.image.size()).scaled(o.rect.size(), Qt::KeepAspectRatio);
        PageItem item;
        item.kind = ItemKind::Image;
        item.style = index;
        item.x = float(o.rect.x() + (o.rect.width() - size.width()) / 2);
        item.y = float(o.rect.y() + (o.rect.height() - size.height()) / 2);
        item.w = float(size.width());
        item.h = float(size.height());
        laid.items.push_back(item);
        break;
      }
    }
  }
  // Left until the end because only now is the height final, and inserted first so that it is
  // painted under the rest.
  if (band.background_.isValid()) {
    laid.items.insert(laid.items.begin(), RectItem(QRectF(0, 0, setup_.ContentWidth(), laid.height),
                                                   band.background_, QColor(), 0));
  }
  return laid;
}

// The lowest y for the body: a 297 mm page with a 10 mm margin and an 8 mm footer gives 279.
double ReportBuilder::Limit() const { return setup_.height - setup_.marginBottom - footerHeight_; }

void ReportBuilder::PlaceAt(Laid&& laid, double top) {
  for (PageItem& source : laid.items) {
    PageItem& item = page_.items.emplace_back(std::move(source));
    item.x += float(setup_.marginLeft);
    item.y += float(top);
  }
}

void ReportBuilder::StartPage() {
  page_ = reporting::Page();
  page_.width = float(setup_.width);
  page_.height = float(setup_.height);
  pageOpen_ = true;
  // Stays true while the page holds nothing but its headers; Place reads it to know that another
  // new page would give no more room.
  fresh_ = true;
  y_ = setup_.marginTop;
  auto header = [this](const Band& band) {
    if (!band.IsEmpty()) {
      Laid laid = Layout(band, true);
      const double top = y_;
      y_ += laid.height;
      PlaceAt(std::move(laid), top);
    }
  };
  header(pageHeader_);
  header(columnHeader_);
  // A pending header is the last group's and has not been printed yet; FlushPendingHeader will
  // place it, so it is left out here.
  const size_t open = groups_.size() - (pendingHeader_ ? 1 : 0);
  for (size_t i = 0; i < open; ++i) {
    header(groups_[i].header);
  }
}

void ReportBuilder::EndPage() {
  if (!pageFooter_.IsEmpty()) {
    Laid laid = Layout(pageFooter_, true);
    const double top = setup_.height - setup_.marginBottom - laid.height;
    PlaceAt(std::move(laid), top);
  }
  // The sink gets report_ as well because items refer to its styles and images by index. Sent
  // pages are not kept, so they are counted for PageCount.
  if (sink_) {
    sink_(report_, std::move(page_));
    ++sentPages_;
  } else {
    report_.AppendPage(page_);
  }
  page_ = reporting::Page();
  pageOpen_ = false;
}

// Cuts a laid-out band at `available`. Items above the cut stay, items below it move up by that
// much, texts are divided between lines and rectangles at the cut. Lines and images that cross it
// stay whole in the first part and run past it.
std::pair<ReportBuilder::Laid, ReportBuilder::Laid> ReportBuilder::Split(const Laid& laid,
                                                                         double available) {
  Laid first, rest;
  first.role = rest.role = laid.role;
  first.height = available;
  double restHeight = laid.height - available;
  for (const PageItem& item : laid.items) {
    const double bottom = item.y + item.h;
    if (bottom <= available + 1e-6) {
      first.items.push_back(item);
      continue;
    }
    if (item.y >= available) {
      PageItem moved = item;
      moved.y -= float(available);
      rest.items.push_back(moved);
      continue;
    }
    if (item.kind == ItemKind::Text) {
      const double lineHeight = fonts_->Get(report_.Styles()[item.style].font).LineHeight();
      QStringList lines = item.text.split(u'\n');
      // At least one line stays. Five lines of 4 mm from y 0 with 9 mm available leave 2 here; the
      // other 3 need 12 mm where 20 - 9 gives 11, so restHeight is raised to 12.
      const qsizetype fits = std::clamp<qsizetype>(
          qsizetype(std::floor((available - item.y) / lineHeight + 1e-6)), 1, lines.size());
      PageItem head = item;
      head.text = lines.mid(0, fits).join(u'\n');
      head.h = float(fits * lineHeight);
      first.items.push_back(head);
      if (fits < lines.size()) {
        PageItem tail = item;
        tail.text = lines.mid(fits).join(u'\n');
        tail.y = 0;
        tail.h = float((lines.size() - fits) * lineHeight);
        restHeight = std::max(restHeight, double(tail.h));
        rest.items.push_back(tail);
      }
    } else if (item.kind == ItemKind::Rect) {
      PageItem head = item;
      head.h = float(available - item.y);
      first.items.push_back(head);
      PageItem tail = item;
      tail.y = 0;
      tail.h = float(bottom - available);
      rest.items.push_back(tail);
    } else {
      first.items.push_back(item);
    }
  }
  rest.height = std::max(0.0, restHeight);
  return {std::move(first), std::move(rest)};
}

void ReportBuilder::Place(Laid laid) {
  if (!pageOpen_) {
    StartPage();
  }
  if (breakBefore_) {
    breakBefore_ = false;
    if (!fresh_) {
      EndPage();
      StartPage();
    }
  }
  for (;;) {
    const double available = Limit() - y_;
    // The tolerance keeps rounding from pushing on a band that fits exactly.
    if (laid.height <= available + 1e-6) {
      const double top = y_;
      y_ += laid.height;
      PlaceAt(std::move(laid), top);
      fresh_ = false;
      return;
    }
    // A band that does not fit first moves whole to a new page; only one too tall for a fresh page
    // is split.
    if (!fresh_) {
      EndPage();
      StartPage();
      continue;
    }
    if (available < 1.0) {
      // The headers leave no room at all: let the band overflow rather than loop.
      const double top = y_;
      y_ += laid.height;
      PlaceAt(std::move(laid), top);
      fresh_ = false;
      return;
    }
    // Taller than a whole page: what fits stays here, the rest continues on the next page.
    auto [first, rest] = Split(laid, available);
    PlaceAt(std::move(first), y_);
    fresh_ = false;
    EndPage();
    StartPage();
    laid = std::move(rest);
  }
}

// Places the waiting group header where `following` millimetres still fit below it. With the limit
// at 279 and y_ at 270, a 6 mm header and a 5 mm band need 281, so the header starts a new page
// instead of standing alone at the foot of this one.
void ReportBuilder::FlushPendingHeader(double following) {
  if (!pendingHeader_) {
    return;
  }
  Laid header = Layout(groups_.back().header, true);
  if (!pageOpen_) {
    StartPage();
  }
  if (!fresh_ && y_ + header.height + following > Limit() + 1e-6) {
    EndPage();
    StartPage();
  }
  pendingHeader_ = false;
  Place(std::move(header));
}

void ReportBuilder::AddBand(const Band& band) {
  FlushPendingHeader(band.Height());
  Place(Layout(band, true));
}

void ReportBuilder::BeginGroup(const Band& header) {
  // An outer header still waiting goes out first, so at most one is pending and it is the last in
  // groups_.
  FlushPendingHeader(header.Height());
  groups_.push_back(Group{header, 0});
  pendingHeader_ = true;
}

void ReportBuilder::AddDetail(const Band& band) {
  Laid laid = Layout(band, true);
  // Details are counted within the innermost group, or in flowDetails_ outside any, so shading
  // starts afresh in each group with its 1st, 3rd and 5th detail.
  int& count = groups_.empty() ? flowDetails_ : groups_.back().details;
  ++count;
  if (shading_.isValid() && count % 2 == 1) {
    laid.items.insert(laid.items.begin(), RectItem(QRectF(0, 0, setup_.ContentWidth(), laid.height),
                                                   shading_, QColor(), 0));
  }
  // A detail taller than the page will be split anyway, so the header asks for no more room than
  // the body can have.
  FlushPendingHeader(std::min(laid.height, Limit() - setup_.marginTop));
  Place(std::move(laid));
}

void ReportBuilder::EndGroup(const Band& footer) {
  if (groups_.empty()) {
    throw Exception(QStringLiteral("El reporte cierra un grupo que no abrió."));
  }
  FlushPendingHeader(footer.Height());
  // Still open while its footer is placed: a footer pushed onto a new page comes under the
  // group's header there, not alone.
  if (!footer.IsEmpty()) {
    Place(Layout(footer, true));
  }
  groups_.pop_back();
}

// Only a note for the next Place: repeated calls give one break, and a call that nothing follows
// adds no empty page.
void ReportBuilder::NewPage() { breakBefore_ = true; }

int ReportBuilder::PageCount() const {
  return report_.PageCount() + sentPages_ + (pageOpen_ ? 1 : 0);
}

PreparedReport ReportBuilder::Finish() {
  // A group still waiting for content gets its header printed, and a report without bands still
  // gets one page with its headers and footer.
  FlushPendingHeader(0);
  if (PageCount() == 0) {
    StartPage();
  }
  if (pageOpen_) {
    EndPage();
  }
  report_.SetCreated(printed_);
  // With a sink, the result carries the title, styles and images but none of the pages already
  // sent.
  PreparedReport done = std::move(report_);
  report_ = PreparedReport();
  sentPages_ = 0;
  return done;
}

}  // namespace orvane::reporting
