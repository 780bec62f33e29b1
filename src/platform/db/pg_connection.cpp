#include "platform/db/backends.h"
#include "platform/db/database.h"

namespace orvane::db {

std::unique_ptr<Connection> OpenPostgres(const QString&) {
  throw SqlError(QStringLiteral("PostgreSQL is not available yet"));
}

}  // namespace orvane::db
