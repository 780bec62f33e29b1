/*
 * Implements the application server's RPC interface as a relay: a client connects here, names a
 * server through the Set_Appserver method, and its later calls go to that server under the
 * connection id the server gave. Impl maps bridge connection ids to upstreams under its own mutex,
 * while each connection's call mutex makes its forwarded calls run one after another. Calls to
 * forward that come before Set_Appserver are refused. An upstream is closed by its destructor,
 * which runs once it has been replaced or removed and no call still uses it.
 */
#include "bridge_service.h"

#include <map>

#include "connection_registry.h"
#include "log.h"
#include "platform/rpc/channel.h"
#include "platform/rpc/class_registry.h"
#include "platform/rpc/wire.h"

namespace orvane::server {

namespace {

using grpc::StatusCode;
using rpc::ErrorStatus;
using rpc::ToQString;
using Stub = wire::AppServer::Stub;

// The application-server connection a bridge connection forwards to.
struct Upstream {
  QString server;
  std::shared_ptr<grpc::Channel> channel;
  // Set only after Connect has succeeded; a null stub tells the destructor that there is no
  // connection to close.
  std::shared_ptr<Stub> stub;
  // The id given by the application server, not the bridge's own.
  std::string id;
  uint64_t keepAlive = 0;

  // Stops the keep-alive first, so that no renewal is started for a connection being closed.
  // Disconnect gets 5 seconds at most, which bounds how long an unreachable server can hold up the
  // thread that drops the last reference.
  ~Upstream() {
    if (keepAlive) rpc::StopKeepAlive(keepAlive);
    if (!stub) return;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    wire::ConnectionRef ref;
    ref.set_connection_id(id);
    wire::Empty reply;
    (void)stub->Disconnect(&context, ref, &reply);  // a server already gone needs nothing
  }
};

grpc::Status UnknownConnection() {
  return ErrorStatus(StatusCode::NOT_FOUND, QStringLiteral("Unknown connection of the bridge"));
}

grpc::Status NoServer() {
  return ErrorStatus(StatusCode::FAILED_PRECONDITION,
                     QStringLiteral("The bridge has no application server: call Set_Appserver "
                                    "first"));
}

// Connects to the application server named by Set_Appserver's server parameter.
std::unique_ptr<Upstream> ConnectUpstream(const QString& server, grpc::Status* status) {
  auto entry =
      rpc::ClassRegistry::Instance().FindByClassId(QString::fromLatin1(rpc::kPelcoraServerClassId));
  auto up = std::make_unique<Upstream>();
  up->server = server;
  std::shared_ptr<Stub> stub;
  wire::ConnectReply reply;
  *status = rpc::ConnectChannel(*entry, server, [&](std::shared_ptr<grpc::Channel> channel) {
    up->channel = std::move(channel);
    // The stub stays in a local until the status is known. On failure up is destroyed with a null
    // stub, and its destructor then sends no Disconnect for an id that was never received.
    stub = wire::AppServer::NewStub(up->channel);
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(15));
    wire::ConnectRequest request;
    request.set_class_id(rpc::ToStd(entry->classId));
    request.set_program_id(rpc::ToStd(entry->progId));
    request.set_client_computer("orvane-bridge");
    return stub->Connect(&context, request, &reply);
  });
  if (!status->ok()) return nullptr;
  up->stub = std::move(stub);
  up->id = reply.connection_id();
  // A lease of 0 means that there is nothing to renew, and keepAlive stays 0.
  if (reply.lease_seconds() > 0) {
    up->keepAlive =
        rpc::StartKeepAlive(up->stub, up->id, std::chrono::seconds(reply.lease_seconds()));
  }
  return up;
}

}  // namespace

struct BridgeService::Impl final : wire::AppServer::Service {
  explicit Impl(ConnectionRegistry& c) : connections(c) {}

  ConnectionRegistry& connections;
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Upstream>> upstreams;

