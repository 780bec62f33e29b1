#pragma once

#include <memory>

namespace grpc {
class Service;
}

namespace orvane::server {

class ServerContext;

// The gRPC face of the application server: connections, late-bound calls and providers.
std::unique_ptr<grpc::Service> MakeAppServerService(ServerContext& server);

}  // namespace orvane::server
