// The report window with a selection loaded, its statistics page while a run lasts, and the
// preview of the report the run brings back, against the demo server.
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "costs_demo.h"
#include "module/SessionContext.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/ui/dialogs.h"
#include "qbe/TZVDBQbe.h"
#include "report/TFrmPelcora.h"
#include "screens.h"
#include "test_server.h"

namespace {

using namespace orvane;

// The session the host hands the module: ADMIN on the demo server, company 1.
void Sesion(const QString& servidor) {
  CargarArgumentosSesion({QString(), QStringLiteral("DCOM"), QStringLiteral("ORVANE"), servidor,
                          QStringLiteral("ADMIN"), test::TestServer::DemoPassword(),
                          QStringLiteral("1D"), QString(), QStringLiteral("1.0.0;05/03/2026")});
}

// Accounting type 1 and the first quarter of last year, the selection opened on them.
void Seleccionar(TFrmPelcora& forma) {
  forma.EdtTipoContabilizacionCodigo()->setText(QStringLiteral("1"));
  forma.EdtTipoContabilizacionCodigoExit();
  forma.EdtFecInic()->setText(test::DemoDate(1, 1));
  forma.EdtFecFina()->setText(test::DemoDate(31, 3));
  forma.ZVDBQbe1()->Zquery(QString());
}

// The user's answers during a run: Yes to the confirmation; the end message waits until the
// picture of the window is taken (the harness closes it), so the statistics page is what shows.
class DialogosDeCorrida : public ui::WindowDialogs {
 public:
  explicit DialogosDeCorrida(QWidget* ventana) : FVentana(ventana) {}
  ui::ModalResult MessageDlg(const QString&, ui::MsgDlgType, ui::MsgDlgButtons) override {
    return ui::ModalResult::Yes;
  }
  void ShowMessage(const QString&) override {
    QEventLoop espera;
    QTimer sondeo;
    sondeo.setInterval(20);
    QObject::connect(&sondeo, &QTimer::timeout, [&] {
      if (!FVentana || !FVentana->isVisible()) espera.quit();
    });
    sondeo.start();
    espera.exec();
  }

 private:
  QPointer<QWidget> FVentana;
};

// Runs the report as the user does, once the window is on the screen.
void Generar(TFrmPelcora* forma, int layout, int salida) {
  QTimer::singleShot(0, forma, [forma, layout, salida] {
    DialogosDeCorrida dialogos(forma);
    const ui::ScopedDialogs instalados(dialogos);
    Seleccionar(*forma);
    forma->RdGrpTipoReporte()->SetItemIndex(layout);
    forma->RdGrpGenerar()->SetItemIndex(salida);
    forma->BitBtnAcepta()->click();
  });
}

ORVANE_SCENE(pelcora_seleccion,
             "the report window with the first quarter's selection of type 1 in its grid") {
  Sesion(ctx.Servidor());
  auto forma = std::make_unique<TFrmPelcora>();
  TFrmPelcora* f = forma.get();
  ctx.Show(std::move(forma));
  ctx.Luego([f] { Seleccionar(*f); });
}

ORVANE_SCENE(
    pelcora_seleccion_cerrada,
    "the report window once a new end date closed its selection: the grid's columns stay") {
  Sesion(ctx.Servidor());
  auto forma = std::make_unique<TFrmPelcora>();
  TFrmPelcora* f = forma.get();
  ctx.Show(std::move(forma));
  ctx.Luego([f] {
    Seleccionar(*f);
    f->EdtFecFina()->setText(test::DemoDate(28, 2));
  });
}

ORVANE_SCENE(pelcora_estadisticas,
             "the report window's statistics page while the consolidated PDF is written") {
  Sesion(ctx.Servidor());
  auto forma = std::make_unique<TFrmPelcora>();
  TFrmPelcora* f = forma.get();
  ctx.Show(std::move(forma));
  Generar(f, 1, 2);
}

ORVANE_SCENE(pelcora_vista_previa,
             "the preview of the detailed report by worker that the window's run brings back") {
  Sesion(ctx.Servidor());
  auto forma = std::make_unique<TFrmPelcora>();
  TFrmPelcora* f = forma.get();
  // Held open until its picture is taken.
  f->frxReport1()->SetModalPreview(true);
  ctx.Show(std::move(forma));
  Generar(f, 0, 0);
}

}  // namespace