  // Hands out a shared pointer, so the lock is needed only for the lookup, and an upstream
  // replaced meanwhile lives until the caller is done with it.
  std::shared_ptr<Upstream> UpstreamOf(const std::string& id) {
    std::lock_guard lock(mutex);
    auto it = upstreams.find(id);
    return it == upstreams.end() ? nullptr : it->second;
  }

  // Puts up in place of what id had, or removes the entry when up is null. For an id without an
  // entry, operator[] makes an empty one that the erase takes out again. The old upstream's
  // destructor makes a network call of up to 5 seconds, which under the lock would stall the
  // lookups of other connections.
  void SetUpstream(const std::string& id, std::shared_ptr<Upstream> up) {
    std::shared_ptr<Upstream> old;
    {
      std::lock_guard lock(mutex);
      old = std::move(upstreams[id]);
      if (up) {
        upstreams[id] = std::move(up);
      } else {
        upstreams.erase(id);
      }
    }
    // `old` disconnects from its server here, outside the lock
  }

  // Runs `body` with the upstream of a bridge connection, one call at a time per connection.
  template <typename Body>
  grpc::Status WithUpstream(const std::string& id, Body&& body) {
    auto connection = connections.Find(id);
    if (!connection) return UnknownConnection();
    // Taken before the upstream is looked up: a Set_Appserver in progress finishes first, and the
    // call then goes to the new server.
    std::lock_guard call(connection->CallMutex());
    auto up = UpstreamOf(connection->Id());
    if (!up) return NoServer();
    return body(*up);
  }

  grpc::Status Connect(grpc::ServerContext*, const wire::ConnectRequest* request,
                       wire::ConnectReply* reply) override {
    const QString classId = ToQString(request->class_id());
    auto entry = rpc::ClassRegistry::Instance().FindByClassId(classId);
    // The registry also knows classes that are served elsewhere; a request for one of those is
    // refused like an unknown class.
    if (!entry || entry->servedBy != rpc::ServedBy::Bridge) {
      return ErrorStatus(StatusCode::NOT_FOUND,
                         QStringLiteral("Class not registered on this bridge: %1").arg(classId));
    }
    auto connection = connections.Create();
    reply->set_connection_id(connection->Id());
    reply->set_lease_seconds(static_cast<uint32_t>(connections.Lease().count()));
    reply->set_server_name("orvane-bridge");
    return grpc::Status::OK;
  }

  grpc::Status Disconnect(grpc::ServerContext*, const wire::ConnectionRef* request,
                          wire::Empty*) override {
    // Leaving the registry comes first, so later calls find no connection and a second Disconnect
    // gets NOT_FOUND.
    if (!connections.Remove(request->connection_id())) return UnknownConnection();
    SetUpstream(request->connection_id(), nullptr);
    return grpc::Status::OK;
  }

  grpc::Status KeepAlive(grpc::ServerContext*, const wire::ConnectionRef* request,
                         wire::Empty*) override {
    return connections.Find(request->connection_id()) ? grpc::Status::OK : UnknownConnection();
  }

  grpc::Status Invoke(grpc::ServerContext* /*server*/, const wire::InvokeRequest* request,
                      wire::InvokeReply* reply) override {
    auto connection = connections.Find(request->connection_id());
    if (!connection) return UnknownConnection();
    std::lock_guard call(connection->CallMutex());
    // Handled before the upstream lookup, since it must work on a connection that has none yet.
    // That is why Invoke does not go through WithUpstream.
    if (QString::fromStdString(request->method())
            .compare(QLatin1String("Set_Appserver"), Qt::CaseInsensitive) == 0) {
      return SetAppserver(*connection, *request, reply);
    }
    auto up = UpstreamOf(connection->Id());
    if (!up) return NoServer();
    // The request is const and carries the bridge's id, which means nothing to the application
    // server, so a copy goes out with the upstream's id.
    wire::InvokeRequest forwarded = *request;
    forwarded.set_connection_id(up->id);
    grpc::ClientContext context;
    return up->stub->Invoke(&context, forwarded, reply);
  }

