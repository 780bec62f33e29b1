#pragma once

// Channel and status helpers shared by the client connection and the bridge. Include only from
// .cpp files: it pulls in gRPC.

#include <grpcpp/grpcpp.h>

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/exception.h"
#include "proto/orvane.grpc.pb.h"

namespace orvane::rpc {

// Settings of the gRPC runtime of this process; they only take effect before its first channel,
// server or completion queue, so every program of ours calls this first (MakeChannel does).
void PrepareGrpcRuntime();

// Channel arguments of both ends: the parts of gRPC's call path that this protocol has no use
// for are left out, which makes every call cheaper.
std::vector<std::pair<const char*, int>> LeanStackArguments();

// A channel to "host:port": plain on loopback, TLS for any other computer. Each channel keeps
// its own TCP connection.
std::shared_ptr<grpc::Channel> MakeChannel(const QString& endpoint, bool tls = false);

struct ClassEntry;
// Opens a channel to the class's server on `computerName` and runs `connect` on it. A server on
// this computer is tried over plain loopback first; one that speaks only TLS is then reached over
// TLS under the name given ("localhost" for none), which its certificate names.
grpc::Status ConnectChannel(
    const ClassEntry& entry, const QString& computerName,
    const std::function<grpc::Status(std::shared_ptr<grpc::Channel>)>& connect);

// Keeps a connection of `stub` alive while the process holds it, as the distributed-COM pinging
// did: a client that ends without disconnecting is forgotten once its lease runs out.
uint64_t StartKeepAlive(std::shared_ptr<wire::AppServer::Stub> stub, std::string id,
                        std::chrono::seconds lease);
void StopKeepAlive(uint64_t ticket);

// Error details the server attaches so the client raises the same kind of error.
inline constexpr char kKindDatabase[] = "database";
inline constexpr char kKindConversion[] = "conversion";

grpc::Status ErrorStatus(grpc::StatusCode code, const QString& message,
                         ErrorKind kind = ErrorKind::General);
grpc::Status ErrorStatus(const Exception& error);
// Raises the error a failed status stands for: DatabaseError, ConvertError or Exception.
[[noreturn]] void RaiseStatus(const grpc::Status& status);

inline QString ToQString(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string ToStd(const QString& s) { return s.toStdString(); }

}  // namespace orvane::rpc
