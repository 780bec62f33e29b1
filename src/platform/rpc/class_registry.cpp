#include "platform/rpc/class_registry.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <mutex>

namespace orvane::rpc {

struct ClassRegistry::State {
  mutable std::mutex mutex;
  std::vector<ClassEntry> entries;
};

ClassRegistry::ClassRegistry() : state_(new State) {
  state_->entries = {
      {QString::fromLatin1(kPelcoraServerClassId), QString::fromLatin1(kPelcoraServerProgId),
       ServedBy::AppServer, kDefaultAppServerPort},
      {QString::fromLatin1(kPelcoraBridgeClassId), QString::fromLatin1(kPelcoraBridgeProgId),
       ServedBy::Bridge, kDefaultBridgePort},
  };
}

ClassRegistry& ClassRegistry::Instance() {
  static ClassRegistry* registry = new ClassRegistry;  // lives until the process ends
  return *registry;
}

std::optional<ClassEntry> ClassRegistry::FindByClassId(const QString& classId) const {
  std::lock_guard lock(state_->mutex);
  for (const ClassEntry& e : state_->entries) {
    if (e.classId.compare(classId.trimmed(), Qt::CaseInsensitive) == 0) return e;
  }
  return std::nullopt;
}

std::optional<ClassEntry> ClassRegistry::FindByProgId(const QString& progId) const {
  std::lock_guard lock(state_->mutex);
  for (const ClassEntry& e : state_->entries) {
    if (e.progId.compare(progId.trimmed(), Qt::CaseInsensitive) == 0) return e;
  }
  return std::nullopt;
}

void ClassRegistry::Register(const ClassEntry& entry) {
  std::lock_guard lock(state_->mutex);
  ClassEntry e = entry;
  // Stored identifiers are all trimmed and upper case, so the plain comparison below is enough to
  // find a duplicate. Program identifiers are not checked: with two entries of the same one,
  // FindByProgId returns the earlier.
  e.classId = e.classId.trimmed().toUpper();
  for (ClassEntry& existing : state_->entries) {
    if (existing.classId == e.classId) {
      existing = e;
      return;
    }
  }
  state_->entries.push_back(e);
}

std::vector<ClassEntry> ClassRegistry::Entries() const {
  std::lock_guard lock(state_->mutex);
  return state_->entries;
}

bool IsLoopbackHost(const QString& host) {
  QString h = host.trimmed();
  if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
  if (h.isEmpty()) return true;
  // By what the name resolves to, not how it is spelt: "127.lan.example" is another computer.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A name that does not resolve counts as another computer, which leads MakeChannel to TLS rather
  // than a plain connection.
  if (getaddrinfo(h.toUtf8().constData(), nullptr, &hints, &found) != 0) return false;
  bool loopback = found != nullptr;
  // One address outside loopback settles it, so a name with mixed addresses is not local.
  for (const addrinfo* a = found; a && loopback; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      loopback = (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    } else if (a->ai_family == AF_INET6) {
      const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
      loopback = IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    } else {
      loopback = false;
    }
  }
  freeaddrinfo(found);
  return loopback;
}

bool SplitHostPort(const QString& text, QString* host, int* port) {
  const QString t = text.trimmed();
  *port = 0;
  int colon = -1;
  if (t.startsWith(QLatin1Char('['))) {
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return false;
    *host = t.mid(1, close - 1);
    // For "[::1]:7300" the bracket closes at 4, the host is "::1" and the port is read after the
    // colon at 5.
    if (close + 1 < t.size()) {
      if (t[close + 1] != QLatin1Char(':')) return false;
      colon = close + 1;
    }
  } else {
    colon = t.indexOf(QLatin1Char(':'));
    if (colon >= 0 && t.indexOf(QLatin1Char(':'), colon + 1) >= 0) {
      *host = t;  // a bare IPv6 address
      return true;
    }
    *host = colon < 0 ? t : t.left(colon);
  }
  if (colon >= 0) {
    bool ok = false;
    const int p = t.mid(colon + 1).toInt(&ok);
    // "server:" fails here, since an empty port is no number. The host may already be set by then,
    // so callers must not rely on it after false.
    if (!ok || p < 0 || p > 65535) return false;
    *port = p;
  }
  return true;
}

QString ClassRegistry::Endpoint(const ClassEntry& entry, const QString& computerName) {
  QString host;
  int port = 0;
  if (entry.servedBy == ServedBy::Bridge) {
    host.clear();
  } else if (!SplitHostPort(computerName, &host, &port)) {
    host = computerName.trimmed();  // the transport reports what is wrong with it
    port = 0;
  }
  if (IsLoopbackHost(host)) host = QStringLiteral("127.0.0.1");
  if (port == 0) port = entry.port;
  // The split removed the brackets of an IPv6 address; without them its colons would run into the
  // port. "fe80::1" becomes "[fe80::1]:7211" for an entry with port 7211.
  if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
  return host + QLatin1Char(':') + QString::number(port);
}

}  // namespace orvane::rpc
