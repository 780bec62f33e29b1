#include "connection_registry.h"

#include <sodium.h>

namespace orvane::server {

void ServerConnection::Touch() {
  std::lock_guard lock(touchMutex_);
  lastActivity_ = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point ServerConnection::LastActivity() const {
  std::lock_guard lock(touchMutex_);
  return lastActivity_;
}

void ServerConnection::PublishSession() {
  std::pair<QString, qint64> live;
  if (login_.loggedIn && login_.session > 0) live = {login_.user, login_.session};
  std::lock_guard lock(touchMutex_);
  liveSession_ = std::move(live);
}

std::pair<QString, qint64> ServerConnection::LiveSession() const {
  std::lock_guard lock(touchMutex_);
  return liveSession_;
}

std::shared_ptr<ServerConnection> ConnectionRegistry::Create() {
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  char hex[sizeof random * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  auto connection = std::make_shared<ServerConnection>(std::string(hex));
  std::lock_guard lock(mutex_);
  connections_[connection->Id()] = connection;
  return connection;
}

std::shared_ptr<ServerConnection> ConnectionRegistry::Find(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(id);
  if (it == connections_.end()) return nullptr;
  it->second->Touch();
  return it->second;
}

bool ConnectionRegistry::Remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  return connections_.erase(id) > 0;
}

std::vector<std::shared_ptr<ServerConnection>> ConnectionRegistry::Expire() {
  const auto limit = std::chrono::steady_clock::now() - lease_;
  std::vector<std::shared_ptr<ServerConnection>> expired;
  std::lock_guard lock(mutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    // A connection in the middle of a call is not idle, however long the call takes.
    std::unique_lock busy(it->second->CallMutex(), std::try_to_lock);
    if (busy.owns_lock() && it->second->LastActivity() < limit) {
      busy.unlock();
      expired.push_back(it->second);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
  return expired;
}

size_t ConnectionRegistry::Count() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

}  // namespace orvane::server

namespace orvane::server {

bool ConnectionRegistry::HoldsSession(const QString& user, qint64 session) const {
  if (session <= 0) return false;
  std::lock_guard lock(mutex_);
  for (const auto& [id, connection] : connections_) {
    const auto [owner, number] = connection->LiveSession();
    if (number == session && owner.compare(user, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace orvane::server
