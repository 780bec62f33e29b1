#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace orvane::reporting {

// A zip archive, written in one go when complete. Its entries are deflated on a few threads of
// its own while the caller goes on making them: a large entry arrives in pieces, and each piece
// becomes a part of the entry's one deflate stream on its own (with the end of the piece before
// it as dictionary, so the file is hardly larger than with one stream).
class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Entries are stored in the order they are begun.
  int Begin(const QByteArray& name);
  void Append(int entry, QByteArray piece);
  // A place in the entry for a piece known only later, before the pieces appended after it.
  int Reserve(int entry);
  void Fill(int entry, int place, QByteArray piece);
  void Add(const QByteArray& name, QByteArray data) { Append(Begin(name), std::move(data)); }

  // Waits for the compression and writes the archive (no larger than 4 GiB, the limit of a zip
  // file without extensions). Raises orvane::Exception with the system's reason.
  void Write(const QString& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace orvane::reporting
