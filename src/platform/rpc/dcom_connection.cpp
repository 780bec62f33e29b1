/*
 * Holds a client's connection to an application server over gRPC and carries late-bound calls,
 * queries, commands and row changes across it. Connecting looks the class up in the registry,
 * opens a channel and keeps the server's connection id in a Session, which the later requests
 * repeat. Calls obtain that Session through RequireSession, which connects on first use, and
 * failed statuses become exceptions through RaiseStatus. Calls work on a plain reference to the
 * Session, so the connection must not be closed while one is running.
 */
#include "platform/rpc/dcom_connection.h"

#include <QSysInfo>
#include <chrono>
#include <mutex>

#include "platform/rpc/channel.h"
#include "platform/rpc/class_registry.h"
#include "platform/rpc/row_codec.h"
#include "platform/rpc/wire.h"

namespace orvane::rpc {

namespace {

// Counts for each attempt: ConnectChannel may try plain loopback and then TLS, so connecting can
// take nearly twice as long.
constexpr auto kConnectTimeout = std::chrono::seconds(15);

using Stub = wire::AppServer::Stub;
}  // namespace

struct DcomConnection::Session {
  std::shared_ptr<grpc::Channel> channel;
  std::shared_ptr<Stub> stub;
  std::string id;
  // Zero means no beats were started; tickets from StartKeepAlive begin at 1.
  uint64_t keepAlive = 0;
  // Late-bound calls wait on a queue of the connection's own, one call at a time (the server
  // runs a connection's calls one after the other anyway): a queue of its own for every call
  // would hand the connection's socket to a new poller each time.
  std::mutex callMutex;
  grpc::CompletionQueue calls;

  ~Session() {
    // gRPC requires a completion queue to be shut down and emptied before it is destroyed; Next
    // returns false once nothing is left.
    calls.Shutdown();
    void* tag = nullptr;
    bool ok = false;
    while (calls.Next(&tag, &ok)) {
    }
  }
};

DcomConnection::DcomConnection(QObject* owner) : QObject(owner) {}

DcomConnection::~DcomConnection() {
  // The owner frees its connection: the server object goes with it. Errors cannot be reported
  // from here and the server forgets the connection when its lease ends anyway.
  if (session_) {
    // An exception leaving a destructor would end the process, so it is logged instead. The
    // qualified name picks this class's own DoDisconnect, as any derived part is already
    // destroyed.
    try {
      DcomConnection::DoDisconnect();
    } catch (const Exception& e) {
      qWarning("Disconnect on destruction failed: %s", e.what());
    }
  }
}

void DcomConnection::SetComputerName(const QString& name) {
  if (name == computerName_) return;
  // The session belongs to the old computer, so it ends before the name changes. While loading,
  // the value is only stored. If the disconnect raises, the old name stays, but the session is
  // gone already.
  if (!loading_) SetConnected(false);
  computerName_ = name;
}

QString DcomConnection::ServerGUID() const {
  return serverGuid_.HeadIsZero() ? QString() : serverGuid_.ToString();
}

void DcomConnection::SetServerGUID(const QString& guid) {
  if (!loading_) SetConnected(false);
  serverGuid_ = guid.isEmpty() ? Guid() : Guid::FromString(guid);
  if (guid.isEmpty()) return;
  // The program id follows the identifier when the registry knows it; otherwise the stored name
  // stays as it was.
  if (auto entry = ClassRegistry::Instance().FindByClassId(serverGuid_.ToString())) {
    serverName_ = entry->progId;
  }
}

void DcomConnection::SetServerName(const QString& name) {
  if (name == serverName_) return;
  // Outside loading, the identifier follows the name, and a name not registered clears it so that
  // the two never point at different classes. While loading, an identifier already stored is kept.
  if (!loading_) {
    SetConnected(false);
    auto entry = ClassRegistry::Instance().FindByProgId(name);
    serverGuid_ = entry ? Guid::FromString(entry->classId) : Guid();
  }
  serverName_ = name;
}

bool DcomConnection::Connected() const { return session_ != nullptr; }

void DcomConnection::SetConnected(bool value) {
  if (value == Connected()) return;
  if (value) {
    DoConnect();
  } else {
    DoDisconnect();
  }
}

void DcomConnection::DoConnect() {
  std::optional<ClassEntry> entry;
  // The class identifier takes precedence; the program id is tried only when the identifier is
  // null or not registered.
  if (!serverGuid_.IsNull())
    entry = ClassRegistry::Instance().FindByClassId(serverGuid_.ToString());
  if (!entry && !serverName_.isEmpty()) entry = ClassRegistry::Instance().FindByProgId(serverName_);
  if (!entry) {
    throw Exception(QStringLiteral("Class not registered: %1")
                        .arg(serverGuid_.IsNull() ? serverName_ : serverGuid_.ToString()));
  }
  // Built aside and moved into session_ only at the end, so a failed connect leaves the object
  // disconnected and frees the half-made session.
  auto session = std::make_unique<Session>();
  wire::ConnectReply reply;
  const grpc::Status status =
      ConnectChannel(*entry, computerName_, [&](std::shared_ptr<grpc::Channel> channel) {
        // This may run a second time for the TLS attempt: the new channel and stub replace the
        // first pair, and the context is made afresh because gRPC allows one call per context.
        session->channel = std::move(channel);
        session->stub = wire::AppServer::NewStub(session->channel);
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + kConnectTimeout);
        wire::ConnectRequest request;
        request.set_class_id(ToStd(entry->classId));
        request.set_program_id(ToStd(entry->progId));
        request.set_client_computer(ToStd(QSysInfo::machineHostName()));
        return session->stub->Connect(&context, request, &reply);
      });
  if (!status.ok()) RaiseStatus(status);
  session->id = reply.connection_id();
  // Without a lease the server expects no beats, so none are started.
  if (reply.lease_seconds() > 0) {
    session->keepAlive =
        StartKeepAlive(session->stub, session->id, std::chrono::seconds(reply.lease_seconds()));
  }
  session_ = std::move(session);
}

