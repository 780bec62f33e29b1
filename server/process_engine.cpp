/*
 * Carries one worker's part of a server process, from the tags of its request to its answer. The
 * constructor settles the session; Records then gives the worker its rows, while Start and
 * Processed keep the GN_RGPRO row that the session's workers share. Errors gather in memory until
 * FlushErrors writes them to GN_DLOGE. A cancellation arrives through this server's own registry
 * or, on PG, also through GN_CAPRO. The gate at the end bounds how many workers hold a connection
 * for long, with one count for the whole server process.
 */
#include "process_engine.h"

#include <QMutex>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <optional>

#include "connection_registry.h"
#include "diagnostics/TnxDevLog.h"
#include "generic_call.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/db/database.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "remote/TnxParametros.h"
#include "secrets.h"
#include "server_context.h"
#include "store.h"

namespace orvane::server {

namespace {

// The value after a tag in the last string element that starts with it.
bool TagValue(const VariantList& data, const QString& tag, QString* value) {
  // Searched from the end, so a repeated tag takes its last value: "<%__THREADID%>1" followed by
  // "<%__THREADID%>3" gives "3". Without a match the caller's value is left as it was.
  for (auto it = data.rbegin(); it != data.rend(); ++it) {
    if (it->IsString() && it->StringRef().startsWith(tag)) {
      *value = it->StringRef().mid(tag.size());
      return true;
    }
  }
  return false;
}

int TagNumber(const VariantList& data, const char* tag, int fallback) {
  QString text;
  if (!TagValue(data, QString::fromLatin1(tag), &text)) return fallback;
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  // Text that is not a whole number counts as an absent tag: "<%__IDXMAXIMO%>abc" gives the
  // fallback.
  return ok ? n : fallback;
}

// Only "1" sets a flag; a missing tag or another value such as "S" leaves it off.
bool TagFlag(const VariantList& data, const char* tag) {
  QString text;
  return TagValue(data, QString::fromLatin1(tag), &text) && text.trimmed() == QLatin1String("1");
}

// User and program are cut to 8 characters here as in the other tables of the run. Writing and
// looking up must cut alike, or a longer name would never find its own row again.
db::Params RegistryKey(const ProcessRun& run) {
  return {{QStringLiteral("EMP"), Variant::FromInt16(static_cast<int16_t>(run.Company()))},
          {QStringLiteral("SES"), Variant::FromInt32(static_cast<int32_t>(run.Session()))},
          {QStringLiteral("USU"), Variant(run.User().left(8))},
          {QStringLiteral("PRO"), Variant(run.Program().left(8))}};
}

const char kKeyCondition[] =
    " WHERE COD_EMPR = :EMP AND RMT_IPRO = :SES AND COD_USUA = :USU AND COD_PROG = :PRO";

// The session's registry row, made by the first worker that reports.
void UpdateRegistry(db::Connection& db, const QString& assignments, db::Params params,
                    const ProcessRun& run) {
  for (auto& p : RegistryKey(run)) params.push_back(p);
  const QString update =
      QStringLiteral("UPDATE GN_RGPRO SET %1, ACT_HORA = :HORA, ACT_ESTA = 'M'").arg(assignments) +
      QLatin1String(kKeyCondition);
  params.push_back({QStringLiteral("HORA"), Variant::FromDate(rtl::Now())});
  // The INSERT makes the row without the caller's assignments, so the loop goes round to the
  // UPDATE to apply them. Losing the INSERT to another worker leads to the same place: the row
  // exists by then and the next UPDATE finds it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (db.Execute(update, params) > 0) return;
    try {
      db.Execute(QStringLiteral("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, "
                                "HOR_INIC, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES (:EMP, :SES, :USU, "
                                ":PRO, :HORA, :USU, :HORA, 'A')"),
                 params);
    } catch (const db::SqlError& e) {
      // Another worker made it first.
      if (e.GetReason() != db::SqlError::Reason::UniqueViolation) throw;
    }
  }
}

// Workers holding a connection for their whole run, and how many may.
std::mutex gateMutex;
std::condition_variable gateFree;
// Guarded by gateMutex and shared by the workers of all runs on this server, not by one run.
int gateHeld = 0;

}  // namespace

