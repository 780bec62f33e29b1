#pragma once

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace orvane::db {
class Connection;
}

namespace orvane::server {

// The server's database: a pool of connections of the database layer. A call borrows one for its
// length and gives it back as it was opened (db::Connection::ResetSession); a connection serves
// one thread at a time.
class Store {
 public:
  // Opens the first connection at once so that a bad URL fails at start.
  Store(const QString& url, int maxConnections);
  ~Store();

  class Lease {
   public:
    Lease(Store* store, std::unique_ptr<db::Connection> connection);
    Lease(Lease&&) noexcept;
    ~Lease();
    db::Connection& operator*() const { return *connection_; }
    db::Connection* operator->() const { return connection_.get(); }

   private:
    Store* store_;
    std::unique_ptr<db::Connection> connection_;
  };
  Lease Acquire();

  QString DriverId() const { return driverId_; }  // "SQLITE" or "PG"
  QString DatabaseName() const { return databaseName_; }
  QString ServerName() const { return serverName_; }
  QString RedactedUrl() const;

 private:
  void Return(std::unique_ptr<db::Connection> connection);

  QString url_;
  int maxConnections_;
  QString driverId_, databaseName_, serverName_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<db::Connection>> idle_;
  int open_ = 0;
};

}  // namespace orvane::server
