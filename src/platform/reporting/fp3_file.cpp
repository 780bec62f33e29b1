#include "platform/reporting/fp3_file.h"

#include <zlib.h>
#include <QFile>
#include <QSaveFile>
#include <cstring>

#include "platform/reporting/byte_io.h"
#include "platform/reporting/prepared_report.h"
#include "platform/rtl/exception.h"

namespace orvane::reporting {

using detail::ByteReader;
using detail::ByteWriter;

namespace {

constexpr char kMagic[8] = {'\x89', 'F', 'P', '3', '\r', '\n', '\x1a', '\n'};
constexpr char kTrailerMagic[4] = {'F', 'P', '3', 'E'};
constexpr qsizetype kHeaderSize = 16;
constexpr qsizetype kTrailerSize = 24;
constexpr qsizetype kDirectoryEntrySize = 28;

uint32_t Crc(const char* data, qsizetype size) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data), uInt(size)));
}

QByteArray Compress(const QByteArray& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()),
                Z_BEST_SPEED) != Z_OK) {
    throw OutOfResourcesError(QStringLiteral("No fue posible comprimir el reporte preparado."));
  }
  out.resize(qsizetype(size));
  return out;
}

QByteArray EncodeInfo(const PreparedReport& report) {
  QByteArray out;
  ByteWriter w(&out);
  w.String(report.Title());
  w.F64(report.Created());
  w.VarU(uint64_t(report.Styles().size()));
  for (const TextStyle& s : report.Styles()) {
    w.String(s.font.family);
    w.F32(float(s.font.size));
    w.U8(uint8_t((s.font.bold ? 1 : 0) | (s.font.italic ? 2 : 0)));
    w.U32(s.color);
    w.U8(uint8_t(s.align));
    w.U8(uint8_t(s.valign));
  }
  w.VarU(uint64_t(report.ImageData().size()));
  for (const QByteArray& png : report.ImageData()) {
    w.Bytes(png);
  }
  const TableDefinition& table = report.Table();
  w.VarU(uint64_t(table.titleLines.size()));
  for (const QString& line : table.titleLines) {
    w.String(line);
  }
  w.VarU(uint64_t(table.columns.size()));
  for (const TableColumn& c : table.columns) {
    w.String(c.title);
    w.U8(uint8_t(c.type));
    w.String(c.numberFormat);
  }
  return out;
}

void DecodeInfo(const QByteArray& data, PreparedReport* report) {
  ByteReader r(data);
  report->SetTitle(r.String());
  report->SetCreated(r.F64());
  const uint32_t styles = r.Count(11);
  for (uint32_t i = 0; i < styles; ++i) {
    TextStyle s;
    s.font.family = r.String();
    s.font.size = r.F32();
    const uint8_t flags = r.U8();
    s.font.bold = flags & 1;
    s.font.italic = flags & 2;
    s.color = r.U32();
    const uint8_t align = r.U8();
    const uint8_t valign = r.U8();
    if (align > uint8_t(HAlign::Right) || valign > uint8_t(VAlign::Bottom) ||
        !(s.font.size > 0 && s.font.size < 1000)) {
      ByteReader::Fail();
    }
    s.align = HAlign(align);
    s.valign = VAlign(valign);
    report->AddStyle(s);
  }
  const uint32_t images = r.Count();
  for (uint32_t i = 0; i < images; ++i) {
    report->AddImageData(r.Bytes());
  }
  TableDefinition table;
  const uint32_t titles = r.Count();
  for (uint32_t i = 0; i < titles; ++i) {
    table.titleLines.append(r.String());
  }
  const uint32_t columns = r.Count(3);
  for (uint32_t i = 0; i < columns; ++i) {
    TableColumn c;
    c.title = r.String();
    const uint8_t type = r.U8();
    if (type > uint8_t(CellType::Number)) {
      ByteReader::Fail();
    }
    c.type = CellType(type);
    c.numberFormat = r.String();
    table.columns.append(c);
  }
  report->SetTable(table);
  if (!r.AtEnd() || report->Styles().size() != qsizetype(styles) ||
      report->ImageData().size() != qsizetype(images)) {
    ByteReader::Fail();  // a writer never stores the same style or image twice
  }
}

}  // namespace

