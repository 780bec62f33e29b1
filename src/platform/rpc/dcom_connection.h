#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/rpc/guid.h"
#include "platform/rpc/provider.h"
#include "platform/variant/variant.h"

namespace orvane::rpc {

class DcomConnection;

// The late-bound dispatch of the connected server object. Every argument travels by reference
// and comes back as the server left it:
//   Variant a = params, b = Variant::EmptyArray(), c = QString();
//   int r = cnx->AppServer().Call("ProgramLogin", {a, b, c}).ToInt();
class AppServerDispatch {
 public:
  using ArgRefs = std::initializer_list<std::reference_wrapper<Variant>>;

  Variant Call(const QString& method, ArgRefs args);
  Variant Call(const QString& method, VariantList& args);
  Variant Call(const QString& method);

 private:
  friend class DcomConnection;
  explicit AppServerDispatch(DcomConnection* owner) : owner_(owner) {}
  Variant Invoke(const QString& method, Variant* const* args, size_t count);
  DcomConnection* owner_;
};

// The distributed-COM connection component: reaches the server class named by ServerGUID /
// ServerName on ComputerName (or the local computer), through the class registry table.
class DcomConnection : public QObject {
  Q_OBJECT

 public:
  explicit DcomConnection(QObject* owner = nullptr);
  ~DcomConnection() override;

  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }

  const QString& ComputerName() const { return computerName_; }
  void SetComputerName(const QString& name);
  // Registry form, or empty text while the first three groups are zero.
  QString ServerGUID() const;
  // Looks up the programmatic identifier of the class, which becomes ServerName when found.
  void SetServerGUID(const QString& guid);
  const QString& ServerName() const { return serverName_; }
  // Looks up the class identifier (all zero when the name is not registered).
  void SetServerName(const QString& name);

  bool Connected() const;
  // Connects or disconnects; a connection that cannot be made raises the transport's reason.
  virtual void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // Streaming from a form description: while loading, the identity setters neither disconnect
  // nor look anything up.
  bool IsLoading() const { return loading_; }
  void BeginLoading() { loading_ = true; }
  virtual void Loaded() { loading_ = false; }

  // The server object; connects first when needed.
  AppServerDispatch& AppServer();

  // The provider interface used by remote datasets. Errors reported by the server raise
  // DatabaseError (statement failures) or Exception.
  void ProviderOpen(const ProviderCommand& command, RowSink& sink);
  OpenedData ProviderOpenAll(const ProviderCommand& command);
  qint64 ProviderExecute(const ProviderCommand& command);
  ApplyResult ProviderApplyUpdates(const ProviderCommand& command, const Delta& delta,
                                   int maxErrors);

  // Identity the server gave this connection; empty while disconnected.
  QString ConnectionId() const;

 protected:
  virtual void DoConnect();
  virtual void DoDisconnect();
  Guid serverGuid_;

 private:
  friend class AppServerDispatch;
  struct Session;
  Session& RequireSession();

  QString computerName_;
  QString serverName_;
  bool loading_ = false;
  std::unique_ptr<Session> session_;
  AppServerDispatch dispatch_{this};
};

// Transport settings of this process: the certificate authorities trusted for servers that are
// not on this computer (PEM file; empty: the system's).
void SetTlsRootCertificatesFile(const QString& path);
QString TlsRootCertificatesFile();

}  // namespace orvane::rpc
