#pragma once

#include <QString>
#include <memory>

#include "platform/reporting/prepared_report.h"

// Prepared pages to PDF, written to the file as they come, so that a report of any length costs
// little memory: each run of text is one string in an embedded subset of its font, boxes and
// lines are paths, and page contents are compressed.
namespace orvane::reporting {

class PdfWriter {
 public:
  // The file appears under `path` only when Finish succeeds; a failure raises orvane::Exception.
  explicit PdfWriter(const QString& path);
  ~PdfWriter();  // without Finish, nothing is left behind
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // `report` holds the styles and images the page refers to. With `pageCount` < 0 (a report still
  // being built) the texts that show the page count are drawn when the count is known, at Finish.
  void AddPage(const PreparedReport& report, Page page, int pageCount = -1);
  int PageCount() const;
  void Finish(const QString& title);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace orvane::reporting
