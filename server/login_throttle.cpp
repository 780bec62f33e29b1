/*
 * Counts failed logins in three tables, by user with address, by address and by user, and holds a
 * key back once its count reaches the rule's limit. Held reads the tables, Failed raises all three
 * counts and Succeeded clears two; one mutex guards them.
 */
#include "login_throttle.h"

namespace orvane::server {

namespace {

// Failures older than this count no more.
constexpr auto kMemory = std::chrono::minutes(15);
// Beyond this many keys the forgotten ones are swept out at once.
constexpr size_t kSweepAbove = 10000;

// The separator keeps user "ab" at "c" apart from user "a" at "bc".
QString PairKey(const QString& user, const QString& address) {
  return user + QChar(u'\x1f') + address;
}

}  // namespace

bool LoginThrottle::Held(const Table& table, const QString& key, Clock::time_point now) {
  const auto it = table.find(key);
  return it != table.end() && it->second.heldUntil > now;
}

void LoginThrottle::Failed(Table& table, const QString& key, const Rule& rule,
                           Clock::time_point now) {
  if (table.size() > kSweepAbove) Forget(table, now);
  Entry& e = table[key];
  if (now - e.last > kMemory) e.failures = 0;
  e.last = now;
  const int over = ++e.failures - rule.failures + 1;
  if (over <= 0) return;
  Clock::duration hold = rule.firstHold;
  // With the default pair rule the 5th failure holds for 1 s, the 6th for 2 s and the 9th for 16
  // s; the 10th doubles to 32 s and is cut to 30 s.
  for (int i = 1; i < over && hold < rule.longestHold; ++i) hold *= 2;
  e.heldUntil = now + std::min(hold, rule.longestHold);
}

void LoginThrottle::Forget(Table& table, Clock::time_point now) {
  for (auto it = table.begin(); it != table.end();) {
    // An entry whose hold is still running stays, however old its last failure.
    it = now - it->second.last > kMemory && it->second.heldUntil <= now ? table.erase(it)
                                                                        : std::next(it);
  }
}

bool LoginThrottle::Held(const QString& user, const QString& address) {
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  return Held(pairs_, PairKey(user, address), now) || Held(addresses_, address, now) ||
         Held(users_, user, now);
}

void LoginThrottle::Failed(const QString& user, const QString& address) {
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  Failed(pairs_, PairKey(user, address), rules_.pair, now);
  Failed(addresses_, address, rules_.address, now);
  Failed(users_, user, rules_.user, now);
}

void LoginThrottle::Succeeded(const QString& user, const QString& address) {
  std::lock_guard lock(mutex_);
  // This user's pairs with other addresses keep their counts.
  pairs_.erase(PairKey(user, address));
  users_.erase(user);
}

}  // namespace orvane::server
