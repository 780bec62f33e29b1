/*
 * Writes prepared reports to a file and loads them again. The file holds a header, a compressed
 * info block, the compressed pages, a directory that places and checks every block, and a trailer
 * that locates the directory. Fp3Writer gathers pages in a temporary spool, because the info block
 * ahead of them is written last, and Finish puts the parts together and replaces the target in one
 * step. LoadPreparedReport works from the trailer back to the directory, checks each block once,
 * and leaves in the report a reader that fetches pages on demand through a shared, locked
 * BlockFile.
 */
#include "platform/reporting/fp3_file.h"

#include <zlib.h>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cstring>
#include <mutex>

#include "platform/reporting/byte_io.h"
#include "platform/reporting/prepared_report.h"
#include "platform/rtl/exception.h"

namespace orvane::reporting {

using detail::ByteReader;
using detail::ByteWriter;

namespace {

constexpr char kMagic[8] = {'\x89', 'F', 'P', '3', '\r', '\n', '\x1a', '\n'};
constexpr char kTrailerMagic[4] = {'F', 'P', '3', 'E'};
// 8 bytes of magic, two 16-bit versions and a 32-bit zero.
constexpr qsizetype kHeaderSize = 16;
// Directory offset 8, its size 4, its checksum 4, the header's checksum 4, and the closing magic
// 4.
constexpr qsizetype kTrailerSize = 24;
// Offset 8, then stored size, raw size, checksum, width and height at 4 each. Changing a record
// means changing its size here too.
constexpr qsizetype kDirectoryEntrySize = 28;

uint32_t Crc(const char* data, qsizetype size) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data), uInt(size)));
}

QByteArray Compress(const QByteArray& raw) {
  // compressBound gives the worst case, so the buffer cannot be too small; compress2 then sets
  // size to the length really used.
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

// DecodeInfo reads these fields in exactly this order and nothing marks them, so a change here
// needs the same change there.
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
    // The numbers are checked before the casts, so no value outside the enums gets in. The negated
    // size test also refuses NaN, for which both comparisons are false.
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
  // A column takes at least 3 bytes: an empty title, the type and an empty format.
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

[[noreturn]] void WriteFailed(const QString& path, const QString& reason) {
  throw OutOfResourcesError(
      QStringLiteral("No fue posible escribir el archivo %1: %2").arg(path, reason));
}

}  // namespace

// Entries stay in page order, matching the order of the bytes that went through buffer into spool;
// Finish derives the offsets from that.
struct Fp3Writer::Impl {
  QString path;
  QTemporaryFile spool;
  QByteArray buffer;
  struct Entry {
    uint32_t stored, raw, crc;
    float width, height;
  };
  std::vector<Entry> entries;

  void Flush() {
    if (!buffer.isEmpty() && spool.write(buffer) != buffer.size()) {
      WriteFailed(path, spool.errorString());
    }
    // Unlike clear, resize(0) keeps the memory for the next pages.
    buffer.resize(0);
  }

  void Add(const QByteArray& stored, uint32_t raw, float width, float height) {
    // The checksum covers the compressed bytes, so a loader can check a block without unpacking
    // it.
    entries.push_back(
        {uint32_t(stored.size()), raw, Crc(stored.constData(), stored.size()), width, height});
    buffer += stored;
    // Small pages are gathered up to 1 MiB before each write to the spool.
    if (buffer.size() >= (1 << 20)) {
      Flush();
    }
  }
};

Fp3Writer::Fp3Writer(const QString& path) : d_(std::make_unique<Impl>()) {
  d_->path = path;
  // Beside the file, on the same disk: the pages wait there until the report is complete.
  d_->spool.setFileTemplate(QFileInfo(path).absolutePath() + QStringLiteral("/.XXXXXX.fp3-pages"));
  if (!d_->spool.open()) {
    WriteFailed(path, d_->spool.errorString());
  }
}

// Dropping the writer before Finish removes the spool and leaves the target as it was.
Fp3Writer::~Fp3Writer() = default;

int Fp3Writer::PageCount() const { return int(d_->entries.size()); }

void Fp3Writer::AddPage(const Page& page) {
  const QByteArray raw = EncodePage(page);
  // The raw size is kept because unpacking needs to know how much room to provide.
  d_->Add(Compress(raw), uint32_t(raw.size()), page.width, page.height);
}

void Fp3Writer::AddStored(const PreparedReport& report, int index) {
  const PreparedReport::StoredPage& page = report.Stored(index);
  const QByteArray data = report.StoredData(index);
  // A page already compressed is copied as it is; rawSize is the unpacked length in either case.
  d_->Add(page.compressed ? data : Compress(data), page.rawSize, page.width, page.height);
}

