// Generic: the one entry of the remote functions, dispatching on element 0 of the request.

#include "generic_call.h"
#include "method_registry.h"
#include "server_context.h"

namespace orvane::server {

// Keeps a reference to the function registry, so that registry must outlive the registered method.
void RegisterGenericMethod(MethodRegistry& methods, GenericRegistry& functions) {
  methods.Register(
      QStringLiteral("Generic"), {.argCount = 2},
      [&functions](CallContext& call, VariantList& args) {
        const Variant& request = args[0];
        QString name;
        // A request that is no array, or an empty one, leaves the name empty and ends in the error
        // for a missing name.
        if (request.IsArray() && request.Count() > 0) request.At(0).TryToString(&name);
        VariantList data;
        for (int i = 1; i < request.Count(); ++i) data.push_back(request.At(i));

        VariantList out;
        QString error;
        // Both refusals below answer 1; the result changes only when a function was found and run.
        int result = 1;
        if (const GenericFunction* function = functions.Find(name)) {
          result = RunGenericFunction(call, name, *function, data, out, error);
        } else if (name.isEmpty()) {
          error = QStringLiteral("Generic: la solicitud no trae el nombre de la función");
        } else {
          error = QStringLiteral("Función remota desconocida en el servidor: '%1'").arg(name);
        }
        VariantList response;
        response.reserve(out.size() + 1);
        // The error text holds element 0 even when empty, so a function with two outputs answers
        // three elements.
        response.emplace_back(error);
        for (Variant& v : out) response.push_back(std::move(v));
        args[1] = Variant(std::move(response));
        return Variant(result);
      });
}

}  // namespace orvane::server
