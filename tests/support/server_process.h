#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class QProcess;
class QTemporaryDir;

namespace orvane::test {

// A program of ours (orvane-appserver, orvane-bridge), or a test service named by its absolute
// path, started for a test: waits for its "listening on HOST:PORT" line and stops it (SIGTERM)
// when destroyed, failing the running test when it had ended by itself or does not end with
// code 0. It dies with the test program.
class ServerProcess {
 public:
  ServerProcess(const QString& program, const QStringList& args);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ServerProcess(ServerProcess&&) noexcept;

  const QString& Endpoint() const { return endpoint_; }  // "127.0.0.1:PORT"
  int Port() const { return port_; }
  bool Running() const;
  qint64 Pid() const;  // of the running program (benchmarks read its memory)
  // Everything the program wrote to its error output so far (its log).
  QString Log() const;
  // Stops the program now and waits for it; its exit code (-1 when it crashed). What a test stops
  // or kills itself is not checked again when destroyed.
  int Stop();
  void Kill();

 private:
  QString LogFile() const;

  std::unique_ptr<QTemporaryDir> logDir_;  // outlives the process
  std::unique_ptr<QProcess> process_;
  QString endpoint_;
  int port_ = 0;
  bool stopped_ = false;
};

}  // namespace orvane::test
