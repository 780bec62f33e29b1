// The framework's own remote functions, reached through Generic: "&Ping",
// "&SolicitarCancelacion" and "&CerrarProceso".

#include "connection_registry.h"
#include "diagnostics/FrameworkUtilities.h"
#include "diagnostics/TnxDevLog.h"
#include "generic_call.h"
#include "method_registry.h"
#include "platform/rtl/date_time.h"
#include "process_engine.h"
#include "process_registry.h"
#include "remote/TnxParametros.h"
#include "server_context.h"

namespace orvane::server {

namespace {

// The session identifier of a process: a whole number, however it travelled.
bool ReadSession(const Variant& value, int64_t* session) {
  if (value.IsBlank()) return false;
  if (value.IsString()) {
    bool ok = false;
    *session = value.StringRef().trimmed().toLongLong(&ok);
    return ok;
  }
  return value.IsOrdinal() && !value.IsBoolean() && value.TryToInt64(session);
}

// Processes are the caller's own sessions that a connection still holds: a number of another
// user's, or of no session, is not recorded, so that the registry cannot grow without bound.
ProcessRegistry::LiveSession LiveSessions(CallContext& call) {
  ConnectionRegistry& connections = call.server.Connections();
  return [&connections](const QString& user, qint64 session) {
    return connections.HoldsSession(user, session);
  };
}

}  // namespace

void RegisterFrameworkFunctions(GenericRegistry& functions) {
  // The server's name, version and current date-time; the text is what the client shows.
  functions.Register(QStringLiteral("&Ping"), [](CallContext& call, const VariantList&,
                                                 VariantList& out, QString& error) {
    const ServerConfig& config = call.server.Config();
    const rtl::DateTime now = rtl::Now();
    error = QStringLiteral("%1 %2 - %3")
                .arg(config.serverName, config.version, TimeStamp(now, true, true, true));
    out.emplace_back(config.serverName);
    out.emplace_back(config.version);
    out.push_back(Variant::FromDate(now));
    return 0;
  });

  // Data-in: the named parameter gInSesionID. The workers of that process see the request.
  functions.Register(
      QStringLiteral("&SolicitarCancelacion"),
      [](CallContext& call, const VariantList&, VariantList&, QString& error) {
        GenericCall& frame = *call.generic;
        int64_t session = 0;
        if (!frame.HasParams() ||
            !ReadSession(frame.Params().GetParametro(QStringLiteral("gInSesionID"))->Valor(),
                         &session)) {
          error = QStringLiteral(
              "&SolicitarCancelacion: falta el identificador de sesión del proceso "
              "(parámetro gInSesionID)");
          return 1;
        }
        if (call.server.Processes().RequestCancel(call.connection.Login().user, session,
                                                  LiveSessions(call))) {
          RecordCancellation(call, session);
          frame.Log().Add(QStringLiteral("Cancelación solicitada, sesión"), session);
        } else {
          frame.Log().Add(QStringLiteral("Sin proceso abierto del usuario, sesión"), session);
        }
        return 0;
      });

  // Data-in: the session identifier of the process that ended.
  functions.Register(QStringLiteral("&CerrarProceso"), [](CallContext& call,
                                                          const VariantList& data, VariantList&,
                                                          QString& error) {
    int64_t session = 0;
    if (data.empty() || !ReadSession(data.front(), &session)) {
      error = QStringLiteral("&CerrarProceso: falta el identificador de sesión del proceso");
      return 1;
    }
    if (call.server.Processes().Close(call.connection.Login().user, session, LiveSessions(call))) {
      EndProcessRun(call, session);
      call.generic->Log().Add(QStringLiteral("Proceso cerrado, sesión"), session);
    } else {
      call.generic->Log().Add(QStringLiteral("Sin proceso abierto del usuario, sesión"), session);
    }
    return 0;
  });
}

}  // namespace orvane::server
