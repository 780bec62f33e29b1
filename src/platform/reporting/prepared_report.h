#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/reporting/report_types.h"
#include "platform/rtl/date_time.h"

// Prepared pages: the finished pages of a report, ready to be drawn, saved or exported. Pages are
// kept encoded (a few bytes per item) and compressed, or left in the file they were loaded from,
// and decoded one at a time when they are drawn, so that a report of thousands of pages costs
// little memory and a page loaded from a file is ready at once.
namespace orvane::reporting {

enum class ItemKind : uint8_t { Text = 1, Rect = 2, Line = 3, Image = 4 };

// Bits of PageItem::flags.
enum ItemFlag : uint8_t {
  kMarkup = 1,    // the lines carry <b> tags
  kPageVars = 2,  // the lines carry page number or page count marks
  kCell = 4,      // the item is a cell of the report's table
  kNumber = 8,    // the cell has a numeric value
  kHidden = 16,   // a cell of the table that the page does not show
};

struct PageItem {
  ItemKind kind = ItemKind::Text;
  uint8_t flags = 0;
  RowRole role = RowRole::None;
  float x = 0, y = 0, w = 0, h = 0;  // mm; a line goes from (x, y) to (x + w, y + h)
  uint32_t style = 0;                // text: style index; image: image index
  QRgb color = 0;                    // rect: fill; line: colour
  QRgb border = 0;                   // rect: border (transparent for none)
  float lineWidth = 0;               // mm
  QString text;                      // text: the lines, joined by '\n'
  int32_t row = -1;                  // cell: number of the band the cell belongs to
  int16_t column = -1;               // cell: column of the table definition
  double value = 0;                  // numeric cell
};

struct Page {
  float width = 0, height = 0;  // mm
  std::vector<PageItem> items;
};

// Encodes and decodes the items of a page (the page record of the prepared-report file).
QByteArray EncodePage(const Page& page);
Page DecodePage(const QByteArray& data);  // raises orvane::Exception on a malformed record

class PreparedReport {
 public:
  PreparedReport();
  ~PreparedReport();
  PreparedReport(PreparedReport&&) noexcept;
  PreparedReport& operator=(PreparedReport&&) noexcept;

  int PageCount() const { return int(pages_.size()); }
  // Decodes one page (0-based).
  Page GetPage(int index) const;

  const QString& Title() const { return title_; }
  void SetTitle(const QString& title) { title_ = title; }
  rtl::DateTime Created() const { return created_; }
  void SetCreated(rtl::DateTime value) { created_ = value; }

  const QList<TextStyle>& Styles() const { return styles_; }
  uint32_t AddStyle(const TextStyle& style);  // the index of an equal style when there is one
  // Images are kept as PNG data and decoded when first drawn.
  const QList<QByteArray>& ImageData() const { return images_; }
  uint32_t AddImage(const QImage& image);
  uint32_t AddImageData(const QByteArray& png);
  QImage Image(uint32_t index) const;

  const TableDefinition& Table() const { return table_; }
  void SetTable(const TableDefinition& table) { table_ = table; }

  // Pages are kept compressed.
  void AppendPage(const Page& page);
  // A page as stored: its record, compressed (zlib) or not, in memory or left in its file.
  struct StoredPage {
    QByteArray data;  // empty while the page is in the file
    uint32_t rawSize = 0;
    bool compressed = false;
    float width = 0, height = 0;  // known without decoding the page
    uint64_t offset = 0;          // where in the file, with its size and CRC-32
    uint32_t storedSize = 0, crc = 0;
  };
  QSizeF PageSize(int index) const;
  const StoredPage& Stored(int index) const { return pages_[size_t(index)]; }
  // The stored bytes of a page, read from its file when it is there.
  QByteArray StoredData(int index) const;
  void AppendStored(StoredPage page);
  // Reads the stored bytes of the pages left in their file; raises orvane::Exception.
  using BlockReader = std::function<QByteArray(const StoredPage& page)>;
  void SetBlockReader(BlockReader reader) { blockReader_ = std::move(reader); }
  void Clear();

 private:
  QString title_;
  rtl::DateTime created_ = 0;
  QList<TextStyle> styles_;
  qsizetype lastStyle_ = 0;
  QList<QByteArray> images_;
  mutable QList<QImage> decodedImages_;
  TableDefinition table_;
  std::vector<StoredPage> pages_;
  BlockReader blockReader_;
};

}  // namespace orvane::reporting
