// Renders every registered scene to a PNG and, with --check, checks its layout.
//
//   orvane-screens --out DIR [--suffix @2x] [--check] [--only NAME]
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "layout_check.h"
#include "platform/ui/application.h"
#include "remote/VDCOMConnection.h"
#include "screens.h"
#include "test_server.h"

namespace orvane::screens {

namespace {

struct Scene {
  QString name;
  QString description;
  SceneFunction run;
};

// The list is a function-local static because scenes register from static objects in several
// source files, whose initialization order is not fixed; the first caller creates it. For the same
// reason the order of scenes from different files should not be relied on.
std::vector<Scene>& Scenes() {
  static std::vector<Scene> scenes;
  return scenes;
}

class Context : public SceneContext {
 public:
  // Logs in once; every scene then shares this connection, and the server must outlive the
  // context.
  explicit Context(test::TestServer& server) : server_(server) {
    test::LoginAs(conexion_, server_);
  }
  VDCOMConnection& Conexion() override { return conexion_; }
  QString Servidor() const override { return server_.Endpoint(); }
  void Show(std::unique_ptr<QWidget> window) override {
    window_ = std::move(window);
    window_->show();
  }
  void Luego(std::function<void()> paso) override { pasos_.push_back(std::move(paso)); }

  QWidget* Window() const { return window_.get(); }
  // Called between scenes. Leftover steps are dropped along with the window because they may hold
  // pointers into it.
  void Reset() {
    window_.reset();
    pasos_.clear();
  }
  // Empties the queue before the steps run, so each runs once and a step that calls Luego does not
  // alter the list being walked.
  std::vector<std::function<void()>> TakeSteps() { return std::exchange(pasos_, {}); }

 private:
  test::TestServer& server_;
  VDCOMConnection conexion_;
  std::unique_ptr<QWidget> window_;
  std::vector<std::function<void()>> pasos_;
};

// The window a scene shows now: the topmost modal one, else the one it handed over.
QWidget* Ventana(Context& ctx) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  QWidget* w = ctx.Window();
  return w != nullptr && w->isVisible() ? w : nullptr;
}

void CerrarTodo(Context& ctx) {
  // Modal windows can be stacked, so the topmost is closed first and events are processed before
  // looking again. The limit of 10 stops the loop if one refuses to close.
  for (int i = 0; i < 10; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    QApplication::processEvents();
  }
  if (ctx.Window() != nullptr) ctx.Window()->close();
}

}  // namespace

// Runs during static initialization, before QApplication exists, so it does no more than store
// strings and a pointer.
SceneRegistration::SceneRegistration(const char* name, const char* description, SceneFunction run) {
  Scenes().push_back({QString::fromLatin1(name), QString::fromUtf8(description), run});
}

int Main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Renders the module's windows to PNG files."));
  parser.addHelpOption();
  QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder of the pictures."),
                         QStringLiteral("dir"), QStringLiteral("screens"));
  QCommandLineOption suffix(QStringLiteral("suffix"), QStringLiteral("Added to every file name."),
                            QStringLiteral("text"));
  QCommandLineOption check(QStringLiteral("check"),
                           QStringLiteral("Fail when controls overlap or texts are clipped."));
  QCommandLineOption only(QStringLiteral("only"), QStringLiteral("Only the scene of this name."),
                          QStringLiteral("name"));
  QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Lists the scenes."));
  parser.addOptions({out, suffix, check, only, list});
  parser.process(app);

  if (parser.isSet(list)) {
    for (const Scene& scene : Scenes()) {
      std::printf("%s\t%s\n", qPrintable(scene.name), qPrintable(scene.description));
    }
    return 0;
  }
  const QString folder = parser.value(out);
  QDir().mkpath(folder);

  // Errors raised inside a scene's window are part of its picture, not the end of the run.
  QStringList errores;
  ui::Application::Instance().SetOnException(
      [&errores](const std::exception& e) { errores << QString::fromUtf8(e.what()); });

  test::TestServer server;
  Context ctx(server);
  int fallas = 0;
  for (const Scene& scene : Scenes()) {
    if (parser.isSet(only) && parser.value(only) != scene.name) continue;
    errores.clear();
    bool capturada = false;
    int estable = 0;
    QStringList problemas;
    QEventLoop espera;
    QElapsedTimer reloj;
    reloj.start();
    QTimer sondeo;
    sondeo.setInterval(50);
    // The timer fires in whichever event loop is running: the one of a modal window inside
    // scene.run, or espera afterwards. That is how a scene blocked in exec() still gets captured
    // and closed.
    QObject::connect(&sondeo, &QTimer::timeout, [&] {
      QWidget* w = Ventana(ctx);
      // Losing the window restarts the count; after 20 seconds the scene is given up without a
      // picture.
      if (w == nullptr || reloj.elapsed() > 20000) {
        estable = 0;
        if (reloj.elapsed() > 20000) {
          sondeo.stop();
          CerrarTodo(ctx);
          espera.quit();
        }
        return;
      }
      // With polls 50 ms apart, the steps run at about 150 ms and the picture follows on the
      // eighth poll, at about 400 ms, which leaves time to repaint.
      if (++estable == 3) {
        for (auto& paso : ctx.TakeSteps()) paso();
      }
      if (estable < 8) return;
      sondeo.stop();
      capturada = true;
      const QString archivo =
          folder + QLatin1Char('/') + scene.name + parser.value(suffix) + QStringLiteral(".png");
      w->grab().save(archivo);
      // The check has to come before closing, while the widgets are still visible.
      if (parser.isSet(check)) problemas = LayoutProblems(w);
      CerrarTodo(ctx);
      espera.quit();
    });
    sondeo.start();
    scene.run(ctx);
    // A modal scene has already been captured when run returns, so only one that returned early
    // still needs this loop.
    if (!capturada && sondeo.isActive()) espera.exec();
    sondeo.stop();
    ctx.Reset();

    std::printf("%-28s %s\n", qPrintable(scene.name), capturada ? "ok" : "NO WINDOW");
    if (!capturada) ++fallas;
    for (const QString& e : errores) std::printf("    error: %s\n", qPrintable(e));
    // Errors are printed in either mode but count as failures only with --check.
    if (parser.isSet(check)) fallas += int(errores.size());
    for (const QString& p : problemas) std::printf("    %s\n", qPrintable(p));
    fallas += int(problemas.size());
  }
  std::fflush(stdout);
  return fallas == 0 ? 0 : 1;
}

}  // namespace orvane::screens

int main(int argc, char** argv) { return orvane::screens::Main(argc, argv); }
