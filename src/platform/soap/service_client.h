#pragma once

#include <vector>

#include "platform/soap/http_transport.h"
#include "platform/soap/invokable_registry.h"

namespace orvane::soap {

// Calls the operations of one registered interface at one endpoint.
class ServiceClient {
 public:
  ServiceClient(const InterfaceInfo& iface, ServiceSettings settings);

  const InterfaceInfo& Interface() const { return *iface_; }
  const ServiceSettings& Settings() const { return settings_; }

  // Sends the operation with its arguments (in the operation's order) and returns its result;
  // a literal record argument comes back as the service answered it. Raises SoapFault for the
  // service's faults, Exception when it cannot be reached or answers something else. An
  // operation that carries credentials is refused over plain HTTP to another computer.
  Value Invoke(const QString& operation, std::vector<Value>& args) const;

 private:
  const InterfaceInfo* iface_;
  ServiceSettings settings_;
};

}  // namespace orvane::soap
