/*
 * Builds the state that methods and providers share from the configuration; the store is handed
 * over later through SetStore().
 */
#include "server_context.h"

#include "platform/rtl/exception.h"
#include "providers.h"
#include "store.h"

namespace orvane::server {

// config_ is declared first, so it is filled before the members that read it. With loginFailures
// at 5, the throttle's three thresholds are 5, 20 and 50.
ServerContext::ServerContext(ServerConfig config)
    : config_(std::move(config)),
      connections_(std::chrono::seconds(config_.idleTimeoutSeconds),
                   PendingLimits{double(config_.limits.connectsPerSecond),
                                 config_.limits.connectBurst, config_.limits.pendingPerAddress,
                                 std::chrono::seconds(config_.limits.loginWindow)}),
      providers_(std::make_unique<ProviderRegistry>()),
      loginThrottle_(
          {{config_.limits.loginFailures, std::chrono::seconds(1),
            std::chrono::seconds(config_.limits.loginHold)},
           {config_.limits.loginFailures * 4, std::chrono::seconds(1), std::chrono::minutes(5)},
           {config_.limits.loginFailures * 10, std::chrono::seconds(1),
            std::chrono::seconds(config_.limits.loginHold)}}) {
  RegisterAllMethods(methods_, functions_);
  RegisterAllProviders(*providers_);
}

// Defined here because unique_ptr needs the complete ProviderRegistry and Store to delete them.
ServerContext::~ServerContext() = default;

Store& ServerContext::Database() {
  if (!store_) throw Exception(QStringLiteral("The server runs without a database (--db)"));
  return *store_;
}

// Destroys any previous store, which ends the references Database() gave out.
void ServerContext::SetStore(std::unique_ptr<Store> store) { store_ = std::move(store); }

}  // namespace orvane::server
