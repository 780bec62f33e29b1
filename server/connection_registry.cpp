/*
 * Hands out connections under random ids, limits how fast and how many one address may open, and
 * drops those that go stale. The registry's mutex guards the map and the buckets; what other
 * threads read of a connection sits behind its own touch mutex, taken after the registry's and
 * never before it here. Login changes become visible to the limits, expiry and session lookup only
 * through PublishSession.
 */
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
  // Without a login or a positive session the pair stays empty, which clears what was published
  // before.
  if (login_.loggedIn && login_.session > 0) live = {login_.user, login_.session};
  std::lock_guard lock(touchMutex_);
  liveSession_ = std::move(live);
  loggedIn_ = login_.loggedIn;
}

bool ServerConnection::LoggedIn() const {
  std::lock_guard lock(touchMutex_);
  return loggedIn_;
}

std::pair<QString, qint64> ServerConnection::LiveSession() const {
  std::lock_guard lock(touchMutex_);
  return liveSession_;
}

bool ConnectionRegistry::TakeConnect(const QString& peer) {
  if (limits_.pendingPerAddress > 0) {
    int pending = 0;
    // Logged-in connections don't count, so many users behind one address are held back only while
    // they log in.
    for (const auto& [id, c] : connections_) pending += c->Peer() == peer && !c->LoggedIn();
    if (pending >= limits_.pendingPerAddress) return false;
  }
  if (limits_.connectsPerSecond <= 0) return true;
  const auto now = std::chrono::steady_clock::now();
  // At least 1, since a bucket that can't hold a whole token would refuse every connect.
  const double burst = std::max(1, limits_.connectBurst);
  if (buckets_.size() > 10000) {  // addresses that have filled their bucket again are forgotten
    // Forgetting a full bucket loses nothing: a new one starts full too.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      const double refill = std::chrono::duration<double>(now - it->second.refilled).count() *
                            limits_.connectsPerSecond;
      it = it->second.tokens + refill >= burst ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(peer, Bucket{burst, now});
  Bucket& b = it->second;
  // With 2 connects a second and a burst of 5, five pass at once, the sixth is refused, and half a
  // second later one token is back.
  b.tokens = std::min(burst, b.tokens + std::chrono::duration<double>(now - b.refilled).count() *
                                            limits_.connectsPerSecond);
  b.refilled = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

std::shared_ptr<ServerConnection> ConnectionRegistry::Create(const QString& peer) {
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  char hex[sizeof random * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  auto connection = std::make_shared<ServerConnection>(std::string(hex), peer);
  // One lock spans check and insertion, so two simultaneous connects can't both take the last
  // pending place.
  std::lock_guard lock(mutex_);
  if (!TakeConnect(peer)) return nullptr;
  connections_[connection->Id()] = connection;
  return connection;
}

std::shared_ptr<ServerConnection> ConnectionRegistry::Find(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(id);
  if (it == connections_.end()) return nullptr;
  // Touched under the registry's lock, so Expire can't drop the connection between lookup and
  // touch.
  it->second->Touch();
  return it->second;
}

bool ConnectionRegistry::Remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  return connections_.erase(id) > 0;
}

std::vector<std::shared_ptr<ServerConnection>> ConnectionRegistry::Expire() {
  const auto now = std::chrono::steady_clock::now();
  const auto limit = now - lease_;
  std::vector<std::shared_ptr<ServerConnection>> expired;
  std::lock_guard lock(mutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    // A connection in the middle of a call is not idle, however long the call takes; one that
    // has not logged in within its window goes, busy or kept alive.
    std::unique_lock busy(it->second->CallMutex(), std::try_to_lock);
    const bool unclaimed = limits_.loginWindow.count() > 0 && !it->second->LoggedIn() &&
                           it->second->created_ < now - limits_.loginWindow;
    if (busy.owns_lock() && (it->second->LastActivity() < limit || unclaimed)) {
      busy.unlock();
      // Kept here before the erase, which may release the last other reference.
      expired.push_back(it->second);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
  return expired;
}

std::chrono::milliseconds ConnectionRegistry::ExpiryPeriod() const {
  auto shortest = std::chrono::duration_cast<std::chrono::milliseconds>(lease_);
  if (limits_.loginWindow.count() > 0) {
    shortest = std::min(shortest,
                        std::chrono::duration_cast<std::chrono::milliseconds>(limits_.loginWindow));
  }
  // A lease of 60 s and a login window of 10 s give 2.5 s; the floor keeps tiny limits from
  // causing constant sweeps.
  return std::max<std::chrono::milliseconds>(std::chrono::milliseconds(250), shortest / 4);
}

size_t ConnectionRegistry::Count() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

}  // namespace orvane::server

namespace orvane::server {

bool ConnectionRegistry::HoldsSession(const QString& user, qint64 session) const {
  // Connections without a session publish number 0, which must not match.
  if (session <= 0) return false;
  std::lock_guard lock(mutex_);
  for (const auto& [id, connection] : connections_) {
    const auto [owner, number] = connection->LiveSession();
    if (number == session && owner.compare(user, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace orvane::server
