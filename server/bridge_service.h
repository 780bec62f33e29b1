#pragma once

#include <memory>
#include <string>

namespace grpc {
class Service;
}

namespace orvane::server {

class ConnectionRegistry;

// The local bridge: a connection that Set_Appserver(protocol, server) pointed at an application
// server forwards every later call and provider request to it.
class BridgeService {
 public:
  explicit BridgeService(ConnectionRegistry& connections);
  ~BridgeService();
  grpc::Service& Service();
  // Frees what an expired connection held upstream.
  void Release(const std::string& id);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::server
