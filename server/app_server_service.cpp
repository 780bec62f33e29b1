/*
 * Answers the gRPC calls of the suite's clients. Connect checks the class asked for and hands out
 * a connection id; the other calls find their connection by that id. Invoke runs registered
 * methods, the login among them, while Open, Execute and ApplyUpdates pass a logged-in client's
 * requests to the provider functions. Work on a connection runs under its call mutex, one call at
 * a time, and Guarded turns exceptions into error replies. Open sends its rows through
 * ChunkStream, which lets reading and sending overlap.
 */
#include "app_server_service.h"

#include <QUrl>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "log.h"
#include "platform/rpc/channel.h"
#include "platform/rpc/class_registry.h"
#include "platform/rpc/wire.h"
#include "providers.h"
#include "server_context.h"
#include "watchdog.h"

namespace orvane::server {

namespace {

using grpc::StatusCode;
using rpc::ErrorStatus;
using rpc::ToQString;

// One answer for an id that finds nothing; the reasons are listed in the text because the lookup
// does not tell them apart.
grpc::Status UnknownConnection() {
  return ErrorStatus(StatusCode::NOT_FOUND,
                     QStringLiteral("Unknown connection: the server does not know it (it was "
                                    "closed, it expired, or the server restarted)"));
}

grpc::Status TooLarge(size_t bytes, int limitKb) {
  return ErrorStatus(StatusCode::RESOURCE_EXHAUSTED,
                     QStringLiteral("The request is too large (%1 bytes): before a login the "
                                    "server takes at most %2 KB")
                         .arg(bytes)
                         .arg(limitKb));
}

// The client's address as the transport has it: "ipv4:10.0.0.7:52144" gives "10.0.0.7".
QString PeerAddress(const std::string& peer) {
  // The text is "kind:rest". An IPv6 address has colons of its own, so the port is cut at the last
  // one: "ipv6:[::1]:52144" gives "[::1]", then "::1" without brackets. Decoding turns the "%25"
  // before a zone name back into "%". Other kinds return the rest as it is, and a text without a
  // colon comes back whole.
  QString p = ToQString(peer);
  const qsizetype scheme = p.indexOf(QLatin1Char(':'));
  if (scheme < 0) return p;
  const QString kind = p.left(scheme);
  p = p.mid(scheme + 1);
  if (kind == QLatin1String("ipv4")) return p.left(p.lastIndexOf(QLatin1Char(':')));
  if (kind == QLatin1String("ipv6")) {
    p = p.left(p.lastIndexOf(QLatin1Char(':')));
    if (p.startsWith(QLatin1Char('['))) p = p.mid(1, p.size() - 2);
    return QUrl::fromPercentEncoding(p.toUtf8());
  }
  return p;
}

grpc::Status NotLoggedIn() {
  return ErrorStatus(StatusCode::FAILED_PRECONDITION,
                     QStringLiteral("Not logged in: call ProgramLogin first"));
}

// Runs `body` and turns what it raises into an error reply, so that no request stops the server.
template <typename Body>
grpc::Status Guarded(const char* what, Body&& body) {
  try {
    return body();
  } catch (const Exception& e) {
    qCInfo(lcServer, "%s failed: %s", what, e.what());
    return ErrorStatus(e);
  } catch (const std::exception& e) {
    qCWarning(lcServer, "%s failed: %s", what, e.what());
    return ErrorStatus(StatusCode::INTERNAL, QString::fromUtf8(e.what()));
  }
}

// Writes the chunks of an opened result, from the second one on a thread of its own: reading the
// next rows from the database goes on while a chunk is on its way. Chunks keep their order.
class ChunkStream {
 public:
  ChunkStream(grpc::ServerContext* context, grpc::ServerWriter<wire::OpenReply>* writer,
              std::chrono::seconds stall)
      : context_(context), writer_(writer), stall_(stall) {}
  // After a completed Finish there is no thread left and this does nothing more. Otherwise the
  // thread must be joined before the members go: it uses them and the call's writer, and
  // destroying a joinable std::thread ends the process. The join waits for a write already under
  // way.
  ~ChunkStream() {
    {
      std::lock_guard lock(mutex_);
      abandoned_ = true;  // an error left the producer: what is queued goes nowhere
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Takes the chunk's content; the chunk comes back with the content of an earlier one, whose
  // buffers the next chunk reuses.
  void Send(wire::OpenReply& chunk) {
    // No thread yet: the first chunk is written right here and comes back with its own content
    // still in it. The second call starts the thread, and from then on the writer belongs to it.
    // The caller must therefore clear the chunk before refilling it.
    if (!thread_.joinable()) {
      if (!sentFirst_) {  // most results are one chunk: no thread for them
        sentFirst_ = true;
        if (!Write(chunk)) Stopped();
        return;
      }
      thread_ = std::thread([this] { Run(); });
    }
    std::unique_lock lock(mutex_);
    // Holds the database reader back when the client is slower. The chunk being written has
    // already left the queue, so with kInFlight at 2 up to three are in memory on their way.
    changed_.wait(lock, [&] { return failed_ || queue_.size() < kInFlight; });
    if (failed_) Stopped();
    std::unique_ptr<wire::OpenReply> message;
    if (spare_.empty()) {
      message = std::make_unique<wire::OpenReply>();
    } else {
      message = std::move(spare_.back());
      spare_.pop_back();
    }
    // Swapping hands over the content without copying the rows and leaves the spare message's
    // buffers with the caller.
    message->Swap(&chunk);
    queue_.push_back(std::move(message));
    changed_.notify_all();
  }

  // Waits until every chunk is written; raises when the client stopped reading. Once it has
  // returned, later calls return at once.
  void Finish() {
    // Nothing is pending without a thread: either one chunk at most was sent, directly, or an
    // earlier Finish has joined it.
    if (!thread_.joinable()) return;
    {
      std::unique_lock lock(mutex_);
      closing_ = true;
      changed_.notify_all();
      // An empty queue does not mean the last chunk is written, since Run takes it out before
      // writing. The join below waits for that write, and after it failed_ can be read without the
      // lock.
      changed_.wait(lock, [&] { return failed_ || queue_.empty(); });
    }
    thread_.join();
    if (failed_) Stopped();
  }

 private:
  static constexpr size_t kInFlight = 2;

  // A client that takes none of a chunk for the stall limit is cut off: its call gives its
  // database connection back.
  bool Write(const wire::OpenReply& chunk) {
    // A call already cancelled is not written to; the false travels back as failed_ and stops the
    // producer.
    if (context_->IsCancelled()) return false;
    grpc::ServerContext* context = context_;
    // The scope lasts for one write, so the limit starts anew with each chunk and a long result
    // may take far longer in total.
    Watchdog::Scope limit(stall_, [context] { context->TryCancel(); });
    return writer_->Write(chunk);
  }
  [[noreturn]] static void Stopped() {
    throw Exception(QStringLiteral("The client stopped reading"));
  }

  // The writer thread. It ends in three ways: at once when abandoned, after a failed write, or
  // when closing_ is set and the queue has run empty. Chunks still queued at closing are written
  // first.
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return abandoned_ || closing_ || !queue_.empty(); });
      if (abandoned_ || queue_.empty()) return;
      std::unique_ptr<wire::OpenReply> message = std::move(queue_.front());
      queue_.pop_front();
      // The lock is released for the slow write, so that Send can queue the next chunk meanwhile.
      // The message is out of the queue by then and belongs to this thread alone.
      lock.unlock();
      const bool ok = Write(*message);
      lock.lock();
      spare_.push_back(std::move(message));
      if (!ok) {
        // Wakes a producer waiting in Send or Finish, which would otherwise wait for room that no
        // one makes any more.
        failed_ = true;
        changed_.notify_all();
        return;
      }
      changed_.notify_all();
    }
  }

