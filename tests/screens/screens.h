#pragma once

// The windows of the module rendered in a meaningful state: a registry of named scenes, each of
// which opens one window (modally or not) against the demo server. The screens program shows
// every scene, waits until its window settles, saves it as a PNG and closes it; with --check it
// also fails when a control overlaps another or a text is wider than its control.
//
// To add a window, add a file of scenes to this folder (and to its CMakeLists.txt):
//
//   ORVANE_SCENE(mi_ventana, "what the picture shows") {
//     MiVentana ventana;             // built in the state worth looking at
//     ventana.exec();                // a modal window: the harness closes it
//   }
//
// A scene with a window that is not modal hands it over with ctx.Show(window).

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace orvane {
class VDCOMConnection;
}

namespace orvane::screens {

class SceneContext {
 public:
  virtual ~SceneContext() = default;
  // A connection logged in to the demo server as ADMIN, company 1.
  virtual VDCOMConnection& Conexion() = 0;
  // The endpoint of the demo server ("127.0.0.1:PORT").
  virtual QString Servidor() const = 0;
  // A window that is not modal: shown, captured and closed by the harness.
  virtual void Show(std::unique_ptr<QWidget> window) = 0;
  // Runs once the window is on the screen, before the picture (select a cell, open a page).
  virtual void Luego(std::function<void()> paso) = 0;
};

using SceneFunction = void (*)(SceneContext& ctx);

struct SceneRegistration {
  SceneRegistration(const char* name, const char* description, SceneFunction run);
};

}  // namespace orvane::screens

#define ORVANE_SCENE(name, description)                                                     \
  static void Scene_##name(::orvane::screens::SceneContext& ctx);                           \
  static const ::orvane::screens::SceneRegistration registration_##name(#name, description, \
                                                                        &Scene_##name);     \
  static void Scene_##name([[maybe_unused]] ::orvane::screens::SceneContext& ctx)
