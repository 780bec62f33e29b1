#pragma once

#include <QString>

#include "diagnostics/TnxDevLog.h"
#include "method_registry.h"
#include "remote/TnxParametros.h"

namespace orvane::server {

// What a function reached through Generic has beside its positional data: the named
// parameters of a named-parameter data-in, and the call's trace (environment teServidor) with
// its error log. The trace travels back after "<%TEXTOLOG%>" when tracing is on for the
// server's sessions or the request carries "<%__DEBUGMODE%>1"; errors and warnings travel back
// after "<%XMLERRORS%>" whenever there are any.
struct GenericCall {
  GenericCall(const QString& function, const VariantList& data, bool trace);

  QString function;
  bool hasParams = false;
  TnxParametros params;
  TnxDevLog log;
};

// Runs one function inside its call frame. An error the function raises becomes result 1 with
// its message as the error text; a failed function that reported no error row gets one.
int RunGenericFunction(CallContext& call, const QString& name, const GenericFunction& function,
                       const VariantList& data, VariantList& out, QString& error);

// Writes a parameter set as the data-out of a function (the named-parameter array layout).
void WriteParams(TnxParametros& params, VariantList& out);

}  // namespace orvane::server
