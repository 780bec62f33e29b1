/*
 * Holds two lists of callables by name, one for methods and one for functions, which
 * RegisterAllMethods has each group of registrations fill. Look-ups walk a list in order of
 * registration.
 */
#include "method_registry.h"

namespace orvane::server {

void MethodRegistry::Register(const QString& name, MethodOptions options, MethodHandler handler) {
  entries_.push_back({name, options, std::move(handler)});
}

// Of names equal but for case, the first registered wins. The pointer leads into the vector, so a
// later Register can invalidate it.
const MethodRegistry::Entry* MethodRegistry::Find(const QString& name) const {
  for (const Entry& e : entries_) {
    if (e.name.compare(name, Qt::CaseInsensitive) == 0) return &e;
  }
  return nullptr;
}

void GenericRegistry::Register(const QString& name, GenericFunction function) {
  functions_.emplace_back(name, std::move(function));
}

const GenericFunction* GenericRegistry::Find(const QString& name) const {
  for (const auto& [n, f] : functions_) {
    if (n.compare(name, Qt::CaseInsensitive) == 0) return &f;
  }
  return nullptr;
}

void RegisterAllMethods(MethodRegistry& methods, GenericRegistry& functions) {
  RegisterSessionMethods(methods);
  RegisterGenericMethod(methods, functions);
  RegisterFrameworkFunctions(functions);
  RegisterConsecutiveFunctions(functions);
  RegisterNoteFunctions(functions);
  RegisterDataMethods(methods);
  RegisterProcessMethods(methods, functions);
}

}  // namespace orvane::server
