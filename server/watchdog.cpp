/*
 * Keeps time limits in a multimap sorted by due time, worked through by one thread that the first
 * Arm starts; a second map leads from a ticket to its due time so that Disarm can find the entry.
 * mutex_ guards this state, and the one condition variable signals a new limit, the stop and the
 * end of a callback.
 */
#include "watchdog.h"

namespace orvane::server {

Watchdog& Watchdog::Instance() {
  static Watchdog instance;
  return instance;
}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

uint64_t Watchdog::Arm(Clock::duration after, std::function<void()> onExpiry) {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  const uint64_t ticket = ++last_;
  const Clock::time_point when = Clock::now() + after;
  due_.emplace(when, std::pair{ticket, std::move(onExpiry)});
  armed_.emplace(ticket, when);
  changed_.notify_all();
  return ticket;
}

// Must not be called for a ticket from inside that ticket's own callback, which would wait for
// itself.
void Watchdog::Disarm(uint64_t ticket) {
  std::unique_lock lock(mutex_);
  // A callback that runs now may use what its owner is about to free: wait for it.
  changed_.wait(lock, [&] { return running_ != ticket; });
  const auto it = armed_.find(ticket);
  if (it == armed_.end()) return;
  // Limits can share a due time, so the ticket picks the right one.
  const auto [first, last] = due_.equal_range(it->second);
  for (auto d = first; d != last; ++d) {
    if (d->second.first == ticket) {
      due_.erase(d);
      break;
    }
  }
  armed_.erase(it);
}

void Watchdog::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (due_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const auto next = due_.begin();
    if (next->first > Clock::now()) {
      changed_.wait_until(lock, next->first);
      continue;
    }
    auto [ticket, callback] = std::move(next->second);
    due_.erase(next);
    armed_.erase(ticket);
    // Set before the lock is released, so that Disarm sees the callback running and waits.
    running_ = ticket;
    lock.unlock();
    callback();
    lock.lock();
    running_ = 0;
    changed_.notify_all();
  }
}

}  // namespace orvane::server
