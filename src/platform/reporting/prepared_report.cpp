/*
 * Turns pages into compact binary records and back, and keeps them in a report beside the styles
 * and images they refer to by index. AppendPage encodes and compresses a page; GetPage goes the
 * opposite way through StoredData, inflating and decoding one page and checking its indexes before
 * the caller sees it. Styles and images are only appended until the report is cleared or replaced,
 * so an index stored in a page keeps its meaning.
 */
#include "platform/reporting/prepared_report.h"

#include <zlib.h>
#include <QBuffer>

#include "platform/reporting/byte_io.h"

namespace orvane::reporting {

using detail::ByteReader;
using detail::ByteWriter;

// The order and widths written here are the record format, so DecodePage has to read the same
// fields under the same conditions. Row and column are there only with kCell, and the value only
// with kCell and kNumber together.
QByteArray EncodePage(const Page& page) {
  QByteArray out;
  out.reserve(qsizetype(page.items.size()) * 24 + 16);
  ByteWriter w(&out);
  w.F32(page.width);
  w.F32(page.height);
  w.VarU(page.items.size());
  for (const PageItem& item : page.items) {
    w.U8(uint8_t(item.kind));
    w.U8(item.flags);
    w.U8(uint8_t(item.role));
    w.F32(item.x);
    w.F32(item.y);
    w.F32(item.w);
    w.F32(item.h);
    switch (item.kind) {
      case ItemKind::Text:
        w.VarU(item.style);
        w.String(item.text);
        if (item.flags & kCell) {
          w.VarS(item.row);
          w.VarS(item.column);
          if (item.flags & kNumber) {
            w.F64(item.value);
          }
        }
        break;
      case ItemKind::Rect:
        w.U32(item.color);
        w.U32(item.border);
        w.F32(item.lineWidth);
        break;
      case ItemKind::Line:
        w.U32(item.color);
        w.F32(item.lineWidth);
        break;
      case ItemKind::Image: w.VarU(item.style); break;
    }
  }
  return out;
}

Page DecodePage(const QByteArray& data) {
  ByteReader r(data);
  Page page;
  page.width = r.F32();
  page.height = r.F32();
  // The smallest item takes 19 bytes: 3 for kind, flags and role, and 4 for each of the four
  // coordinates. A new fixed field changes this number.
  const uint32_t count = r.Count(19);
  page.items.resize(count);
  for (PageItem& item : page.items) {
    const uint8_t kind = r.U8();
    // Tested before the cast: the switch below has no default, so an unknown kind would leave the
    // item's own fields unread and shift the items after it.
    if (kind < uint8_t(ItemKind::Text) || kind > uint8_t(ItemKind::Image)) {
      ByteReader::Fail();
    }
    item.kind = ItemKind(kind);
    item.flags = r.U8();
    const uint8_t role = r.U8();
    if (role > uint8_t(RowRole::Total)) {
      ByteReader::Fail();
    }
    item.role = RowRole(role);
    item.x = r.F32();
    item.y = r.F32();
    item.w = r.F32();
    item.h = r.F32();
    switch (item.kind) {
      case ItemKind::Text:
        item.style = uint32_t(r.VarU());
        item.text = r.String();
        if (item.flags & kCell) {
          item.row = int32_t(r.VarS());
          item.column = int16_t(r.VarS());
          if (item.flags & kNumber) {
            item.value = r.F64();
          }
        }
        break;
      case ItemKind::Rect:
        item.color = r.U32();
        item.border = r.U32();
        item.lineWidth = r.F32();
        break;
      case ItemKind::Line:
        item.color = r.U32();
        item.lineWidth = r.F32();
        break;
      case ItemKind::Image: item.style = uint32_t(r.VarU()); break;
    }
  }
  if (!r.AtEnd()) {
    ByteReader::Fail();
  }
  return page;
}

PreparedReport::PreparedReport() = default;
PreparedReport::~PreparedReport() = default;
PreparedReport::PreparedReport(PreparedReport&&) noexcept = default;
PreparedReport& PreparedReport::operator=(PreparedReport&&) noexcept = default;

Page PreparedReport::GetPage(int index) const {
  if (index < 0 || index >= PageCount()) {
    throw Exception(QStringLiteral("La página %1 no existe en el reporte.").arg(index + 1));
  }
  const StoredPage& stored = pages_[size_t(index)];
  const QByteArray data = StoredData(index);
  Page page;
  if (stored.compressed) {
    QByteArray raw(qsizetype(stored.rawSize), Qt::Uninitialized);
    // Goes in as the room in the buffer and comes back as the bytes written, so a page shorter
    // than rawSize is caught too.
    uLongf size = stored.rawSize;
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                   reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size())) != Z_OK ||
        size != stored.rawSize) {
      ByteReader::Fail();
    }
    page = DecodePage(raw);
  } else {
    page = DecodePage(data);
  }
  for (const PageItem& item : page.items) {
    if ((item.kind == ItemKind::Text && item.style >= uint32_t(styles_.size())) ||
        (item.kind == ItemKind::Image && item.style >= uint32_t(images_.size()))) {
      ByteReader::Fail();
    }
  }
  return page;
}

