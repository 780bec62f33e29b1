/*
 * Implements the C exports through which a host loads, sizes and unloads the costs window. Both
 * load calls turn their nine texts into one list and meet in Cargar, which fills the session first
 * and creates the objects after it. Those objects sit in one function-local static that loading,
 * unloading and resizing share. The identity getters use neither that static nor the session, so
 * they also answer before a load.
 */
#include "module/CPelcora.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cstdio>

#include "forms/TCaptura.h"
#include "library/TDtmGnLibre.h"
#include "module/SessionContext.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "platform/variant/automation_string.h"
#include "report/TDtmPelcora.h"
#include "report/TFrmPelcora.h"

namespace orvane {

namespace {

// The objects the load call creates, in creation order; freed in the reverse order.
struct ObjetosModulo {
  // A QPointer becomes null by itself when its object is destroyed elsewhere, so a later release
  // does not delete it a second time.
  QPointer<TDtmGnLibre> DtmGnLibre;
  QPointer<TCaptura> Captura;
  QPointer<TDtmPelcora> DtmPelcora;
  QPointer<TFrmPelcora> FrmPelcora;
};

ObjetosModulo& Objetos() {
  static ObjetosModulo objetos;
  return objetos;
}

// Each pointer is tested before its delete, so this works on a full, partly filled or empty set.
// Cargar relies on that after a failed creation. The window goes before DtmPelcora because it was
// constructed with that pointer.
void LiberarFormas() {
  ObjetosModulo& o = Objetos();
  if (o.FrmPelcora) {
    o.FrmPelcora->close();
    delete o.FrmPelcora.data();
  }
  o.FrmPelcora = nullptr;
  if (o.DtmPelcora) delete o.DtmPelcora.data();
  o.DtmPelcora = nullptr;
  // The namespace-level pointer names the same object as the member, so both are cleared together.
  orvane::DtmPelcora = nullptr;
  if (o.Captura) delete o.Captura.data();
  o.Captura = nullptr;
  if (o.DtmGnLibre) delete o.DtmGnLibre.data();
  o.DtmGnLibre = nullptr;
}

// The general library's data module, the capture dialog, the report's data module and the report
// window, in this order; showing the window runs its start (connection, login, company).
void CrearFormas() {
  // Creating a QWidget without a QApplication ends the process. A plain QCoreApplication fails
  // this cast too, and the throw comes before anything has been created.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    throw Exception(
        QStringLiteral("El programa anfitrión no ha creado su aplicación de ventanas."));
  }
  ObjetosModulo& o = Objetos();
  // Each object is stored as soon as it exists, so when a later constructor throws, LiberarFormas
  // still finds the earlier ones.
  o.DtmGnLibre = new TDtmGnLibre();
  o.Captura = new TCaptura();
  TCaptura::SetInstancia(o.Captura);
  o.DtmPelcora = new TDtmPelcora();
  orvane::DtmPelcora = o.DtmPelcora;
  o.FrmPelcora = new TFrmPelcora(nullptr, o.DtmPelcora);
  o.FrmPelcora->show();
}

uintptr_t Cargar(const QStringList& argumentos) {
  try {
    // One surviving object is enough to require a release: the window may have been destroyed on
    // its own while the data modules remain.
    if (Objetos().FrmPelcora || Objetos().Captura || Objetos().DtmPelcora || Objetos().DtmGnLibre)
      LiberarFormas();
    CargarArgumentosSesion(argumentos);
    CrearFormas();
    return uintptr_t(Objetos().FrmPelcora->winId());
  } catch (const Exception& e) {
    std::fprintf(stderr, "CPelcora: %s\n", e.Message().toLocal8Bit().constData());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "CPelcora: %s\n", e.what());
  }
  // Reached only from the handlers, since success returns inside the try block. Whatever was
  // created before the error is freed here.
  LiberarFormas();
  return 0;
}

QString TextoW(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

// Module-owned copies of the identity texts for the W getters.
const char16_t* Constante(const QString& value) {
  // The pointer leads into the string's own buffer. It outlives the call only because the callers
  // pass static constants; a temporary would leave it dangling.
  return reinterpret_cast<const char16_t*>(value.utf16());
}

// A null ancho means that only the height changes. Without a window the request is dropped and not
// remembered for a later load.
void LimitarVentana(int alto, const int* ancho) {
  TFrmPelcora* ventana = Objetos().FrmPelcora;
  if (!ventana) return;
  if (ancho) {
    ventana->CambiarTamano(alto, *ancho);
  } else {
    ventana->CambiarAltura(alto);
  }
}

}  // namespace

}  // namespace orvane

using namespace orvane;

extern "C" {

uintptr_t QelLoadDll(char16_t* p1, char16_t* p2, char16_t* p3, char16_t* p4, char16_t* p5,
                     char16_t* p6, char16_t* p7, char16_t* p8, char16_t* p9) {
  using automation::ToQString;
  return Cargar({ToQString(p1), ToQString(p2), ToQString(p3), ToQString(p4), ToQString(p5),
                 ToQString(p6), ToQString(p7), ToQString(p8), ToQString(p9)});
}

uintptr_t QelLoadDllW(const char16_t* p1, const char16_t* p2, const char16_t* p3,
                      const char16_t* p4, const char16_t* p5, const char16_t* p6,
                      const char16_t* p7, const char16_t* p8, const char16_t* p9) {
  return Cargar({TextoW(p1), TextoW(p2), TextoW(p3), TextoW(p4), TextoW(p5), TextoW(p6), TextoW(p7),
                 TextoW(p8), TextoW(p9)});
}

void QelUnLoadDll() { LiberarFormas(); }

char16_t* getServerGuidNet() { return automation::AllocString(ServerGUIDNetConstante()); }
char16_t* getServerNameNet() { return automation::AllocString(ServerNameNetConstante()); }
char16_t* getServerPublicT() { return automation::AllocString(PublicKeyTokenConstante()); }

void getServerGuidNetW(const char16_t** value) {
  if (value) *value = Constante(ServerGUIDNetConstante());
}
void getServerNameNetW(const char16_t** value) {
  if (value) *value = Constante(ServerNameNetConstante());
}
void getServerPublicTW(const char16_t** value) {
  if (value) *value = Constante(PublicKeyTokenConstante());
}

void CambiarAltura(int32_t Alto) { LimitarVentana(Alto, nullptr); }

void CambiarTamano(int32_t Alto, int32_t Ancho) { LimitarVentana(Alto, &Ancho); }

void CambiarTamanoW(const char16_t* Alto, const char16_t* Ancho) {
  // Both texts are converted before the window is touched, so a bad width also leaves the height
  // as it was.
  const int alto = rtl::StrToInt(TextoW(Alto));
  const int ancho = rtl::StrToInt(TextoW(Ancho));
  LimitarVentana(alto, &ancho);
}
}
