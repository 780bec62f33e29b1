#include "server_runner.h"

#include <netdb.h>

#include <grpcpp/grpcpp.h>
#include <signal.h>
#include <sys/stat.h>

#include <QFile>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "connection_registry.h"
#include "log.h"
#include "platform/rpc/channel.h"
#include "platform/rpc/class_registry.h"

namespace orvane::server {

namespace {

bool ReadFile(const QString& path, std::string* out) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  *out = f.readAll().toStdString();
  return true;
}

}  // namespace

QString LogLine(const QString& message) {
  QString line;
  line.reserve(message.size());
  for (const QChar c : message) {
    const char16_t u = c.unicode();
    if (u == u'\n') {
      line += QLatin1String("\\n");
    } else if (u == u'\r') {
      line += QLatin1String("\\r");
    } else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029) {
      line +=
          QStringLiteral("\\x%1").arg(static_cast<int>(u), u > 0xff ? 4 : 2, 16, QLatin1Char('0'));
    } else {
      line += c;
    }
  }
  return line;
}

void PrepareServerProcess() {
  BlockStopSignals();
  // The database, its journals, the reports and their folders: readable by this user only.
  umask(077);
  qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        const QByteArray line = LogLine(qFormatLogMessage(type, context, text)).toLocal8Bit();
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
        if (type == QtFatalMsg) std::abort();
      });
}

void BlockStopSignals() {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

namespace {

// HOST:PORT with the port written out, "[v6]:PORT" for IPv6.
bool HasPort(const QString& address) {
  const QString t = address.trimmed();
  const qsizetype colon = t.lastIndexOf(u':');
  return colon > 0 && colon + 1 < t.size() && (t.count(u':') == 1 || t[colon - 1] == u']');
}

// An IP address, or a name this computer resolves.
bool IsAddress(const QString& host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0) return false;
  freeaddrinfo(found);
  return true;
}

}  // namespace

QString ListenProblem(const ListenOptions& options) {
  QString host;
  int port = 0;
  const QString invalid =
      QStringLiteral("invalid listen address '%1': expected HOST:PORT").arg(options.address);
  if (!rpc::SplitHostPort(options.address, &host, &port) || host.isEmpty() ||
      !HasPort(options.address)) {
    return invalid;
  }
  const bool loopback = rpc::IsLoopbackHost(host);
  if (!loopback && !options.allowRemote) {
    return QStringLiteral("refusing to listen on %1: only this computer's loopback is allowed")
        .arg(host);
  }
  if (!loopback && options.tlsCertificateFile.isEmpty()) {
    return QStringLiteral(
               "refusing to listen on %1 without TLS: give --tls-cert and --tls-key, or listen "
               "on 127.0.0.1")
        .arg(host);
  }
  if (!IsAddress(host)) return invalid;
  return QString();
}

int RunServer(const ListenOptions& options, grpc::Service& service, ConnectionRegistry& connections,
              const std::function<void(const std::string& id)>& onExpired) {
  if (const QString problem = ListenProblem(options); !problem.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(problem));
    return 2;
  }
  QString host;
  int port = 0;
  rpc::SplitHostPort(options.address, &host, &port);
  const bool tls = !options.tlsCertificateFile.isEmpty();

  rpc::PrepareGrpcRuntime();  // before anything of gRPC
  std::shared_ptr<grpc::ServerCredentials> credentials;
  if (tls) {
    grpc::SslServerCredentialsOptions::PemKeyCertPair pair;
    if (!ReadFile(options.tlsKeyFile, &pair.private_key) ||
        !ReadFile(options.tlsCertificateFile, &pair.cert_chain)) {
      std::fprintf(stderr, "cannot read the TLS certificate or key file\n");
      return 2;
    }
    grpc::SslServerCredentialsOptions ssl;
    ssl.pem_key_cert_pairs.push_back(pair);
    credentials = grpc::SslServerCredentials(ssl);
  } else {
    credentials = grpc::InsecureServerCredentials();
  }

  // Signals are taken by a thread of ours, so that shutting down is ordinary code.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

  const QString bindHost =
      host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
  int boundPort = 0;
  grpc::ServerBuilder builder;
  // The lean stack, but with the filter that bounds the messages clients send.
  for (const auto& [name, value] : rpc::LeanStackArguments()) {
    if (std::string_view(name) != GRPC_ARG_MINIMAL_STACK) builder.AddChannelArgument(name, value);
  }
  // A port another process holds is refused, not shared: the kernel would split the clients.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.SetMaxReceiveMessageSize(options.maxMessageBytes);
  // The size limit is checked once a message is whole: what the transport may buffer for all
  // clients together is bounded too, or one oversized message would be held in full first (the
  // transport closes connections to stay within it).
  grpc::ResourceQuota quota("orvane-server");
  quota.Resize(std::max<size_t>(size_t(16) << 20, size_t(options.maxMessageBytes) * 4));
  builder.SetResourceQuota(quota);
  builder.SetMaxSendMessageSize(-1);
  // Many clients at once: one completion queue per core, each with its own pollers.
  const int cores = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
  builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::NUM_CQS, std::min(cores, 16));
  builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MIN_POLLERS, 1);
  builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MAX_POLLERS, 4);
  builder.AddListeningPort(QStringLiteral("%1:%2").arg(bindHost).arg(port).toStdString(),
                           credentials, &boundPort);
  builder.RegisterService(&service);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server || boundPort == 0) {
    std::fprintf(stderr, "cannot listen on %s\n", qPrintable(options.address));
    return 1;
  }
  std::printf("listening on %s:%d\n", qPrintable(bindHost), boundPort);
  std::fflush(stdout);

  std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
  std::thread expiry([&] {
    const auto period = connections.ExpiryPeriod();
    std::unique_lock lock(mutex);
    while (!stopped.wait_for(lock, period, [&] { return stopping; })) {
      lock.unlock();
      for (const auto& c : connections.Expire()) {
        qCInfo(lcServer, "connection %s expired", c->Id().substr(0, 8).c_str());
        if (onExpired) onExpired(c->Id());
      }
      lock.lock();
    }
  });

  int signal = 0;
  sigwait(&blocked, &signal);
  qCInfo(lcServer, "stopping on signal %d", signal);
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  stopped.notify_all();
  expiry.join();
  // Calls still running get a moment to finish; then they are cancelled.
  server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(500));
  return 0;
}

}  // namespace orvane::server
