/*
 * Checks the connection object in its two modes: straight to the application server, or through a
 * bridge that forwards the calls. The settings start as an identity holding both sets of class
 * data, and ConfigurarConexionDCOM copies the set that fits the protocol into the connection. In
 * bridge mode connecting is not enough, since the bridge must also be told which server to call,
 * and ConectarDCOM does that. The class registry links GUIDs, names and ports, so a class has to
 * be registered before a test relies on it.
 */
#include "remote/VDCOMConnection.h"

#include "platform/data/field.h"
#include "remote/VClientDataSet.h"

#include <gtest/gtest.h>

#include "platform/rpc/class_registry.h"
#include "platform/rtl/exception.h"
#include "test_server.h"

namespace orvane {
namespace {

using rpc::ClassRegistry;
using test::ServerProcess;

const QString kServerGuid = QString::fromLatin1(rpc::kPelcoraServerClassId);
const QString kServerName = QString::fromLatin1(rpc::kPelcoraServerProgId);
const QString kBridgeGuid = QString::fromLatin1(rpc::kPelcoraBridgeClassId);
const QString kBridgeName = QString::fromLatin1(rpc::kPelcoraBridgeProgId);

std::unique_ptr<test::TestServer> StartServer() { return std::make_unique<test::TestServer>(); }

// The bridge on a free port, registered where the class registry says the bridge is.
ServerProcess StartBridge() {
  // Port 0 lets the system choose a free port, so the number is known once the process runs and
  // the registration has to come after the start.
  ServerProcess bridge(QStringLiteral("orvane-bridge"),
                       {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
  ClassRegistry::Instance().Register(
      {kBridgeGuid, kBridgeName, rpc::ServedBy::Bridge, bridge.Port()});
  return bridge;
}

// Fills both halves whatever the protocol, so that a test can see which one the configuration
// picks. The last value is the token that ends up in PublicKeyToken.
VDCOMIdentity Identity(const QString& protocolo, const QString& parSrv) {
  return {protocolo,
          parSrv,
          kServerGuid,
          kServerName,
          kBridgeGuid,
          kBridgeName,
          QStringLiteral("7e29f1a08bd4c635")};
}

// Turns the outcome into text. A connection that succeeds by mistake returns "connected", which
// then fails the caller's comparison with the expected message.
QString ConnectError(VDCOMConnection& cnx) {
  try {
    cnx.SetConnected(true);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("connected");
}

TEST(VDCOMConnectionTest, ConnectionErrorNamesComputerServerAndReason) {
  // A class whose server is registered on a port where nothing listens.
  const QString guid = QStringLiteral("{0A0B0C0D-0000-4000-8000-000000000001}");
  // Must precede SetServerGUID, which takes the server name from this entry.
  ClassRegistry::Instance().Register(
      {guid, QStringLiteral("Prueba.SinServidor"), rpc::ServedBy::AppServer, 1});
  VDCOMConnection cnx;
  cnx.SetName(QStringLiteral("DCOMCnction"));
  cnx.SetServerGUID(guid);
  EXPECT_EQ(cnx.ServerName(), QStringLiteral("Prueba.SinServidor"));

  // Empty text and blanks both mean this machine and are shown as LocalMachine, while a given
  // address is shown as it stands.
  for (const char* computer : {"", "   ", "127.0.0.1:1"}) {
    cnx.SetComputerName(QString::fromLatin1(computer));
    const QString text = ConnectError(cnx);
    const QString shown = QString::fromLatin1(computer).trimmed().isEmpty()
                              ? QStringLiteral("LocalMachine")
                              : QString::fromLatin1(computer);
    // The line breaks are bare "\r". Only this head is compared, because the reason after it comes
    // from the transport and can vary.
    const QString head =
        QStringLiteral(
            "VDCOM DCOMCnction. Non successful connection Server!\r\r"
            "ComputerName: %1\rServer Name: Prueba.SinServidor\r\rError message:\r")
            .arg(shown);
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    EXPECT_GT(text.size(), head.size()) << "the transport's reason follows";
    EXPECT_FALSE(cnx.Connected());
  }
}

// GUID and name fill each other in through the registry. A lower-case GUID reads back in the
// registered spelling, an unknown name supplies no GUID, and text that is no GUID raises
// ConvertError.
TEST(VDCOMConnectionTest, BridgeIdentityProperties) {
  VDCOMConnection cnx;
  cnx.SetServerGUIDNet(kBridgeGuid.toLower());
  EXPECT_EQ(cnx.ServerGUIDNet(), kBridgeGuid);
  EXPECT_EQ(cnx.ServerNameNet(), kBridgeName) << "looked up in the class registry";
  cnx.SetServerGUIDNet(QString());
  EXPECT_EQ(cnx.ServerGUIDNet(), QString());
  EXPECT_EQ(cnx.ServerNameNet(), kBridgeName) << "empty text leaves the name alone";
  cnx.SetServerNameNet(QStringLiteral("No.Registrado"));
  EXPECT_EQ(cnx.ServerGUIDNet(), QString());
  cnx.SetServerNameNet(kServerName);
  EXPECT_EQ(cnx.ServerGUIDNet(), kServerGuid);
  EXPECT_THROW(cnx.SetServerGUIDNet(QStringLiteral("no-guid")), ConvertError);
  cnx.SetPublicKeyToken(QStringLiteral("7e29f1a08bd4c635"));
  EXPECT_EQ(cnx.PublicKeyToken(), QStringLiteral("7e29f1a08bd4c635"));

  // Between BeginLoading and Loaded the properties arrive one by one, so a name must not fill in
  // the GUID by itself.
  VDCOMConnection loading;
  loading.BeginLoading();
  loading.SetServerNameNet(kBridgeName);
  loading.Loaded();
  EXPECT_EQ(loading.ServerNameNet(), kBridgeName);
  EXPECT_EQ(loading.ServerGUIDNet(), QString()) << "no look-up while loading";
}

TEST(VDCOMConnectionTest, NetSettersDisconnectUnlessTheNameStaysTheSame) {
  auto server = StartServer();
  VDCOMConnection cnx;
  ConfigurarConexionDCOM(cnx, Identity(QStringLiteral("DCOM"), server->Endpoint()));
  // Set before connecting, so that the same call after it repeats the current name and may keep
  // the connection open.
  cnx.SetServerNameNet(kBridgeName);
  cnx.SetConnected(true);
  cnx.SetServerNameNet(kBridgeName);
  EXPECT_TRUE(cnx.Connected());
  cnx.SetServerNameNet(QStringLiteral("Otro.Nombre"));
  EXPECT_FALSE(cnx.Connected());
  cnx.SetConnected(true);
  cnx.SetServerGUIDNet(kBridgeGuid);
  EXPECT_FALSE(cnx.Connected());
}

// The protocol is compared with its case: "DCOM" means direct, while "dcom", "HTTP" and empty text
// all mean bridge mode.
TEST(VDCOMConnectionTest, ConfigurationForDirectAndBridgeMode) {
  struct Case {
    const char* protocol;
    bool bridge;
  } cases[] = {{"DCOM", false}, {"dcom", true}, {"HTTP", true}, {"", true}};
  for (const Case& c : cases) {
    VDCOMConnection cnx;
    // A leftover token shows that direct mode clears the bridge settings instead of leaving them
    // as they were.
    cnx.SetPublicKeyToken(QStringLiteral("viejo"));
    ConfigurarConexionDCOM(cnx,
                           Identity(QString::fromLatin1(c.protocol), QStringLiteral("nomina01")));
    SCOPED_TRACE(c.protocol);
    EXPECT_EQ(EsModoPuente(QString::fromLatin1(c.protocol)), c.bridge);
    if (c.bridge) {
      // In bridge mode the computer name stays empty and "nomina01" is not kept here; the server's
      // address reaches the bridge later, through ConectarDCOM.
      EXPECT_EQ(cnx.ComputerName(), QString());
      EXPECT_EQ(cnx.ServerGUID(), kBridgeGuid);
      EXPECT_EQ(cnx.ServerName(), kBridgeName);
      EXPECT_EQ(cnx.ServerGUIDNet(), kBridgeGuid);
      EXPECT_EQ(cnx.ServerNameNet(), kBridgeName);
      EXPECT_EQ(cnx.PublicKeyToken(), QStringLiteral("7e29f1a08bd4c635"));
    } else {
      EXPECT_EQ(cnx.ComputerName(), QStringLiteral("nomina01"));
      EXPECT_EQ(cnx.ServerGUID(), kServerGuid);
      EXPECT_EQ(cnx.ServerName(), kServerName);
      EXPECT_EQ(cnx.ServerGUIDNet(), QString());
      EXPECT_EQ(cnx.ServerNameNet(), QString());
      EXPECT_EQ(cnx.PublicKeyToken(), QString());
    }
    // a worker's copy is configured the same way
    VDCOMConnection copy;
    // The copy starts from a fresh connection and gets the protocol as an argument, so both modes
    // have to come out equal to the source.
    CopiarConexionDCOM(cnx, copy, QString::fromLatin1(c.protocol));
    EXPECT_EQ(copy.ComputerName(), cnx.ComputerName());
    EXPECT_EQ(copy.ServerGUID(), cnx.ServerGUID());
    EXPECT_EQ(copy.ServerGUIDNet(), cnx.ServerGUIDNet());
    EXPECT_EQ(copy.PublicKeyToken(), cnx.PublicKeyToken());
  }
}

// The bridge is started and registered before the first connection, because its port is found
// through the registry. The steps then run from a bridge without a server, through a working one
// with login, to a server that cannot be reached.
TEST(VDCOMConnectionTest, BridgeModeForwardsToTheNamedServer) {
  auto server = StartServer();
  ServerProcess bridge = StartBridge();
  VDCOMConnection cnx;
  ConfigurarConexionDCOM(cnx, Identity(QStringLiteral("HTTP"), server->Endpoint()));

  // Before Set_Appserver the bridge has nowhere to send the call.
  cnx.SetConnected(true);
  try {
    cnx.AppServer().Call(QStringLiteral("BuscarFechaServidor"));
    ADD_FAILURE() << "the bridge answered without a server";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("The bridge has no application server: call Set_Appserver first"));
  }

  // The connection is already open at this point; this call gives the bridge its server, and the
  // request refused above now returns a date.
  ConectarDCOM(cnx, QStringLiteral("HTTP"), server->Endpoint());
  EXPECT_EQ(cnx.AppServer().Call(QStringLiteral("BuscarFechaServidor")).Type(), VarType::Date);
  {
    // after a login the providers answer through the bridge too
    VDCOMConnection logged;
    ConfigurarConexionDCOM(logged, Identity(QStringLiteral("HTTP"), server->Endpoint()));
    ConectarDCOM(logged, QStringLiteral("HTTP"), server->Endpoint());
    // The login data is read by position, so the order of the elements matters. A result of 0
    // means the login was accepted.
    Variant data{
        Variant("ORVANE"),    Variant("ADMIN"),      Variant(test::TestServer::DemoPassword()),
        Variant("D"),         Variant::FromInt32(1), Variant("ZPelcora"),
        Variant("127.0.0.1"), Variant("HTTP")};
    Variant answer, error;
    ASSERT_EQ(
        logged.AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt(), 0);
    VClientDataSet cds;
    cds.SetRemoteServer(&logged);
    cds.SetProviderName(QStringLiteral("DtsGnEmpre"));
    cds.Params()
        .CreateParam(data::FieldType::Smallint, QStringLiteral("PSM_COD_EMPR"))
        .SetAsSmallInt(2);
    cds.Open();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOM_EMPR"))->AsString(),
              QStringLiteral("Nexamark Servicios Ltda."));
    cds.Edit();
    cds.FieldByName(QStringLiteral("PAI_EMPR"))->SetAsInteger(3);
    // Post applies the edit at once, so an empty change log shows that updates pass through the
    // bridge as well as reads.
    cds.Post();
    EXPECT_EQ(cds.ChangeCount(), 0) << "applied through the bridge";
  }
  // the server's own refusals come through unchanged
  Variant request{Variant("&Ping")}, response = Variant::EmptyArray();
  try {
    cnx.AppServer().Call(QStringLiteral("Generic"), {request, response});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Not logged in: call ProgramLogin first"));
  }

  // a server that is not there
  VDCOMConnection lost;
  ConfigurarConexionDCOM(lost, Identity(QStringLiteral("HTTP"), QStringLiteral("127.0.0.1:1")));
  try {
    // The failure already shows while connecting, not at the first call. The check stops at the
    // colon because the reason behind it depends on the system.
    ConectarDCOM(lost, QStringLiteral("HTTP"), QStringLiteral("127.0.0.1:1"));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(
        QStringLiteral("The bridge cannot reach the application server '127.0.0.1:1': ")))
        << e.what();
  }
}

}  // namespace
}  // namespace orvane
