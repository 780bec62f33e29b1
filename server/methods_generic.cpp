// Generic: the one entry of the remote functions, dispatching on element 0 of the request.

#include <QDateTime>

#include "method_registry.h"
#include "platform/rtl/date_time.h"
#include "server_context.h"

namespace orvane::server {

void RegisterGenericMethod(MethodRegistry& methods, GenericRegistry& functions) {
  methods.Register(QStringLiteral("Generic"), {.argCount = 2}, [&functions](CallContext& call,
                                                                            VariantList& args) {
    const Variant& request = args[0];
    QString name;
    if (request.IsArray() && request.Count() > 0) request.At(0).TryToString(&name);
    VariantList data;
    for (int i = 1; i < request.Count(); ++i) data.push_back(request.At(i));

    VariantList out;
    QString error;
    int result = 1;
    if (const GenericFunction* function = functions.Find(name)) {
      result = (*function)(call, data, out, error);
    } else if (name.isEmpty()) {
      error = QStringLiteral("Generic: la solicitud no trae el nombre de la función");
    } else {
      error = QStringLiteral("Función remota desconocida en el servidor: '%1'").arg(name);
    }
    VariantList response;
    response.reserve(out.size() + 1);
    response.emplace_back(error);
    for (Variant& v : out) response.push_back(std::move(v));
    args[1] = Variant(std::move(response));
    return Variant(result);
  });
}

void RegisterFrameworkFunctions(GenericRegistry& functions) {
  // The server's name, version and current date-time.
  functions.Register(QStringLiteral("&Ping"),
                     [](CallContext& call, const VariantList&, VariantList& out, QString&) {
                       out.emplace_back(call.server.Config().serverName);
                       out.emplace_back(call.server.Config().version);
                       out.push_back(Variant::FromDate(rtl::Now()));
                       return 0;
                     });
}

}  // namespace orvane::server