WorkerTags ReadWorkerTags(const VariantList& data) {
  WorkerTags tags;
  tags.threadId = TagNumber(data, "<%__THREADID%>", 0);
  tags.session = TagNumber(data, "<%__SESSIONID%>", 0);
  tags.idxMinimo = TagNumber(data, "<%__IDXMINIMO%>", 0);
  tags.idxMaximo = TagNumber(data, "<%__IDXMAXIMO%>", 0);
  tags.debugMode = TagFlag(data, "<%__DEBUGMODE%>");
  TagValue(data, QStringLiteral("<%__SQL%>"), &tags.sql);
  tags.trx = TagFlag(data, "<%__TRX%>");
  // Zero or a negative size becomes 1, which makes each record due for a report, subject to the
  // time limit in Processed.
  tags.progressBuffer = std::max(1, TagNumber(data, "<%__PROGRESSBUFFER%>", 1));
  tags.logCache = TagFlag(data, "<%__LOGCACHE%>");
  TagValue(data, QStringLiteral("<%__XMLDADA%>"), &tags.xmlData);
  return tags;
}

int WorkerRecords::Column(const QString& name) const {
  for (int i = 0; i < columns.size(); ++i) {
    if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  // The caller must check for -1 before using the result as an index.
  return -1;
}

ProcessRun::ProcessRun(CallContext& call, const VariantList& data)
    : call_(call), tags_(ReadWorkerTags(data)) {
  const LoginState& login = call.connection.Login();
  // A window runs its own session's process; a worker (a login without a session) names the
  // window's, which must be one of the same user.
  if (tags_.session <= 0) tags_.session = login.session;
  if (tags_.session != login.session) {
    Store::Lease db = call.server.Database().Acquire(call.connection.Login().user);
    const Variant owner = db->SelectValue(
        QStringLiteral("SELECT COD_USUA FROM GN_SESIO WHERE NUM_SESI = :SES"),
        {{QStringLiteral("SES"), Variant::FromInt32(static_cast<int32_t>(tags_.session))}});
    // compare gives 0 for equal names, so any other value means another user's session. A session
    // that does not exist gets the same refusal.
    if (owner.IsBlank() || owner.ToString().trimmed().compare(login.user, Qt::CaseInsensitive)) {
      throw Exception(QStringLiteral("La sesión %1 no es una sesión del usuario %2")
                          .arg(tags_.session)
                          .arg(login.user));
    }
  }
  // Still zero when neither the tag nor the login brought a session. The registry, error and
  // cancellation rows are keyed by this number, so the run cannot go on without it.
  if (tags_.session <= 0) throw Exception(QStringLiteral("El proceso no tiene sesión"));
}

// Defined where TnxParametros is a complete type, which deleting salida_ needs.
ProcessRun::~ProcessRun() = default;

int ProcessRun::Company() const { return call_.connection.Login().company; }
const QString& ProcessRun::User() const { return call_.connection.Login().user; }
const QString& ProcessRun::Program() const { return call_.connection.Login().program; }
TnxParametros& ProcessRun::Params() { return call_.generic->Params(); }
TnxDevLog& ProcessRun::Log() { return call_.generic->Log(); }

// Gives the rows from idxMinimo to idxMaximo, counted from 1 with both ends included. They come
// from the XML copy if the request has one, otherwise from the client's query; keyFields,
// separated by semicolons, matters only for the query.
WorkerRecords ProcessRun::Records(const QString& keyFields) {
  WorkerRecords records;
  const int from = std::max(1, tags_.idxMinimo);
  const int to = tags_.idxMaximo;
  if (tags_.idxMaximo <= 0) return records;  // a process that needs no records
  std::vector<VariantList> all;
  if (!tags_.xmlData.isEmpty()) {
    data::ClientDataSet packet;
    packet.SetXMLData(tags_.xmlData);
    packet.Open();
    for (const data::Field* f : packet.Fields()) records.columns << f->FieldName();
    for (packet.First(); !packet.Eof(); packet.Next()) {
      VariantList row;
      for (const data::Field* f : packet.Fields()) row.push_back(f->Value());
      all.push_back(std::move(row));
    }
    // Several workers get their own records only; one worker the whole copy.
    if (static_cast<int>(all.size()) == to - from + 1) {
      // A copy with as many rows as the range is taken as already cut: for records 11 to 20, ten
      // rows are used whole, since cutting again would look for row 11 among ten. A copy of 50
      // rows goes on to the cut at the end.
      records.rows = std::move(all);
      return records;
    }
  } else {
    if (tags_.sql.trimmed().isEmpty()) {
      throw Exception(QStringLiteral("El proceso no recibió la consulta de sus registros"));
    }
    // The statement is text from the client, so it is checked before it is prepared, and the query
    // is made read-only before it executes.
    RefuseStatementOnPasswords(tags_.sql);
    Store::Lease db = call_.server.Database().Acquire(call_.connection.Login().user);
    std::unique_ptr<db::Query> query = db->Prepare(tags_.sql);
    query->SetReadOnly(true);
    query->Execute();
    for (const db::Column& c : query->Columns()) records.columns << c.name;
    while (query->Next()) {
      VariantList row;
      row.reserve(records.columns.size());
      for (int i = 0; i < records.columns.size(); ++i) row.push_back(query->Value(i));
      all.push_back(std::move(row));
    }
    // The client numbers the records of its copy in the order of the key fields.
    std::vector<int> keys;
    for (const QString& name : keyFields.split(u';', Qt::SkipEmptyParts)) {
      const int i = records.Column(name.trimmed());
      // A missing key stops the run: without it the rows could not be put in the client's order
      // and the range would pick other records.
      if (i < 0) throw Exception(QStringLiteral("La consulta no trae el campo %1").arg(name));
      keys.push_back(i);
    }
    if (!keys.empty()) {
      // All rows are sorted before the cut, because the range is a position in the whole list.
      // Workers that ordered the rows differently would process some twice and miss others. The
      // stable sort leaves rows with equal keys in the order the query gave them.
      std::stable_sort(all.begin(), all.end(), [&](const VariantList& a, const VariantList& b) {
        for (int k : keys) {
          const int c = Variant::Compare(a[k], b[k]);
          if (c != 0) return c < 0;
        }
        return false;
      });
    }
  }
  // Position 1 is index 0: the range 11 to 20 takes all[10] to all[19]. A range that passes the
  // end is cut short, so 41 to 60 of 50 rows gives ten.
  for (int i = from; i <= to && i <= static_cast<int>(all.size()); ++i) {
    records.rows.push_back(std::move(all[i - 1]));
  }
  return records;
}

void ProcessRun::Start(int records, const QString& description) {
  Store::Lease db = call_.server.Database().Acquire(call_.connection.Login().user);
  // Each worker adds its own share to the total: two workers with 30 and 20 records bring it up by
  // 50. The description is replaced instead, so the last worker to start sets it.
  UpdateRegistry(*db, QStringLiteral("NUM_RGPR = NUM_RGPR + :N, DES_RGPR = :DES"),
                 {{QStringLiteral("N"), Variant::FromInt32(records)},
                  {QStringLiteral("DES"), Variant(description.left(250))}},
                 *this);
  Log().Add(QStringLiteral("Hilo"), tags_.threadId);
  Log().Add(QStringLiteral("Registros del hilo"), records);
}

// Counts a record and reports when enough are pending and enough time has passed. With a buffer of
// 10, the tenth record is written if the last report is 250 ms old; if not, the count grows to 11,
// 12 and so on, and a later call writes the whole sum. What remains after the last record waits
// for FlushProgress.
void ProcessRun::Processed(double code, const QString& name) {
  ++processed_;
  ++pending_;
  lastCode_ = code;
  lastName_ = name;
  if (pending_ < tags_.progressBuffer) return;
  // Every worker of the run updates the one registry row: more often than a few times a second
  // they would queue on its lock, and nobody reads it that often.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastProgress_ < std::chrono::milliseconds(250)) return;
  lastProgress_ = now;
  FlushProgress();
}

void ProcessRun::FlushProgress() {
  if (pending_ == 0) return;
  WriteProgress(lastCode_, lastName_, pending_);
  // Cleared only after the write: if that throws, the records stay pending and go with the next
  // report.
  pending_ = 0;
}

void ProcessRun::WriteProgress(double code, const QString& name, int delta) {
  // On SQLite the held connection may have the write lock, and a second one would wait for it
  // while this worker waits for the second. The progress therefore goes through the held
  // connection and shares the fate of its open transaction, if there is one.
  if (held_ && held_->GetEngine() == db::Engine::SQLite) {
    UpdateRegistry(*held_,
                   QStringLiteral("COD_EMPL = :COD, NOM_EMPL = :NOM, NRO_REGI = NRO_REGI + :N"),
                   {{QStringLiteral("COD"), Variant::FromDouble(code)},
                    {QStringLiteral("NOM"), Variant(name.left(80))},
                    {QStringLiteral("N"), Variant::FromInt32(delta)}},
                   *this);
    return;
  }
  // Elsewhere a short lease keeps the progress out of the run's own transaction, so the shared row
  // is not locked until the run ends.
  Store::Lease db = call_.server.Database().Acquire(call_.connection.Login().user);
  UpdateRegistry(*db, QStringLiteral("COD_EMPL = :COD, NOM_EMPL = :NOM, NRO_REGI = NRO_REGI + :N"),
                 {{QStringLiteral("COD"), Variant::FromDouble(code)},
                  {QStringLiteral("NOM"), Variant(name.left(80))},
                  {QStringLiteral("N"), Variant::FromInt32(delta)}},
                 *this);
}

bool ProcessRun::CancelRequested() {
  // Once seen, a cancellation stays: later calls answer without asking again.
  if (cancelled_) return true;
  // Asked on this server: known at once; asked on another one: in the database.
  const uint64_t requests = call_.server.Processes().Requests();
  if (requests != seenRequests_) {
    // The counter is read before the registry is searched. A request that arrives in between
    // changes the counter again, so the next call looks once more; in the other order it could be
    // missed. A request for another session costs one search and no more.
    seenRequests_ = requests;
    if (call_.server.Processes().Find(User(), tags_.session).cancelRequested) {
      cancelled_ = true;
      Log().Add(QStringLiteral("Cancelado por solicitud, registros"), processed_);
      return true;
    }
  }
  // No other server shares an SQLite file.
  if (call_.server.Database().DriverId() != QLatin1String("PG")) return false;
  const auto now = std::chrono::steady_clock::now();
  // At most one query in 200 ms, so a process may call this for each record. Between queries the
  // answer is false, and a request made on another server is seen by the first call after the
  // wait.
  if (now - lastCheck_ < std::chrono::milliseconds(200)) return false;
  lastCheck_ = now;
  Store::Lease db = call_.server.Database().Acquire(call_.connection.Login().user);
  cancelled_ =
      !db->SelectValue(
             QStringLiteral("SELECT RMT_IPRO FROM GN_CAPRO WHERE RMT_IPRO = "
                            ":SES AND COD_USUA = :USU"),
             {{QStringLiteral("SES"), Variant::FromInt32(static_cast<int32_t>(tags_.session))},
              {QStringLiteral("USU"), Variant(User().left(8))}})
           .IsBlank();
  if (cancelled_) Log().Add(QStringLiteral("Cancelado por solicitud, registros"), processed_);
  return cancelled_;
}

void ProcessRun::AddError(const QString& text, const QString& key) {
  ++errors_;
  Log().AddError(text, key, QString(), call_.generic->Function());
  // The time is taken now, not when the row is written, so an error kept in the cache still shows
  // when it happened.
  cachedErrors_.emplace_back(key.isEmpty() ? text : key + QStringLiteral(": ") + text, rtl::Now());
  // Without the log cache each error is written at once; with it, errors wait for FlushErrors,
  // which RunProcess calls after the run.
  if (!tags_.logCache) FlushErrors();
}

void ProcessRun::FlushErrors() {
  if (cachedErrors_.empty()) return;
  std::optional<Store::Lease> lease;
  // As with the progress, a worker holding an SQLite connection writes through it, because another
  // one could wait on its lock.
  db::Connection* db = held_ && held_->GetEngine() == db::Engine::SQLite ? held_ : nullptr;
  if (!db) {
    lease.emplace(call_.server.Database().Acquire(call_.connection.Login().user));
    db = &**lease;
  }
  auto insert = db->Prepare(
      QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, "
                     "COD_USUA, COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES (:USU, :HORA, 'A', "
                     ":EMP, :SES, :USU, :PRO, :HORA, :THR, :TXT)"));
  std::optional<db::Transaction> transaction;
  // On a borrowed connection the cached errors are committed together or not at all. On the held
  // one no transaction is opened here: the rows belong to whatever the holder has open.
  if (db != held_) transaction.emplace(*db);
  for (const auto& [text, moment] : cachedErrors_) {
    insert->SetParams(
        {{QStringLiteral("USU"), Variant(User().left(8))},
         {QStringLiteral("HORA"), Variant::FromDate(moment)},
         {QStringLiteral("EMP"), Variant::FromInt16(static_cast<int16_t>(Company()))},
         {QStringLiteral("SES"), Variant::FromInt32(static_cast<int32_t>(tags_.session))},
         {QStringLiteral("PRO"), Variant(Program().left(8))},
         {QStringLiteral("THR"), Variant::FromInt32(tags_.threadId)},
         {QStringLiteral("TXT"), Variant(text)}});
    insert->Execute();
  }
  if (transaction) transaction->Commit();
  // Reached only when the inserts and any commit succeeded; after an exception the errors are
  // still cached for another flush.
  cachedErrors_.clear();
}