  grpc::ServerContext* context_;
  grpc::ServerWriter<wire::OpenReply>* writer_;
  std::chrono::seconds stall_;
  // Used by the producer's thread only, so it needs no lock.
  bool sentFirst_ = false;
  std::mutex mutex_;
  // Shared by both sides: the producer waits on it for room or an empty queue, the writer for a
  // chunk or the end.
  std::condition_variable changed_;
  std::deque<std::unique_ptr<wire::OpenReply>> queue_;
  // Written messages, kept with their old content for Send to swap out.
  std::vector<std::unique_ptr<wire::OpenReply>> spare_;
  // Finish sets closing_ (write what is left, then end), the destructor abandoned_ (end without
  // it), and the writer thread failed_. All three change under mutex_.
  bool closing_ = false;
  bool failed_ = false;
  bool abandoned_ = false;
  std::thread thread_;
};

// One object serves calls on many threads at once, so it holds no state of a call; what lasts
// between calls lives in the ServerContext and its connections.
class AppServerService final : public wire::AppServer::Service {
 public:
  explicit AppServerService(ServerContext& server) : server_(server) {}

  grpc::Status Connect(grpc::ServerContext* context, const wire::ConnectRequest* request,
                       wire::ConnectReply* reply) override {
    // No one is logged in yet at Connect, so the smaller login limit applies to every request
    // here.
    if (request->ByteSizeLong() > LoginMessageBytes()) {
      return TooLarge(request->ByteSizeLong(), server_.Config().limits.loginMessageKb);
    }
    const QString classId = ToQString(request->class_id());
    const QString progId = ToQString(request->program_id());
    auto entry = rpc::ClassRegistry::Instance().FindByClassId(classId);
    // The program id counts only when no class id was sent; an unknown class id is refused even if
    // the program id would match.
    if (!entry && classId.isEmpty()) entry = rpc::ClassRegistry::Instance().FindByProgId(progId);
    if (!entry || entry->servedBy != rpc::ServedBy::AppServer) {
      return ErrorStatus(StatusCode::NOT_FOUND,
                         QStringLiteral("Class not registered on this server: %1")
                             .arg(classId.isEmpty() ? progId : classId));
    }
    const QString peer = PeerAddress(context->peer());
    auto connection = server_.Connections().Create(peer);
    if (!connection) {
      qCInfo(lcServer, "connect refused to %s: too many without a login", qPrintable(peer));
      return ErrorStatus(StatusCode::RESOURCE_EXHAUSTED,
                         QStringLiteral("Too many connections without a login from %1: try again "
                                        "later")
                             .arg(peer));
    }
    // Logs the first eight characters of the id, enough to match lines; the whole id is what names
    // the connection in later calls.
    qCInfo(lcServer, "connect %s from %s at %s (%zu open)", connection->Id().substr(0, 8).c_str(),
           request->client_computer().c_str(), qPrintable(peer), server_.Connections().Count());
    reply->set_connection_id(connection->Id());
    reply->set_lease_seconds(static_cast<uint32_t>(server_.Connections().Lease().count()));
    reply->set_server_name(rpc::ToStd(server_.Config().serverName));
    return grpc::Status::OK;
  }

