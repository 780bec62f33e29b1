#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/variant/variant.h"

namespace orvane::server {

class ServerConnection;
class ServerContext;
class GenericCall;

// What a method sees of the call: its connection (with the login state) and the server; a
// function reached through Generic also its call frame (named parameters, trace, errors).
struct CallContext {
  ServerConnection& connection;
  ServerContext& server;
  GenericCall* generic = nullptr;
};

// A late-bound method of the server object. It reads and updates its arguments in place and
// answers the call's result. Errors it raises go back to the caller as an error reply.
using MethodHandler = std::function<Variant(CallContext& call, VariantList& args)>;

struct MethodOptions {
  int argCount = -1;         // -1: any number
  bool beforeLogin = false;  // may run before a successful ProgramLogin
};

// The methods of the server object by name (compared ignoring case, as late binding does).
class MethodRegistry {
 public:
  void Register(const QString& name, MethodOptions options, MethodHandler handler);
  struct Entry {
    QString name;
    MethodOptions options;
    MethodHandler handler;
  };
  const Entry* Find(const QString& name) const;

 private:
  std::vector<Entry> entries_;
};

// The functions reached through Generic, by their name in element 0 of the request. A function
// gets the request elements after the name and fills the response elements after the error
// text; it answers 0 for success.
using GenericFunction = std::function<int(CallContext& call, const VariantList& data,
                                          VariantList& out, QString& error)>;

class GenericRegistry {
 public:
  void Register(const QString& name, GenericFunction function);
  const GenericFunction* Find(const QString& name) const;

 private:
  std::vector<std::pair<QString, GenericFunction>> functions_;
};

// Each file of methods adds its own; RegisterAllMethods calls every one of them.
void RegisterSessionMethods(MethodRegistry& methods);
void RegisterGenericMethod(MethodRegistry& methods, GenericRegistry& functions);
void RegisterFrameworkFunctions(GenericRegistry& functions);
void RegisterConsecutiveFunctions(GenericRegistry& functions);
void RegisterNoteFunctions(GenericRegistry& functions);
void RegisterDataMethods(MethodRegistry& methods);
void RegisterProcessMethods(MethodRegistry& methods, GenericRegistry& functions);
void RegisterAllMethods(MethodRegistry& methods, GenericRegistry& functions);

}  // namespace orvane::server
