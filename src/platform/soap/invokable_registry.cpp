/*
 * Keeps the process-wide list of service interfaces and finds them by their own name or by an
 * operation's. Registration checks an interface, fills in its SOAP actions and stores it; lookups
 * then scan the list in order of registration. One mutex covers registration and lookups, and
 * lookups by name return nullptr when nothing matches.
 */
#include "platform/soap/invokable_registry.h"

#include "platform/rtl/exception.h"

namespace orvane::soap {

const OperationInfo* InterfaceInfo::Operation(const QString& name) const {
  for (const OperationInfo& op : operations)
    if (op.name == name) return &op;
  return nullptr;
}

InvokableRegistry& InvokableRegistry::Instance() {
  static InvokableRegistry registry;
  return registry;
}

const InterfaceInfo& InvokableRegistry::Register(InterfaceInfo info) {
  std::lock_guard lock(mutex_);
  for (const auto& i : interfaces_)
    if (i->name == info.name)
      throw Exception(QStringLiteral("Interface %1 is registered already").arg(info.name));
  for (size_t i = 0; i < info.operations.size(); ++i) {
    OperationInfo& op = info.operations[i];
    for (size_t j = 0; j < i; ++j)
      if (info.operations[j].name == op.name)
        throw Exception(QStringLiteral("%1 declares %2 twice").arg(info.name, op.name));
    // The pattern is copied before replacing, so it stays intact for the next operation:
    // "urn:x/%operationName%" with "Save" gives "urn:x/Save".
    op.soapAction =
        QString(info.soapActionPattern).replace(QStringLiteral("%operationName%"), op.name);
  }
  // Each interface has its own heap allocation, so references and pointers handed out earlier stay
  // valid when the vector grows.
  interfaces_.push_back(std::make_unique<InterfaceInfo>(std::move(info)));
  return *interfaces_.back();
}

const InterfaceInfo* InvokableRegistry::Interface(const QString& name) const {
  std::lock_guard lock(mutex_);
  for (const auto& i : interfaces_)
    if (i->name == name) return i.get();
  return nullptr;
}

std::vector<const InterfaceInfo*> InvokableRegistry::Interfaces() const {
  std::lock_guard lock(mutex_);
  std::vector<const InterfaceInfo*> all;
  for (const auto& i : interfaces_) all.push_back(i.get());
  return all;
}

const InterfaceInfo* InvokableRegistry::InterfaceOf(const QString& operation) const {
  std::lock_guard lock(mutex_);
  for (const auto& i : interfaces_)
    if (i->Operation(operation)) return i.get();
  return nullptr;
}

}  // namespace orvane::soap
