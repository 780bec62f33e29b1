#pragma once

#include <QStringList>

namespace orvane::cli {

// orvane-cli process: runs a server process over worker threads with a progress bar on standard
// error; Ctrl-C asks the server to cancel. arguments: what follows "process" on the command
// line. Returns the exit code: the run's result (0 done, 1 failed), 130 when it was cancelled, 2
// for a bad command line.
int RunProcess(const QStringList& arguments);

}  // namespace orvane::cli
