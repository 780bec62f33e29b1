#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "method_registry.h"
#include "platform/rtl/date_time.h"
#include "platform/variant/variant.h"

namespace orvane {
class TnxParametros;
class TnxDevLog;
}  // namespace orvane

namespace orvane::db {
class Connection;
}

namespace orvane::server {

// What a worker of a remote process sends after its data-in ("<%__THREADID%>" and the rest).
struct WorkerTags {
  int threadId = 0;
  qint64 session = 0;
  int idxMinimo = 0;
  int idxMaximo = 0;
  bool debugMode = false;
  QString sql;
  bool trx = false;
  int progressBuffer = 1;
  bool logCache = false;
  QString xmlData;  // "<%__XMLDADA%>": the worker's records, when the client sends them
};
WorkerTags ReadWorkerTags(const VariantList& data);

// The records of a worker's range: their columns and values.
struct WorkerRecords {
  QStringList columns;
  std::vector<VariantList> rows;
  int Column(const QString& name) const;  // -1 when missing
};

// One worker's run of a server process: its tags, parameters, records, progress in the process
// registry (GN_RGPRO), cancellation and errors (GN_DLOGE). The state that the workers of a run
// share is in the database, so that they may be served by several servers.
class ProcessRun {
 public:
  ProcessRun(CallContext& call, const VariantList& data);
  ~ProcessRun();

  const WorkerTags& Tags() const { return tags_; }
  qint64 Session() const { return tags_.session; }
  int Company() const;
  const QString& User() const;
  const QString& Program() const;
  TnxParametros& Params();
  TnxDevLog& Log();
  CallContext& Call() { return call_; }

  // The range's records: the XML data when sent, else the query's rows sorted by the key fields
  // (";"-separated, the order of the client's copy), numbered from 1.
  WorkerRecords Records(const QString& keyFields);
  // Adds the range's size to the run's total.
  void Start(int records, const QString& description);
  // One record done: shown as the last processed every progress buffer (and at most four times a
  // second).
  void Processed(double code, const QString& name);
  // Writes what the buffer still holds.
  void FlushProgress();
  // True once the session's cancellation was asked for: asked on this server, at once; on
  // another one, looked up in the database at most every 200 ms.
  bool CancelRequested();
  bool Cancelled() const { return cancelled_; }
  int Count() const { return processed_; }
  // An error of one record: to the call's error log and GN_DLOGE (with "<%__LOGCACHE%>1" the
  // rows wait for FlushErrors, which writes them together).
  void AddError(const QString& text, const QString& key);
  void FlushErrors();
  int Errors() const { return errors_; }

  // Named parameters the worker answers with (written before the tags when there are any).
  TnxParametros& Salida();
  // With "<%__TRX%>" the worker's statements run on one connection inside one transaction. SQLite
  // has one writer at a time: there the run's progress and errors go inside it too.
  void UseTransaction(db::Connection* held) { held_ = held; }
  // The worker's data-out: its named parameters, then the tags the client reads.
  void Answer(VariantList& out) const;

 private:
  void WriteProgress(double code, const QString& name, int delta);
  CallContext& call_;
  WorkerTags tags_;
  int processed_ = 0;
  int pending_ = 0;
  int errors_ = 0;
  double lastCode_ = 0;
  QString lastName_;
  bool cancelled_ = false;
  std::chrono::steady_clock::time_point lastCheck_{};
  uint64_t seenRequests_ = 0;
  std::chrono::steady_clock::time_point lastProgress_{};
  std::unique_ptr<TnxParametros> salida_;
  db::Connection* held_ = nullptr;
  std::vector<std::pair<QString, rtl::DateTime>> cachedErrors_;
};

// A named process of the server, run once by each worker. It answers 0 for success.
using ServerProcess = std::function<int(ProcessRun& run, QString& error)>;

struct ServerProcessDef {
  QString name;
  QString program;  // the program whose Procesar runs it; empty: reached by name only
  ServerProcess run;
};

// The process for a program, or by its name.
const ServerProcessDef* FindServerProcess(const QString& nameOrProgram, bool byProgram);

// The demo process of the costs module (demo_process.cpp).
ServerProcessDef DemoCostsProcess();

// Cancellation and end of a run, kept in the database (GN_CAPRO, GN_RGPRO).
void RecordCancellation(CallContext& call, qint64 session);
void EndProcessRun(CallContext& call, qint64 session);

// Limits the workers that hold a database connection for their whole run, so that the others
// and the progress reads always find one.
class LongLeaseGate {
 public:
  // Waits for a place (a worker in a transaction needs one).
  explicit LongLeaseGate(CallContext& call);
  // A place when one is free now, else null (the worker then borrows a connection per record).
  static std::unique_ptr<LongLeaseGate> TryEnter(CallContext& call);
  LongLeaseGate(const LongLeaseGate&) = delete;
  LongLeaseGate& operator=(const LongLeaseGate&) = delete;
  ~LongLeaseGate();

 private:
  LongLeaseGate() = default;
};

}  // namespace orvane::server
