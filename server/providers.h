#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/rpc/provider.h"

namespace orvane::wire {
class OpenReply;
class ApplyUpdatesRequest;
class ApplyUpdatesReply;
}  // namespace orvane::wire

namespace orvane::server {

struct CallContext;

// A named dataset provider of the server object.
struct ProviderDef {
  QString name;
  // What runs when a client sends parameters but no command text. With a main table and no
  // statement, the default reads the table (`selectList` of it, "*" when empty) where each column
  // equals the parameter named after it (with or without a P_, PST_, PSM_, PIN_, PDT_ or PFL_
  // prefix); a parameter without a value sets no condition.
  QString defaultSql;
  // Only one SELECT, and nothing written: neither Execute nor updates.
  bool readsOnly = false;
  // The table updates go to when the statement's columns do not say it.
  QString mainTable;
  QString selectList;
  QString orderBy;
};

// Providers by name, compared ignoring case. Each file of providers adds its own.
class ProviderRegistry {
 public:
  void Register(ProviderDef def);
  const ProviderDef* Find(const QString& name) const;

 private:
  std::vector<ProviderDef> providers_;
};

void RegisterCoreProviders(ProviderRegistry& providers);
void RegisterDomainProviders(ProviderRegistry& providers);
void RegisterAllProviders(ProviderRegistry& providers);

// The three provider requests; errors are raised (DatabaseError for what the database refused).
// A sender may take the chunk's content, leaving it another chunk's: the next chunk is written
// over that. `delivered` returns once every chunk sent has reached the client and raises when one
// did not: a statement that changed data keeps its change only then (it is called for those
// alone; the caller waits for the others once the connection is given back).
using ChunkSender = std::function<void(wire::OpenReply& chunk)>;
void ProviderOpen(CallContext& call, const rpc::ProviderCommand& command, const ChunkSender& send,
                  const std::function<void()>& delivered);
qint64 ProviderExecute(CallContext& call, const rpc::ProviderCommand& command);
// `delta`: the request's messages, every one of them arrived (the last one says so): a
// transaction starts only once nothing more is to come.
void ProviderApplyUpdates(CallContext& call, const std::vector<wire::ApplyUpdatesRequest>& delta,
                          wire::ApplyUpdatesReply* reply);

}  // namespace orvane::server
