#pragma once

#include <QLoggingCategory>

// The server's log. Arguments of calls are never written: they carry passwords.
Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace orvane::server {

// One line of the log for a message: line breaks and other control characters that a client's
// values (a user or computer name, a statement in an error) carry are written escaped ("\n",
// "\x1b"), so that no value can add a line of its own.
QString LogLine(const QString& message);

}  // namespace orvane::server
