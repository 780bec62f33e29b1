#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/soap/remotable.h"

// The interfaces a SOAP service offers, as units register them when they load.
namespace orvane::soap {

struct ParamInfo {
  QString name;
  TypeRef type;
  // The namespace of the argument's element; none: the interface's own.
  std::optional<XmlNamespace> ns;
};

struct OperationInfo {
  QString name;
  std::vector<ParamInfo> params;
  std::optional<TypeRef> result;         // none: the operation answers nothing of its own
  std::optional<XmlNamespace> resultNs;  // none: the interface's own
  // The operation's one argument is a record that is the message itself (the body element is
  // the record's own, in and out); its value comes back updated.
  bool literalRecord = false;
  // Its byte arrays travel as MTOM/XOP attachments; elsewhere as base64 text.
  bool mtom = false;
  // It carries credentials: never over plain HTTP to another computer.
  bool carriesCredentials = false;
  QString soapAction;  // filled in from the interface's pattern when registered

  QString ResultName() const { return name + QStringLiteral("Result"); }
};

enum class InvokeStyle { DocumentLiteral };

struct InterfaceInfo {
  QString name;
  QString unit;  // the unit that declares it
  QString ns;
  // "%operationName%" stands for the operation's name.
  QString soapActionPattern;
  InvokeStyle style = InvokeStyle::DocumentLiteral;
  QString encoding = QStringLiteral("UTF-8");
  std::vector<OperationInfo> operations;

  const OperationInfo* Operation(const QString& name) const;
};

class InvokableRegistry {
 public:
  static InvokableRegistry& Instance();
  // Fills in each operation's SOAP action from the pattern. Raises when the interface, or an
  // operation name within it, is there already.
  const InterfaceInfo& Register(InterfaceInfo info);
  const InterfaceInfo* Interface(const QString& name) const;
  std::vector<const InterfaceInfo*> Interfaces() const;  // in registration order
  // The interface that offers an operation of that name; null when none does.
  const InterfaceInfo* InterfaceOf(const QString& operation) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<InterfaceInfo>> interfaces_;
};

}  // namespace orvane::soap
