/*
 * Counts live windows by probing their local sockets, all within the constructor, so the process
 * may end before the constructor returns. Verificar takes a file lock, probes the other sockets,
 * opens its own, and releases the lock; from the third window on it sends a message to another
 * guard and calls the end function. A guard that stays receives such messages through its event
 * loop and answers with TraerAlFrente. SetFinProceso and SetCarpeta change state shared by the
 * process, so they must be called before a guard is created.
 */
#include "forms/TPBJustOne.h"

#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>
#include <atomic>

namespace orvane {

namespace {

TPBJustOne::TFinProceso& FinProceso() {
  // _exit ends the process at once, without running destructors or exit handlers.
  static TPBJustOne::TFinProceso fin = [] { _exit(0); };
  return fin;
}

QString& CarpetaBase() {
  static QString carpeta;
  return carpeta;
}

QString Carpeta(const QString& caption, const QString& className) {
  QString base = CarpetaBase();
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) base = QDir::tempPath() + QStringLiteral("/orvane-%1").arg(getuid());
  // The line break keeps the pairs "ab", "c" and "a", "bc" apart. Sixteen hex digits keep the path
  // short, since Unix socket paths have a small length limit.
  const QByteArray clave =
      QCryptographicHash::hash((className + QLatin1Char('\n') + caption).toUtf8(),
                               QCryptographicHash::Sha1)
          .toHex()
          .left(16);
  return base + QStringLiteral("/orvane-justone/") + QString::fromLatin1(clave);
}

const QByteArray kAlFrente = "AL-FRENTE\n";

}  // namespace

void TPBJustOne::SetFinProceso(TFinProceso fin) {
  // An empty function restores the default, because calling an empty std::function would throw.
  FinProceso() = fin ? std::move(fin) : TFinProceso([] { _exit(0); });
}

void TPBJustOne::SetCarpeta(const QString& folder) { CarpetaBase() = folder; }

TPBJustOne::TPBJustOne(QObject* owner)
    : TPBJustOne(owner, QGuiApplication::applicationDisplayName(),
                 QCoreApplication::applicationName()) {}

TPBJustOne::TPBJustOne(QObject* owner, const QString& caption, const QString& className)
    : QObject(owner) {
  setObjectName(QStringLiteral("PBJustOne1"));
  Verificar(caption, className);
}

TPBJustOne::~TPBJustOne() {
  if (FServidor) FServidor->close();  // removes its socket file
}

void TPBJustOne::Verificar(const QString& caption, const QString& className) {
  const QString carpeta = Carpeta(caption, className);
  if (!QDir().mkpath(carpeta)) return;  // nowhere to announce: no guard
  QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // One guard at a time counts and announces, so that two windows opening together count each
  // other.
  const QByteArray cerrojo = (carpeta + QStringLiteral("/.lock")).toLocal8Bit();
  // O_CLOEXEC keeps child processes from inheriting the descriptor, which would hold the lock
  // after it is closed here. If the file cannot be opened, the count goes on without a lock.
  const int fd = ::open(cerrojo.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) ::flock(fd, LOCK_EX);

  QStringList otras;
  const QDir dir(carpeta);
  // Qt lists Unix sockets as system entries, so QDir::Files alone would miss them.
  for (const QString& nombre : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    if (nombre.startsWith(QLatin1Char('.'))) continue;
    const QString ruta = dir.filePath(nombre);
    QLocalSocket prueba;
    prueba.connectToServer(ruta);
    // Connecting is enough to count a window, even one whose event loop is busy, because the
    // system queues the connection. Nothing is written, so the probe brings no window to the
    // front.
    if (prueba.waitForConnected(500)) {
      otras << ruta;
      prueba.disconnectFromServer();
    } else {
      QFile::remove(ruta);  // left by a window that ended without closing
    }
  }

  static std::atomic<int> numero{0};
  FServidor = std::make_unique<QLocalServer>();
  FServidor->setSocketOptions(QLocalServer::UserAccessOption);
  // The counter separates several guards in one process, for example 4321-0 and 4321-1.
  const QString propia =
      dir.filePath(QStringLiteral("%1-%2").arg(getpid()).arg(numero.fetch_add(1)));
  // A socket file left by an earlier process with the same number would make listen fail.
  QLocalServer::removeServer(propia);
  if (FServidor->listen(propia)) {
    connect(FServidor.get(), &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket* s = FServidor->nextPendingConnection()) {
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
          if (s->readAll().contains(kAlFrente)) TraerAlFrente();
        });
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  FInstancias = int(otras.size()) + 1;
  if (fd >= 0) ::close(fd);  // releases the lock

  // Two answering sockets plus this window make 3, the first count that goes on to end the
  // process. The lock is already free here, so other guards need not wait for the message.
  if (FInstancias < 3) return;
  QLocalSocket otra;
  otra.connectToServer(otras.front());
  if (otra.waitForConnected(1000)) {
    otra.write(kAlFrente);
    otra.waitForBytesWritten(1000);
    otra.disconnectFromServer();
  }
  // Closes the socket now, since the default end function would skip the destructor that removes
  // its file.
  FServidor.reset();
  FinProceso()();
}

void TPBJustOne::TraerAlFrente() {
  QWidget* ventana = nullptr;
  // Climbs from the owner to the nearest widget, so the guard may belong to a plain QObject inside
  // a window.
  for (QObject* o = parent(); o && !ventana; o = o->parent()) ventana = qobject_cast<QWidget*>(o);
  if (ventana) ventana = ventana->window();
  // A modal dialog of the window is what the user must see.
  if (QWidget* modal = QApplication::activeModalWidget()) ventana = modal;
  if (!ventana) return;
  // Raising does not restore a minimized window, so it is shown normally first; the other branch
  // keeps a maximized window maximized.
  if (ventana->isMinimized()) {
    ventana->showNormal();
  } else {
    ventana->show();
  }
  ventana->raise();
  ventana->activateWindow();
}

}  // namespace orvane
