#pragma once

#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvane::server {

// What a logged-in connection works for.
struct LoginState {
  bool loggedIn = false;
  QString alias;
  QString user;      // upper-cased user code
  QString userType;  // "A", "D" or "C"
  int company = 0;
  QString program;
  QString clientAddress;
  QString protocol;
  qint64 session = 0;
};

// The server object a client created with Connect. Calls on one connection run one at a time.
class ServerConnection {
 public:
  explicit ServerConnection(std::string id, QString peer = {})
      : id_(std::move(id)), peer_(std::move(peer)) {}

  const std::string& Id() const { return id_; }
  // The client's network address as the transport saw it at Connect ("127.0.0.1"): unlike the
  // address a login names, not the client's to choose.
  const QString& Peer() const { return peer_; }
  std::mutex& CallMutex() { return callMutex_; }
  LoginState& Login() { return login_; }
  QString& Appserver() { return appserver_; }

  void Touch();
  std::chrono::steady_clock::time_point LastActivity() const;

  // The user and session of the login, for other connections to see (Login() is only the
  // connection's own): the caller holds CallMutex() and calls it once the login changed.
  void PublishSession();
  std::pair<QString, qint64> LiveSession() const;
  bool LoggedIn() const;  // as last published

 private:
  std::string id_;
  QString peer_;
  std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
  std::mutex callMutex_;  // held for the length of a call
  LoginState login_;      // guarded by callMutex_
  QString appserver_;     // what Set_Appserver named; guarded by callMutex_
  mutable std::mutex touchMutex_;
  std::chrono::steady_clock::time_point lastActivity_ = std::chrono::steady_clock::now();
  std::pair<QString, qint64> liveSession_;  // guarded by touchMutex_
  bool loggedIn_ = false;                   // guarded by touchMutex_

  friend class ConnectionRegistry;
};

// What a client may do before it logs in: how many connections it opens a second (with a burst)
// and holds at once from one address, and how long one lives without a login. Zero: no limit.
struct PendingLimits {
  double connectsPerSecond = 0;
  int connectBurst = 0;
  int pendingPerAddress = 0;
  std::chrono::seconds loginWindow{0};
};

// The live connections, by id. Ids are random 128-bit texts: knowing one is what lets a client
// use a connection.
class ConnectionRegistry {
 public:
  explicit ConnectionRegistry(std::chrono::seconds lease, PendingLimits limits = {})
      : lease_(lease), limits_(limits) {}

  // Null when the address is over its limits (PendingLimits).
  std::shared_ptr<ServerConnection> Create(const QString& peer = {});
  std::shared_ptr<ServerConnection> Find(const std::string& id);  // touches it; null when gone
  bool Remove(const std::string& id);
  // Drops connections without activity for longer than the lease; returns them so that the
  // caller can release what they hold.
  std::vector<std::shared_ptr<ServerConnection>> Expire();
  size_t Count() const;
  // True while a connection logged in as `user` holds `session` (PublishSession).
  bool HoldsSession(const QString& user, qint64 session) const;
  std::chrono::seconds Lease() const { return lease_; }
  // How often Expire() is worth calling.
  std::chrono::milliseconds ExpiryPeriod() const;

 private:
  struct Bucket {
    double tokens = 0;
    std::chrono::steady_clock::time_point refilled;
  };
  bool TakeConnect(const QString& peer);  // mutex_ held

  std::chrono::seconds lease_;
  PendingLimits limits_;
  std::map<QString, Bucket> buckets_;  // guarded by mutex_
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<ServerConnection>> connections_;
};

}  // namespace orvane::server
