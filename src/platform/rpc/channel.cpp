#include "platform/rpc/channel.h"

#include <absl/synchronization/mutex.h>
#include <QFile>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"

namespace orvane::rpc {

namespace {

std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}
QString& RootCertificatesFile() {
  static QString path;
  return path;
}

using Stub = wire::AppServer::Stub;

// Tells the servers that this process still holds its connections, as the distributed-COM
// pinging did: a client that ends without disconnecting is forgotten once its lease runs out.
class KeepAlive {
 public:
  static KeepAlive& Instance() {
    static KeepAlive instance;
    return instance;
  }

  uint64_t Add(std::shared_ptr<Stub> stub, std::string id, std::chrono::seconds lease) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    // Three beats per lease: one lost beat does not cost the connection.
    const auto interval = std::max<std::chrono::milliseconds>(
        std::chrono::milliseconds(100),
        std::chrono::duration_cast<std::chrono::milliseconds>(lease) / 3);
    const uint64_t ticket = ++last_;
    entries_[ticket] = {std::move(stub), std::move(id), interval, Clock::now() + interval};
    wake_.notify_all();
    return ticket;
  }

  void Remove(uint64_t ticket) {
    std::lock_guard lock(mutex_);
    entries_.erase(ticket);
  }

  ~KeepAlive() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::shared_ptr<Stub> stub;
    std::string id;
    std::chrono::milliseconds interval;
    Clock::time_point next;
  };

  void Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      auto next = Clock::now() + std::chrono::seconds(60);
      std::vector<std::pair<std::shared_ptr<Stub>, std::string>> due;
      const auto now = Clock::now();
      for (auto& [ticket, e] : entries_) {
        if (e.next <= now) {
          due.emplace_back(e.stub, e.id);
          e.next = now + e.interval;
        }
        next = std::min(next, e.next);
      }
      if (!due.empty()) {
        lock.unlock();
        for (auto& [stub, id] : due) {
          grpc::ClientContext context;
          context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
          wire::ConnectionRef ref;
          ref.set_connection_id(id);
          wire::Empty reply;
          // A missed beat is not an error: the next call on the connection reports the problem.
          (void)stub->KeepAlive(&context, ref, &reply);
        }
        lock.lock();
        continue;
      }
      wake_.wait_until(lock, next);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<uint64_t, Entry> entries_;
  uint64_t last_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

uint64_t StartKeepAlive(std::shared_ptr<wire::AppServer::Stub> stub, std::string id,
                        std::chrono::seconds lease) {
  return KeepAlive::Instance().Add(std::move(stub), std::move(id), lease);
}

void StopKeepAlive(uint64_t ticket) { KeepAlive::Instance().Remove(ticket); }

void SetTlsRootCertificatesFile(const QString& path) {
  std::lock_guard lock(SettingsMutex());
  RootCertificatesFile() = path;
}

QString TlsRootCertificatesFile() {
  std::lock_guard lock(SettingsMutex());
  return RootCertificatesFile();
}

void PrepareGrpcRuntime() {
  static std::once_flag once;
  std::call_once(once, [] {
    // gRPC's default poller on Linux lets one thread at a time wait on every socket of the
    // process and hand what arrives to the others: with many connections busy at once (a
    // server's clients, the worker threads of a remote process) that thread is the bottleneck.
    // With poll each waiting thread watches its own sockets. An explicit setting stays.
    setenv("GRPC_POLL_STRATEGY", "poll", 0);
    // The system's Abseil keeps its debug checks, and its lock-order tracking takes one lock of
    // the whole process around every lock gRPC takes: parallel calls queue on it.
    absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  });
}

std::vector<std::pair<const char*, int>> LeanStackArguments() {
  return {
      // Leaves out per-message compression (neither end compresses), the message size limits
      // (there are none) and the idle timer (the keep-alive beats keep the connection busy)...
      {GRPC_ARG_MINIMAL_STACK, 1},
      // ... but not the deadlines that connecting and disconnecting set.
      {GRPC_ARG_ENABLE_DEADLINE_CHECKS, 1},
      {GRPC_ARG_ENABLE_CHANNELZ, 0},
  };
}

std::shared_ptr<grpc::Channel> MakeChannel(const QString& endpoint, bool tls) {
  PrepareGrpcRuntime();
  grpc::ChannelArguments args;
  for (const auto& [name, value] : LeanStackArguments()) args.SetInt(name, value);
  // Nothing is retried: a call that fails tells its caller, which knows whether to try again.
  args.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
  args.SetMaxReceiveMessageSize(-1);
  args.SetMaxSendMessageSize(-1);
  // A connection of its own per channel: parallel clients must not queue on one socket.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  // Opened rows stream in chunks: a wide receive window keeps the server writing.
  args.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, 16 * 1024 * 1024);
  QString host;
  int port = 0;
  std::shared_ptr<grpc::ChannelCredentials> credentials;
  if (!tls && SplitHostPort(endpoint, &host, &port) && IsLoopbackHost(host)) {
    credentials = grpc::InsecureChannelCredentials();
  } else {
    grpc::SslCredentialsOptions tls;
    const QString caFile = TlsRootCertificatesFile();
    if (!caFile.isEmpty()) {
      QFile f(caFile);
      if (!f.open(QIODevice::ReadOnly)) {
        throw Exception(QStringLiteral("Cannot read the certificate authorities file %1: %2")
                            .arg(caFile, f.errorString()));
      }
      tls.pem_root_certs = f.readAll().toStdString();
    }
    credentials = grpc::SslCredentials(tls);
  }
  return grpc::CreateCustomChannel(ToStd(endpoint), credentials, args);
}

grpc::Status ConnectChannel(
    const ClassEntry& entry, const QString& computerName,
    const std::function<grpc::Status(std::shared_ptr<grpc::Channel>)>& connect) {
  const QString endpoint = ClassRegistry::Endpoint(entry, computerName);
  grpc::Status status = connect(MakeChannel(endpoint));  // first: it prepares gRPC
  QString host;
  int port = 0;
  if (status.error_code() != grpc::StatusCode::UNAVAILABLE ||
      !SplitHostPort(endpoint, &host, &port) || !IsLoopbackHost(host)) {
    return status;
  }
  QString named;
  int namedPort = 0;
  if (entry.servedBy == ServedBy::Bridge || !SplitHostPort(computerName, &named, &namedPort) ||
      named.trimmed().isEmpty()) {
    named = QStringLiteral("localhost");
  }
  if (named.contains(QLatin1Char(':'))) named = QLatin1Char('[') + named + QLatin1Char(']');
  return connect(MakeChannel(named.trimmed() + QLatin1Char(':') + QString::number(port), true));
}

grpc::Status ErrorStatus(grpc::StatusCode code, const QString& message, ErrorKind kind) {
  std::string details;
  if (kind == ErrorKind::Database) details = kKindDatabase;
  if (kind == ErrorKind::Conversion) details = kKindConversion;
  return grpc::Status(code, message.toStdString(), details);
}

grpc::Status ErrorStatus(const Exception& error) {
  return ErrorStatus(grpc::StatusCode::UNKNOWN, error.Message(), error.Kind());
}

void RaiseStatus(const grpc::Status& status) {
  QString message = ToQString(status.error_message());
  if (message.isEmpty())
    message = QStringLiteral("Remote call failed (code %1)").arg(status.error_code());
  if (status.error_details() == kKindDatabase) throw DatabaseError(message);
  if (status.error_details() == kKindConversion) throw ConvertError(message);
  throw Exception(message);
}

}  // namespace orvane::rpc
