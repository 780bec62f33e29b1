#pragma once

#include <QObject>
#include <QString>

#include "platform/variant/variant.h"

namespace orvane {

class TnxDevLog;
class TnxParametros;
class VDCOMConnection;

// Base of the remote-call objects: the data of one call of a server function through Generic,
// its named parameters, its trace and the errors the server sent back.
//
// A data array may carry tagged elements: a string made of an upper-case tag ("<%TEXTOLOG%>")
// followed directly by its value. The class-level helpers find, take out and add them.
class TnxDCOM : public QObject {
 public:
  explicit TnxDCOM(QObject* owner = nullptr);
  ~TnxDCOM() override;

  // Empty data-in and data-out arrays, no error text, no parameters.
  virtual void Inicializar();

  const QString& StError() const { return FStError; }
  void SetStError(const QString& pValor) { FStError = pValor; }
  const QString& wErrorText() const { return FStError; }
  void SetwErrorText(const QString& pValor) { FStError = pValor; }
  const QString& JSONParams() const { return FJSONParams; }
  void SetJSONParams(const QString& pValor) { FJSONParams = pValor; }

  Variant getDataIn(int pIndex, const Variant& pDefault) const;
  Variant getDataOut(int pIndex, const Variant& pDefault) const;

  // Element pIndex of pData, or pDefault when pData holds no such element.
  static Variant getData(const Variant& pData, int pIndex, const Variant& pDefault);
  // A named-parameter array: element 0 is exactly "<%PARAMETROS%>".
  static bool ContieneParams(const Variant& pVarArray);
  // Index of the last string element that contains the upper-cased tag, or -1.
  static int GetIndexParametro(const QString& pParametro, const Variant& pVarArray);
  // Value of the tagged element ("NULL" when the tag stands alone; empty when there is none),
  // which is removed from the array.
  static QString ExtraerParametro(const QString& pParametro, Variant& pVarArray);
  // Appends the upper-cased tag followed by pValor.
  static void IncluirParametro(const QString& pParametro, const QString& pValor,
                               Variant& pVarArray);

  Variant vDataIn;
  Variant vDataOut;
  TnxParametros* const nxParams;  // owned (child)
  TnxDevLog* const nxLog;         // owned (child)

 private:
  QString FJSONParams;
  QString FStError;
};

// Calls a server function by name through the connection's Generic method:
//   request  0 the function name, 1..n the data-in elements;
//   response 0 the error text, 1..m the data-out elements.
// The server's trace ("<%TEXTOLOG%>") and errors ("<%XMLERRORS%>") go to nxLog and are taken
// out of the data-out. A failure of the call itself gives result 1 and a fixed text; it never
// raises.
class TnxDCOMClient : public TnxDCOM {
 public:
  TnxDCOMClient(QObject* owner, VDCOMConnection* pConnection);

  TnxDCOMClient& Init();
  TnxDCOMClient& setDataIn(const Variant& pData);

  int ExecRemoteFunction(const QString& pFunctionName, const Variant& pDataIn, Variant& pDataOut,
                         QString& pStError);
  // The call with the object's own data; nxParams, when it holds anything, becomes the data-in.
  int ExecRemoteFunction(const QString& pFunctionName);
  // Element pIndex of the data-out of a successful call, otherwise pDefault.
  Variant getValueFrom(const QString& pFunctionName, const Variant& pDefault, int pIndex);

  VDCOMConnection* Connection() const { return FDCOM; }

 private:
  VDCOMConnection* FDCOM;  // not owned
};

}  // namespace orvane
