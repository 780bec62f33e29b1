#include "server_context.h"

namespace orvane::server {

ServerContext::ServerContext(ServerConfig config)
    : config_(std::move(config)), connections_(std::chrono::seconds(config_.idleTimeoutSeconds)) {
  RegisterAllMethods(methods_, functions_);
}

ServerContext::~ServerContext() = default;

}  // namespace orvane::server