void Fp3Writer::Finish(const PreparedReport& report) {
  Impl& d = *d_;
  // Pages still in memory must reach the spool before it is read back below.
  d.Flush();
  QByteArray out;
  ByteWriter w(&out);
  out.append(kMagic, sizeof kMagic);
  w.U16(kFp3MajorVersion);
  w.U16(kFp3MinorVersion);
  w.U32(0);
  // Taken while out holds just the 16 header bytes; the sum is stored in the trailer.
  const uint32_t headerCrc = Crc(out.constData(), kHeaderSize);
  const QByteArray info = EncodeInfo(report);
  const QByteArray infoBlock = Compress(info);
  out.append(infoBlock);

  QSaveFile file(d.path);
  if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !d.spool.seek(0)) {
    WriteFailed(d.path, file.errorString());
  }
  for (;;) {
    // Copied in pieces of 1 MiB, so memory use does not grow with the report.
    const QByteArray chunk = d.spool.read(1 << 20);
    if (chunk.isEmpty()) {
      break;
    }
    if (file.write(chunk) != chunk.size()) {
      WriteFailed(d.path, file.errorString());
    }
  }

  // The writer w still points at out, so the directory now collects in the emptied buffer.
  out.clear();
  // The info block counts as entry 0: three pages give a count of 4 and a directory of 4 + 4 * 28
  // = 116 bytes.
  w.U32(uint32_t(d.entries.size() + 1));
  uint64_t offset = kHeaderSize;
  // Blocks lie without gaps, so a running sum gives the offsets: an info block of 500 bytes at 16
  // puts the first page at 516.
  auto entry = [&](uint32_t stored, uint32_t raw, uint32_t crc, float width, float height) {
    w.U64(offset);
    w.U32(stored);
    w.U32(raw);
    w.U32(crc);
    w.F32(width);
    w.F32(height);
    offset += stored;
  };
  entry(uint32_t(infoBlock.size()), uint32_t(info.size()),
        Crc(infoBlock.constData(), infoBlock.size()), 0, 0);
  for (const Impl::Entry& e : d.entries) {
    entry(e.stored, e.raw, e.crc, e.width, e.height);
  }
  const uint64_t directoryOffset = offset;
  // Size and checksum are taken before the trailer is added to the same buffer.
  const uint32_t directorySize = uint32_t(out.size());
  const uint32_t directoryCrc = Crc(out.constData(), out.size());
  w.U64(directoryOffset);
  w.U32(directorySize);
  w.U32(directoryCrc);
  w.U32(headerCrc);
  out.append(kTrailerMagic, sizeof kTrailerMagic);
  // Until commit succeeds, a file already at the path keeps its old content.
  if (file.write(out) != out.size() || !file.commit()) {
    WriteFailed(d.path, file.errorString());
  }
}

// Every page has been copied to the spool before Finish replaces the file at path.
void SavePreparedReport(const PreparedReport& report, const QString& path) {
  Fp3Writer writer(path);
  for (int i = 0; i < report.PageCount(); ++i) {
    writer.AddStored(report, i);
  }
  writer.Finish(report);
}

namespace {

// The pages of a loaded file, read when they are drawn.
class BlockFile {
 public:
  BlockFile(const QString& path) : file_(path) {}
  bool Open() { return file_.open(QIODevice::ReadOnly); }
  // Goes around the lock; the loader uses it before the report, and with it the block reader, is
  // handed out.
  QFile& File() { return file_; }
  QByteArray Read(uint64_t offset, uint32_t size) {
    // Seek and read share one file position, so two threads drawing pages must not mix them.
    std::lock_guard lock(mutex_);
    QByteArray data;
    if (file_.seek(qint64(offset))) {
      // A failed seek gives no data and a short file gives less than asked; callers compare the
      // size.
      data = file_.read(size);
    }
    return data;
  }

 private:
  std::mutex mutex_;
  QFile file_;
};

}  // namespace

