#include "platform/rpc/channel.h"

#include <QFile>
#include <mutex>

#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"

namespace orvane::rpc {

namespace {

std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}
QString& RootCertificatesFile() {
  static QString path;
  return path;
}

}  // namespace

void SetTlsRootCertificatesFile(const QString& path) {
  std::lock_guard lock(SettingsMutex());
  RootCertificatesFile() = path;
}

QString TlsRootCertificatesFile() {
  std::lock_guard lock(SettingsMutex());
  return RootCertificatesFile();
}

std::shared_ptr<grpc::Channel> MakeChannel(const QString& endpoint) {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(-1);
  args.SetMaxSendMessageSize(-1);
  // A connection of its own per channel: parallel clients must not queue on one socket.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  QString host;
  int port = 0;
  std::shared_ptr<grpc::ChannelCredentials> credentials;
  if (SplitHostPort(endpoint, &host, &port) && IsLoopbackHost(host)) {
    credentials = grpc::InsecureChannelCredentials();
  } else {
    grpc::SslCredentialsOptions tls;
    const QString caFile = TlsRootCertificatesFile();
    if (!caFile.isEmpty()) {
      QFile f(caFile);
      if (!f.open(QIODevice::ReadOnly)) {
        throw Exception(QStringLiteral("Cannot read the certificate authorities file %1: %2")
                            .arg(caFile, f.errorString()));
      }
      tls.pem_root_certs = f.readAll().toStdString();
    }
    credentials = grpc::SslCredentials(tls);
  }
  return grpc::CreateCustomChannel(ToStd(endpoint), credentials, args);
}

grpc::Status ErrorStatus(grpc::StatusCode code, const QString& message, ErrorKind kind) {
  std::string details;
  if (kind == ErrorKind::Database) details = kKindDatabase;
  if (kind == ErrorKind::Conversion) details = kKindConversion;
  return grpc::Status(code, message.toStdString(), details);
}

grpc::Status ErrorStatus(const Exception& error) {
  return ErrorStatus(grpc::StatusCode::UNKNOWN, error.Message(), error.Kind());
}

void RaiseStatus(const grpc::Status& status) {
  QString message = ToQString(status.error_message());
  if (message.isEmpty()) message = QStringLiteral("Remote call failed (code %1)").arg(status.error_code());
  if (status.error_details() == kKindDatabase) throw DatabaseError(message);
  if (status.error_details() == kKindConversion) throw ConvertError(message);
  throw Exception(message);
}

}  // namespace orvane::rpc
