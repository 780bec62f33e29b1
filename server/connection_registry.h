#pragma once

#include <QString>
#include <chrono>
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
  explicit ServerConnection(std::string id) : id_(std::move(id)) {}

  const std::string& Id() const { return id_; }
  std::mutex& CallMutex() { return callMutex_; }
  LoginState& Login() { return login_; }
  QString& Appserver() { return appserver_; }

  void Touch();
  std::chrono::steady_clock::time_point LastActivity() const;

  // The user and session of the login, for other connections to see (Login() is only the
  // connection's own): the caller holds CallMutex() and calls it once the login changed.
  void PublishSession();
  std::pair<QString, qint64> LiveSession() const;

 private:
  std::string id_;
  std::mutex callMutex_;  // held for the length of a call
  LoginState login_;      // guarded by callMutex_
  QString appserver_;     // what Set_Appserver named; guarded by callMutex_
  mutable std::mutex touchMutex_;
  std::chrono::steady_clock::time_point lastActivity_ = std::chrono::steady_clock::now();
  std::pair<QString, qint64> liveSession_;  // guarded by touchMutex_
};

// The live connections, by id. Ids are random 128-bit texts: knowing one is what lets a client
// use a connection.
class ConnectionRegistry {
 public:
  explicit ConnectionRegistry(std::chrono::seconds lease) : lease_(lease) {}

  std::shared_ptr<ServerConnection> Create();
  std::shared_ptr<ServerConnection> Find(const std::string& id);  // touches it; null when gone
  bool Remove(const std::string& id);
  // Drops connections without activity for longer than the lease; returns them so that the
  // caller can release what they hold.
  std::vector<std::shared_ptr<ServerConnection>> Expire();
  size_t Count() const;
  // True while a connection logged in as `user` holds `session` (PublishSession).
  bool HoldsSession(const QString& user, qint64 session) const;
  std::chrono::seconds Lease() const { return lease_; }

 private:
  std::chrono::seconds lease_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<ServerConnection>> connections_;
};

}  // namespace orvane::server
