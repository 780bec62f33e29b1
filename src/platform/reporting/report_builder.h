#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/reporting/prepared_report.h"
#include "platform/reporting/report_types.h"

// A banded report built in code: the caller fills bands with text, numbers, boxes, lines and
// images and hands them to the builder in reading order; the builder stretches them to their text,
// lays them out on pages between the page header and footer, repeats the column and group headers
// on each new page and produces the prepared pages.
namespace orvane::reporting {

class FontCache;

struct TextFormat {
  FontSpec font;
  QColor color = Qt::black;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Top;
  bool wrap = false;       // break between words; the band grows to show every line
  bool markup = false;     // <b> … </b> marks bold text
  bool variables = false;  // [Page#], [TotalPages#], [Date], [Time] and the report's values
  QColor background;       // none when invalid
  QColor border;           // frame; none when invalid
  double padding = 0.5;    // mm left and right of the text
};

class Band {
 public:
  explicit Band(double height = 0, RowRole role = RowRole::None);

  // Geometry is relative to the band's top left corner, which sits on the left margin.
  void AddText(const QRectF& rect, const QString& text, const TextFormat& format = {},
               int column = -1);
  // A number shown as `text`; the spreadsheet export writes `value`.
  void AddNumber(const QRectF& rect, double value, const QString& text,
                 const TextFormat& format = {}, int column = -1);
  // A value of the report's table that the page does not show (the spreadsheet export writes it).
  void AddCell(int column, const QString& text);
  void AddCell(int column, double value, const QString& text);
  void AddRect(const QRectF& rect, const QColor& fill, const QColor& border = QColor(),
               double lineWidth = 0.2);
  void AddLine(const QPointF& from, const QPointF& to, const QColor& color = Qt::black,
               double lineWidth = 0.2);
  // The image is scaled to fit the rectangle, keeping its proportions.
  void AddImage(const QRectF& rect, const QImage& image);
  void SetBackground(const QColor& color) { background_ = color; }

  double Height() const { return height_; }
  RowRole Role() const { return role_; }
  bool IsEmpty() const { return objects_.empty() && height_ <= 0; }

 private:
  friend class ReportBuilder;
  struct Object {
    ItemKind kind = ItemKind::Text;
    QRectF rect;
    QString text;
    TextFormat format;
    int column = -1;
    bool number = false;
    bool hidden = false;
    double value = 0;
    QColor color, border;
    double lineWidth = 0;
    QImage image;
  };
  double height_ = 0;
  RowRole role_ = RowRole::None;
  QColor background_;
  std::vector<Object> objects_;
};

class ReportBuilder {
 public:
  explicit ReportBuilder(const PageSetup& page = PageSetup::Letter());
  ~ReportBuilder();
  ReportBuilder(const ReportBuilder&) = delete;
  ReportBuilder& operator=(const ReportBuilder&) = delete;

  const PageSetup& Setup() const { return setup_; }
  void SetTitle(const QString& title);
  void SetTable(const TableDefinition& table);

  // Printed on every page: the header at the top margin, then the column header; the footer
  // at the bottom margin.
  void SetPageHeader(const Band& band);
  void SetColumnHeader(const Band& band);
  void SetPageFooter(const Band& band);

  // Values of the [NAME] variables of texts marked `variables`. A name that is neither built in
  // nor set here is asked of the get-value event; one that nobody answers is an error.
  void SetVariable(const QString& name, const QString& value);
  using GetValueEvent = std::function<bool(const QString& name, QString* value)>;
  void SetOnGetValue(GetValueEvent handler) { onGetValue_ = std::move(handler); }
  const GetValueEvent& OnGetValue() const { return onGetValue_; }
  // The moment [Date] and [Time] show; the builder's creation time unless set.
  void SetPrintDateTime(rtl::DateTime value) { printed_ = value; }
  // Every odd detail band of a group (the first, third, …) gets this background.
  void SetAlternateShading(const QColor& color) { shading_ = color; }

  // A band in the flow: a title, a summary, anything outside the groups.
  void AddBand(const Band& band);
  // Opens a group: its header is kept with the first detail and repeated at the top of each
  // page the group continues on, its footer included. Groups nest.
  void BeginGroup(const Band& header);
  void AddDetail(const Band& band);
  void EndGroup(const Band& footer = Band());
  // Starts a new page before the next band.
  void NewPage();

  // Hands each page to `sink` as soon as it is finished instead of keeping it, so that a report
  // of any length is written while it is laid out; `report` holds the styles and images so far,
  // and Finish returns it without pages. Page numbers are known, the page count only at the end.
  using PageSink = std::function<void(const PreparedReport& report, Page&& page)>;
  void SetPageSink(PageSink sink) { sink_ = std::move(sink); }

  int PageCount() const;
  PreparedReport Finish();

 private:
  struct Laid {
    double height = 0;
    RowRole role = RowRole::None;
    std::vector<PageItem> items;  // y relative to the band
  };
  Laid Layout(const Band& band, bool expand);
  QString Expand(const QString& text, bool* pageVars) const;
  void Place(Laid laid);
  void PlaceAt(Laid&& laid, double top);  // moves the items onto the page
  void StartPage();
  void EndPage();
  double Limit() const;
  void FlushPendingHeader(double following);
  std::pair<Laid, Laid> Split(const Laid& laid, double available);

  PageSetup setup_;
  std::unique_ptr<FontCache> fonts_;
  PreparedReport report_;
  QHash<qint64, uint32_t> imageIndex_;
  QHash<QString, QString> variables_;
  GetValueEvent onGetValue_;
  PageSink sink_;
  int sentPages_ = 0;
  rtl::DateTime printed_ = 0;
  QColor shading_;
  Band pageHeader_, columnHeader_, pageFooter_;
  double footerHeight_ = 0;

  struct Group {
    Band header;
    int details = 0;
  };
  std::vector<Group> groups_;
  bool pendingHeader_ = false;  // the innermost group's header waits for its first detail
  int flowDetails_ = 0;         // details outside any group, for the shading

  reporting::Page page_;
  bool pageOpen_ = false;
  bool fresh_ = true;  // nothing but headers on the page yet
  bool breakBefore_ = false;
  double y_ = 0;
  int32_t rowCounter_ = 0;
};

}  // namespace orvane::reporting
