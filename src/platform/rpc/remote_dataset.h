#pragma once

#include <QPointer>

#include "platform/data/client_dataset.h"
#include "platform/rpc/dcom_connection.h"

namespace orvane::rpc {

// The client dataset of a remote provider: opening sends the command text and the parameters to
// the provider named ProviderName on RemoteServer and loads the fields and rows it answers;
// applying sends the delta there; Execute runs a statement without rows.
class RemoteDataSet : public data::ClientDataSet {
  Q_OBJECT

 public:
  explicit RemoteDataSet(QObject* owner = nullptr);
  ~RemoteDataSet() override;

  DcomConnection* RemoteServer() const { return remoteServer_; }
  void SetRemoteServer(DcomConnection* connection);

  // Runs the command text on the provider; returns the rows it affected.
  qint64 Execute();

 protected:
  void OpenData() override;
  std::vector<data::UpdateError> ApplyDelta(const data::Delta& delta, int maxErrors) override;

 private:
  DcomConnection& Server() const;
  struct ProviderCommand Command() const;

  QPointer<DcomConnection> remoteServer_;
};

}  // namespace orvane::rpc