// Made on first use, so a process without output parameters adds none to its answer.
TnxParametros& ProcessRun::Salida() {
  if (!salida_) salida_ = std::make_unique<TnxParametros>();
  return *salida_;
}

// Appends the output parameters, then the cancellation mark, then the count. A cancelled run
// without parameters that got through 12 records answers "<%CANCELADO%>" and "<%REGPROC%>12".
void ProcessRun::Answer(VariantList& out) const {
  if (salida_ && salida_->Count() > 0) WriteParams(*salida_, out);
  if (cancelled_) out.emplace_back(QStringLiteral("<%CANCELADO%>"));
  out.emplace_back(QStringLiteral("<%REGPROC%>") + QString::number(processed_));
}

// Clients only read the cancellations (table_rules.cpp): the server writes them with the owner's
// connection, for the caller's own user.
void RecordCancellation(CallContext& call, qint64 session) {
  if (!call.server.HasDatabase()) return;
  // SQLite: a worker's transaction may hold the only write lock; this server's own registry has
  // the request already, and no other server shares an SQLite file.
  if (call.server.Database().DriverId() != QLatin1String("PG")) return;
  Store::Lease db = call.server.Database().AcquireOwner();
  try {
    db->Execute(QStringLiteral("INSERT INTO GN_CAPRO (RMT_IPRO, COD_USUA, FEC_SOLI) VALUES (:SES, "
                               ":USU, :HORA)"),
                {{QStringLiteral("SES"), Variant::FromInt32(static_cast<int32_t>(session))},
                 {QStringLiteral("USU"), Variant(call.connection.Login().user.left(8))},
                 {QStringLiteral("HORA"), Variant::FromDate(rtl::Now())}});
  } catch (const db::SqlError& e) {
    if (e.GetReason() != db::SqlError::Reason::UniqueViolation) throw;  // asked already
  }
}

