#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/variant/variant.h"

namespace orvane {

// First element of a named-parameter array: tells it apart from a plain positional array.
inline constexpr QStringView kMarcaParametros = u"<%PARAMETROS%>";

// One named value. The readers never raise: a blank value or one that does not convert gives the
// reader's default.
class TnxParametro {
 public:
  TnxParametro(QString pNombre, Variant pValor);

  const QString& Nombre() const { return FNombre; }
  void SetNombre(const QString& pNombre) { FNombre = pNombre; }
  const Variant& Valor() const { return FValor; }
  void SetValor(const Variant& pValor) { FValor = pValor; }

  QString AsString() const;
  void SetAsString(const QString& pValor) { FValor = Variant(pValor); }
  int32_t AsInteger() const;
  void SetAsInteger(int32_t pValor) { FValor = Variant::FromInt32(pValor); }
  double AsFloat() const;
  void SetAsFloat(double pValor) { FValor = Variant::FromDouble(pValor); }
  bool AsBoolean() const;
  void SetAsBoolean(bool pValor) { FValor = Variant::FromBool(pValor); }
  // AsDate travels as a plain double, AsDateTime as a date: the server tells them apart.
  rtl::DateTime AsDate() const;
  void SetAsDate(rtl::DateTime pValor) { FValor = Variant::FromDouble(pValor); }
  rtl::DateTime AsDateTime() const;
  void SetAsDateTime(rtl::DateTime pValor) { FValor = Variant::FromDate(pValor); }

 private:
  Variant FValor;
  QString FNombre;
};

// Ordered set of named values that converts itself to and from the named-parameter array:
//   0 "<%PARAMETROS%>", 1 the names joined by ";", 2..Count+1 the values, Count+2 unassigned.
// Names match ignoring letter case and surrounding blanks; the first match wins.
class TnxParametros : public QObject {
 public:
  explicit TnxParametros(QObject* owner = nullptr);
  ~TnxParametros() override;

  TnxParametros& Clear();
  int Count() const { return static_cast<int>(FLista.size()); }
  // None when Index is outside 0..Count-1.
  TnxParametro* ByIndex(int Index) const;
  // The item of that name; appended with a Null value when there is none.
  TnxParametro* GetParametro(const QString& pNombre);
  TnxParametros& SetParam(const QString& pNombre, const Variant& pValor);
  void DeleteParam(const QString& pNombre);

  // "name = value" lines ended by CR LF, for the logs; secrets are masked.
  QString ToString() const;

  TnxParametros& AssignToVarArray(Variant& pVarArray);
  // Anything that is not a named-parameter array reads as an empty set.
  TnxParametros& AssignFromVarArray(const Variant& pVarArray);

 private:
  TnxParametro* Buscar(const QString& pNombre) const;

  std::vector<std::unique_ptr<TnxParametro>> FLista;
};

}  // namespace orvane
