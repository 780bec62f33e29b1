#pragma once

#include <atomic>
#include <memory>

#include "connection_registry.h"
#include "method_registry.h"
#include "server_config.h"

namespace orvane::server {

// Everything the methods and providers share: configuration, the store, the registries.
class ServerContext {
 public:
  explicit ServerContext(ServerConfig config);
  ~ServerContext();

  const ServerConfig& Config() const { return config_; }
  ConnectionRegistry& Connections() { return connections_; }
  MethodRegistry& Methods() { return methods_; }
  GenericRegistry& Functions() { return functions_; }

 private:
  ServerConfig config_;
  ConnectionRegistry connections_;
  MethodRegistry methods_;
  GenericRegistry functions_;
};

}  // namespace orvane::server
