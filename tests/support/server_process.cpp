#include "server_process.h"

#include <signal.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <stdexcept>

#include "test_paths.h"

namespace orvane::test {

ServerProcess::ServerProcess(const QString& program, const QStringList& args)
    : process_(std::make_unique<QProcess>()) {
  const QString path = BinDir() + QLatin1Char('/') + program;
  process_->setProgram(path);
  process_->setArguments(args);
  process_->start();
  if (!process_->waitForStarted(10000)) {
    throw std::runtime_error(("cannot start " + path + ": " + process_->errorString()).toStdString());
  }
  static const QRegularExpression ready(QStringLiteral("^listening on (.+):(\\d+)\\s*$"));
  QByteArray out;
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired()) {
    if (process_->canReadLine()) {
      const QString line = QString::fromUtf8(process_->readLine());
      const auto m = ready.match(line);
      if (m.hasMatch()) {
        port_ = m.captured(2).toInt();
        endpoint_ = QStringLiteral("127.0.0.1:%1").arg(port_);
        return;
      }
      continue;
    }
    if (process_->state() != QProcess::Running) break;
    process_->waitForReadyRead(100);
  }
  const QString err = Log();
  process_->kill();
  process_->waitForFinished();
  throw std::runtime_error(
      (program + " did not report it was listening. Its output: " + err).toStdString());
}

ServerProcess::ServerProcess(ServerProcess&&) noexcept = default;

ServerProcess::~ServerProcess() {
  if (process_ && Running()) Stop();
}

qint64 ServerProcess::Pid() const { return process_ ? process_->processId() : 0; }

bool ServerProcess::Running() const { return process_ && process_->state() != QProcess::NotRunning; }

QString ServerProcess::Log() const {
  log_ += QString::fromUtf8(process_->readAllStandardError());
  return log_;
}

int ServerProcess::Stop() {
  if (Running()) {
    ::kill(static_cast<pid_t>(process_->processId()), SIGTERM);
    if (!process_->waitForFinished(15000)) {
      process_->kill();
      process_->waitForFinished();
    }
  }
  Log();
  return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

void ServerProcess::Kill() {
  process_->kill();
  process_->waitForFinished();
}

}  // namespace orvane::test
