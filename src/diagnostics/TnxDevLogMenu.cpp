// The developer log's debug menu, apart from the log itself: the server traces with the log and
// has no menus.

#include <QFileInfo>

#include "diagnostics/FrameworkUtilities.h"
#include "diagnostics/TnxDevLog.h"
#include "platform/rtl/exception.h"
#include "platform/ui/menu.h"

namespace orvane {

TnxDevLog& TnxDevLog::ConfigurarMenuDebug(ui::MainMenu* pMainMenu) {
  ui::MenuItem* opciones = pMainMenu->Items().Add(QStringLiteral("Opciones"));
  ui::MenuItem* debug = opciones->Add(QStringLiteral("Debug"));
  debug->SetOnClick([this](ui::MenuItem& item) {
    item.SetChecked(!item.Checked());
    SetDebugMode(item.Checked());
  });
  opciones->Add(QStringLiteral("Log File"))->SetOnClick([this](ui::MenuItem&) {
    QString ruta = FArchivo;
    if (ruta.isEmpty() || !QFileInfo::exists(ruta)) ruta = RutaArchivoLog(FCodPrograma, false);
    if (!QFileInfo::exists(ruta)) {
      throw Exception(QStringLiteral(
          "No se ha definido nombre de archivo o no existe archivo en la ruta especificada"));
    }
    OpenFile(ruta, false);
  });
  return *this;
}

}  // namespace orvane
