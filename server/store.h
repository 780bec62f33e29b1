#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace orvane::db {
class Connection;
}

namespace orvane::server {

// The database login that runs the clients' statements on PostgreSQL (from the configuration
// file); SQLite has none.
struct ClientLogin {
  QString user;
  QString password;  // never logged; empty to let libpq find it (~/.pgpass)
};

// The server's database: pools of connections of the database layer. A call borrows one for its
// length and gives it back as it was opened (db::Connection::ResetSession); a connection serves
// one thread at a time.
//
// Clients' statements run on connections that cannot read or change the password hashes
// (GN_USUAR.PAS_USUA), however they are written: SQLite's engine withholds the column, on
// PostgreSQL they run under the client login, which has no rights on the table and reads a view
// of it instead. Only the owner's connections see the hashes: the login check, the server's own
// writes of sessions, and the administration commands.
//
// A clients' connection is lent for one user, and the engine holds it to that user's rights
// (table_rules.h): SQLite's connection names the user to its views; on PostgreSQL the owner
// records which server process of the database serves which user, in a table that the client
// login cannot reach, and the policies look the process up.
class Store {
 public:
  // Opens the first owner connection at once so that a bad URL fails at start; `url` names the
  // owner's login on PostgreSQL.
  Store(const QString& url, const ClientLogin& client, int maxConnections);
  ~Store();

  struct Pool;
  class Lease {
   public:
    Lease(Pool* pool, std::unique_ptr<db::Connection> connection);
    Lease(Lease&&) noexcept;
    ~Lease();
    db::Connection& operator*() const { return *connection_; }
    db::Connection* operator->() const { return connection_.get(); }

   private:
    Pool* pool_;
    std::unique_ptr<db::Connection> connection_;
  };

  // Makes the clients' connections ready once the tables exist (on PostgreSQL: the client
  // login's rights and view, renewed for tables made since) and opens the first; raises, naming
  // the setting to fix, when they cannot work or could read the hashes.
  void StartClients();
  // What StartClients() would refuse for the settings, checked before --init-demo writes: on
  // PostgreSQL the client login (see CheckClientLoginBeforeWriting). Answers whether the login
  // exists already (always true on SQLite).
  bool CheckClientsBeforeWriting();
  // How long clients' statements may run, how long a call waits for a connection, and how many
  // connections only the session calls (login, company) may take, so that calls that hold
  // theirs cannot keep users from logging in: as many clients' connections and as many owner's
  // ones, since a session call needs both. Before StartClients().
  struct Limits {
    std::chrono::milliseconds statement{0};  // zero: none
    std::chrono::milliseconds poolWait{0};   // zero: waits as long as it takes
    int sessionReserve = 0;
  };
  void SetLimits(const Limits& limits);

  // A connection for clients' statements, and the server's statements on a user's behalf, held
  // to what `user` may read and change (empty: no company); StartClients() first.
  Lease Acquire(const QString& user);
  // The same for the session calls, which may also take the reserve. Both raise when no
  // connection is free within the pool wait.
  Lease AcquireForSession(const QString& user);
  // A connection as Acquire() gives it, without waiting: none when it would leave less than a
  // quarter of the connections for the other calls.
  std::optional<Lease> TryAcquire(const QString& user);
  // A connection with every right, hashes included: for the server's own fixed statements on
  // users, rights and sessions, never for a client's.
  Lease AcquireOwner();
  // The same for the session calls, which may also take the owner's reserve.
  Lease AcquireOwnerForSession();

  QString DriverId() const { return driverId_; }  // "SQLITE" or "PG"
  QString DatabaseName() const { return databaseName_; }
  QString ServerName() const { return serverName_; }
  QString RedactedUrl() const;
  QString ClientUser() const { return client_.user; }

 private:
  QString url_;
  ClientLogin client_;
  Limits limits_;
  int maxConnections_;
  QString driverId_, databaseName_, serverName_;
  void Bind(db::Connection& connection, const QString& user, bool session);

  std::unique_ptr<Pool> owner_, clients_;
  std::mutex bindings_;
  // PostgreSQL: the user each clients' connection was last bound to, with its server process.
  std::vector<std::tuple<const db::Connection*, int, QString>> bound_;
};

}  // namespace orvane::server
