#pragma once

#include <atomic>
#include <memory>

#include "connection_registry.h"
#include "login_throttle.h"
#include "method_registry.h"
#include "process_registry.h"
#include "server_config.h"

namespace orvane::server {

class ProviderRegistry;
class Store;

// Everything the methods and providers share: configuration, the store, the registries.
class ServerContext {
 public:
  explicit ServerContext(ServerConfig config);
  ~ServerContext();

  const ServerConfig& Config() const { return config_; }
  ConnectionRegistry& Connections() { return connections_; }
  MethodRegistry& Methods() { return methods_; }
  GenericRegistry& Functions() { return functions_; }
  ProviderRegistry& Providers() { return *providers_; }
  // The database; raises when the server runs without one.
  Store& Database();
  bool HasDatabase() const { return store_ != nullptr; }
  void SetStore(std::unique_ptr<Store> store);
  // Session numbers handed out by ProgramLogin.
  std::atomic<qint64>& LastSession() { return lastSession_; }
  ProcessRegistry& Processes() { return processes_; }
  LoginThrottle& Logins() { return loginThrottle_; }

 private:
  ServerConfig config_;
  ConnectionRegistry connections_;
  MethodRegistry methods_;
  GenericRegistry functions_;
  std::unique_ptr<ProviderRegistry> providers_;
  std::unique_ptr<Store> store_;
  std::atomic<qint64> lastSession_{0};
  ProcessRegistry processes_;
  LoginThrottle loginThrottle_;
};

}  // namespace orvane::server
