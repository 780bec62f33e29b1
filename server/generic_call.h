#pragma once

#include <QString>
#include <memory>

#include "method_registry.h"

namespace orvane {
class TnxDevLog;
class TnxParametros;
}  // namespace orvane

namespace orvane::server {

// What a function reached through Generic has beside its positional data: the named
// parameters of a named-parameter data-in, and the call's trace (environment teServidor) with
// its error log. The trace travels back after "<%TEXTOLOG%>" when tracing is on for the
// server's sessions or the request carries "<%__DEBUGMODE%>1"; errors and warnings travel back
// after "<%XMLERRORS%>" whenever there are any.
//
// Most calls neither trace nor fail: the parameters and the log are made on first use.
class GenericCall {
 public:
  GenericCall(const QString& function, const VariantList& data, bool trace);
  ~GenericCall();

  const QString& Function() const { return function_; }
  bool HasParams() const { return hasParams_; }
  bool Trace() const { return trace_; }
  // The named parameters; none unless the data-in is a named-parameter array.
  TnxParametros& Params();
  TnxDevLog& Log();
  // Whether an error or a warning was logged.
  bool HayErrorOAviso() const;
  bool HayErrores() const;

 private:
  QString function_;
  const VariantList& data_;
  bool hasParams_ = false;
  bool trace_ = false;
  std::unique_ptr<TnxParametros> params_;
  std::unique_ptr<TnxDevLog> log_;
};

// Runs one function inside its call frame. An error the function raises becomes result 1 with
// its message as the error text; a failed function that reported no error row gets one.
int RunGenericFunction(CallContext& call, const QString& name, const GenericFunction& function,
                       const VariantList& data, VariantList& out, QString& error);

// Writes a parameter set as the data-out of a function (the named-parameter array layout).
void WriteParams(TnxParametros& params, VariantList& out);

}  // namespace orvane::server