PreparedReport LoadPreparedReport(const QString& path) {
  // Shared because the block reader set at the end keeps the file open after this function
  // returns.
  auto blocks = std::make_shared<BlockFile>(path);
  QFile& file = blocks->File();
  if (!blocks->Open()) {
    throw OutOfResourcesError(QStringLiteral("No fue posible abrir el reporte preparado %1: %2")
                                  .arg(path, file.errorString()));
  }
  const auto damaged = [&path]() {
    return Exception(QStringLiteral("El reporte preparado %1 está dañado o incompleto.").arg(path));
  };
  const qint64 fileSize = file.size();
  const QByteArray header = file.read(kHeaderSize);
  // Tested apart from the length, so a foreign file is told from a report that was cut short.
  if (header.size() < qsizetype(sizeof kMagic) || std::memcmp(header.constData(), kMagic, 8) != 0) {
    throw Exception(QStringLiteral("El archivo %1 no es un reporte preparado.").arg(path));
  }
  if (header.size() < kHeaderSize || fileSize < kHeaderSize + kTrailerSize) {
    throw damaged();
  }
  ByteReader headerReader(header.constData() + 8, kHeaderSize - 8);
  const uint16_t major = headerReader.U16();
  // Checked before the trailer, so another major version is named as such and not reported as
  // damage. The minor version is not compared.
  if (major != kFp3MajorVersion) {
    throw Exception(
        QStringLiteral("El reporte preparado %1 tiene la versión %2 del formato, que este programa "
                       "no sabe leer.")
            .arg(path)
            .arg(major));
  }
  const QByteArray trailerData = blocks->Read(uint64_t(fileSize - kTrailerSize), kTrailerSize);
  if (trailerData.size() != kTrailerSize ||
      std::memcmp(trailerData.constData() + kTrailerSize - 4, kTrailerMagic, 4) != 0) {
    throw damaged();
  }
  ByteReader trailer(trailerData.constData(), kTrailerSize - 4);
  const uint64_t directoryOffset = trailer.U64();
  const uint32_t directorySize = trailer.U32();
  const uint32_t directoryCrc = trailer.U32();
  const uint32_t headerCrc = trailer.U32();
  const uint64_t directoryEnd = uint64_t(fileSize - kTrailerSize);
  // The directory must end exactly where the trailer starts. In a file of 1000 bytes the trailer
  // is at 976, so a directory of two entries, 60 bytes long, must begin at 916. The range tests
  // come first to keep the subtraction from wrapping.
  if (headerCrc != Crc(header.constData(), kHeaderSize) || directoryOffset < kHeaderSize ||
      directoryOffset > directoryEnd || directorySize != directoryEnd - directoryOffset) {
    throw damaged();
  }
  const QByteArray directoryData = blocks->Read(directoryOffset, directorySize);
  if (directoryData.size() != qsizetype(directorySize) ||
      directoryCrc != Crc(directoryData.constData(), directoryData.size())) {
    throw damaged();
  }

  ByteReader directory(directoryData);
  PreparedReport report;
  try {
    const uint32_t count = directory.U32();
    // Multiplied in 64 bits so that a huge count cannot wrap round to a matching size.
    if (count == 0 || uint64_t(count) * kDirectoryEntrySize + 4 != directorySize) {
      throw damaged();
    }
    // Every block is checked now, reading the file once from start to end.
    if (!file.seek(kHeaderSize)) {
      throw damaged();
    }
    uint64_t expected = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
      PreparedReport::StoredPage block;
      block.offset = directory.U64();
      block.storedSize = directory.U32();
      block.rawSize = directory.U32();
      block.crc = directory.U32();
      block.width = directory.F32();
      block.height = directory.F32();
      block.compressed = true;
      // Entry 0 is the info block, which has no page size. The negated test also refuses NaN.
      if (i > 0 &&
          !(block.width > 0 && block.width < 10000 && block.height > 0 && block.height < 10000)) {
        throw damaged();
      }
      // Each block must start where the previous one ended. That equality also bounds the offset,
      // so the sum after it cannot overflow.
      if (block.offset != expected || block.offset + block.storedSize > directoryOffset) {
        throw damaged();
      }
      const QByteArray data = file.read(block.storedSize);
      // The checksum is verified before the bytes go any further. For pages the data is then
      // dropped and the report keeps just the place and sizes.
      if (data.size() != qsizetype(block.storedSize) ||
          Crc(data.constData(), data.size()) != block.crc) {
        throw damaged();
      }
      expected = block.offset + block.storedSize;
      if (i == 0) {
        QByteArray info(qsizetype(block.rawSize), Qt::Uninitialized);
        uLongf size = block.rawSize;
        if (uncompress(reinterpret_cast<Bytef*>(info.data()), &size,
                       reinterpret_cast<const Bytef*>(data.constData()),
                       block.storedSize) != Z_OK ||
            size != block.rawSize) {
          throw damaged();
        }
        DecodeInfo(info, &report);
      } else {
        report.AppendStored(std::move(block));
      }
    }
    // Rules out unaccounted bytes between the last block and the directory.
    if (expected != directoryOffset) {
      throw damaged();
    }
  } catch (const Exception& e) {
    // Messages that name the file pass on unchanged; those from ByteReader do not know the path
    // and are replaced by one that does.
    if (e.Message().contains(path)) {
      throw;
    }
    throw damaged();
  }
  // Returns the block still compressed, as StoredPage says. The captured pointer keeps the file
  // open as long as a copy of this reader exists.
  report.SetBlockReader([blocks, path](const PreparedReport::StoredPage& page) {
    const QByteArray data = blocks->Read(page.offset, page.storedSize);
    if (data.size() != qsizetype(page.storedSize) ||
        Crc(data.constData(), data.size()) != page.crc) {
      // The file changed since it was opened.
      throw Exception(
          QStringLiteral("El reporte preparado %1 está dañado o incompleto.").arg(path));
    }
    return data;
  });
  return report;
}

}  // namespace orvane::reporting
