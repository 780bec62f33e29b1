#pragma once

#include <QLoggingCategory>

// The server's log. Arguments of calls are never written: they carry passwords.
Q_DECLARE_LOGGING_CATEGORY(lcServer)
