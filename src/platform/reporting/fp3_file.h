#pragma once

#include <QString>

// The prepared-report file ("FP3"): the prepared pages of a report as the server writes them and
// the preview loads them. The layout is described in fp3_format.md beside this file.
namespace orvane::reporting {

class PreparedReport;

inline constexpr quint16 kFp3MajorVersion = 1;
inline constexpr quint16 kFp3MinorVersion = 0;

// Written under a temporary name and renamed when complete. Raises orvane::Exception.
void SavePreparedReport(const PreparedReport& report, const QString& path);
// Reads and checks the whole file; pages stay compressed until they are drawn. A file that is
// not a prepared report, is damaged or truncated, or has a newer major version is refused with
// orvane::Exception.
PreparedReport LoadPreparedReport(const QString& path);

}  // namespace orvane::reporting
