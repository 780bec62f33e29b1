// The session methods of the server object: bridge naming, login, company, exit, server date.

#include "connection_registry.h"
#include "method_registry.h"
#include "platform/rtl/date_time.h"
#include "server_context.h"

namespace orvane::server {

void RegisterSessionMethods(MethodRegistry& methods) {
  // Only the bridge acts on it; a client that talks to the server directly may still send it.
  methods.Register(QStringLiteral("Set_Appserver"), {.argCount = 2, .beforeLogin = true},
                   [](CallContext& call, VariantList& args) {
                     call.connection.Appserver() = args[1].ToString();
                     return Variant();
                   });

  methods.Register(QStringLiteral("BuscarFechaServidor"), {.argCount = 0, .beforeLogin = true},
                   [](CallContext&, VariantList&) { return Variant::FromDate(rtl::Now()); });
}

}  // namespace orvane::server