  grpc::Status Disconnect(grpc::ServerContext*, const wire::ConnectionRef* request,
                          wire::Empty*) override {
    if (!server_.Connections().Remove(request->connection_id())) return UnknownConnection();
    qCInfo(lcServer, "disconnect %s", request->connection_id().substr(0, 8).c_str());
    return grpc::Status::OK;
  }

  grpc::Status KeepAlive(grpc::ServerContext*, const wire::ConnectionRef* request,
                         wire::Empty*) override {
    return server_.Connections().Find(request->connection_id()) ? grpc::Status::OK
                                                                : UnknownConnection();
  }

  grpc::Status Invoke(grpc::ServerContext*, const wire::InvokeRequest* request,
                      wire::InvokeReply* reply) override {
    auto connection = server_.Connections().Find(request->connection_id());
    if (!connection) return UnknownConnection();
    // This early test runs without the call mutex and so asks LoggedIn(), not Login(), which is
    // read under the mutex below.
    if (!connection->LoggedIn() && request->ByteSizeLong() > LoginMessageBytes()) {
      return TooLarge(request->ByteSizeLong(), server_.Config().limits.loginMessageKb);
    }
    const QString name = ToQString(request->method());
    const MethodRegistry::Entry* method = server_.Methods().Find(name);
    if (!method) {
      return ErrorStatus(StatusCode::UNIMPLEMENTED,
                         QStringLiteral("Unknown method '%1' of the application server").arg(name));
    }
    // A negative argCount accepts any number of arguments.
    if (method->options.argCount >= 0 && request->args_size() != method->options.argCount) {
      return ErrorStatus(StatusCode::INVALID_ARGUMENT,
                         QStringLiteral("%1 takes %2 arguments, not %3")
                             .arg(method->name)
                             .arg(method->options.argCount)
                             .arg(request->args_size()));
    }
    std::lock_guard call(connection->CallMutex());
    // Checked once the mutex is held, because a call that was ahead in line may have logged the
    // user in or out.
    if (!method->options.beforeLogin && !connection->Login().loggedIn) return NotLoggedIn();
    const grpc::Status status = Guarded(request->method().c_str(), [&] {
      VariantList args;
      args.reserve(static_cast<size_t>(request->args_size()));
      for (const wire::Variant& a : request->args()) args.push_back(rpc::FromWire(a));
      CallContext context{*connection, server_};
      const Variant result = method->handler(context, args);
      rpc::ToWire(result, reply->mutable_result());
      // The handler gets the argument list itself and may change it; the whole list goes back, in
      // order, so the caller sees the changed values.
      for (const Variant& a : args) rpc::ToWire(a, reply->add_args());
      return grpc::Status::OK;
    });
    // Runs after a failed handler too, since Guarded returns a status instead of raising, and
    // still under the mutex. It makes the new state visible to the checks that do not take it.
    connection->PublishSession();  // a login or its end
    return status;
  }

