#pragma once

#include <QStringList>

namespace orvane::cli {

// orvane-cli attachment: one operation of the suite's file service. arguments: what follows
// "attachment" on the command line. Prints the answer on standard output; returns the exit code
// (0, 1 when the call failed, 2 for a bad command line).
int RunAttachment(const QStringList& arguments);

}  // namespace orvane::cli
