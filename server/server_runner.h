#pragma once

#include <QString>
#include <functional>

namespace grpc {
class Service;
}

namespace orvane::server {

class ConnectionRegistry;

// Leaves SIGINT and SIGTERM to RunServer: call first thing in main, before any thread starts.
void BlockStopSignals();
// What every server process does first (before any thread starts): BlockStopSignals(); the files
// and folders it makes are its user's alone (umask 077); log messages go out one line each
// (LogLine).
void PrepareServerProcess();

struct ListenOptions {
  QString address;  // HOST:PORT; port 0 picks a free one
  QString tlsCertificateFile;
  QString tlsKeyFile;
  bool allowRemote = true;                 // false: loopback only, whatever the TLS settings
  int maxMessageBytes = 64 * 1024 * 1024;  // largest message a client may send
};

// What RunServer would refuse of the options before it listens (an address that is not HOST:PORT
// or does not resolve, a non-loopback one without TLS), or nothing.
QString ListenProblem(const ListenOptions& options);

// Serves `service` until SIGINT or SIGTERM: refuses a non-loopback address without TLS, prints
// "listening on HOST:PORT" once ready, expires idle connections of `connections` (calling
// `onExpired` for each). Returns the process exit code.
int RunServer(const ListenOptions& options, grpc::Service& service, ConnectionRegistry& connections,
              const std::function<void(const std::string& id)>& onExpired = {});

}  // namespace orvane::server
