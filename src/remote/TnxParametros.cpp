/*
 * Stores named values in order and converts them to and from the array that carries them to the
 * server. Lookups go through Buscar, and setting an unknown name appends it, so the order of first
 * use becomes the order in the array. Each item is allocated separately and owned by the list.
 * AssignToVarArray and AssignFromVarArray rely on the same layout and must change together.
 */
#include "remote/TnxParametros.h"

#include "diagnostics/Secretos.h"

namespace orvane {

TnxParametro::TnxParametro(QString pNombre, Variant pValor)
    : FValor(std::move(pValor)), FNombre(std::move(pNombre)) {}

// Blank values are stopped before the conversion and a failed conversion returns an explicit
// default, so a partly written `valor` is never handed out. The other readers follow the same
// pattern.
QString TnxParametro::AsString() const {
  QString valor;
  if (FValor.IsBlank() || !FValor.TryToString(&valor)) return QString();
  return valor;
}

int32_t TnxParametro::AsInteger() const {
  int32_t valor = 0;
  if (FValor.IsBlank() || !FValor.TryToInt(&valor)) return 0;
  return valor;
}

double TnxParametro::AsFloat() const {
  double valor = 0;
  if (FValor.IsBlank() || !FValor.TryToDouble(&valor)) return 0;
  return valor;
}

bool TnxParametro::AsBoolean() const {
  bool valor = false;
  if (FValor.IsBlank() || !FValor.TryToBool(&valor)) return false;
  return valor;
}

// The time of day is not cut off: both readers return the same value.
rtl::DateTime TnxParametro::AsDate() const { return AsDateTime(); }

rtl::DateTime TnxParametro::AsDateTime() const {
  double valor = 0;
  if (FValor.IsBlank() || !FValor.TryToDateTime(&valor)) return 0;
  return valor;
}

TnxParametros::TnxParametros(QObject* owner) : QObject(owner) {}

TnxParametros::~TnxParametros() { Clear(); }

// Destroys the items, so pointers obtained from ByIndex or GetParametro must not be used
// afterwards.
TnxParametros& TnxParametros::Clear() {
  while (!FLista.empty()) FLista.pop_back();
  return *this;
}

TnxParametro* TnxParametros::ByIndex(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FLista[static_cast<size_t>(Index)].get();
}

// Both names are normalised for the comparison alone; the stored name keeps its blanks and letter
// case.
TnxParametro* TnxParametros::Buscar(const QString& pNombre) const {
  const QString buscado = pNombre.trimmed().toUpper();
  for (const auto& item : FLista) {
    if (item->Nombre().trimmed().toUpper() == buscado) return item.get();
  }
  return nullptr;
}

// The pointer stays valid while the list grows, because the vector moves the owning pointers and
// not the items. It ends with DeleteParam or Clear.
TnxParametro* TnxParametros::GetParametro(const QString& pNombre) {
  if (TnxParametro* item = Buscar(pNombre)) return item;
  FLista.push_back(std::make_unique<TnxParametro>(pNombre, Variant::Null()));
  return FLista.back().get();
}

TnxParametros& TnxParametros::SetParam(const QString& pNombre, const Variant& pValor) {
  GetParametro(pNombre)->SetValor(pValor);
  return *this;
}

// Removes the first match alone. SetNombre can give two items the same name, and the second then
// becomes the one found.
void TnxParametros::DeleteParam(const QString& pNombre) {
  const TnxParametro* item = Buscar(pNombre);
  if (!item) return;
  for (auto it = FLista.begin(); it != FLista.end(); ++it) {
    if (it->get() == item) {
      FLista.erase(it);
      return;
    }
  }
}

QString TnxParametros::ToString() const {
  QString texto;
  for (const auto& item : FLista) {
    QString valor;
    // Tested before the conversion, so a secret value is not even turned into text.
    if (EsNombreSecreto(item->Nombre())) {
      valor = QString::fromUtf16(kTextoOculto);
    } else if (!item->Valor().TryToString(&valor)) {
      valor.clear();  // arrays and bytes have no text form
    }
    texto += item->Nombre() + QStringLiteral(" = ") + valor + QStringLiteral("\r\n");
  }
  return texto;
}

TnxParametros& TnxParametros::AssignToVarArray(Variant& pVarArray) {
  // An empty set is sent without the marker, as a plain empty array, so ContieneParams returns
  // false for it.
  if (FLista.empty()) {
    pVarArray = Variant::EmptyArray();
    return *this;
  }
  QStringList nombres;
  nombres.reserve(Count());
  for (const auto& item : FLista) nombres.append(item->Nombre());

  // A=1 and B=2 give five elements: the marker, "A;B", 1, 2 and one left unassigned. A name must
  // not contain ";", or the reader would split it and shift the values after it.
  Variant arreglo = Variant::NewArray(Count() + 3);
  arreglo[0] = Variant(kMarcaParametros.toString());
  arreglo[1] = Variant(nombres.join(QLatin1Char(';')));
  for (int i = 0; i < Count(); ++i) arreglo[i + 2] = FLista[static_cast<size_t>(i)]->Valor();
  pVarArray = std::move(arreglo);
  return *this;
}

TnxParametros& TnxParametros::AssignFromVarArray(const Variant& pVarArray) {
  Clear();
  const int n = pVarArray.Count();
  if (n == 0) return *this;
  const Variant& marca = pVarArray[0];
  if (!marca.IsString() || marca.StringRef() != kMarcaParametros) return *this;
  if (n < 2) return *this;

  QString nombresTexto;
  if (!pVarArray[1].TryToString(&nombresTexto)) return *this;
  const QStringList nombres = nombresTexto.split(QLatin1Char(';'));
  // Stops at the shorter of the two lists: three names in an array of three elements read just the
  // first value. A repeated name finds the same item again, so its last value stays.
  for (int i = 0; i < nombres.size() && i + 2 <= n - 1; ++i) {
    GetParametro(nombres[i])->SetValor(pVarArray[i + 2]);
  }
  return *this;
}

}  // namespace orvane
