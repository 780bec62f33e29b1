#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace orvane::server {

// What clients asked of their remote processes: a cancellation while the workers run, the close
// once they ended. Processes are known by the user and the session identifier the client sends,
// so that a user reaches only their own. Shared by every connection (the workers of one process
// each have their own). Only sessions that a connection of the user holds are kept: `live` tells
// which; the states of sessions that ended go at the next request.
class ProcessRegistry {
 public:
  struct State {
    bool cancelRequested = false;
    bool closed = false;
  };
  using LiveSession = std::function<bool(const QString& user, qint64 session)>;

  // False, recording nothing, when the session is not a live one of the user.
  bool RequestCancel(const QString& user, qint64 session, const LiveSession& live);
  // The run ended: the cancellation, if any, is spent.
  bool Close(const QString& user, qint64 session, const LiveSession& live);
  State Find(const QString& user, qint64 session) const;
  // How many cancellations were asked of this server: a worker looks its own up only when this
  // changed, so that it may ask between every two records.
  uint64_t Requests() const { return requests_.load(std::memory_order_acquire); }
  size_t Count() const;

 private:
  using Key = std::pair<QString, qint64>;
  bool Record(const QString& user, qint64 session, const LiveSession& live, State state);
  mutable std::mutex mutex_;
  std::map<Key, State> states_;
  std::atomic<uint64_t> requests_{0};
};

}  // namespace orvane::server