void DcomConnection::DoDisconnect() {
  if (!session_) return;
  // Taking the session out first makes Connected() false even if the call below raises, and frees
  // the session on every way out.
  std::unique_ptr<Session> session = std::move(session_);
  // Stopped before the id is given up, so that no further beats are scheduled for a connection the
  // server has dropped.
  if (session->keepAlive) StopKeepAlive(session->keepAlive);
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
  wire::ConnectionRef ref;
  ref.set_connection_id(session->id);
  wire::Empty reply;
  const grpc::Status status = session->stub->Disconnect(&context, ref, &reply);
  // A server that is gone or already forgot the connection leaves nothing to free.
  if (!status.ok() && status.error_code() != grpc::StatusCode::UNAVAILABLE &&
      status.error_code() != grpc::StatusCode::NOT_FOUND &&
      status.error_code() != grpc::StatusCode::DEADLINE_EXCEEDED) {
    RaiseStatus(status);
  }
}

QString DcomConnection::ConnectionId() const {
  return session_ ? ToQString(session_->id) : QString();
}

DcomConnection::Session& DcomConnection::RequireSession() {
  // Either connects or raises, so the dereference below has a session to work on. The reference
  // lasts until the next disconnect.
  if (!session_) SetConnected(true);
  return *session_;
}

// Connects now, so a failure shows here and not at the first call. The dispatch object asks its
// owner for the session on each call, so it still works after a reconnect.
AppServerDispatch& DcomConnection::AppServer() {
  RequireSession();
  return dispatch_;
}

// --- late-bound calls ----------------------------------------------------------------------------

Variant AppServerDispatch::Call(const QString& method, ArgRefs args) {
  std::vector<Variant*> refs;
  refs.reserve(args.size());
  // Pointers to the caller's own variants, because Invoke writes the server's values back through
  // them.
  for (auto& a : args) refs.push_back(&a.get());
  return Invoke(method, refs.data(), refs.size());
}

Variant AppServerDispatch::Call(const QString& method, VariantList& args) {
  std::vector<Variant*> refs;
  refs.reserve(args.size());
  for (auto& a : args) refs.push_back(&a);
  return Invoke(method, refs.data(), refs.size());
}

Variant AppServerDispatch::Call(const QString& method) { return Invoke(method, nullptr, 0); }

