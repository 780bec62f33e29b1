// Printing the notes through the companion library libQelNota.so.

#include <dlfcn.h>

#include <QRegularExpression>

#include "notes/QelNotaApi.h"
#include "notes/TFrmNotas.h"
#include "platform/data/params.h"
#include "platform/rtl/exception.h"
#include "remote/VClientDataSet.h"

namespace orvane {

namespace {

// The name is created on first use and returned by reference, so SetLibreriaImpresion assigns
// through it and BtnImprimirClick reads the same string.
QString& LibreriaImpresion() {
  static QString nombre = QStringLiteral("libQelNota.so");
  return nombre;
}

// Nothing is copied: the pointer is good only while the string lives and stays unchanged.
const char16_t* U16(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

QString Texto16(const char16_t* t) { return t ? QString::fromUtf16(t) : QString(); }

// The library's requests for rows, answered on the notes dataset's connection.
int32_t AbrirParaImpresion(void* pContexto, const char16_t* pProveedor, const char16_t* pSql,
                           const TQelNotaParametro* pParametros, int32_t pCantidad,
                           TQelNotaRecibir pRecibir, void* pDestino) {
  // The context is the FQryGnNotas pointer that BtnImprimirClick puts in TQelNotaServidor; the
  // cast relies on both sides using the same type.
  auto* notas = static_cast<VClientDataSet*>(pContexto);
  try {
    // A separate dataset leaves the window's rows and cursor alone while the library reads its
    // own.
    VClientDataSet ds;
    ds.SetRemoteServer(notas->RemoteServer());
    ds.SetProviderName(Texto16(pProveedor));
    const QString sql = Texto16(pSql);
    ds.SetCommandText(sql);
    for (int32_t i = 0; i < pCantidad; ++i) {
      const TQelNotaParametro& p = pParametros[i];
      data::Param& param = ds.Params().CreateParam(
          p.EsEntero ? data::FieldType::Integer : data::FieldType::String, Texto16(p.Nombre));
      if (p.EsEntero) {
        param.SetAsInteger(int(p.Entero));
      } else {
        param.SetAsString(Texto16(p.Texto));
      }
    }
    // what the statement names and the library did not give: the notes dataset's values
    const data::Params& propios = notas->Params();
    for (int i = 0; i < propios.Count(); ++i) {
      const data::Param& p = propios[i];
      // A value given by the library wins over the notes dataset's value of the same name.
      if (ds.Params().FindParam(p.Name())) continue;
      // The word boundary stops a shorter name from matching inside a longer one: P_COD is not
      // found in ":P_COD_USUA", since the underscore counts as part of the word.
      const QRegularExpression nombrado(
          QStringLiteral(":%1\\b").arg(QRegularExpression::escape(p.Name())),
          QRegularExpression::CaseInsensitiveOption);
      if (!nombrado.match(sql).hasMatch()) continue;
      ds.Params().CreateParam(p.DataType(), p.Name()).SetValue(p.Value());
    }
    ds.Open();
    const QByteArray paquete = ds.DataPacket();
    // The bytes belong to a local array, so the receiver has to take them during this call.
    pRecibir(pDestino, paquete.constData(), paquete.size());
    return 0;
  } catch (const std::exception& e) {
    const auto* error = dynamic_cast<const Exception*>(&e);
    const QByteArray texto = error ? error->Message().toUtf8() : QByteArray(e.what());
    // Rows and error text travel through the same receiver; the return value tells them apart, 0
    // for a data packet and 1 for a UTF-8 message.
    pRecibir(pDestino, texto.constData(), texto.size());
    return 1;
  }
}

}  // namespace

void TFrmNotas::SetLibreriaImpresion(const QString& fileName) {
  // An empty name restores the default library.
  LibreriaImpresion() = fileName.isEmpty() ? QStringLiteral("libQelNota.so") : fileName;
}

void TFrmNotas::BtnImprimirClick() {
  // Kept loaded once opened: the library's window classes must outlive their last window.
  void* libreria =
      dlopen(LibreriaImpresion().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!libreria) return;
  const auto imprimir = reinterpret_cast<TPImprimirNota>(dlsym(libreria, "PImprimirNota"));
  if (imprimir) {
    const TQelNotaServidor servidor{sizeof(TQelNotaServidor), FQryGnNotas, AbrirParaImpresion};
    // The library gets the handle of the parent's top-level window, or of this dialog when it has
    // no parent.
    QWidget* principal = parentWidget() ? parentWidget()->window() : this;
    const QString comando = FQryGnNotas->CommandText();
    imprimir(uintptr_t(principal->winId()), &servidor, U16(FUsuario), U16(FNombreForma),
             U16(FNombreCampo), U16(FTemaCampo), U16(FAliasName), U16(comando));
  }
  // This balances the dlopen of each click, also when the symbol was not found; RTLD_NODELETE
  // keeps the code mapped all the same.
  dlclose(libreria);
}

}  // namespace orvane
