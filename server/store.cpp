#include "store.h"

#include <functional>

#include "client_login.h"
#include "log.h"
#include "platform/db/database.h"
#include "table_rules.h"

namespace orvane::server {

namespace {
int OwnerConnections(int clientConnections) { return std::max(2, clientConnections / 4); }
}  // namespace

struct Store::Pool {
  std::function<std::unique_ptr<db::Connection>()> open;
  int maxConnections = 1;
  int reserve = 0;  // of maxConnections, for the session calls alone
  std::chrono::milliseconds wait{0};
  std::mutex mutex;
  std::condition_variable available;
  std::vector<std::unique_ptr<db::Connection>> idle;
  int opened = 0;

  Lease Acquire(bool session = false) {
    std::unique_lock lock(mutex);
    const int limit = session ? maxConnections : std::max(1, maxConnections - reserve);
    const auto free = [&] {
      return opened - static_cast<int>(idle.size()) < limit &&
             (!idle.empty() || opened < maxConnections);
    };
    if (wait.count() <= 0) {
      available.wait(lock, free);
    } else if (!available.wait_for(lock, wait, free)) {
      throw DatabaseError(QStringLiteral("The server is busy: no database connection became free "
                                         "within %1 seconds; try again")
                              .arg(wait.count() / 1000.0));
    }
    return Take(lock);
  }

  // A connection at once, or none when it would leave less than a quarter of those a call may
  // take for the other calls.
  std::optional<Lease> TryAcquire() {
    std::unique_lock lock(mutex);
    const int limit = std::max(1, maxConnections - reserve);
    if (limit - (opened - static_cast<int>(idle.size())) <= std::max(1, limit / 4) ||
        (idle.empty() && opened >= maxConnections)) {
      return std::nullopt;
    }
    return Take(lock);
  }

  // An idle connection, or a new one when none is idle; the lock is held on entry and the pool
  // has room for one more.
  Lease Take(std::unique_lock<std::mutex>& lock) {
    if (!idle.empty()) {
      auto c = std::move(idle.back());
      idle.pop_back();
      return Lease(this, std::move(c));
    }
    ++opened;
    lock.unlock();
    try {
      return Lease(this, open());
    } catch (...) {
      std::lock_guard relock(mutex);
      --opened;
      available.notify_one();
      throw;
    }
  }

  std::function<void(const db::Connection*)> dropped;

