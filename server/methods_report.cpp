// GenerarReporte(parameters, data out, error text): the costs and expenses report.

#include <malloc.h>

#include <QElapsedTimer>

#include "connection_registry.h"
#include "costs_report.h"
#include "log.h"
#include "method_registry.h"
#include "permissions.h"
#include "platform/db/database.h"
#include "platform/rtl/exception.h"
#include "server_context.h"
#include "store.h"

namespace orvane::server {

namespace {

// The window only offers the run to users who may run processes in the company (a "D" user, or
// a "C" user with the run flag); the server holds every caller to the same rule.
void CheckRunPermission(db::Connection& db, const LoginState& login) {
  if (!MayRunProcesses(db, login.user, login.company)) {
    throw Exception(QStringLiteral("El usuario %1 no tiene permiso para generar reportes en la "
                                   "empresa %2.")
                        .arg(login.user)
                        .arg(login.company));
  }
}

Variant GenerarReporte(CallContext& call, VariantList& args) {
  const LoginState login = call.connection.Login();
  QElapsedTimer timer;
  timer.start();
  args[1] = Variant::EmptyArray();
  args[2] = Variant(QString());
  try {
    if (!args[0].IsArray()) {
      throw Exception(QStringLiteral("GenerarReporte: los parámetros del reporte son un arreglo."));
    }
    CostsReportRequest request =
        ParseCostsReportRequest(args[0].Elements(), call.server.Config().shortDateFormat);
    request.decimalSeparator = call.server.Config().decimalSeparator;
    request.thousandSeparator = call.server.Config().thousandSeparator;
    Store::Lease db = call.server.Database().Acquire(call.connection.Login().user);
    CheckRunPermission(*db, login);
    // The selection is read in parts on connections that no other call is waiting for.
    const SpareConnection spare = [&call, user = login.user]() -> std::shared_ptr<db::Connection> {
      std::optional<Store::Lease> lease = call.server.Database().TryAcquire(user);
      if (!lease) return nullptr;
      auto held = std::make_shared<Store::Lease>(std::move(*lease));
      return std::shared_ptr<db::Connection>(held, &**held);
    };
    GenerateCostsReport(*db, login.company, request, spare);
    // A report's working memory goes back to the system now: the next one may run on another
    // thread, whose allocator would otherwise take as much again.
    malloc_trim(0);
    qCInfo(lcServer, "report %d (%s) of company %d written for %s in %lld ms", request.layout,
           qPrintable(args[0][2].ToString()), login.company, qPrintable(login.user),
           timer.elapsed());
    return Variant(0);
  } catch (const Exception& e) {
    qCInfo(lcServer, "report of company %d for %s refused: %s", login.company,
           qPrintable(login.user), qPrintable(e.Message()));
    args[2] = Variant(e.Message());
    return Variant(1);
  }
}

}  // namespace

void RegisterReportMethods(MethodRegistry& methods) {
  methods.Register(QStringLiteral("GenerarReporte"), {.argCount = 3}, GenerarReporte);
}

}  // namespace orvane::server