// Removes the traces of a finished run for the caller's user. A cancellation left behind would
// stop the session's next run at its first look in the database, and an old registry row would add
// its counts to the new ones.
void EndProcessRun(CallContext& call, qint64 session) {
  if (!call.server.HasDatabase()) return;
  Store::Lease db = call.server.Database().AcquireOwner();
  const db::Params key{{QStringLiteral("SES"), Variant::FromInt32(static_cast<int32_t>(session))},
                       {QStringLiteral("USU"), Variant(call.connection.Login().user.left(8))}};
  // Both deletions take effect together, so no one sees the registry row without its cancellation
  // or the reverse.
  db::Transaction transaction(*db);
  db->Execute(QStringLiteral("DELETE FROM GN_CAPRO WHERE RMT_IPRO = :SES AND COD_USUA = :USU"),
              key);
  db->Execute(QStringLiteral("DELETE FROM GN_RGPRO WHERE RMT_IPRO = :SES AND COD_USUA = :USU"),
              key);
  transaction.Commit();
}

namespace {

// Each worker that holds a connection also borrows short ones for its progress; SQLite takes one
// writer at a time.
int GateCapacity(CallContext& call) {
  // With 10 connections the limit is 10 / 2 - 1 = 4: four holders with one short lease each use 8
  // and leave 2 for other calls. With 3 the sum gives 0, and the maximum raises it to 1 so that a
  // worker can still enter.
  return call.server.Database().DriverId() == QLatin1String("SQLITE")
             ? 1
             : std::max(1, call.server.Config().storeConnections / 2 - 1);
}

}  // namespace

// Waits without a time limit. A thread that already has a gate must not ask for another: where the
// capacity is 1 it would wait for itself.
LongLeaseGate::LongLeaseGate(CallContext& call) {
  const int capacity = GateCapacity(call);
  std::unique_lock lock(gateMutex);
  // The condition is tested again at each wake-up, since TryEnter or another worker may have taken
  // the freed place first.
  gateFree.wait(lock, [&] { return gateHeld < capacity; });
  ++gateHeld;
}

// For callers that can do without a place: it returns null at once when the gate is full. The
// default constructor does not count, so the place is taken here, and the destructor gives it back
// as for the waiting constructor.
std::unique_ptr<LongLeaseGate> LongLeaseGate::TryEnter(CallContext& call) {
  const int capacity = GateCapacity(call);
  std::lock_guard lock(gateMutex);
  if (gateHeld >= capacity) return nullptr;
  ++gateHeld;
  return std::unique_ptr<LongLeaseGate>(new LongLeaseGate());
}

LongLeaseGate::~LongLeaseGate() {
  std::lock_guard lock(gateMutex);
  --gateHeld;
  // One place was freed, so waking one waiter is enough.
  gateFree.notify_one();
}

}  // namespace orvane::server