void SavePreparedReport(const PreparedReport& report, const QString& path) {
  QByteArray out;
  ByteWriter w(&out);
  out.append(kMagic, sizeof kMagic);
  w.U16(kFp3MajorVersion);
  w.U16(kFp3MinorVersion);
  w.U32(0);

  struct Entry {
    uint64_t offset;
    uint32_t stored, raw, crc;
    float width, height;
  };
  std::vector<Entry> entries;
  entries.reserve(size_t(report.PageCount()) + 1);
  auto block = [&](const QByteArray& stored, uint32_t rawSize, float width, float height) {
    entries.push_back({uint64_t(out.size()), uint32_t(stored.size()), rawSize,
                       Crc(stored.constData(), stored.size()), width, height});
    out.append(stored);
  };
  const QByteArray info = EncodeInfo(report);
  block(Compress(info), uint32_t(info.size()), 0, 0);
  for (int i = 0; i < report.PageCount(); ++i) {
    const PreparedReport::StoredPage& page = report.Stored(i);
    block(page.compressed ? page.data : Compress(page.data), page.rawSize, page.width, page.height);
  }

  const uint64_t directoryOffset = uint64_t(out.size());
  w.U32(uint32_t(entries.size()));
  for (const Entry& e : entries) {
    w.U64(e.offset);
    w.U32(e.stored);
    w.U32(e.raw);
    w.U32(e.crc);
    w.F32(e.width);
    w.F32(e.height);
  }
  const uint32_t directorySize = uint32_t(uint64_t(out.size()) - directoryOffset);
  const uint32_t directoryCrc = Crc(out.constData() + directoryOffset, directorySize);
  w.U64(directoryOffset);
  w.U32(directorySize);
  w.U32(directoryCrc);
  w.U32(Crc(out.constData(), kHeaderSize));
  out.append(kTrailerMagic, sizeof kTrailerMagic);

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
    throw OutOfResourcesError(
        QStringLiteral("No fue posible escribir el archivo %1: %2").arg(path, file.errorString()));
  }
}

PreparedReport LoadPreparedReport(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw OutOfResourcesError(QStringLiteral("No fue posible abrir el reporte preparado %1: %2")
                                  .arg(path, file.errorString()));
  }
  const QByteArray data = file.readAll();
  const auto damaged = [&path]() {
    return Exception(QStringLiteral("El reporte preparado %1 está dañado o incompleto.").arg(path));
  };
  if (data.size() < qsizetype(sizeof kMagic) || std::memcmp(data.constData(), kMagic, 8) != 0) {
    throw Exception(QStringLiteral("El archivo %1 no es un reporte preparado.").arg(path));
  }
  if (data.size() < kHeaderSize + kTrailerSize) {
    throw damaged();
  }
  ByteReader header(data.constData() + 8, kHeaderSize - 8);
  const uint16_t major = header.U16();
  if (major != kFp3MajorVersion) {
    throw Exception(
        QStringLiteral("El reporte preparado %1 tiene la versión %2 del formato, que este programa "
                       "no sabe leer.")
            .arg(path)
            .arg(major));
  }
  const char* trailerAt = data.constData() + data.size() - kTrailerSize;
  if (std::memcmp(trailerAt + kTrailerSize - 4, kTrailerMagic, 4) != 0) {
    throw damaged();
  }
  ByteReader trailer(trailerAt, kTrailerSize - 4);
  const uint64_t directoryOffset = trailer.U64();
  const uint32_t directorySize = trailer.U32();
  const uint32_t directoryCrc = trailer.U32();
  const uint32_t headerCrc = trailer.U32();
  const uint64_t directoryEnd = uint64_t(data.size() - kTrailerSize);
  if (headerCrc != Crc(data.constData(), kHeaderSize) || directoryOffset < kHeaderSize ||
      directoryOffset > directoryEnd || directorySize != directoryEnd - directoryOffset ||
      directoryCrc != Crc(data.constData() + directoryOffset, directorySize)) {
    throw damaged();
  }

  ByteReader directory(data.constData() + directoryOffset, directorySize);
  PreparedReport report;
  try {
    const uint32_t blocks = directory.U32();
    if (blocks == 0 || uint64_t(blocks) * kDirectoryEntrySize + 4 != directorySize) {
      throw damaged();
    }
    uint64_t expected = kHeaderSize;
    for (uint32_t i = 0; i < blocks; ++i) {
      const uint64_t offset = directory.U64();
      const uint32_t stored = directory.U32();
      const uint32_t raw = directory.U32();
      const uint32_t crc = directory.U32();
      const float width = directory.F32();
      const float height = directory.F32();
      if (i > 0 && !(width > 0 && width < 10000 && height > 0 && height < 10000)) {
        throw damaged();
      }
      if (offset != expected || offset + stored > directoryOffset ||
          Crc(data.constData() + offset, stored) != crc) {
        throw damaged();
      }
      expected = offset + stored;
      PreparedReport::StoredPage block;
      block.data = data.mid(qsizetype(offset), qsizetype(stored));
      block.rawSize = raw;
      block.compressed = true;
      block.width = width;
      block.height = height;
      if (i == 0) {
        QByteArray info(qsizetype(raw), Qt::Uninitialized);
        uLongf size = raw;
        if (uncompress(reinterpret_cast<Bytef*>(info.data()), &size,
                       reinterpret_cast<const Bytef*>(block.data.constData()), stored) != Z_OK ||
            size != raw) {
          throw damaged();
        }
        DecodeInfo(info, &report);
      } else {
        report.AppendStored(std::move(block));
      }
    }
    if (expected != directoryOffset) {
      throw damaged();
    }
  } catch (const Exception& e) {
    if (e.Message().contains(path)) {
      throw;
    }
    throw damaged();
  }
  return report;
}

}  // namespace orvane::reporting
