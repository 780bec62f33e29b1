#include "platform/reporting/zip_writer.h"

#include <zlib.h>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/exception.h"

namespace orvane::reporting {

namespace {

constexpr qsizetype kWindow = 32 * 1024;  // what deflate can refer back to

struct Deflated {
  QByteArray bytes;
  uLong crc = 0;
  qint64 size = 0;
};

// Raw deflate of one piece, ended on a byte boundary without closing the stream, so that the
// pieces of an entry laid end to end are one stream.
Deflated DeflatePiece(const QByteArray& data, const QByteArray& dictionary) {
  Deflated out;
  out.size = data.size();
  out.crc = crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), size_t(data.size()));
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw OutOfResourcesError(QStringLiteral("No hay memoria para comprimir el archivo"));
  }
  if (!dictionary.isEmpty()) {
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.constData()),
                         uInt(dictionary.size()));
  }
  // The bound covers a finished stream; a flush marker takes a few bytes more.
  out.bytes.resize(qsizetype(deflateBound(&z, uLong(data.size()))) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.bytes.data());
  z.avail_out = uInt(out.bytes.size());
  int status = deflate(&z, Z_SYNC_FLUSH);
  while (status == Z_OK && z.avail_out == 0) {
    const qsizetype done = out.bytes.size();
    out.bytes.resize(done * 2);
    z.next_out = reinterpret_cast<Bytef*>(out.bytes.data() + done);
    z.avail_out = uInt(out.bytes.size() - done);
    status = deflate(&z, Z_SYNC_FLUSH);
  }
  out.bytes.resize(qsizetype(z.total_out));
  out.bytes.squeeze();  // kept until the archive is written: a tenth of the room it had
  deflateEnd(&z);
  if (status != Z_OK && status != Z_BUF_ERROR) {
    throw OutOfResourcesError(QStringLiteral("No fue posible comprimir el archivo"));
  }
  return out;
}

