/*
 * Holds the values behind SOAP records and finds their class descriptions. A record keeps two
 * lists parallel to its class's elements, the values and the specified flags, so an index from
 * IndexOf serves both. Changes to a record end in Set, which checks nested records and raises the
 * flag, or in Unset, which clears value and flag together. Typed setters, text parsing, on-demand
 * creation and cloning all build on that pair. The registries store pointers to descriptions owned
 * elsewhere and guard their lists with a mutex.
 */
#include "platform/soap/remotable.h"

#include "platform/rtl/exception.h"

namespace orvane::soap {

QString XmlNamespace::Resolve(const QString& host) const {
  if (!relativeToHost) return uri;
  QString base = host;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  if (!base.contains(QLatin1String("://"))) base.prepend(QLatin1String("http://"));
  return base + uri;
}

QString TypeRef::Name() const {
  switch (kind) {
    case ValueKind::Int32: return QStringLiteral("int");
    case ValueKind::Int64: return QStringLiteral("long");
    case ValueKind::String: return QStringLiteral("string");
    case ValueKind::Bytes: return QStringLiteral("base64Binary");
    case ValueKind::Enum: return enumType->xmlType;
    case ValueKind::Record: return record->xmlType;
  }
  return QString();
}

// The index found here is the position in the class's element list, the same one that Set, At and
// Specified take. The comparison is case-sensitive.
int RemotableClass::IndexOf(const QString& xmlName) const {
  for (size_t i = 0; i < elements.size(); ++i)
    if (elements[i].xmlName == xmlName) return static_cast<int>(i);
  return -1;
}

Value Value::Int(qint64 v) {
  Value r;
  r.integer = v;
  return r;
}

Value Value::Text(QString v) {
  Value r;
  r.text = std::move(v);
  return r;
}

Value Value::Bytes(QByteArray v) {
  Value r;
  r.bytes = std::move(v);
  return r;
}

Value Value::Record(std::unique_ptr<Remotable> v) {
  Value r;
  r.record = std::move(v);
  return r;
}

Value::Value(Value&&) noexcept = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

Remotable::Remotable(const RemotableClass& cls)
    : class_(&cls), values_(cls.elements.size()), specified_(cls.elements.size(), false) {}

Remotable::~Remotable() = default;

void Remotable::Unset(int index) {
  values_.at(index) = Value();
  specified_.at(index) = false;
}

// A nested record is accepted when its class is the declared one or shares its XML type. A null
// record passes the check and still marks the element specified; SetRecordAt avoids that by
// calling Unset. An index outside the class's list throws from at().
void Remotable::Set(int index, Value value) {
  const ElementInfo& e = class_->elements.at(index);
  if (e.type.kind == ValueKind::Record && value.record && &value.record->Class() != e.type.record &&
      value.record->Class().xmlType != e.type.record->xmlType) {
    throw Exception(QStringLiteral("%1.%2 holds a %3, not a %4")
                        .arg(class_->className, e.member, e.type.record->className,
                             value.record->Class().className));
  }
  // Keeps the stored integer within 32 bits, so At and Int32At agree: 4294967301 (2^32 + 5) is
  // stored as 5.
  if (e.type.kind == ValueKind::Int32) value.integer = static_cast<qint32>(value.integer);
  values_.at(index) = std::move(value);
  specified_.at(index) = true;
}

void Remotable::SetRecordAt(int index, std::unique_ptr<Remotable> v) {
  if (!v) {
    Unset(index);
    return;
  }
  Set(index, Value::Record(std::move(v)));
}

Remotable& Remotable::RecordAt(int index) {
  const ElementInfo& e = class_->elements.at(index);
  if (e.type.kind != ValueKind::Record)
    throw Exception(QStringLiteral("%1.%2 is no record").arg(class_->className, e.member));
  // Going through Set raises the specified flag too, so merely asking for a missing record makes
  // its element appear in the XML. The reference stays valid until the element is set again or
  // unset.
  if (!values_.at(index).record) Set(index, Value::Record(e.type.record->create()));
  return *values_.at(index).record;
}

std::unique_ptr<Remotable> Remotable::Clone() const {
  std::unique_ptr<Remotable> copy = class_->create();
  for (size_t i = 0; i < values_.size(); ++i) {
    // Set flags whatever it stores, so copying an unspecified element would turn it into a
    // specified one.
    if (!specified_[i]) continue;
    const Value& v = values_[i];
    Value c;
    c.integer = v.integer;
    c.text = v.text;
    c.bytes = v.bytes;
    // Nested records are cloned recursively, since each record owns what it holds and two owners
    // cannot share one.
    if (v.record) c.record = v.record->Clone();
    copy->Set(static_cast<int>(i), std::move(c));
  }
  return copy;
}

// Numbers and enumeration identifiers are trimmed before parsing; strings keep their blanks. Byte
// arrays take the text's UTF-8 bytes as they are, without base64 decoding. The element keeps its
// earlier value when parsing fails.
void Remotable::SetFromText(int index, const QString& text) {
  const ElementInfo& e = class_->elements.at(index);
  bool ok = true;
  switch (e.type.kind) {
    case ValueKind::Int32: {
      const int v = text.trimmed().toInt(&ok);
      if (ok) SetIntAt(index, v);
      break;
    }
    case ValueKind::Int64: {
      const qint64 v = text.trimmed().toLongLong(&ok);
      if (ok) SetIntAt(index, v);
      break;
    }
    case ValueKind::String: SetTextAt(index, text); break;
    case ValueKind::Bytes: SetBytesAt(index, text.toUtf8()); break;
    case ValueKind::Enum: {
      const int ordinal = e.type.enumType->names.indexOf(text.trimmed());
      ok = ordinal >= 0;
      if (ok) SetIntAt(index, ordinal);
      break;
    }
    case ValueKind::Record:
      throw ConvertError(
          QStringLiteral("%1.%2 is a record, not a value").arg(class_->className, e.member));
  }
  if (!ok) {
    throw ConvertError(QStringLiteral("'%1' is not a valid %2 value for %3.%4")
                           .arg(text, e.type.Name(), class_->className, e.member));
  }
}

RemotableClassRegistry& RemotableClassRegistry::Instance() {
  static RemotableClassRegistry registry;
  return registry;
}

// Only the address is kept, so the description must live as long as the registry is used.
// Uniqueness is by class name; several classes may share an XML type, and ByXmlType then finds the
// earliest.
void RemotableClassRegistry::Register(const RemotableClass& cls) {
  std::lock_guard lock(mutex_);
  for (const RemotableClass* c : classes_)
    if (c->className == cls.className)
      throw Exception(QStringLiteral("Class %1 is registered already").arg(cls.className));
  classes_.push_back(&cls);
}

void RemotableClassRegistry::Register(const EnumType& type) {
  std::lock_guard lock(mutex_);
  for (const EnumType* e : enums_)
    if (e->xmlType == type.xmlType)
      throw Exception(QStringLiteral("Type %1 is registered already").arg(type.xmlType));
  enums_.push_back(&type);
}

const RemotableClass* RemotableClassRegistry::ByClassName(const QString& className) const {
  std::lock_guard lock(mutex_);
  for (const RemotableClass* c : classes_)
    if (c->className == className) return c;
  return nullptr;
}

const RemotableClass* RemotableClassRegistry::ByXmlType(const QString& xmlType) const {
  std::lock_guard lock(mutex_);
  for (const RemotableClass* c : classes_)
    if (c->xmlType == xmlType) return c;
  return nullptr;
}

const EnumType* RemotableClassRegistry::EnumByXmlType(const QString& xmlType) const {
  std::lock_guard lock(mutex_);
  for (const EnumType* e : enums_)
    if (e->xmlType == xmlType) return e;
  return nullptr;
}

}  // namespace orvane::soap
