/*
 * Runs a named function inside a frame that lives on the stack for the length of the call. While
 * it runs, call.generic points to that frame, through which the function reaches its named
 * parameters and log; both are built on first use. Afterwards the trace and the error text are
 * appended to the function's own output, and the previous frame is put back.
 */
#include "generic_call.h"

#include "diagnostics/TnxDevLog.h"
#include "platform/rtl/exception.h"
#include "remote/TnxParametros.h"
#include "server_context.h"

namespace orvane::server {

namespace {

const QString kTagTextoLog = QStringLiteral("<%TEXTOLOG%>");
const QString kTagXmlErrors = QStringLiteral("<%XMLERRORS%>");
const QString kTagDebugMode = QStringLiteral("<%__DEBUGMODE%>");

// The last string element with the debug tag decides, as the client's own search does.
bool RequestAsksForTrace(const VariantList& data) {
  // Searching from the end, the first tagged string settles it: "<%__DEBUGMODE%>1" followed by a
  // later "<%__DEBUGMODE%>0" gives false.
  for (auto it = data.rbegin(); it != data.rend(); ++it) {
    if (!it->IsString() || !it->StringRef().contains(kTagDebugMode)) continue;
    QString value = it->StringRef();
    return value.remove(kTagDebugMode).trimmed() == QLatin1String("1");
  }
  return false;
}

QString ErrorText(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return QString::fromLocal8Bit(e.what());
}

}  // namespace

// Only a reference to data is kept, so the caller's list must outlive the frame.
GenericCall::GenericCall(const QString& functionName, const VariantList& data, bool trace)
    : function_(functionName), data_(data), trace_(trace) {
  hasParams_ =
      !data.empty() && data.front().IsString() && data.front().StringRef() == kMarcaParametros;
}

// Defined here because the unique_ptr members need the complete types, which the header only
// forward-declares.
GenericCall::~GenericCall() = default;

TnxParametros& GenericCall::Params() {
  if (!params_) {
    params_ = std::make_unique<TnxParametros>();
    if (hasParams_) params_->AssignFromVarArray(Variant(data_));
  }
  return *params_;
}

TnxDevLog& GenericCall::Log() {
  if (!log_) {
    log_ = std::make_unique<TnxDevLog>();
    log_->SetEntorno(TTipoEntorno::teServidor);
    log_->SetDebugMode(trace_);
  }
  return *log_;
}

// Asking does not create a log; without one the answer is false.
bool GenericCall::HayErrorOAviso() const { return log_ && log_->HayErrorOAviso(); }
bool GenericCall::HayErrores() const { return log_ && log_->HayErrores(); }

int RunGenericFunction(CallContext& call, const QString& name, const GenericFunction& function,
                       const VariantList& data, VariantList& out, QString& error) {
  const bool trace = call.server.Config().trace || RequestAsksForTrace(data);
  GenericCall frame(name, data, trace);
  GenericCall* const outer = call.generic;
  call.generic = &frame;

  if (trace) {
    TnxDevLog& log = frame.Log();
    log.Entra(name);
    if (frame.HasParams()) {
      log.Add(QStringLiteral("Parámetros:")).AttachLog(frame.Params().ToString());
    } else {
      log.PrintOleVariant(Variant(data), QStringLiteral("Datos:"));
    }
  }

  int result = 1;
  try {
    result = function(call, data, out, error);
  } catch (const std::exception& e) {
    // Elements the function added to out before throwing stay there.
    result = 1;
    error = ErrorText(e);
  }
  // A failure the function did not report itself still reaches the client's error log.
  if (result != 0 && !frame.HayErrores()) {
    // With result 3 and no error text the row reads "Resultado 3".
    frame.Log().AddError(error.isEmpty() ? QStringLiteral("Resultado %1").arg(result) : error,
                         QString(), QString(), name);
  }
  if (trace) {
    TnxDevLog& log = frame.Log();
    log.Add(QStringLiteral("Resultado"), result);
    if (!error.isEmpty()) log.Add(QStringLiteral("Error: ") + error);
    // Sale comes before GetLog so that the text sent back includes what it logs.
    log.Sale(name);
    out.emplace_back(kTagTextoLog + log.GetLog());
  }
  if (frame.HayErrorOAviso()) out.emplace_back(kTagXmlErrors + frame.Log().GetXMLErrors());
  call.generic = outer;
  return result;
}

// Replaces out entirely, so elements added to it earlier are lost.
void WriteParams(TnxParametros& params, VariantList& out) {
  Variant array;
  params.AssignToVarArray(array);
  out = array.Elements();
}

}  // namespace orvane::server
