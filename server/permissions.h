#pragma once

#include <QString>

namespace orvane::db {
class Connection;
}

namespace orvane::server {

// Whether the user may run processes in the company: a "D" user there, or a "C" user with the
// run flag. What changes a company's rows on a client's behalf holds every caller to it.
bool MayRunProcesses(db::Connection& db, const QString& user, int company);

}  // namespace orvane::server
