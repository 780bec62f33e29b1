#pragma once

#include <QString>
#include <map>
#include <mutex>
#include <utility>

namespace orvane::server {

// What clients asked of their remote processes: a cancellation while the workers run, the close
// once they ended. Processes are known by the user and the session identifier the client sends,
// so that a user reaches only their own. Shared by every connection (the workers of one process
// each have their own).
class ProcessRegistry {
 public:
  struct State {
    bool cancelRequested = false;
    bool closed = false;
  };

  void RequestCancel(const QString& user, qint64 session);
  // The run ended: the cancellation, if any, is spent.
  void Close(const QString& user, qint64 session);
  State Find(const QString& user, qint64 session) const;

 private:
  using Key = std::pair<QString, qint64>;
  mutable std::mutex mutex_;
  std::map<Key, State> states_;
};

}  // namespace orvane::server