// Sends the arguments by value and then overwrites each with what the server returns, which gives
// the caller by-reference arguments. No deadline is set, so the thread waits as long as the method
// runs.
Variant AppServerDispatch::Invoke(const QString& method, Variant* const* args, size_t count) {
  DcomConnection::Session& session = owner_->RequireSession();
  wire::InvokeRequest request;
  request.set_connection_id(session.id);
  request.set_method(ToStd(method));
  request.mutable_args()->Reserve(static_cast<int>(count));
  for (size_t i = 0; i < count; ++i) ToWire(*args[i], request.add_args());
  grpc::ClientContext context;
  wire::InvokeReply reply;
  grpc::Status status;
  {
    // With one call at a time on the queue, the next event can only be this call's. The lock is
    // held until that event arrives, because gRPC writes into the local reply and status until
    // then.
    std::lock_guard one(session.callMutex);
    auto call = session.stub->AsyncInvoke(&context, request, &session.calls);
    call->Finish(&reply, &status, &reply);
    void* tag = nullptr;
    bool ok = false;
    // The address of reply serves as the tag that identifies this call. Whether the call succeeded
    // is told by status, not by ok.
    if (!session.calls.Next(&tag, &ok) || tag != &reply) {
      throw Exception(QStringLiteral("The call %1 did not complete").arg(method));
    }
  }
  if (!status.ok()) RaiseStatus(status);
  // Checked before anything is written back, so a reply of the wrong length leaves the caller's
  // arguments untouched.
  if (static_cast<size_t>(reply.args_size()) != count) {
    throw Exception(QStringLiteral("The server answered %1 with %2 arguments instead of %3")
                        .arg(method)
                        .arg(reply.args_size())
                        .arg(count));
  }
  for (size_t i = 0; i < count; ++i) *args[i] = FromWire(reply.args(static_cast<int>(i)));
  return FromWire(reply.result());
}

// --- providers -----------------------------------------------------------------------------------

void DcomConnection::ProviderOpen(const ProviderCommand& command, RowSink& sink) {
  Session& session = RequireSession();
  wire::ProviderRequest request;
  ToWire(command, &request);
  request.set_connection_id(session.id);
  grpc::ClientContext context;
  auto reader = session.stub->Open(&context, request);
  wire::OpenReply chunk;
  bool first = true;
  try {
    while (reader->Read(&chunk)) {
      // Field definitions are taken from the first chunk alone, so the sink hears of the fields
      // once and before any rows. A result without rows still delivers its fields.
      if (first) {
        std::vector<FieldDescriptor> fields;
        fields.reserve(static_cast<size_t>(chunk.fields_size()));
        for (const wire::FieldDef& f : chunk.fields()) fields.push_back(FromWire(f));
        sink.Fields(fields);
        first = false;
      }
      if (chunk.rows().row_count() > 0) {
        // This reader covers one chunk, and the next Read reuses the message: the sink has to take
        // its rows before it returns.
        RowReader rows(chunk.rows().data());
        sink.Rows(rows, static_cast<int>(chunk.rows().row_count()));
      }
    }
  } catch (...) {
    // The sink refused the data: stop the stream before the error goes on to the caller.
    context.TryCancel();
    // gRPC wants the stream read to its end before Finish. The status is dropped, since the sink's
    // own exception is the one to report.
    while (reader->Read(&chunk)) {
    }
    (void)reader->Finish();
    throw;
  }
  const grpc::Status status = reader->Finish();
  // Tested before the missing fields, so a server that failed at once is reported with its own
  // error. A failure midway comes after the sink has already received some rows.
  if (!status.ok()) RaiseStatus(status);
  if (first) throw Exception(QStringLiteral("The server sent no field definitions"));
}

