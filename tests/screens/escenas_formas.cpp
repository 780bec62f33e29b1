// The report window in orvane-menu's tab, the about box, the digiflags and linked-libraries
// dialogs, and the error library's dialog.
#include <dlfcn.h>

#include <QApplication>
#include <QTabWidget>
#include <QVBoxLayout>

#include "MenuOrvane.h"
#include "forms/QelErrorApi.h"
#include "forms/TDlgDependInfo.h"
#include "forms/TDlgDigiflags.h"
#include "forms/TFrmGnAcerc.h"
#include "module/SessionContext.h"
#include "platform/ui/application.h"
#include "remote/VDCOMConnection.h"
#include "report/TFrmPelcora.h"
#include "screens.h"
#include "test_server.h"

namespace {

using namespace orvane;

const char kTitulo[] = "Nómina - Reporte de Costos y Gastos";

// The session the host hands the module: ADMIN on the demo server, company 1.
void Sesion(const QString& servidor) {
  CargarArgumentosSesion({QString(), QStringLiteral("DCOM"), QStringLiteral("ORVANE"), servidor,
                          QStringLiteral("ADMIN"), test::TestServer::DemoPassword(),
                          QStringLiteral("1D"), QString(), QStringLiteral("1.0.0;05/03/2026")});
  // ZPelcora is not among the arguments loaded above, so the program name goes into the session
  // separately.
  Session().gStNombProg = QStringLiteral("ZPelcora");
}

}  // namespace

ORVANE_SCENE(menu_zpelcora,
             "orvane-menu with ZPelcora's report window started in its tab (company 1)") {
  // The global session is filled first, so it is already in place when TFrmPelcora is constructed
  // below.
  Sesion(ctx.Servidor());
  menu::Sesion sesion;
  sesion.servidor = ctx.Servidor();
  sesion.usuario = QStringLiteral("ADMIN");
  auto ventana = std::make_unique<menu::VentanaMenu>(
      sesion, std::vector<menu::Programa>{{QStringLiteral("ZPelcora"), QString::fromUtf8(kTitulo),
                                           QStringLiteral("libCPelcora.so")}});
  // The window the module returns, embedded as the menu embeds it.
  auto* area = new QWidget();
  // The area starts without a parent; addTab later makes it part of the menu window's widget tree,
  // so the layout and the report window inside it are destroyed with that window.
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(new TFrmPelcora(area));
  ventana->Pestanas()->addTab(area, QStringLiteral("ZPelcora"));
  ventana->resize(1100, 720);  // the menu's own size
  // Ownership passes to the harness, because a window that is not modal must outlive this
  // function.
  ctx.Show(std::move(ventana));
}

ORVANE_SCENE(acerca_de, "the about box of ZPelcora's window") {
  TFrmGnAcerc acerca;
  acerca.PGn_Acercade(QString::fromUtf8(kTitulo), QStringLiteral("ZPelcora"),
                      QStringLiteral("05/03/2026"), QStringLiteral("1.0.0"),
                      QStringLiteral("25/12/2026"), QStringLiteral("1.0.0"));
  // This blocks in a nested event loop. The harness's polling timer fires inside that loop, takes
  // the picture and closes the dialog, and only then is the local object destroyed.
  acerca.exec();
}

ORVANE_SCENE(digiflags, "the digiflags of ZPelcora for company 1") {
  // The tag belongs to the single application object, so it stays at 1 for later scenes until
  // something changes it.
  ui::Application::Instance().SetTag(1);
  TDlgDigiflags dlg(
      nullptr, &ctx.Conexion(),
      {QStringLiteral("NMCOSREV"), QStringLiteral("NMCOSDEC"), QStringLiteral("NMCOSFEC")});
  dlg.exec();
}

ORVANE_SCENE(librerias_vinculadas, "the linked libraries the loader finds") {
  TDlgDependInfo dlg;
  dlg.exec();
}

ORVANE_SCENE(error_qelerror, "libQelError.so's dialog for a database error (kind D)") {
  void* libreria = dlopen("libQelError.so", RTLD_NOW | RTLD_LOCAL);
  if (!libreria) {
    // The fallback when the loader's own search path lacks the library: with
    // ORVANE_BIN_DIR=/opt/x/bin it tries /opt/x/bin/../lib/libQelError.so.
    const QByteArray ruta = qgetenv("ORVANE_BIN_DIR") + "/../lib/libQelError.so";
    libreria = dlopen(ruta.constData(), RTLD_NOW | RTLD_LOCAL);
  }
  // Returning without a window makes the harness poll for 20 seconds and then count the scene as
  // failed.
  if (!libreria) return;
  auto mostrar = reinterpret_cast<TPGnMostrarError>(dlsym(libreria, "PGnMostrarError"));
  const TGnErrorInfo error{sizeof(TGnErrorInfo), u"EDatabaseError",
                           u"La tabla GN_DIGIF no existe en la base de datos.\r\nSentencia: "
                           u"SELECT COD_VARI, DES_VARI, VAL_VARI FROM GN_DIGIF"};
  if (mostrar) mostrar(0, u"Nómina - Reporte de Costos y Gastos", u"D", &error, 0);
}
