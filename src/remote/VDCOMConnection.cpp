/*
 * Connects to the application server either straight or through a bridge component, which is then
 * told the real server. The bridge's class id and name are looked up from each other in the class
 * registry, and changing either one outside loading drops the connection. ConfigurarConexionDCOM
 * has to run before ConectarDCOM, while CopiarConexionDCOM hands the same settings to another
 * connection without connecting it.
 */
#include "remote/VDCOMConnection.h"

#include "platform/rpc/class_registry.h"
#include "platform/rtl/exception.h"

namespace orvane {

VDCOMConnection::VDCOMConnection(QObject* owner) : rpc::DcomConnection(owner) {}

QString VDCOMConnection::ServerGUIDNet() const {
  return FServerGUID.HeadIsZero() ? QString() : FServerGUID.ToString();
}

// Empty text zeroes the class id but leaves the name; a registered class also brings its name, an
// unregistered one keeps the old name.
void VDCOMConnection::SetServerGUIDNet(const QString& value) {
  if (!IsLoading()) SetConnected(false);
  if (value.isEmpty()) {
    FServerGUID = rpc::Guid();
    return;
  }
  FServerGUID = rpc::Guid::FromString(value);
  if (auto entry = rpc::ClassRegistry::Instance().FindByClassId(FServerGUID.ToString())) {
    FServerName = entry->progId;
  }
}

// An equal name returns at once, leaving class id and connection alone. While loading only the
// name is stored, which preserves the class id already set.
void VDCOMConnection::SetServerNameNet(const QString& value) {
  if (value == FServerName) return;
  if (!IsLoading()) {
    SetConnected(false);
    auto entry = rpc::ClassRegistry::Instance().FindByProgId(value);
    FServerGUID = entry ? rpc::Guid::FromString(entry->classId) : rpc::Guid();
  }
  FServerName = value;
}

// Closing passes through here too, also from the setters above, so a failure to close carries the
// same message.
void VDCOMConnection::SetConnected(bool value) {
  try {
    rpc::DcomConnection::SetConnected(value);
  } catch (const Exception& e) {
    const QString computer =
        ComputerName().trimmed().isEmpty() ? QStringLiteral("LocalMachine") : ComputerName();
    throw Exception(QStringLiteral("VDCOM ") + Name() +
                    QStringLiteral(". Non successful connection Server!\r\r") +
                    QStringLiteral("ComputerName: ") + computer + QStringLiteral("\r") +
                    QStringLiteral("Server Name: ") + ServerName() + QStringLiteral("\r\r") +
                    QStringLiteral("Error message:\r") + e.Message());
  }
}

bool EsModoPuente(const QString& protocolo) { return protocolo != QLatin1String("DCOM"); }

void ConfigurarConexionDCOM(VDCOMConnection& cnx, const VDCOMIdentity& identity) {
  cnx.SetComputerName(identity.parSrv);
  cnx.SetServerGUID(identity.serverGUID);
  cnx.SetServerName(identity.serverName);
  cnx.SetServerGUIDNet(QString());
  cnx.SetServerNameNet(QString());
  cnx.SetPublicKeyToken(QString());
  if (!EsModoPuente(identity.protocolo)) return;
  // The bridge runs on this computer.
  cnx.SetComputerName(QString());
  // From here the bridge's class takes the place of the server's as the one to connect to.
  cnx.SetServerGUID(identity.serverGUIDNet);
  cnx.SetServerGUIDNet(identity.serverGUIDNet);
  cnx.SetServerName(identity.serverNameNet);
  cnx.SetServerNameNet(identity.serverNameNet);
  cnx.SetPublicKeyToken(identity.publicKeyToken);
}

void ConectarDCOM(VDCOMConnection& cnx, const QString& protocolo, const QString& parSrv) {
  cnx.SetConnected(true);
  if (!EsModoPuente(protocolo)) return;
  Variant protocol(protocolo), server(parSrv);
  cnx.AppServer().Call(QStringLiteral("Set_Appserver"), {protocol, server});
}

void CopiarConexionDCOM(const VDCOMConnection& from, VDCOMConnection& to,
                        const QString& protocolo) {
  to.SetComputerName(from.ComputerName());
  // After ConfigurarConexionDCOM in bridge mode these two already hold the bridge's class and
  // name, so the copy serves both modes.
  to.SetServerGUID(from.ServerGUID());
  to.SetServerName(from.ServerName());
  to.SetServerGUIDNet(QString());
  to.SetServerNameNet(QString());
  to.SetPublicKeyToken(QString());
  if (!EsModoPuente(protocolo)) return;
  to.SetComputerName(QString());
  to.SetServerGUIDNet(from.ServerGUIDNet());
  to.SetServerNameNet(from.ServerNameNet());
  to.SetPublicKeyToken(from.PublicKeyToken());
}

}  // namespace orvane
