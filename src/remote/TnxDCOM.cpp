/*
 * Packs a function name and its arguments into one array, sends it through the connection's
 * Generic method and unpacks the reply. The base class holds the state of a call and the helpers
 * for tagged strings; the client class adds the call itself. The short ExecRemoteFunction turns
 * the named parameters into data-in, delegates to the four-argument one and stores its results in
 * the object, where getValueFrom and getDataOut read them. Errors raised during the exchange come
 * back as a result code and a text.
 */
#include "remote/TnxDCOM.h"

#include "diagnostics/TnxDevLog.h"
#include "platform/rtl/exception.h"
#include "remote/TnxParametros.h"
#include "remote/VDCOMConnection.h"

namespace orvane {

namespace {

// The program's own exceptions carry a QString, which avoids a round trip through the local 8-bit
// encoding that what() is read with.
QString TextoDeError(const std::exception& e) {
  if (const auto* propio = dynamic_cast<const Exception*>(&e)) return propio->Message();
  return QString::fromLocal8Bit(e.what());
}

}  // namespace

TnxDCOM::TnxDCOM(QObject* owner)
    : QObject(owner), nxParams(new TnxParametros(this)), nxLog(new TnxDevLog(this)) {
  // A virtual call inside a constructor runs this class's version, not an override. It clears
  // nxParams, so that object has to be created in the initialiser list first.
  Inicializar();
}

TnxDCOM::~TnxDCOM() = default;

// nxLog is left alone, so the trace goes on growing across calls made with the same object.
void TnxDCOM::Inicializar() {
  vDataIn = Variant::EmptyArray();
  vDataOut = Variant::EmptyArray();
  FStError.clear();
  FJSONParams.clear();
  nxParams->Clear();
}

Variant TnxDCOM::getDataIn(int pIndex, const Variant& pDefault) const {
  return getData(vDataIn, pIndex, pDefault);
}

Variant TnxDCOM::getDataOut(int pIndex, const Variant& pDefault) const {
  return getData(vDataOut, pIndex, pDefault);
}

Variant TnxDCOM::getData(const Variant& pData, int pIndex, const Variant& pDefault) {
  if (pIndex < 0 || pIndex >= pData.Count()) return pDefault;
  return pData[pIndex];
}

bool TnxDCOM::ContieneParams(const Variant& pVarArray) {
  if (pVarArray.Count() == 0) return false;
  const Variant& marca = pVarArray[0];
  return marca.IsString() && marca.StringRef() == kMarcaParametros;
}

// Searches from the end, so the last of several matches wins. Just the tag sought is upper-cased:
// an element whose tag is in lower case is not found. The tag may stand anywhere in the string.
int TnxDCOM::GetIndexParametro(const QString& pParametro, const Variant& pVarArray) {
  const QString etiqueta = pParametro.toUpper();
  for (int i = pVarArray.Count() - 1; i >= 0; --i) {
    const Variant& elemento = pVarArray[i];
    if (elemento.IsString() && elemento.StringRef().contains(etiqueta)) return i;
  }
  return -1;
}

// Takes "<%TEXTOLOG%> abc" out of the array and returns "abc". The elements after it move down one
// place, so indexes obtained before the call no longer hold.
QString TnxDCOM::ExtraerParametro(const QString& pParametro, Variant& pVarArray) {
  const int indice = GetIndexParametro(pParametro, pVarArray);
  if (indice < 0) return QString();

  QString valor = pVarArray[indice].StringRef();
  valor.remove(pParametro.toUpper());
  valor = valor.trimmed();
  if (valor.isEmpty()) valor = QStringLiteral("NULL");

  // Taking out the sole element leaves a proper empty array, which later calls can still count and
  // search.
  if (pVarArray.Count() == 1) {
    pVarArray = Variant::EmptyArray();
  } else {
    pVarArray.RemoveAt(indice);
  }
  return valor;
}

void TnxDCOM::IncluirParametro(const QString& pParametro, const QString& pValor,
                               Variant& pVarArray) {
  Variant elemento(pParametro.toUpper() + pValor);
  if (pVarArray.Count() > 0) {
    pVarArray.Append(elemento);
  } else {
    pVarArray = Variant::NewArray(1);
    pVarArray[0] = std::move(elemento);
  }
}

// ---- TnxDCOMClient ----------------------------------------------------------------------------

TnxDCOMClient::TnxDCOMClient(QObject* owner, VDCOMConnection* pConnection)
    : TnxDCOM(owner), FDCOM(pConnection) {
  nxLog->SetEntorno(TTipoEntorno::teCliente);
}

TnxDCOMClient& TnxDCOMClient::Init() {
  Inicializar();
  return *this;
}

TnxDCOMClient& TnxDCOMClient::setDataIn(const Variant& pData) {
  // Inicializar also drops the named parameters. Left in place, they would overwrite this data in
  // the short ExecRemoteFunction.
  const Variant datos = pData;  // pData may be vDataIn itself
  Inicializar();
  vDataIn = datos;
  return *this;
}

int TnxDCOMClient::ExecRemoteFunction(const QString& pFunctionName, const Variant& pDataIn,
                                      Variant& pDataOut, QString& pStError) {
  const Variant datos = pDataIn;  // the arguments may be this object's own fields
  pDataOut = Variant();
  pStError.clear();
  vDataIn = datos;
  try {
    const int n = datos.Count();
    // Two data elements give a request of three: the name at 0 and the data at 1 and 2.
    Variant solicitud = Variant::NewArray(n + 1);
    solicitud[0] = Variant(pFunctionName);
    for (int i = 0; i < n; ++i) solicitud[i + 1] = datos[i];
    pDataOut = Variant::EmptyArray();
    Variant respuesta = Variant::EmptyArray();

    int resultado = 1;
    // The inner handler marks the error as coming from the server call, a missing connection
    // included; the outer one then turns it into the result and the text.
    try {
      if (!FDCOM) {
        throw Exception(
            QStringLiteral("No se ha asignado la conexión al servidor de aplicaciones"));
      }
      resultado =
          FDCOM->AppServer().Call(QStringLiteral("Generic"), {solicitud, respuesta}).ToInt();
    } catch (const std::exception& e) {
      throw Exception(QStringLiteral("[AppServer.Generic].") + TextoDeError(e));
    }

    // A reply of ["", 10, 20] gives an empty error text and data-out [10, 20]. A reply with just
    // the error text leaves data-out as an empty array.
    if (respuesta.Count() > 0) {
      pStError = respuesta[0].ToString();
      const int m = respuesta.HighBound();
      if (m > 0) {
        Variant salida = Variant::NewArray(m);
        for (int i = 1; i <= m; ++i) salida[i - 1] = respuesta[i];
        pDataOut = std::move(salida);
      }
    }
    // Done after the copy, so the trace and the errors never reach the caller, whose indexes count
    // the elements that remain.
    const QString traza = ExtraerParametro(QStringLiteral("<%TEXTOLOG%>"), pDataOut);
    if (!traza.isEmpty()) nxLog->AttachLog(traza);
    nxLog->AppendErrors(ExtraerParametro(QStringLiteral("<%XMLERRORS%>"), pDataOut));
    return resultado;
  } catch (const std::exception& e) {
    QString nombre = pFunctionName;
    nombre.replace(QLatin1Char('\''), QStringLiteral("''"));
    pStError = QStringLiteral("Error al llamar la función remota '") + nombre +
               QStringLiteral("'\r\nError: ") + TextoDeError(e);
    return 1;
  }
}

int TnxDCOMClient::ExecRemoteFunction(const QString& pFunctionName) {
  nxLog->Add(QStringLiteral("Ejecutando función Remota: ") + pFunctionName);
  // The parameters are not cleared after the call: the next one sends them again unless Init or
  // setDataIn comes in between.
  if (nxParams->Count() > 0) nxParams->AssignToVarArray(vDataIn);
  vDataOut = Variant();
  SetStError(QString());
  // A local receives the text because FStError is private to the base class.
  QString error;
  const int resultado = ExecRemoteFunction(pFunctionName, vDataIn, vDataOut, error);
  SetStError(error);
  return resultado;
}

Variant TnxDCOMClient::getValueFrom(const QString& pFunctionName, const Variant& pDefault,
                                    int pIndex) {
  // Any non-zero result counts as a failure, even when the server did return data.
  if (ExecRemoteFunction(pFunctionName) != 0) return pDefault;
  return getData(vDataOut, pIndex, pDefault);
}

}  // namespace orvane
