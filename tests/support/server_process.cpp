#include "server_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <stdexcept>

#include "test_paths.h"

namespace orvane::test {

namespace {

// A loaded machine, or a build with sanitizers, may need long to create the demo data.
constexpr int kReadyMilliseconds = 120000;

}  // namespace

ServerProcess::ServerProcess(const QString& program, const QStringList& args)
    : logDir_(std::make_unique<QTemporaryDir>()), process_(std::make_unique<QProcess>()) {
  const QString path =
      QDir::isAbsolutePath(program) ? program : BinDir() + QLatin1Char('/') + program;
  if (!logDir_->isValid()) throw std::runtime_error("cannot create a temporary folder");
  process_->setProgram(path);
  process_->setArguments(args);
  // The log goes to a file: nothing reads a pipe while the test runs, and a full pipe would stop
  // the server at its next line.
  process_->setStandardErrorFile(LogFile());
  // A test program that crashes or is killed takes its servers with it.
  const pid_t parent = ::getpid();
  process_->setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
  });
  process_->start();
  if (!process_->waitForStarted(10000)) {
    throw std::runtime_error(
        ("cannot start " + path + ": " + process_->errorString()).toStdString());
  }
  static const QRegularExpression ready(QStringLiteral("^listening on (.+):(\\d+)\\s*$"));
  QDeadlineTimer deadline(kReadyMilliseconds);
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
  Kill();
  throw std::runtime_error(
      (program + " did not report it was listening. Its log: " + Log()).toStdString());
}

ServerProcess::ServerProcess(ServerProcess&&) noexcept = default;

ServerProcess::~ServerProcess() {
  if (!process_ || stopped_) return;
  // A server that crashed during the test, or that cannot end cleanly, fails the test that ran it.
  const int code = Stop();
  if (code != 0) {
    ADD_FAILURE() << process_->program().toStdString() << " ended with code " << code
                  << "; its log:\n"
                  << Log().toStdString();
  }
}

qint64 ServerProcess::Pid() const { return process_ ? process_->processId() : 0; }

bool ServerProcess::Running() const {
  return process_ && process_->state() != QProcess::NotRunning;
}

QString ServerProcess::LogFile() const { return logDir_->filePath(QStringLiteral("stderr.log")); }

QString ServerProcess::Log() const {
  QFile file(LogFile());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int ServerProcess::Stop() {
  stopped_ = true;
  if (Running()) {
    ::kill(static_cast<pid_t>(process_->processId()), SIGTERM);
    if (!process_->waitForFinished(30000)) {
      process_->kill();
      process_->waitForFinished();
      return -1;
    }
  }
  return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

void ServerProcess::Kill() {
  stopped_ = true;
  process_->kill();
  process_->waitForFinished();
}

}  // namespace orvane::test
