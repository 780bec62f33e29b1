/*
 * Supplies the settings, operation declarations and argument lists for SOAP calls to the
 * attachment services. Settings come from an ini file under a key derived from the interface name.
 * Text, Bytes, Key and Salida describe the types that Op joins into an operation, and the Args
 * overloads build the values for a call. No state is kept between calls, so the ini file is opened
 * again for each settings request.
 */
#include "notes/AttachmentContract.h"

#include "notes/VMTOMServiceManager.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"

namespace orvane::attachments {

namespace {

const QString kSection = QStringLiteral("ADJUNTOS");

soap::XmlNamespace Contract() {
  return soap::XmlNamespace::BelowHost(QString::fromLatin1(kMTOMServiceManagerContractPath));
}

}  // namespace

soap::ServiceSettings ServiceSettingsFor(const QString& interfaceName, const QString& iniFile) {
  const rtl::IniFile ini(iniFile.isEmpty()
                             ? rtl::Paths::Map(QStringLiteral("C:\\Orvane\\Version\\Textos.ini"))
                             : iniFile);
  soap::ServiceSettings s;
  // IMTOMServiceManager reads URLMTOM, IHTTPRIOServiceManager URLHTTPRIO.
  QString key = interfaceName;
  // IHTTPRIOServiceManager first becomes IHTTPRIO and then, without its one leading I, HTTPRIO;
  // the key read is URLHTTPRIO.
  key.remove(QStringLiteral("ServiceManager"));
  if (key.startsWith(QLatin1Char('I'))) key.remove(0, 1);
  // A missing entry leaves the address empty and raises no error here.
  s.url = ini.ReadString(kSection, QStringLiteral("URL") + key.toUpper(), QString());
  const QString host = ini.ReadString(kSection, QStringLiteral("NAMESPACEHOST"), QString());
  if (!host.isEmpty()) s.namespaceHost = host;
  // A missing or negative number keeps the default; 0 waits without end.
  auto milliseconds = [&](const QString& name, int* value) {
    // The default of -1 puts a missing entry in the same case as a negative one, so a single test
    // covers both.
    const int v = ini.ReadInteger(kSection, name, -1);
    if (v >= 0) *value = v;
  };
  milliseconds(QStringLiteral("CONNECTTIMEOUT"), &s.connectTimeoutMs);
  milliseconds(QStringLiteral("TIMEOUT"), &s.timeoutMs);
  s.caFile = ini.ReadString(kSection, QStringLiteral("CAFILE"), QString());
  // Only a given path is mapped; an empty one must stay empty to keep the system's authorities.
  if (!s.caFile.isEmpty()) s.caFile = rtl::Paths::Map(s.caFile);
  return s;
}

// The empty third member means that the parameter names no namespace of its own, unlike the one
// Key declares.
soap::ParamInfo Text(const char* name) {
  return {QString::fromLatin1(name), soap::TypeRef::Of(soap::ValueKind::String), std::nullopt};
}

soap::ParamInfo Bytes(const char* name) {
  return {QString::fromLatin1(name), soap::TypeRef::Of(soap::ValueKind::Bytes), std::nullopt};
}

soap::ParamInfo Key(const soap::TypeRef& record) {
  return {QStringLiteral("P_KEY_FILE"), record, Contract()};
}

soap::TypeRef Salida() { return soap::TypeRef::RecordOf(T_SALIDA::StaticClass()); }

// An operation without a result passes nullopt; the result namespace is set all the same.
soap::OperationInfo Op(const char* name, std::vector<soap::ParamInfo> params,
                       std::optional<soap::TypeRef> result) {
  soap::OperationInfo op;
  op.name = QString::fromLatin1(name);
  op.params = std::move(params);
  op.result = result;
  op.resultNs = Contract();
  return op;
}

std::vector<soap::Value> Args(const QByteArray& bytes) {
  std::vector<soap::Value> v;
  v.push_back(soap::Value::Bytes(bytes));
  return v;
}

// The values carry no parameter names, so their order has to follow the operation's declared
// parameters.
std::vector<soap::Value> Args(const QString& a, const QString& b) {
  std::vector<soap::Value> v;
  v.push_back(soap::Value::Text(a));
  v.push_back(soap::Value::Text(b));
  return v;
}

std::vector<soap::Value> Args(const QString& a, const QString& b, const QString& c) {
  std::vector<soap::Value> v = Args(a, b);
  v.push_back(soap::Value::Text(c));
  return v;
}

std::vector<soap::Value> Args(const soap::Remotable& record) {
  std::vector<soap::Value> v;
  // The list owns a clone, so the caller's record is neither shared with the call nor changed by
  // it.
  v.push_back(soap::Value::Record(record.Clone()));
  return v;
}

std::unique_ptr<soap::Remotable> CallInOut(const soap::ServiceClient& client, const QString& op,
                                           const soap::Remotable& parameters) {
  std::vector<soap::Value> args = Args(parameters);
  client.Invoke(op, args);
  // Invoke takes the list by reference and leaves the answered record in the first slot, from
  // which ownership passes to the caller.
  return std::move(args[0].record);
}

// The cast is unchecked: pass only results of operations declared with Salida(). Ownership moves
// from the value to the returned pointer, and a null record stays null.
std::unique_ptr<T_SALIDA> SalidaOf(soap::Value result) {
  return std::unique_ptr<T_SALIDA>(static_cast<T_SALIDA*>(result.record.release()));
}

}  // namespace orvane::attachments
