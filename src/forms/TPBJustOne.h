#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace orvane {

// The single-instance guard of the process windows: the third window of this application with
// the same caption and class brings one of the others to the front and ends its process.
//
// Windows of other programs cannot be listed on every desktop (Wayland keeps them apart), so
// each guard announces its window in a per-user folder of the desktop's runtime directory: one
// local socket per window under a folder named after class and caption. Counting the sockets
// that answer counts the windows; a line sent to one brings its window to the front.
class TPBJustOne : public QObject {
  Q_OBJECT

 public:
  // Looks at the other windows at once, with the application's caption and class.
  explicit TPBJustOne(QObject* owner = nullptr);
  // The same with a given caption and class.
  TPBJustOne(QObject* owner, const QString& caption, const QString& className);
  ~TPBJustOne() override;

  // Windows of this caption and class, this one included, when it was created.
  int Instancias() const { return FInstancias; }

  // How the process ends when it is the third (immediately, by default); tests record instead.
  using TFinProceso = std::function<void()>;
  static void SetFinProceso(TFinProceso fin);
  // The folder of the announcements; empty: the desktop's runtime directory.
  static void SetCarpeta(const QString& folder);

 private:
  void Verificar(const QString& caption, const QString& className);
  void TraerAlFrente();

  std::unique_ptr<QLocalServer> FServidor;
  int FInstancias = 0;
};

}  // namespace orvane
