#include "process_registry.h"

namespace orvane::server {

void ProcessRegistry::RequestCancel(const QString& user, qint64 session) {
  std::lock_guard lock(mutex_);
  State& state = states_[{user.toUpper(), session}];
  state.cancelRequested = true;
  state.closed = false;
}

void ProcessRegistry::Close(const QString& user, qint64 session) {
  std::lock_guard lock(mutex_);
  State& state = states_[{user.toUpper(), session}];
  state.cancelRequested = false;
  state.closed = true;
}

ProcessRegistry::State ProcessRegistry::Find(const QString& user, qint64 session) const {
  std::lock_guard lock(mutex_);
  const auto it = states_.find({user.toUpper(), session});
  return it == states_.end() ? State{} : it->second;
}

}  // namespace orvane::server