  grpc::Status SetAppserver(ServerConnection& connection, const wire::InvokeRequest& request,
                            wire::InvokeReply* reply) {
    if (request.args_size() != 2 || request.args(1).value_case() != wire::Variant::kString) {
      return ErrorStatus(StatusCode::INVALID_ARGUMENT,
                         QStringLiteral("Set_Appserver takes the protocol and the server"));
    }
    const QString server = ToQString(request.args(1).string());
    grpc::Status status;
    // The new server is connected before the old one is let go, so a failure leaves the connection
    // with the upstream it had.
    auto up = ConnectUpstream(server, &status);
    if (!up) {
      return ErrorStatus(StatusCode::UNAVAILABLE,
                         QStringLiteral("The bridge cannot reach the application server '%1': %2")
                             .arg(server, ToQString(status.error_message())));
    }
    qCInfo(lcServer, "connection %s forwards to %s", connection.Id().substr(0, 8).c_str(),
           qPrintable(server));
    SetUpstream(connection.Id(), std::move(up));
    *reply->mutable_args() = request.args();
    return grpc::Status::OK;
  }

  grpc::Status Open(grpc::ServerContext* server, const wire::ProviderRequest* request,
                    grpc::ServerWriter<wire::OpenReply>* writer) override {
    return WithUpstream(request->connection_id(), [&](Upstream& up) {
      wire::ProviderRequest forwarded = *request;
      forwarded.set_connection_id(up.id);
      grpc::ClientContext context;
      auto reader = up.stub->Open(&context, forwarded);
      wire::OpenReply chunk;
      while (reader->Read(&chunk)) {
        // When the client has cancelled or cannot be written to, the upstream call is cancelled
        // and then read until nothing is left, because Finish may be called only when no message
        // remains to be read.
        if (server->IsCancelled() || !writer->Write(chunk)) {
          context.TryCancel();
          while (reader->Read(&chunk)) {
          }
          break;
        }
      }
      return reader->Finish();
    });
  }

  grpc::Status Execute(grpc::ServerContext*, const wire::ProviderRequest* request,
                       wire::ExecuteReply* reply) override {
    return WithUpstream(request->connection_id(), [&](Upstream& up) {
      wire::ProviderRequest forwarded = *request;
      forwarded.set_connection_id(up.id);
      grpc::ClientContext context;
      return up.stub->Execute(&context, forwarded, reply);
    });
  }

  grpc::Status ApplyUpdates(grpc::ServerContext*,
                            grpc::ServerReader<wire::ApplyUpdatesRequest>* reader,
                            wire::ApplyUpdatesReply* reply) override {
    wire::ApplyUpdatesRequest message;
    // The connection id travels in the first message, so that one is read before an upstream can
    // be picked. The id is replaced there only; later messages pass as they are.
    if (!reader->Read(&message)) {
      return ErrorStatus(StatusCode::INVALID_ARGUMENT, QStringLiteral("Empty update request"));
    }
    return WithUpstream(message.request().connection_id(), [&](Upstream& up) {
      grpc::ClientContext context;
      auto writer = up.stub->ApplyUpdates(&context, reply);
      message.mutable_request()->set_connection_id(up.id);
      // A Write that fails means that the upstream call has already ended. The loop then stops,
      // and Finish brings the status that says why.
      bool open = writer->Write(message);
      while (open && reader->Read(&message)) open = writer->Write(message);
      writer->WritesDone();
      return writer->Finish();
    });
  }
};

BridgeService::BridgeService(ConnectionRegistry& connections)
    : impl_(std::make_unique<Impl>(connections)) {}
BridgeService::~BridgeService() = default;
grpc::Service& BridgeService::Service() { return *impl_; }
void BridgeService::Release(const std::string& id) { impl_->SetUpstream(id, nullptr); }

}  // namespace orvane::server
