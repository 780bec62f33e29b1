// libQelError.so loaded by name as the windows load it: the dialog shows the message and the kind,
// copies the details and never raises into its caller.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "forms/QelErrorApi.h"
#include "support/gui_application.h"
#include "support/test_paths.h"

namespace orvane {
namespace {

// Loads the library once for the whole suite and keeps its entry point in statics, which the tests
// reach through Mostrar. Each test passes a window handle, texts and an error record, then checks
// what the dialog displayed while it was open.
class QelErrorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnsureGuiApplication();
    const QByteArray ruta =
        (test::BinDir() + QStringLiteral("/../lib/libQelError.so")).toLocal8Bit();
    // RTLD_NOW resolves the library's functions here, so an unresolved one fails the load with its
    // dlerror text and not a later call; RTLD_LOCAL keeps its symbols from serving libraries
    // loaded afterwards.
    library_ = dlopen(ruta.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    // dlsym gives an untyped pointer, so the compiler can't check this cast: TPGnMostrarError must
    // match the exported function's signature.
    mostrar_ = reinterpret_cast<TPGnMostrarError>(dlsym(library_, "PGnMostrarError"));
    ASSERT_NE(mostrar_, nullptr);
  }

  struct Visto {
    QString titulo, mensaje, tipo;
  };
  // Shows the error; `pulsar` names the button pressed before the dialog is closed.
  static Visto Mostrar(uintptr_t ventana, const char16_t* titulo, const char16_t* tipo,
                       const TGnErrorInfo* error, const char* pulsar = "BtnAceptar") {
    Visto v;
    // Armed before the call because mostrar_ blocks until the dialog closes, and the dialog's
    // event loop fires the timer. The blocking also keeps v alive for the capture by reference.
    QTimer::singleShot(50, [&] {
      QWidget* dlg = QApplication::activeModalWidget();
      ASSERT_NE(dlg, nullptr);
      v.titulo = dlg->windowTitle();
      v.mensaje = dlg->findChild<QLabel*>(QStringLiteral("LblMensaje"))->text();
      v.tipo = dlg->findChild<QLabel*>(QStringLiteral("LblTipo"))->text();
      dlg->findChild<QPushButton*>(QString::fromLatin1(pulsar))->click();
      // BtnCopiar may leave the dialog open, and mostrar_ would then not return.
      if (dlg->isVisible()) dlg->close();
    });
    mostrar_(ventana, titulo, tipo, error, 0);
    return v;
  }

  static void* library_;
  static TPGnMostrarError mostrar_;
};

void* QelErrorTest::library_ = nullptr;
TPGnMostrarError QelErrorTest::mostrar_ = nullptr;

TEST_F(QelErrorTest, ShowsMessageAndKindAndCopiesTheDetails) {
  QWidget ventana;
  ventana.show();
  const TGnErrorInfo error{sizeof(TGnErrorInfo), u"EDatabaseError",
                           u"La tabla GN_DIGIF no existe\r\nSentencia: SELECT"};
  const Visto v =
      Mostrar(uintptr_t(ventana.winId()), u"Nómina - Reporte", u"D", &error, "BtnCopiar");
  EXPECT_EQ(v.titulo, QStringLiteral("Nómina - Reporte"));
  // The \r\n of the error's message reaches the label as a single \n.
  EXPECT_EQ(v.mensaje, QStringLiteral("La tabla GN_DIGIF no existe\nSentencia: SELECT"));
  EXPECT_EQ(v.tipo, QStringLiteral("Tipo: D (Base de datos)"));
  const QString copiado = QApplication::clipboard()->text();
  EXPECT_TRUE(copiado.contains(QStringLiteral("Clase: EDatabaseError"))) << copiado.toStdString();
  EXPECT_TRUE(copiado.contains(QStringLiteral("La tabla GN_DIGIF no existe")));
}

TEST_F(QelErrorTest, WithoutErrorObjectOrTextsItStillShowsAndReturns) {
  const Visto sinError = Mostrar(0, nullptr, u"G", nullptr);
  EXPECT_EQ(sinError.titulo, QStringLiteral("Orvane"));
  EXPECT_EQ(sinError.tipo, QStringLiteral("Tipo: G (Error sin detalle)"));
  const TGnErrorInfo vacio{sizeof(TGnErrorInfo), nullptr, nullptr};
  // A null kind is shown as X, and null class and message pointers leave the message label empty.
  const Visto sinTextos = Mostrar(0, u"", nullptr, &vacio);
  EXPECT_EQ(sinTextos.tipo, QStringLiteral("Tipo: X (Error general)"));
  EXPECT_TRUE(sinTextos.mensaje.isEmpty());
}

}  // namespace
}  // namespace orvane
