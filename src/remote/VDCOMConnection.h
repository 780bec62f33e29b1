#pragma once

#include <QString>

#include "platform/rpc/dcom_connection.h"
#include "platform/rpc/guid.h"

namespace orvane {

// The module's connection to the application server: the platform connection with the identity
// of the bridge component and a clearer connection error.
class VDCOMConnection : public rpc::DcomConnection {
  Q_OBJECT

 public:
  explicit VDCOMConnection(QObject* owner = nullptr);

  // Registry form, or empty text while the first three groups are zero.
  QString ServerGUIDNet() const;
  void SetServerGUIDNet(const QString& value);
  const QString& ServerNameNet() const { return FServerName; }
  void SetServerNameNet(const QString& value);
  const QString& PublicKeyToken() const { return FPublicKeyToken; }
  void SetPublicKeyToken(const QString& value) { FPublicKeyToken = value; }

  // A failure raises "VDCOM <Name>. Non successful connection Server!" with the computer, the
  // server name and the platform's message.
  void SetConnected(bool value) override;

 private:
  rpc::Guid FServerGUID;
  QString FServerName;
  QString FPublicKeyToken;
};

// The identity values a process window configures its connection with.
struct VDCOMIdentity {
  QString protocolo;   // "DCOM" (exactly) connects straight to the server
  QString parSrv;      // the server's computer, or what the bridge's Set_Appserver gets
  QString serverGUID;  // the application server's class
  QString serverName;
  QString serverGUIDNet;  // the bridge component's class
  QString serverNameNet;
  QString publicKeyToken;
};

bool EsModoPuente(const QString& protocolo);  // bridge mode: anything but exactly "DCOM"

// Sets up the connection for direct or bridge mode.
void ConfigurarConexionDCOM(VDCOMConnection& cnx, const VDCOMIdentity& identity);
// Connects; in bridge mode tells the bridge the server before any other call.
void ConectarDCOM(VDCOMConnection& cnx, const QString& protocolo, const QString& parSrv);
// The settings of a worker thread's own connection, taken from the window's one.
void CopiarConexionDCOM(const VDCOMConnection& from, VDCOMConnection& to, const QString& protocolo);

}  // namespace orvane
