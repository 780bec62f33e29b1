#pragma once

class QPrinter;

// The printout of prepared pages: with the preview, it is what needs the desktop's print support.
namespace orvane::reporting {

class PreparedReport;

// Pages `from` to `to` (1-based, inclusive; 0 = the last page).
void Print(const PreparedReport& report, QPrinter* printer, int from = 1, int to = 0);

}  // namespace orvane::reporting