  grpc::Status Open(grpc::ServerContext* context, const wire::ProviderRequest* request,
                    grpc::ServerWriter<wire::OpenReply>* writer) override {
    return WithProvider(request->connection_id(), "Open", [&](CallContext& call) {
      // Lives inside the guarded body: when the provider raises, the stream's thread is stopped
      // and joined before the error becomes the reply.
      ChunkStream stream(context, writer, StallLimit());
      // The second callback lets the provider wait for its chunks to be written at a moment it
      // chooses. The Finish after it covers a provider that did not call it and otherwise returns
      // at once.
      ProviderOpen(
          call, rpc::FromWire(*request), [&](wire::OpenReply& chunk) { stream.Send(chunk); },
          [&] { stream.Finish(); });
      stream.Finish();
      return grpc::Status::OK;
    });
  }

  grpc::Status Execute(grpc::ServerContext*, const wire::ProviderRequest* request,
                       wire::ExecuteReply* reply) override {
    return WithProvider(request->connection_id(), "Execute", [&](CallContext& call) {
      reply->set_rows_affected(ProviderExecute(call, rpc::FromWire(*request)));
      return grpc::Status::OK;
    });
  }

  grpc::Status ApplyUpdates(grpc::ServerContext* context,
                            grpc::ServerReader<wire::ApplyUpdatesRequest>* reader,
                            wire::ApplyUpdatesReply* reply) override {
    // The whole delta arrives before the database is touched: a client that stops half way
    // holds no transaction and no connection, only its own call, and that for the stall limit.
    std::vector<wire::ApplyUpdatesRequest> delta(1);
    {
      // The braces end this limit with the first read, so the checks that follow are not timed.
      Watchdog::Scope limit(StallLimit(), [context] { context->TryCancel(); });
      if (!reader->Read(&delta.front())) {
        return ErrorStatus(StatusCode::INVALID_ARGUMENT, QStringLiteral("Empty update request"));
      }
    }
    auto connection = server_.Connections().Find(delta.front().request().connection_id());
    if (!connection) return UnknownConnection();
    // Login is checked after the first message, before the rest is taken in. The call mutex is not
    // held while reading, so a slow sender does not block other calls on its connection.
    if (!connection->LoggedIn()) return NotLoggedIn();
    // All of it together stays within a few of the largest messages.
    const size_t most = size_t(server_.Config().limits.maxMessageKb) * 1024 * 4;
    size_t bytes = delta.front().ByteSizeLong();
    // A delta of one message has last() set on it and skips the loop.
    while (!delta.back().last()) {
      wire::ApplyUpdatesRequest next;
      // A new limit for each message: a long delta may go on as long as its parts keep coming.
      Watchdog::Scope limit(StallLimit(), [context] { context->TryCancel(); });
      if (!reader->Read(&next)) {
        // The client went away in the middle of its delta: none of it stays.
        return ErrorStatus(StatusCode::CANCELLED,
                           QStringLiteral("The update request ended before its last rows: "
                                          "nothing was applied"));
      }
      bytes += next.ByteSizeLong();
      // Tested before the message is stored, so the list stays within the limit. With maxMessageKb
      // at 4096 that is 4096 * 1024 * 4 = 16777216 bytes, reported as 16 MB.
      if (bytes > most) {
        return ErrorStatus(StatusCode::RESOURCE_EXHAUSTED,
                           QStringLiteral("The update request is too large: the server takes at "
                                          "most %1 MB of changes at once")
                               .arg(most / (1024 * 1024)));
      }
      delta.push_back(std::move(next));
    }
    // Looks the connection up and checks the login again, as either may have ended while the rows
    // were arriving. The id of the first message counts for the whole delta.
    return WithProvider(delta.front().request().connection_id(), "ApplyUpdates",
                        [&](CallContext& call) {
                          ProviderApplyUpdates(call, delta, reply);
                          return grpc::Status::OK;
                        });
  }

 private:
  // Widened to size_t before multiplying, so the product is not computed in int: 64 KB gives
  // 65536.
  size_t LoginMessageBytes() const { return size_t(server_.Config().limits.loginMessageKb) * 1024; }
  std::chrono::seconds StallLimit() const {
    return std::chrono::seconds(server_.Config().limits.stallTimeout);
  }

  // The frame shared by the provider calls: find the connection, take its mutex, require a login,
  // run the body guarded. Unlike Invoke it does not publish the session afterwards. `connection`
  // is declared before the lock, so the mutex is released before this handle to its owner goes.
  template <typename Body>
  grpc::Status WithProvider(const std::string& id, const char* what, Body&& body) {
    auto connection = server_.Connections().Find(id);
    if (!connection) return UnknownConnection();
    std::lock_guard call(connection->CallMutex());
    if (!connection->Login().loggedIn) return NotLoggedIn();
    return Guarded(what, [&] {
      CallContext context{*connection, server_};
      return body(context);
    });
  }

  ServerContext& server_;
};

}  // namespace

// The service keeps a reference to `server`, which must outlive it.
std::unique_ptr<grpc::Service> MakeAppServerService(ServerContext& server) {
  return std::make_unique<AppServerService>(server);
}

}  // namespace orvane::server
