/*
 * Keeps one running test server per database engine and a logged-in client connection to it. De()
 * creates the entry for an engine on first use and returns the same one until LiberarTodas()
 * empties the map, after which earlier references are invalid. Each NuevaSesion() call replaces
 * the connection and refills the values in Session(), so the engine that logged in last is the one
 * those values describe.
 */
#include "sesion_proceso.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <map>

#include "module/SessionContext.h"
#include "platform/rpc/class_registry.h"

namespace orvane::test {

namespace {

std::map<db::Engine, std::unique_ptr<SesionProceso>>& Sesiones() {
  static std::map<db::Engine, std::unique_ptr<SesionProceso>> sesiones;
  return sesiones;
}

}  // namespace

int PeriodoDemo() { return QDate::currentDate().year() * 100 + 1; }

QString SesionProceso::ConfigVeinteHilos() const {
  const QString ruta = QDir(dir_->path()).filePath(QStringLiteral("veinte.ini"));
  QSettings ini(ruta, QSettings::IniFormat);
  ini.setValue(QStringLiteral("server/threads"), 20);
  ini.sync();
  return ruta;
}

SesionProceso::SesionProceso(db::Engine engine) : dir_(std::make_unique<QTemporaryDir>()) {
  // The configuration file lives in dir_, which is declared before server_ and therefore created
  // before it and destroyed after it.
  server_ = std::make_unique<TestServer>(
      TestServerOptions{engine, true, {QStringLiteral("--config"), ConfigVeinteHilos()}});
  NuevaSesion();
}

SesionProceso::~SesionProceso() = default;

SesionProceso& SesionProceso::De(db::Engine engine) {
  auto& s = Sesiones()[engine];
  if (!s) s = std::make_unique<SesionProceso>(engine);
  return *s;
}

void SesionProceso::LiberarTodas() { Sesiones().clear(); }

db::Connection& SesionProceso::Base() {
  // Opened on first use and then kept, so it is not renewed by NuevaSesion.
  if (!base_) base_ = db::Connection::Open(server_->DatabaseUrl());
  return *base_;
}

void SesionProceso::NuevaSesion() {
  cnx_ = std::make_unique<VDCOMConnection>();
  cnx_->SetComputerName(server_->Endpoint());
  cnx_->SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
  cnx_->SetConnected(true);
  Variant datos{Variant("ORVANE"),    Variant("ADMIN"),      Variant(TestServer::DemoPassword()),
                Variant("D"),         Variant::FromInt32(1), Variant("ZPelcora"),
                Variant("127.0.0.1"), Variant("DCOM")};
  Variant respuesta = Variant::EmptyArray(), error = QString();
  const int r =
      cnx_->AppServer().Call(QStringLiteral("ProgramLogin"), {datos, respuesta, error}).ToInt();
  EXPECT_EQ(r, 0) << error.ToString();
  // Element 12 of the login answer is the session number, which the session values below must
  // repeat.
  sesion_ = respuesta[12].ToInt();

  SessionContext& s = Session();
  s.gStCodiUsua = QStringLiteral("ADMIN");
  s.gStNombProg = QStringLiteral("ZPelcora");
  s.gInSessionID = sesion_;
  s.gStCodiEmpr = QStringLiteral("1");
  s.gStProtocolo = QStringLiteral("DCOM");
  s.gStAliasCnx = QStringLiteral("ORVANE");
  s.gStPassUsua = TestServer::DemoPassword();
  s.gStTipoUsuario = QStringLiteral("D");
  s.gStDirIP = QStringLiteral("127.0.0.1");
}

}  // namespace orvane::test
