// Remote processes: the method Procesar and the Generic functions that run a server process
// for one worker of a run.

#include "connection_registry.h"
#include "generic_call.h"
#include "method_registry.h"
#include "process_engine.h"
#include "server_context.h"

namespace orvane::server {

namespace {

// Built once, on the first call, and never changed afterwards. FindServerProcess returns addresses
// of its elements and the registered functions keep references to them, so the vector must not
// grow or move.
const std::vector<ServerProcessDef>& Catalog() {
  static const std::vector<ServerProcessDef> processes = {DemoCostsProcess()};
  return processes;
}

int RunProcess(const ServerProcessDef& def, CallContext& call, const VariantList& data,
               VariantList& out, QString& error) {
  ProcessRun run(call, data);
  const int result = def.run(run, error);
  // With the log cache on, the errors of the run are still in memory here: this call writes them
  // before the worker gets its answer.
  run.FlushErrors();
  run.Answer(out);
  return result;
}

// Procesar runs the process of the caller's program.
int ProcesarDelPrograma(CallContext& call, const VariantList& data, VariantList& out,
                        QString& error) {
  const QString& program = call.connection.Login().program;
  // The program comes from the login, not from the request, so a caller cannot name another
  // program's process through Procesar.
  const ServerProcessDef* def = FindServerProcess(program, true);
  if (!def) {
    error = QStringLiteral("El programa %1 no tiene un proceso en el servidor").arg(program);
    return 1;
  }
  return RunProcess(*def, call, data, out, error);
}

}  // namespace

const ServerProcessDef* FindServerProcess(const QString& nameOrProgram, bool byProgram) {
  for (const ServerProcessDef& def : Catalog()) {
    const QString& name = byProgram ? def.program : def.name;
    // A definition with an empty name is passed over; otherwise a caller with a blank program
    // would match it.
    if (!name.isEmpty() && name.compare(nameOrProgram.trimmed(), Qt::CaseInsensitive) == 0) {
      return &def;
    }
  }
  return nullptr;
}

void RegisterProcessMethods(MethodRegistry& methods, GenericRegistry& functions) {
  functions.Register(QStringLiteral("Procesar"), ProcesarDelPrograma);
  for (const ServerProcessDef& def : Catalog()) {
    // The reference is to an element of the static catalog, not to a loop copy, so it holds after
    // the loop ends.
    functions.Register(def.name,
                       [&def](CallContext& call, const VariantList& data, VariantList& out,
                              QString& error) { return RunProcess(def, call, data, out, error); });
  }
  // Procesar(data-in, data-out, error text): the same run without Generic's request layout.
  methods.Register(
      QStringLiteral("Procesar"), {.argCount = 3}, [](CallContext& call, VariantList& args) {
        const VariantList data = args[0].IsArray() ? args[0].Elements() : VariantList{};
        VariantList out;
        QString error;
        const int result = RunGenericFunction(call, QStringLiteral("Procesar"), ProcesarDelPrograma,
                                              data, out, error);
        // Output and error text are both handed back whatever the result, so a failed run can
        // still answer its processed count.
        args[1] = Variant(std::move(out));
        args[2] = Variant(error);
        return Variant(result);
      });
}

}  // namespace orvane::server
