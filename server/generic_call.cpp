#include "generic_call.h"

#include "platform/rtl/exception.h"
#include "remote/TnxDCOM.h"
#include "server_context.h"

namespace orvane::server {

namespace {

const QString kTagTextoLog = QStringLiteral("<%TEXTOLOG%>");
const QString kTagXmlErrors = QStringLiteral("<%XMLERRORS%>");
const QString kTagDebugMode = QStringLiteral("<%__DEBUGMODE%>");

bool RequestAsksForTrace(const Variant& data) {
  const int index = TnxDCOM::GetIndexParametro(kTagDebugMode, data);
  if (index < 0) return false;
  QString value = data[index].StringRef();
  return value.remove(kTagDebugMode).trimmed() == QLatin1String("1");
}

QString ErrorText(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return QString::fromLocal8Bit(e.what());
}

}  // namespace

GenericCall::GenericCall(const QString& functionName, const VariantList& data, bool trace)
    : function(functionName) {
  log.SetEntorno(TTipoEntorno::teServidor);
  log.SetDebugMode(trace);
  const Variant array(data);
  hasParams = TnxDCOM::ContieneParams(array);
  if (hasParams) params.AssignFromVarArray(array);
}

int RunGenericFunction(CallContext& call, const QString& name, const GenericFunction& function,
                       const VariantList& data, VariantList& out, QString& error) {
  const Variant array(data);
  const bool trace = call.server.Config().trace || RequestAsksForTrace(array);
  GenericCall frame(name, data, trace);
  GenericCall* const outer = call.generic;
  call.generic = &frame;

  frame.log.Entra(name);
  if (trace) {
    if (frame.hasParams) {
      frame.log.Add(QStringLiteral("Parámetros:")).AttachLog(frame.params.ToString());
    } else {
      frame.log.PrintOleVariant(array, QStringLiteral("Datos:"));
    }
  }

  int result = 1;
  try {
    result = function(call, data, out, error);
  } catch (const std::exception& e) {
    result = 1;
    error = ErrorText(e);
  }
  // A failure the function did not report itself still reaches the client's error log.
  if (result != 0 && !frame.log.HayErrores()) {
    frame.log.AddError(error.isEmpty() ? QStringLiteral("Resultado %1").arg(result) : error,
                       QString(), QString(), name);
  }
  frame.log.Add(QStringLiteral("Resultado"), result);
  if (!error.isEmpty()) frame.log.Add(QStringLiteral("Error: ") + error);
  frame.log.Sale(name);

  if (trace) out.emplace_back(kTagTextoLog + frame.log.GetLog());
  if (frame.log.HayErrorOAviso()) out.emplace_back(kTagXmlErrors + frame.log.GetXMLErrors());
  call.generic = outer;
  return result;
}

void WriteParams(TnxParametros& params, VariantList& out) {
  Variant array;
  params.AssignToVarArray(array);
  out = array.Elements();
}

}  // namespace orvane::server