OpenedData DcomConnection::ProviderOpenAll(const ProviderCommand& command) {
  struct Collect : RowSink {
    OpenedData data;
    void Fields(const std::vector<FieldDescriptor>& fields) override { data.fields = fields; }
    void Rows(RowReader& reader, int rowCount) override {
      for (int r = 0; r < rowCount; ++r) {
        VariantList row;
        row.reserve(data.fields.size());
        // Cells come in one run, row after row, without separators: with 3 fields and 2 rows, Read
        // is called six times. Reading one too few would shift every value after it.
        for (size_t c = 0; c < data.fields.size(); ++c) row.push_back(reader.Read());
        data.rows.push_back(std::move(row));
      }
    }
  } collect;
  ProviderOpen(command, collect);
  // A member of a local is not moved on return by itself; without the move all rows would be
  // copied.
  return std::move(collect.data);
}

qint64 DcomConnection::ProviderExecute(const ProviderCommand& command) {
  Session& session = RequireSession();
  wire::ProviderRequest request;
  ToWire(command, &request);
  request.set_connection_id(session.id);
  grpc::ClientContext context;
  wire::ExecuteReply reply;
  // One request and one reply with no deadline: a long command holds the calling thread until the
  // server answers.
  const grpc::Status status = session.stub->Execute(&context, request, &reply);
  if (!status.ok()) RaiseStatus(status);
  return reply.rows_affected();
}

ApplyResult DcomConnection::ProviderApplyUpdates(const ProviderCommand& command, const Delta& delta,
                                                 int maxErrors) {
  Session& session = RequireSession();
  grpc::ClientContext context;
  wire::ApplyUpdatesReply reply;
  auto writer = session.stub->ApplyUpdates(&context, &reply);

  wire::ApplyUpdatesRequest message;
  // Command, connection id, field names and error limit go in the first message only; the Clear
  // after each flush leaves later ones with just rows.
  ToWire(command, message.mutable_request());
  message.mutable_request()->set_connection_id(session.id);
  for (const QString& f : delta.fields) message.add_fields(ToStd(f));
  message.set_max_errors(maxErrors);

  const size_t width = static_cast<size_t>(delta.fields.size());
  auto flush = [&] { return writer->Write(message); };
  bool open = true;
  RowWriter out(message.mutable_rows()->mutable_values()->mutable_data());
  for (size_t r = 0; r < delta.rows.size() && open; ++r) {
    const DeltaRow& row = delta.rows[r];
    wire::DeltaRows* rows = message.mutable_rows();
    // A plain numeric cast, so the values of ChangeKind and the wire enumeration must stay the
    // same.
    rows->add_kinds(static_cast<wire::ChangeKind>(row.kind));
    auto put = [&](const VariantList& values) {
      // Rows shorter than the field list are padded with empty variants, so each image has exactly
      // width cells and the cells after it stay aligned.
      for (size_t c = 0; c < width; ++c) out.Write(c < values.size() ? values[c] : Variant());
    };
    // An insert carries only new values, a delete only old ones, and other kinds the old followed
    // by the new. With 3 fields that is 3, 3 and 6 cells; the kind tells the server how many to
    // read.
    if (row.kind != ChangeKind::Insert) put(row.original);
    if (row.kind != ChangeKind::Delete) put(row.current);
    // Counts changes, not images: an update adds one although it writes two sets of values.
    rows->mutable_values()->set_row_count(rows->values().row_count() + 1);
    // The last row never flushes here, so it travels in the message marked last below. An empty
    // delta still sends that one message, with the command in it.
    if (out.Size() >= kChunkBytes && r + 1 < delta.rows.size()) {
      out.Finish();
      // False means the stream is broken: the loop ends, nothing more is written, and Finish gives
      // the reason.
      open = flush();
      message.Clear();
      // The writer has to be pointed at the new chunk's buffer after the message is cleared and
      // before the next row.
      out.Restart(message.mutable_rows()->mutable_values()->mutable_data());
    }
  }
  out.Finish();
  message.set_last(true);
  if (open) flush();
  writer->WritesDone();
  const grpc::Status status = writer->Finish();
  // A failed status concerns the whole call; errors of single rows arrive in the reply and are
  // returned, not raised.
  if (!status.ok()) RaiseStatus(status);
  ApplyResult result;
  result.applied = reply.applied();
  for (const wire::UpdateError& e : reply.errors()) {
    result.errors.push_back(
        {e.row(), static_cast<ChangeKind>(e.kind()), e.error_code(), ToQString(e.message())});
  }
  return result;
}

}  // namespace orvane::rpc