  void Return(std::unique_ptr<db::Connection> connection) {
    // The next call, maybe another user's, gets the connection as it was opened: nothing half
    // done, and no temporary table of a client's statement in place of the suite's own (the login
    // and permission checks name them unqualified), nor a setting of one.
    try {
      connection->ResetSession();
    } catch (const Exception& e) {
      qCWarning(lcServer, "a database connection is dropped: %s", e.what());
      if (dropped) dropped(connection.get());
      connection.reset();  // a fresh one takes its place
    }
    std::lock_guard lock(mutex);
    if (connection) {
      idle.push_back(std::move(connection));
    } else {
      --opened;
    }
    available.notify_all();  // a waiter of the reserve may be the one that can go on
  }
};

Store::Store(const QString& url, const ClientLogin& client, int maxConnections)
    : url_(url),
      client_(client),
      maxConnections_(maxConnections),
      owner_(std::make_unique<Pool>()) {
  owner_->open = [url] { return db::Connection::Open(url); };
  // The owner's connections serve the login checks and bind the clients' connections to their
  // users, one short statement each.
  owner_->maxConnections = OwnerConnections(maxConnections);
  auto first = owner_->open();
  driverId_ = first->DriverId();
  databaseName_ = first->DatabaseName();
  serverName_ = first->ServerName();
  owner_->idle.push_back(std::move(first));
  owner_->opened = 1;
}

Store::~Store() = default;

void Store::SetLimits(const Limits& limits) {
  limits_ = limits;
  std::lock_guard lock(owner_->mutex);
  owner_->maxConnections = OwnerConnections(maxConnections_) + limits.sessionReserve;
  owner_->reserve = limits.sessionReserve;
  owner_->wait = limits.poolWait;
}

QString Store::RedactedUrl() const { return db::Connection::RedactUrl(url_); }

void Store::StartClients() {
  auto pool = std::make_unique<Pool>();
  pool->maxConnections = maxConnections_ + limits_.sessionReserve;
  pool->reserve = limits_.sessionReserve;
  pool->wait = limits_.poolWait;
  const std::chrono::milliseconds statementLimit = limits_.statement;
  std::vector<TableRule> rules;
  {
    Lease db = AcquireOwner();
    rules = TableRules(*db);
  }
  if (driverId_ == QLatin1String("PG")) {
    QString owner;
    {
      Lease db = AcquireOwner();
      owner = PrepareClientLogin(*db, client_, rules);
    }
    pool->dropped = [this](const db::Connection* c) {
      std::lock_guard lock(bindings_);
      std::erase_if(bound_, [c](const auto& b) { return std::get<0>(b) == c; });
    };
    const QString clientUrl = ClientLoginUrl(url_, client_);
    pool->open = [clientUrl, statementLimit] {
      auto connection = db::Connection::Open(clientUrl, {QString::fromLatin1(kClientSchema)});
      connection->SetStatementTimeout(statementLimit);
      return connection;
    };
    auto first = OpenClientConnection(pool->open, client_);
    CheckClientLogin(*first, client_, owner);
    pool->idle.push_back(std::move(first));
  } else {
    db::ClientRules clientRules;
    for (const TableRule& r : rules) {
      db::GuardedTable t{r.table, r.readCondition, r.changeCondition, r.readOnly, {}};
      if (!r.privateColumn.isEmpty()) t.columnConditions = {{r.privateColumn, r.privateCondition}};
      clientRules.tables.push_back(std::move(t));
    }
    pool->open = [url = url_, clientRules, statementLimit] {
      auto connection = db::Connection::Open(url);
      connection->WithholdColumn(QStringLiteral("GN_USUAR"), QStringLiteral("PAS_USUA"));
      connection->SetClientRules(clientRules);
      connection->SetStatementTimeout(statementLimit);
      return connection;
    };
    pool->idle.push_back(pool->open());
  }
  pool->opened = 1;
  clients_ = std::move(pool);
}

bool Store::CheckClientsBeforeWriting() {
  if (driverId_ != QLatin1String("PG")) return true;
  Lease db = AcquireOwner();
  return CheckClientLoginBeforeWriting(*db, url_, client_);
}

Store::Lease Store::Acquire(const QString& user) {
  if (!clients_) throw DatabaseError(QStringLiteral("The database is not open to clients yet"));
  Lease lease = clients_->Acquire();
  Bind(*lease, user, false);
  return lease;
}

std::optional<Store::Lease> Store::TryAcquire(const QString& user) {
  if (!clients_) throw DatabaseError(QStringLiteral("The database is not open to clients yet"));
  std::optional<Lease> lease = clients_->TryAcquire();
  if (lease) Bind(**lease, user, false);
  return lease;
}

void Store::Bind(db::Connection& connection, const QString& user, bool session) {
  const QString key = user.trimmed().toUpper();
  if (connection.GetEngine() == db::Engine::SQLite) {
    connection.SetClientUser(key);
    return;
  }
  const int pid = connection.BackendPid();
  {
    std::lock_guard lock(bindings_);
    for (const auto& [c, boundPid, boundUser] : bound_) {
      if (c == &connection && boundPid == pid && boundUser == key) return;
    }
  }
  {
    // The process's start time tells it from a later one that gets the same number. The owner's
    // connection is held for this statement alone, from the reserve for a session call.
    Lease owner = session ? AcquireOwnerForSession() : AcquireOwner();
    owner->Execute(
        QStringLiteral("INSERT INTO orvane_guard.client_binding (pid, backend_start, cod_usua) "
                       "SELECT A.PID, A.BACKEND_START, :USU FROM PG_CATALOG.PG_STAT_ACTIVITY A "
                       "WHERE A.PID = :PID ON CONFLICT (pid) DO UPDATE SET backend_start = "
                       "EXCLUDED.backend_start, cod_usua = EXCLUDED.cod_usua"),
        {{QStringLiteral("USU"), Variant(key)}, {QStringLiteral("PID"), Variant::FromInt32(pid)}});
  }
  std::lock_guard lock(bindings_);
  std::erase_if(bound_, [&](const auto& b) { return std::get<0>(b) == &connection; });
  bound_.emplace_back(&connection, pid, key);
}

Store::Lease Store::AcquireForSession(const QString& user) {
  if (!clients_) throw DatabaseError(QStringLiteral("The database is not open to clients yet"));
  Lease lease = clients_->Acquire(true);
  Bind(*lease, user, true);
  return lease;
}

Store::Lease Store::AcquireOwner() { return owner_->Acquire(); }

Store::Lease Store::AcquireOwnerForSession() { return owner_->Acquire(true); }

Store::Lease::Lease(Pool* pool, std::unique_ptr<db::Connection> connection)
    : pool_(pool), connection_(std::move(connection)) {}

Store::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), connection_(std::move(other.connection_)) {}

Store::Lease::~Lease() {
  if (connection_) pool_->Return(std::move(connection_));
}

}  // namespace orvane::server
