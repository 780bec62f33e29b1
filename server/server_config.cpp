/*
 * Overlays the limits found in the configuration on the defaults already in the struct, checking
 * each against its own minimum.
 */
#include "server_config.h"

namespace orvane::server {

QString ReadLimitSettings(const QSettings& ini, ServerConfig::Limits* limits) {
  const struct {
    const char* key;
    int* value;
    int least;
  } keys[] = {
      {"statement_timeout", &limits->statementTimeout, 1},
      {"pool_wait", &limits->poolWait, 1},
      {"session_reserve", &limits->sessionReserve, 0},
      {"stall_timeout", &limits->stallTimeout, 1},
      {"max_message_kb", &limits->maxMessageKb, 64},
      {"login_message_kb", &limits->loginMessageKb, 4},
      {"login_window", &limits->loginWindow, 1},
      {"connects_per_second", &limits->connectsPerSecond, 1},
      {"connect_burst", &limits->connectBurst, 1},
      {"pending_per_address", &limits->pendingPerAddress, 1},
      {"login_failures", &limits->loginFailures, 1},
      {"login_hold", &limits->loginHold, 1},
  };
  // Stops at the first bad value; limits read before it are already stored, so the caller should
  // drop the struct on an error.
  for (const auto& k : keys) {
    const QString key = QString::fromLatin1(k.key);
    if (!ini.contains(key)) continue;
    bool ok = false;
    const int value = ini.value(key).toString().trimmed().toInt(&ok);
    // Empty text, "30s" and numbers too large for int fail the conversion; login_message_kb = 3
    // converts but is below its minimum of 4.
    if (!ok || value < k.least) {
      return QStringLiteral("%1 must be a whole number of at least %2").arg(key).arg(k.least);
    }
    *k.value = value;
  }
  return {};
}

}  // namespace orvane::server
