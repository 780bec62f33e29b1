#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

// Records that travel in SOAP messages: each element carries a value and a "specified" flag, and
// only specified elements are written.
namespace orvane::soap {

// An XML namespace. A relative one is a path below the namespace host of the service's settings
// (the data-contract namespaces of a service, whose host part each installation configures).
struct XmlNamespace {
  QString uri;
  bool relativeToHost = false;

  static XmlNamespace Absolute(QString uri) { return {std::move(uri), false}; }
  static XmlNamespace BelowHost(QString path) { return {std::move(path), true}; }
  // "schemas.datacontract.org" and "/2004/07/X" give "http://schemas.datacontract.org/2004/07/X";
  // a host given with its scheme keeps it.
  QString Resolve(const QString& host) const;
};

enum class ValueKind { Int32, Int64, String, Bytes, Enum, Record };

class Remotable;
struct RemotableClass;

// An enumeration, its identifiers in the order of their ordinal values.
struct EnumType {
  QString xmlType;
  XmlNamespace ns;
  QStringList names;
};

// What an element, argument or result holds.
struct TypeRef {
  ValueKind kind = ValueKind::String;
  const RemotableClass* record = nullptr;  // Record
  const EnumType* enumType = nullptr;      // Enum

  static TypeRef Of(ValueKind kind) { return {kind, nullptr, nullptr}; }
  static TypeRef RecordOf(const RemotableClass& c) { return {ValueKind::Record, &c, nullptr}; }
  static TypeRef EnumOf(const EnumType& e) { return {ValueKind::Enum, nullptr, &e}; }
  QString Name() const;  // "int", "long", "string", "base64Binary" or the XML type
};

struct ElementInfo {
  QString member;   // the class's member ("FILE_")
  QString xmlName;  // the element ("FILE")
  TypeRef type;
};

// A record class: its XML type, its namespace (its elements are qualified with it) and its
// elements in XML order.
struct RemotableClass {
  QString className;
  QString xmlType;
  XmlNamespace ns;
  std::vector<ElementInfo> elements;
  std::unique_ptr<Remotable> (*create)() = nullptr;

  int IndexOf(const QString& xmlName) const;  // -1 when there is none
};

// One value of any kind; a record value owns its record.
class Value {
 public:
  Value() = default;
  static Value Int(qint64 v);
  static Value Text(QString v);
  static Value Bytes(QByteArray v);
  static Value Record(std::unique_ptr<Remotable> v);
  Value(Value&&) noexcept;
  Value& operator=(Value&&) noexcept;
  ~Value();

  qint64 integer = 0;  // Int32, Int64 and the ordinal of an Enum
  QString text;
  QByteArray bytes;
  std::unique_ptr<Remotable> record;
};

// Base of the records: holds the values and flags of the elements its class lists. A record owns
// the nested records it holds and frees them with itself.
class Remotable {
 public:
  explicit Remotable(const RemotableClass& cls);
  virtual ~Remotable();
  Remotable(const Remotable&) = delete;
  Remotable& operator=(const Remotable&) = delete;

  const RemotableClass& Class() const { return *class_; }

  bool Specified(int index) const { return specified_.at(index); }
  // Clears the flag (and the value) of an element: it is left out of the XML again.
  void Unset(int index);

  // Generic access by element, as the XML reader and tools use it. SetFromText parses a number
  // or an enumeration identifier as the element's kind asks; raises ConvertError otherwise.
  const Value& At(int index) const { return values_.at(index); }
  void Set(int index, Value value);
  void SetFromText(int index, const QString& text);
  // The record held by a Record element, created (and flagged specified) when there is none.
  Remotable& RecordAt(int index);
  // A deep copy: the same class, values and flags.
  std::unique_ptr<Remotable> Clone() const;

 protected:
  qint32 Int32At(int index) const { return static_cast<qint32>(values_.at(index).integer); }
  qint64 Int64At(int index) const { return values_.at(index).integer; }
  const QString& TextAt(int index) const { return values_.at(index).text; }
  const QByteArray& BytesAt(int index) const { return values_.at(index).bytes; }
  Remotable* RecordPtrAt(int index) const { return values_.at(index).record.get(); }
  void SetIntAt(int index, qint64 v) { Set(index, Value::Int(v)); }
  void SetTextAt(int index, const QString& v) { Set(index, Value::Text(v)); }
  void SetBytesAt(int index, const QByteArray& v) { Set(index, Value::Bytes(v)); }
  void SetRecordAt(int index, std::unique_ptr<Remotable> v);

 private:
  const RemotableClass* class_;
  std::vector<Value> values_;
  std::vector<bool> specified_;
};

// The record classes and enumerations known by XML type, as units register them when they load.
class RemotableClassRegistry {
 public:
  static RemotableClassRegistry& Instance();
  // Raises when a class of that name is registered already.
  void Register(const RemotableClass& cls);
  void Register(const EnumType& type);
  const RemotableClass* ByClassName(const QString& className) const;
  const RemotableClass* ByXmlType(const QString& xmlType) const;  // the first registered
  const EnumType* EnumByXmlType(const QString& xmlType) const;

 private:
  mutable std::mutex mutex_;
  std::vector<const RemotableClass*> classes_;
  std::vector<const EnumType*> enums_;
};

}  // namespace orvane::soap

// Accessors of a record element: Name(), SetName(value) and Name_Specified(), on the element at
// an index of the class's list.
#define ORVANE_REMOTABLE_INT32(Name, Index)                \
  qint32 Name() const { return Int32At(Index); }           \
  void Set##Name(qint32 value) { SetIntAt(Index, value); } \
  bool Name##_Specified() const { return Specified(Index); }
#define ORVANE_REMOTABLE_INT64(Name, Index)                \
  qint64 Name() const { return Int64At(Index); }           \
  void Set##Name(qint64 value) { SetIntAt(Index, value); } \
  bool Name##_Specified() const { return Specified(Index); }
#define ORVANE_REMOTABLE_STRING(Name, Index)                        \
  const QString& Name() const { return TextAt(Index); }             \
  void Set##Name(const QString& value) { SetTextAt(Index, value); } \
  bool Name##_Specified() const { return Specified(Index); }
#define ORVANE_REMOTABLE_BYTES(Name, Index)                             \
  const QByteArray& Name() const { return BytesAt(Index); }             \
  void Set##Name(const QByteArray& value) { SetBytesAt(Index, value); } \
  bool Name##_Specified() const { return Specified(Index); }
#define ORVANE_REMOTABLE_ENUM(Name, Index, Type)                           \
  Type Name() const { return static_cast<Type>(Int32At(Index)); }          \
  void Set##Name(Type value) { SetIntAt(Index, static_cast<int>(value)); } \
  bool Name##_Specified() const { return Specified(Index); }
// The record owns what it is given.
#define ORVANE_REMOTABLE_RECORD(Name, Index, Type)                                      \
  Type* Name() const { return static_cast<Type*>(RecordPtrAt(Index)); }                 \
  void Set##Name(std::unique_ptr<Type> value) { SetRecordAt(Index, std::move(value)); } \
  bool Name##_Specified() const { return Specified(Index); }