// A few threads that deflate pieces in the order they were handed in. A caller faster than
// they are waits, so that the pieces not yet deflated stay few.
class DeflatePool {
 public:
  DeflatePool() {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~DeflatePool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  std::shared_future<Deflated> Submit(QByteArray data, QByteArray dictionary) {
    // The task stays in the future's state until the archive is written: it lets its piece go.
    std::packaged_task<Deflated()> task(
        [data = std::move(data), dictionary = std::move(dictionary)]() mutable {
          Deflated deflated = DeflatePiece(data, dictionary);
          data = QByteArray();
          dictionary = QByteArray();
          return deflated;
        });
    std::shared_future<Deflated> result = task.get_future().share();
    {
      std::unique_lock lock(mutex_);
      taken_.wait(lock, [this] { return queue_.size() < 2 * threads_.size(); });
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return result;
  }

 private:
  void Run() {
    for (;;) {
      std::packaged_task<Deflated()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      taken_.notify_one();
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, taken_;
  std::deque<std::packaged_task<Deflated()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

void Put16(QByteArray& out, unsigned v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray& out, quint64 v) {
  Put16(out, unsigned(v & 0xFFFF));
  Put16(out, unsigned((v >> 16) & 0xFFFF));
}

}  // namespace

struct ZipWriter::Impl {
  struct Entry {
    QByteArray name;
    std::vector<std::shared_future<Deflated>> pieces;
    QByteArray tail;  // the last bytes appended: the next piece's dictionary
  };
  DeflatePool pool;
  std::vector<Entry> entries;
};

ZipWriter::ZipWriter() : d_(std::make_unique<Impl>()) {}

ZipWriter::~ZipWriter() = default;

int ZipWriter::Begin(const QByteArray& name) {
  d_->entries.push_back({name, {}, {}});
  return int(d_->entries.size()) - 1;
}

void ZipWriter::Append(int entry, QByteArray piece) {
  Impl::Entry& e = d_->entries.at(size_t(entry));
  if (piece.isEmpty()) return;
  QByteArray dictionary = std::exchange(e.tail, piece.right(kWindow));
  e.pieces.push_back(d_->pool.Submit(std::move(piece), std::move(dictionary)));
}

int ZipWriter::Reserve(int entry) {
  Impl::Entry& e = d_->entries.at(size_t(entry));
  e.pieces.emplace_back();
  e.tail.clear();  // what comes after does not follow the appended bytes
  return int(e.pieces.size()) - 1;
}

void ZipWriter::Fill(int entry, int place, QByteArray piece) {
  d_->entries.at(size_t(entry)).pieces.at(size_t(place)) =
      d_->pool.Submit(std::move(piece), QByteArray());
}

void ZipWriter::Write(const QString& path) {
  auto fail = [&](const QString& reason) {
    throw InOutError(QStringLiteral("No fue posible escribir el archivo %1: %2").arg(path, reason));
  };
  std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!file) fail(QString::fromLocal8Bit(std::strerror(errno)));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
  quint64 offset = 0;
  auto put = [&](const char* data, size_t size) {
    if (size && std::fwrite(data, 1, size, file) != size) {
      fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    offset += size;
  };
  static constexpr char kLastBlock[] = {0x03, 0x00};  // an empty final block closes the stream
  static constexpr quint64 kLimit = 0xFFFFFFFFu;
  // Every entry is dated 1980-01-01, the earliest date a zip file holds: the file's own date is
  // its time of writing.
  static constexpr unsigned kTime = 0, kDate = (0 << 9) | (1 << 5) | 1;
  QByteArray directory;
  for (Impl::Entry& e : d_->entries) {
    uLong crc = crc32_z(0, nullptr, 0);
    quint64 size = 0, packed = sizeof kLastBlock;
    std::vector<Deflated> pieces;
    pieces.reserve(e.pieces.size());
    for (auto& piece : e.pieces) {
      if (!piece.valid()) continue;  // a reserved place left empty
      pieces.push_back(piece.get());
      crc = crc32_combine(crc, pieces.back().crc, z_off_t(pieces.back().size));
      size += quint64(pieces.back().size);
      packed += quint64(pieces.back().bytes.size());
    }
    const quint64 start = offset;
    if (size > kLimit || packed > kLimit || start > kLimit) {
      fail(QStringLiteral("supera el tamaño máximo de 4 GB"));
    }
    // What the local header and the directory both say of the entry, from "version needed" on.
    QByteArray fields;
    Put16(fields, 20);  // version needed: deflate
    Put16(fields, 0);   // flags
    Put16(fields, 8);   // deflated
    Put16(fields, kTime);
    Put16(fields, kDate);
    Put32(fields, crc);
    Put32(fields, packed);
    Put32(fields, size);
    Put16(fields, unsigned(e.name.size()));
    Put16(fields, 0);  // extra
    QByteArray header;
    Put32(header, 0x04034b50);
    header.append(fields);
    header.append(e.name);
    put(header.constData(), size_t(header.size()));
    for (Deflated& piece : pieces) {
      put(piece.bytes.constData(), size_t(piece.bytes.size()));
      piece.bytes = QByteArray();
    }
    put(kLastBlock, sizeof kLastBlock);

    Put32(directory, 0x02014b50);
    Put16(directory, (3 << 8) | 20);  // made on Unix, zip 2.0
    directory.append(fields);
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, quint64(0100644) << 16);  // a regular file, rw-r--r--
    Put32(directory, start);
    directory.append(e.name);
  }
  const quint64 directoryStart = offset;
  if (directoryStart > kLimit || d_->entries.size() > 0xFFFF) {
    fail(QStringLiteral("supera el tamaño máximo de 4 GB"));
  }
  QByteArray end;
  Put32(end, 0x06054b50);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, unsigned(d_->entries.size()));
  Put16(end, unsigned(d_->entries.size()));
  Put32(end, quint64(directory.size()));
  Put32(end, directoryStart);
  Put16(end, 0);
  put(directory.constData(), size_t(directory.size()));
  put(end.constData(), size_t(end.size()));
  if (std::fclose(closer.release()) != 0) fail(QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace orvane::reporting
