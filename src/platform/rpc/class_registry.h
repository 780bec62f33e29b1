#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace orvane::rpc {

inline constexpr int kDefaultAppServerPort = 7211;
inline constexpr int kDefaultBridgePort = 7212;

// Where a class is served: the application server runs on the computer the connection names,
// the bridge always on the local computer.
enum class ServedBy { AppServer, Bridge };

struct ClassEntry {
  QString classId;  // registry form, upper case
  QString progId;
  ServedBy servedBy = ServedBy::AppServer;
  int port = kDefaultAppServerPort;
};

// Class identifiers under which the suite registers the costs module's application server and
// its bridge component.
inline constexpr char kPelcoraServerClassId[] = "{3B8E5F1A-7C42-4D9E-A6B1-2F0C9D4E8A71}";
inline constexpr char kPelcoraServerProgId[] = "ZPelcora.ZPelcoraDmr";
inline constexpr char kPelcoraBridgeClassId[] = "{9D2A6C4E-1F3B-4A8D-B5E7-6C0F2A9D3B58}";
inline constexpr char kPelcoraBridgeProgId[] = "ZPelcoraBD.ZPelcora";

// The table that takes the place of the operating system's COM class registry: programmatic
// identifiers and class identifiers, and where each class is served. Thread-safe.
class ClassRegistry {
 public:
  static ClassRegistry& Instance();

  // Class identifiers compare ignoring case; programmatic identifiers ignoring case too, as the
  // COM registry does.
  std::optional<ClassEntry> FindByClassId(const QString& classId) const;
  std::optional<ClassEntry> FindByProgId(const QString& progId) const;
  // Adds an entry or replaces the one with the same class identifier.
  void Register(const ClassEntry& entry);
  std::vector<ClassEntry> Entries() const;

  // "host:port" for a class asked for on `computerName` (blank: the local computer). A computer
  // name may carry its own port ("server:7300"). A bridge is always on the local computer.
  static QString Endpoint(const ClassEntry& entry, const QString& computerName);

 private:
  ClassRegistry();
  struct State;
  State* state_;
};

// True when the name means this computer over loopback: blank, or every address it resolves to is
// a loopback address ("localhost", "127.0.0.1", "::1").
bool IsLoopbackHost(const QString& host);
// Splits "host:port", "[v6]:port" or "host"; port 0 when absent. False for a malformed port.
bool SplitHostPort(const QString& text, QString* host, int* port);

}  // namespace orvane::rpc
