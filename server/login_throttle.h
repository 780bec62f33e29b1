#pragma once

#include <QString>
#include <chrono>
#include <map>
#include <mutex>

namespace orvane::server {

// Failed logins by user and by client address. Past a number of failures a key is held back for
// a while that doubles with each further failure, up to a ceiling: guessing slows to a crawl,
// while a real user whom someone else's failures hold back waits at most a short time. Keys
// without failures for a long while are forgotten.
class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  struct Rule {
    int failures = 5;  // that bring the first hold
    Clock::duration firstHold = std::chrono::seconds(1);
    Clock::duration longestHold = std::chrono::seconds(30);
  };
  struct Rules {
    Rule pair;  // one user from one address
    Rule address{20, std::chrono::seconds(1), std::chrono::minutes(5)};  // any user
    Rule user{50, std::chrono::seconds(1), std::chrono::seconds(30)};    // from anywhere
  };

  explicit LoginThrottle(const Rules& rules) : rules_(rules) {}

  // True while the user, the address or the pair is held back.
  bool Held(const QString& user, const QString& address);
  void Failed(const QString& user, const QString& address);
  // The user's own failures are forgiven (not the address's).
  void Succeeded(const QString& user, const QString& address);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point heldUntil;
    Clock::time_point last;
  };
  using Table = std::map<QString, Entry>;
  static bool Held(const Table& table, const QString& key, Clock::time_point now);
  static void Failed(Table& table, const QString& key, const Rule& rule, Clock::time_point now);
  static void Forget(Table& table, Clock::time_point now);

  Rules rules_;
  std::mutex mutex_;
  Table pairs_, addresses_, users_;
};

}  // namespace orvane::server