uint32_t PreparedReport::AddStyle(const TextStyle& style) {
  // Texts in a row mostly share their style.
  if (lastStyle_ < styles_.size() && styles_[lastStyle_] == style) {
    return uint32_t(lastStyle_);
  }
  const qsizetype at = styles_.indexOf(style);
  if (at >= 0) {
    lastStyle_ = at;
    return uint32_t(at);
  }
  styles_.append(style);
  lastStyle_ = styles_.size() - 1;
  return uint32_t(lastStyle_);
}

uint32_t PreparedReport::AddImage(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return AddImageData(png);
}

// Equal PNG bytes share one entry. decodedImages_ grows in step with images_, with a null image
// for one not decoded yet, because Image uses one index for both.
uint32_t PreparedReport::AddImageData(const QByteArray& png) {
  const qsizetype at = images_.indexOf(png);
  if (at >= 0) {
    return uint32_t(at);
  }
  images_.append(png);
  decodedImages_.append(QImage());
  return uint32_t(images_.size() - 1);
}

QImage PreparedReport::Image(uint32_t index) const {
  if (index >= uint32_t(images_.size())) {
    return {};
  }
  QImage& image = decodedImages_[index];
  if (image.isNull()) {
    image.loadFromData(images_[index]);
  }
  return image;
}

QByteArray PreparedReport::StoredData(int index) const {
  const StoredPage& stored = pages_[size_t(index)];
  // Empty data with a storedSize marks a page left in its file; pages from AppendPage keep
  // storedSize at 0. The bytes read are not kept here, so another call reads them again.
  if (stored.data.isEmpty() && stored.storedSize > 0) {
    if (!blockReader_) {
      ByteReader::Fail();
    }
    return blockReader_(stored);
  }
  return stored.data;
}

// The buffer starts at compressBound, the most zlib can need, and is then cut to the real size. If
// compression fails, the raw record is stored with compressed still false, and GetPage decodes it
// directly.
void PreparedReport::AppendPage(const Page& page) {
  const QByteArray raw = EncodePage(page);
  StoredPage stored;
  stored.rawSize = uint32_t(raw.size());
  stored.width = page.width;
  stored.height = page.height;
  uLongf size = compressBound(uLong(raw.size()));
  stored.data.resize(qsizetype(size));
  if (compress2(reinterpret_cast<Bytef*>(stored.data.data()), &size,
                reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()),
                Z_BEST_SPEED) == Z_OK) {
    stored.data.resize(qsizetype(size));
    stored.compressed = true;
  } else {
    stored.data = raw;
  }
  pages_.push_back(std::move(stored));
}

QSizeF PreparedReport::PageSize(int index) const {
  const StoredPage& page = pages_[size_t(index)];
  return QSizeF(page.width, page.height);
}

void PreparedReport::AppendStored(StoredPage page) { pages_.push_back(std::move(page)); }

// Drops the title, styles, images and block reader as well, so indexes handed out earlier no
// longer hold.
void PreparedReport::Clear() { *this = PreparedReport(); }

}  // namespace orvane::reporting
