#pragma once

#include <QString>
#include <memory>

#include "platform/reporting/prepared_report.h"

// The prepared-report file ("FP3"): the prepared pages of a report as the server writes them and
// the preview loads them. The layout is described in fp3_format.md beside this file.
namespace orvane::reporting {

inline constexpr quint16 kFp3MajorVersion = 1;
inline constexpr quint16 kFp3MinorVersion = 0;

// Writes a prepared report page by page while it is laid out. The report information comes first
// in the file and is complete only at the end, so the pages wait compressed in a temporary file
// beside `path` until Finish; without Finish nothing is left. Raises orvane::Exception.
class Fp3Writer {
 public:
  explicit Fp3Writer(const QString& path);
  ~Fp3Writer();
  Fp3Writer(const Fp3Writer&) = delete;
  Fp3Writer& operator=(const Fp3Writer&) = delete;

  void AddPage(const Page& page);
  // Page `index` of another prepared report, as it is stored there.
  void AddStored(const PreparedReport& report, int index);
  int PageCount() const;
  // `report` gives the title, styles, images and table; its own pages are not written.
  void Finish(const PreparedReport& report);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// Written under a temporary name and renamed when complete. Raises orvane::Exception.
void SavePreparedReport(const PreparedReport& report, const QString& path);
// Reads and checks the whole file; the pages stay in it, read and inflated when they are drawn,
// so that a report of thousands of pages costs the preview little memory (the file is held open
// and may be removed meanwhile). A file that is not a prepared report, is damaged or truncated,
// or has a newer major version is refused with orvane::Exception.
PreparedReport LoadPreparedReport(const QString& path);

}  // namespace orvane::reporting
