#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace orvane::server {

// Runs a callback when a time limit passes, unless it was disarmed first: what cancels a call
// whose client stopped reading or sending. One thread serves every limit of the process.
class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  static Watchdog& Instance();
  ~Watchdog();

  // The callback runs on the watchdog's thread; keep it short (a cancellation).
  uint64_t Arm(Clock::duration after, std::function<void()> onExpiry);
  void Disarm(uint64_t ticket);

  // Arms a limit for as long as it lives.
  class Scope {
   public:
    Scope(Clock::duration after, std::function<void()> onExpiry)
        : ticket_(Instance().Arm(after, std::move(onExpiry))) {}
    ~Scope() { Instance().Disarm(ticket_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    uint64_t ticket_;
  };

 private:
  Watchdog() = default;
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, std::pair<uint64_t, std::function<void()>>> due_;
  std::map<uint64_t, Clock::time_point> armed_;
  uint64_t last_ = 0;
  uint64_t running_ = 0;  // the ticket whose callback runs now
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace orvane::server
