#include "store.h"

#include "log.h"
#include "platform/db/database.h"

namespace orvane::server {

namespace {

// No statement of a call reads the password hashes, however it is written; the login's own check
// lifts this with db::WithheldColumnAccess.
std::unique_ptr<db::Connection> OpenConnection(const QString& url) {
  auto connection = db::Connection::Open(url);
  connection->WithholdColumn(QStringLiteral("GN_USUAR"), QStringLiteral("PAS_USUA"));
  return connection;
}

}  // namespace

Store::Store(const QString& url, int maxConnections) : url_(url), maxConnections_(maxConnections) {
  auto first = OpenConnection(url_);
  driverId_ = first->DriverId();
  databaseName_ = first->DatabaseName();
  serverName_ = first->ServerName();
  idle_.push_back(std::move(first));
  open_ = 1;
}

Store::~Store() = default;

QString Store::RedactedUrl() const { return db::Connection::RedactUrl(url_); }

Store::Lease Store::Acquire() {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [&] { return !idle_.empty() || open_ < maxConnections_; });
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(this, std::move(c));
  }
  ++open_;
  lock.unlock();
  try {
    return Lease(this, OpenConnection(url_));
  } catch (...) {
    std::lock_guard relock(mutex_);
    --open_;
    available_.notify_one();
    throw;
  }
}

void Store::Return(std::unique_ptr<db::Connection> connection) {
  // The next call, maybe another user's, gets the connection as it was opened: nothing half done,
  // and no temporary table of a client's statement in place of the suite's own (the login and
  // permission checks name them unqualified), nor a setting of one.
  try {
    connection->ResetSession();
  } catch (const Exception& e) {
    qCWarning(lcServer, "a database connection is dropped: %s", e.what());
    connection.reset();  // a fresh one takes its place
  }
  std::lock_guard lock(mutex_);
  if (connection) {
    idle_.push_back(std::move(connection));
  } else {
    --open_;
  }
  available_.notify_one();
}

Store::Lease::Lease(Store* store, std::unique_ptr<db::Connection> connection)
    : store_(store), connection_(std::move(connection)) {}

Store::Lease::Lease(Lease&& other) noexcept
    : store_(other.store_), connection_(std::move(other.connection_)) {}

Store::Lease::~Lease() {
  if (connection_) store_->Return(std::move(connection_));
}

}  // namespace orvane::server
