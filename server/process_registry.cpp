/*
 * Keeps one state per user and session under a mutex; cancel and close both go through Record,
 * which prunes before it writes.
 */
#include "process_registry.h"

namespace orvane::server {

bool ProcessRegistry::Record(const QString& user, qint64 session, const LiveSession& live,
                             State state) {
  std::lock_guard lock(mutex_);
  // live runs with the mutex held, so it must not call back into this registry: the lock is not
  // recursive.
  for (auto it = states_.begin(); it != states_.end();) {
    it = live(it->first.first, it->first.second) ? std::next(it) : states_.erase(it);
  }
  if (!live(user, session)) return false;
  // Upper-cased, so "ana" and "ANA" share one entry.
  states_[{user.toUpper(), session}] = state;
  return true;
}

bool ProcessRegistry::RequestCancel(const QString& user, qint64 session, const LiveSession& live) {
  const bool recorded = Record(user, session, live, {true, false});
  // Raised after the state is stored, so a worker that sees the new count can find it.
  if (recorded) requests_.fetch_add(1, std::memory_order_acq_rel);
  return recorded;
}

bool ProcessRegistry::Close(const QString& user, qint64 session, const LiveSession& live) {
  return Record(user, session, live, {false, true});
}

ProcessRegistry::State ProcessRegistry::Find(const QString& user, qint64 session) const {
  std::lock_guard lock(mutex_);
  const auto it = states_.find({user.toUpper(), session});
  return it == states_.end() ? State{} : it->second;
}

size_t ProcessRegistry::Count() const {
  std::lock_guard lock(mutex_);
  return states_.size();
}

}  // namespace orvane::server
