#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/rtl/date_time.h"

namespace orvane {

namespace rpc {
class DcomConnection;
}

// Consecutive document numbers of a company, handed out by the server: reading takes the
// number and advances the consecutive in one step there, so that no two readers (windows,
// threads, computers) ever get the same number. Advancing after a read confirms the number
// taken; advancing without a read advances the consecutive on the server.
//
// Leer answers the number, 0 when the document takes none, -1 when the document type is not
// there (or the call failed), -2 when the consecutive is past its ceiling, -3 when it has no
// number for the period. Actualizar answers False when the consecutive could not advance (no
// document, an unknown period kind, no period row, the ceiling).
class ConsecutivosDocumento {
 public:
  explicit ConsecutivosDocumento(rpc::DcomConnection* connection = nullptr)
      : connection_(connection) {}

  void SetConnection(rpc::DcomConnection* connection) { connection_ = connection; }

  int Leer(uint16_t empresa, uint16_t documento, rtl::DateTime fecha);
  bool Actualizar(uint16_t empresa, uint16_t documento, rtl::DateTime fecha);

 private:
  struct Tomado {
    uint16_t empresa, documento;
    QChar periodo;  // "P", "A" or "M"
    int ano, mes;
  };
  rpc::DcomConnection* connection_;
  std::vector<Tomado> tomados_;  // read and not yet confirmed
};

}  // namespace orvane
