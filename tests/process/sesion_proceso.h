#pragma once

#include <QString>
#include <ostream>
#include <memory>

#include "platform/db/database.h"
#include "remote/VDCOMConnection.h"
#include "test_server.h"

// Failure messages name texts as they are.
inline std::ostream& operator<<(std::ostream& os, const QString& text) {
  return os << text.toStdString();
}

namespace orvane::test {

// A server per engine for the whole test program (threads and connections for 20 workers), and a
// window's connection logged in to company 1 with the session values a process client reads.
class SesionProceso {
 public:
  explicit SesionProceso(db::Engine engine);
  ~SesionProceso();

  static SesionProceso& De(db::Engine engine);
  static void LiberarTodas();

  TestServer& Servidor() { return *server_; }
  VDCOMConnection& Conexion() { return *cnx_; }
  int Sesion() const { return sesion_; }
  // The database as its owner sees it, for checks made apart from the server.
  db::Connection& Base();
  // Logs the window's connection in again (a new session) and fills the session values.
  void NuevaSesion();
  // Config file for servers that serve 20 workers.
  QString ConfigVeinteHilos() const;

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<VDCOMConnection> cnx_;
  std::unique_ptr<db::Connection> base_;
  int sesion_ = 0;
};

// Year and month of the demo data's January of this year (AAAAMM).
int PeriodoDemo();

}  // namespace orvane::test
