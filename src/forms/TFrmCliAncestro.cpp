/*
 * Gives the client windows their shared toolbox: two owning lists, calls to server functions, a
 * modal option dialog and helpers for widgets, arrays and text. A remote call packs the function's
 * name and its input into one array, sends it through Generic and splits the reply into an error
 * text and the output, so a failed call comes back as a result code. Datasets to export sit in one
 * register common to the windows, made by the first registration and read through
 * DatasetsToExport. The component list holds raw pointers that it owns, and its slots keep their
 * index while it lives.
 */
#include "forms/TFrmCliAncestro.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "forms/TDlgDependInfo.h"
#include "platform/data/client_dataset.h"
#include "platform/rtl/exception.h"
#include "remote/VDCOMConnection.h"

namespace orvane {

// --- TZListComponents ---

TZListComponents::~TZListComponents() {
  // Each slot is set to null before its object is deleted, so code that reaches the list during
  // that delete finds an empty slot and not a half-destroyed object. Going backwards lets a later
  // component that refers to an earlier one go first.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    QObject* item = *it;
    *it = nullptr;
    delete item;  // a component's own destructor does not raise
  }
  items_.clear();
}

// Nothing here takes a slot out, so an index stays good: the first call answers 0, the second 1.
// The placeholder is a plain QObject, so ItemIs with a narrower class is false until SetItems
// replaces it.
int TZListComponents::Add() {
  items_.push_back(new QObject());
  return int(items_.size()) - 1;
}

// An index outside the list gives null here, while SetItems raises for the same index.
QObject* TZListComponents::Items(int index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)] : nullptr;
}

void TZListComponents::SetItems(int index, QObject* component) {
  if (index < 0 || index >= Count())
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
  // Putting in the component that is already there must do nothing: the delete below would free it
  // and leave the slot pointing at freed memory. A null component is accepted and just empties the
  // slot.
  if (items_[size_t(index)] == component) return;
  delete items_[size_t(index)];
  items_[size_t(index)] = component;
}

// Null slots are skipped, and of two entries with the same name the lower index wins. Names are
// read at the time of the call, so a renamed component is found under its new name. An empty aName
// matches the first component without a name, such as a fresh placeholder.
QObject* TZListComponents::ItemByName(const QString& aName) const {
  const QString name = aName.trimmed().toUpper();
  for (QObject* item : items_) {
    if (item && item->objectName().trimmed().toUpper() == name) return item;
  }
  return nullptr;
}

bool TZListComponents::ItemIs(const QString& aName, const QMetaObject& aClass) const {
  const QObject* item = ItemByName(aName);
  return item && item->metaObject()->inherits(&aClass);
}

bool TZListComponents::ItemIs(int aIndex, const QMetaObject& aClass) const {
  const QObject* item = Items(aIndex);
  return item && item->metaObject()->inherits(&aClass);
}

// --- TZDatasetToExportList ---

int TZDatasetToExportList::Add(data::ClientDataSet* aDataset, const QString& aTitulo,
                               TNotifyEvent aOnBeforeExport) {
  // The dataset's address is the key, not its title, so a repeated one keeps its first title, SQL
  // and callback. The 0 answered here is also the index of the first entry; IndexOf gives the real
  // position.
  if (IndexOf(aDataset) >= 0) return 0;
  auto item = std::make_unique<TZDatasetToExportItem>();
  item->FTitulo = aTitulo.trimmed();
  // Later changes to the dataset's command text do not reach this copy.
  item->FSQLInicial = aDataset ? aDataset->CommandText().trimmed() : QString();
  item->FDataSet = aDataset;
  item->FOnBeforeExport = std::move(aOnBeforeExport);
  items_.push_back(std::move(item));
  return int(items_.size()) - 1;
}

int TZDatasetToExportList::IndexOf(const data::ClientDataSet* aDataset) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->FDataSet == aDataset) return int(i);
  }
  return -1;
}

// Later entries move down by one, so an index holds only until the next removal: of entries 0, 1
// and 2, removing 1 turns 2 into 1.
void TZDatasetToExportList::Remove(const data::ClientDataSet* aDataset) {
  const int index = IndexOf(aDataset);
  if (index >= 0) items_.erase(items_.begin() + index);
}

// Blank prefixes are dropped but an item's blank title is kept, so titles stay one for one with
// the items: with the prefixes "A" and " ", item i is at position i + 1.
QStringList TZDatasetToExportList::Titulos(const QStringList& aPrefijos) const {
  QStringList titulos;
  for (const QString& prefijo : aPrefijos) {
    if (!prefijo.trimmed().isEmpty()) titulos << prefijo.trimmed();
  }
  for (const auto& item : items_) titulos << item->FTitulo.trimmed();
  return titulos;
}

namespace {
// Null until ExportarConDetalle_Agregar makes the list. ExportarConDetalle_Eliminar leaves it in
// place when the last entry goes, so from then on DatasetsToExport may answer an empty list.
std::unique_ptr<TZDatasetToExportList>& ListaExportar() {
  static std::unique_ptr<TZDatasetToExportList> lista;
  return lista;
}
}  // namespace

TZDatasetToExportList* DatasetsToExport() { return ListaExportar().get(); }

// --- TFrmCliAncestro ---

TFrmCliAncestro::TFrmCliAncestro(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmCliAncestro"));
  setWindowTitle(QStringLiteral("FrmCliAncestro"));
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(tahoma);
  resize(527, 242);
}

TFrmCliAncestro::~TFrmCliAncestro() = default;

int TFrmCliAncestro::ExecRemoteFunction(VDCOMConnection& DCOMConn, const QString& FunctionName,
                                        const Variant& pDataIn, Variant& pDataOut,
                                        QString& pStError) {
  return ExecRemoteFunctionTS(DCOMConn, FunctionName, pDataIn, pDataOut, pStError);
}

int TFrmCliAncestro::ExecRemoteFunctionTS(rpc::DcomConnection& DCOMConn,
                                          const QString& FunctionName, const Variant& pDataIn,
                                          Variant& pDataOut, QString& pStError) {
  // Clearing both outputs first lets the catch below take a non-empty pStError as text that came
  // from the server. pDataIn and pDataOut must be different variables, or this would wipe the
  // input.
  pDataOut = Variant();
  pStError.clear();
  try {
    // The name goes in element 0 and the input after it: "F" with {7, 9} is sent as {"F", 7, 9}.
    // An input that is not an array counts as no input, so a single value has to come wrapped in
    // an array of one.
    const int n = pDataIn.IsArray() ? pDataIn.Count() : 0;
    Variant solicitud = Variant::NewArray(n + 1);
    solicitud[0] = Variant(FunctionName);
    for (int i = 0; i < n; ++i) solicitud[i + 1] = pDataIn.At(i);
    Variant respuesta;
    const int resultado =
        DCOMConn.AppServer().Call(QStringLiteral("Generic"), {solicitud, respuesta}).ToInt();
    pDataOut = Variant::EmptyArray();
    // The reply carries the error text first and the output after it: {"", 5, 6} gives {5, 6}. A
    // reply with the text alone leaves an empty array, unlike the unassigned value left by a call
    // that raises on the way.
    if (respuesta.IsArray() && respuesta.Count() > 0) {
      pStError = respuesta.At(0).ToString();
      const int m = respuesta.Count() - 1;
      if (m > 0) {
        Variant salida = Variant::NewArray(m);
        for (int i = 0; i < m; ++i) salida[i] = respuesta.At(i + 1);
        pDataOut = salida;
      }
    }
    return resultado;
  } catch (const std::exception& e) {
    if (pStError.trimmed().isEmpty()) {
      const QString mensaje = dynamic_cast<const Exception*>(&e)
                                  ? static_cast<const Exception&>(e).Message()
                                  : QString::fromLocal8Bit(e.what());
      QString nombre = FunctionName;
      // The name is shown between quotes, so a quote inside it is doubled: O'X appears as 'O''X'.
      nombre.replace(QLatin1Char('\''), QStringLiteral("''"));
      pStError = QStringLiteral("Error al llamar la función remota '") + nombre +
                 QStringLiteral("'\r\nError: ") + mensaje;
    }
    return 1;
  }
}

int TFrmCliAncestro::ExecRemoteFunctionTS(VDCOMConnection& DCOMConn, const QString& FunctionName,
                                          const Variant& pDataIn, Variant& pDataOut,
                                          QString& pStError) {
  return ExecRemoteFunctionTS(static_cast<rpc::DcomConnection&>(DCOMConn), FunctionName, pDataIn,
                              pDataOut, pStError);
}

int TFrmCliAncestro::InputOptionSelect(const QString& aCaption, const QStringList& aOpciones,
                                       const QString& aCaptionGrupo, int aDefault) {
  QDialog dlg(QApplication::activeWindow());
  dlg.setObjectName(QStringLiteral("dlgInputSelect"));
  dlg.setWindowTitle(aCaption.trimmed());
  dlg.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  const QFontMetrics fm(dlg.font());

  auto* grupo = new QGroupBox(&dlg);
  grupo->setObjectName(QStringLiteral("rdgTipSele"));
  grupo->setTitle(aCaptionGrupo.trimmed().isEmpty() ? QStringLiteral("Seleccione una opción")
                                                    : aCaptionGrupo.trimmed());
  auto* items = new QVBoxLayout(grupo);
  std::vector<QRadioButton*> opciones;
  // The width grows to the widest text and does not go below 185: a group title of 170 pixels
  // gives 202, and an option of 240 then raises it to 272.
  int ancho = std::max(185, fm.horizontalAdvance(grupo->title()) + 32);
  ancho = std::max(ancho, fm.horizontalAdvance(dlg.windowTitle()));
  for (const QString& texto : aOpciones) {
    auto* radio = new QRadioButton(texto.trimmed(), grupo);
    radio->setObjectName(QStringLiteral("rdgTipSele%1").arg(opciones.size()));
    radio->setAccessibleName(texto.trimmed());
    items->addWidget(radio);
    opciones.push_back(radio);
    ancho = std::max(ancho, fm.horizontalAdvance(texto.trimmed()) + 32);
  }
  grupo->setMinimumWidth(ancho);
  // No item is chosen unless the default names one: radio buttons of a group would otherwise
  // keep at least one checked.
  if (aDefault >= 0 && aDefault < int(opciones.size()))
    opciones[size_t(aDefault)]->setChecked(true);

  auto* ok = new QPushButton(QStringLiteral("Aceptar"), &dlg);
  ok->setObjectName(QStringLiteral("btnOk"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancelar"), &dlg);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  for (QPushButton* b : {ok, cancel}) b->setMinimumSize(75, 25);
  QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);

  auto* botones = new QVBoxLayout();
  botones->addWidget(ok);
  botones->addWidget(cancel);
  botones->addStretch();
  auto* fila = new QHBoxLayout(&dlg);
  fila->setContentsMargins(8, 8, 8, 8);
  fila->setSpacing(8);
  fila->addWidget(grupo, 1);
  fila->addLayout(botones);
  dlg.setMinimumSize(std::max(287, fm.horizontalAdvance(dlg.windowTitle()) + 64), 102);
  // The tab order starts at the first option; an empty list has no front(), so the accept button
  // stands in for it.
  QWidget::setTabOrder(opciones.empty() ? static_cast<QWidget*>(ok) : opciones.front(), ok);
  QWidget::setTabOrder(ok, cancel);
  if (QWidget* owner = dlg.parentWidget()) {
    dlg.adjustSize();
    dlg.move(owner->geometry().center() - dlg.rect().center());
  }

  // Closing the dialog from its title bar is a rejection as well. Accepting with nothing chosen
  // also ends in -1, from the last line, so the caller sees it as a cancel.
  if (dlg.exec() != QDialog::Accepted) return -1;
  for (size_t i = 0; i < opciones.size(); ++i) {
    if (opciones[i]->isChecked()) return int(i);
  }
  return -1;
}

// move() works in the coordinates of the control's own parent, so aControl has to be a direct
// child of aParent. Each half is cut to a whole number separately: widths of 101 and 20 give 50 -
// 10 = 40.
void TFrmCliAncestro::CenterControl(QWidget* aControl, QWidget* aParent, bool doVertical) {
  if (!aControl || !aParent) return;
  int left = aParent->width() / 2 - aControl->width() / 2;
  int top = aControl->y();
  if (doVertical) top = aParent->height() / 2 - aControl->height() / 2;
  aControl->move(left, top);
}

namespace {

void PintarControl(QWidget* control, const QColor& color) {
  if (!color.isValid()) return;
  QPalette paleta = control->palette();
  // Input widgets paint their field with the Base role and the others with Window, which a child
  // widget shows only when it fills its own background.
  const bool entrada = qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                       qobject_cast<QAbstractSpinBox*>(control) ||
                       qobject_cast<QAbstractScrollArea*>(control);
  if (entrada) {
    paleta.setColor(QPalette::Base, color);
  } else {
    paleta.setColor(QPalette::Window, color);
    control->setAutoFillBackground(true);
  }
  control->setPalette(paleta);
}

}  // namespace

void TFrmCliAncestro::PropagateEnable(QWidget* pControl, bool Value, const QColor& aClEnabled,
                                      const QColor& aClDisabled) {
  if (!pControl) return;
  for (QObject* child : pControl->children()) {
    // Children that are windows of their own, such as a dialog owned by the control, are left out
    // with everything in them. The others get an explicit state, so with Value true a child that
    // had been disabled separately is enabled too.
    if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) {
      PropagateEnable(w, Value, aClEnabled, aClDisabled);
    }
  }
  pControl->setEnabled(Value);
  PintarControl(pControl, Value ? aClEnabled : aClDisabled);
}

void TFrmCliAncestro::PropagateEnable(const std::vector<QWidget*>& pControls, bool Value,
                                      const QColor& aClEnabled, const QColor& aClDisabled) {
  for (QWidget* control : pControls) PropagateEnable(control, Value, aClEnabled, aClDisabled);
}

void TFrmCliAncestro::SetPageControlTab(QTabWidget* aPageControl, int aPageIndex,
                                        bool ActivePageTabVisible, bool HideTabs) {
  if (!aPageControl) return;
  // Qt paints double-buffered already: nothing flickers while pages change.
  QTabBar* tabs = aPageControl->tabBar();
  // An index out of range keeps the current page, so -1 changes only the tabs.
  if (aPageIndex >= 0 && aPageIndex < aPageControl->count()) {
    aPageControl->setCurrentIndex(aPageIndex);
  }
  const int activa = aPageControl->currentIndex();
  // Only the other pages are hidden here; the active tab is settled below. With HideTabs false,
  // tabs hidden earlier stay hidden.
  if (HideTabs) {
    for (int i = 0; i < aPageControl->count(); ++i) {
      if (i != activa && aPageControl->isTabVisible(i)) aPageControl->setTabVisible(i, false);
    }
  }
  if (activa >= 0) {
    // A tab bar hides its current tab only by showing another page: the bar goes instead when
    // the active tab is the only one that would show.
    bool otraVisible = false;
    for (int i = 0; i < aPageControl->count(); ++i) {
      if (i != activa && aPageControl->isTabVisible(i)) otraVisible = true;
    }
    // With three pages, page 1 active, HideTabs true and ActivePageTabVisible false, no other tab
    // shows: the active tab stays visible and the whole bar is hidden instead.
    if (ActivePageTabVisible || !otraVisible) {
      aPageControl->setTabVisible(activa, true);
      tabs->setVisible(ActivePageTabVisible || otraVisible);
    } else {
      tabs->setVisible(true);
      aPageControl->setTabVisible(activa, false);
      aPageControl->setCurrentIndex(activa);
    }
  }
}

Variant TFrmCliAncestro::ValOfVarArray(const Variant& Value, int ValIndex,
                                       const Variant& DefaultValue) {
  Variant resultado = DefaultValue.IsBlank() ? Variant() : DefaultValue;
  // The range is checked before At is called. With {10, null} and a default of 3, index 0 gives
  // 10, while 1 and 2 give 3.
  if (Value.IsArray() && ValIndex >= 0 && Value.Count() - 1 >= ValIndex &&
      !Value.At(ValIndex).IsBlank()) {
    resultado = Value.At(ValIndex);
  }
  return resultado;
}

// Positions count from 1. For "a[b]c" between "[" and "]", inicio is 2 and fin is 4: without the
// markers one character is taken from position 3, "b"; with them three from position 2, "[b]".
// "[EOF]" puts fin one past the end, so "abc" after "a" gives 4 - 1 - 1 = 2 characters, "bc".
QString TFrmCliAncestro::CopyFromTo(const QString& S, const QString& A, const QString& B,
                                    bool IncludeAB) const {
  QString a = A, b = B;
  qsizetype inicio = 0, fin = 0;  // 1-based, 0 when absent
  if (a == u"[BOF]") {
    a.clear();
    inicio = 1;
  } else {
    inicio = S.indexOf(a) + 1;
  }
  if (b == u"[EOF]") {
    // Up to the last character of S.
    b.clear();
    fin = S.size() + 1;
  } else {
    fin = S.indexOf(b) + 1;
  }
  qsizetype desde = 0, cuantos = 0;
  if (IncludeAB) {
    desde = inicio;
    cuantos = fin - inicio + b.size();
  } else {
    desde = inicio + a.size();
    cuantos = fin - inicio - a.size();
  }
  if (desde < 1) desde = 1;
  // Without the markers, an absent B leaves fin at 0, so the count is not positive and the result
  // is empty.
  if (cuantos <= 0) return QString();
  return S.mid(desde - 1, cuantos);
}

void TFrmCliAncestro::ExportarConDetalle_Agregar(data::ClientDataSet* aDataSet,
                                                 const QString& aTitulo,
                                                 TNotifyEvent aOnBeforeExport) {
  if (!ListaExportar()) ListaExportar() = std::make_unique<TZDatasetToExportList>();
  ListaExportar()->Add(aDataSet, aTitulo, std::move(aOnBeforeExport));
}

// The list holds only the dataset's address and the window's destructor does not call this, so a
// dataset has to be taken out before it is freed.
void TFrmCliAncestro::ExportarConDetalle_Eliminar(data::ClientDataSet* aDataSet) {
  if (ListaExportar()) ListaExportar()->Remove(aDataSet);
}

void TFrmCliAncestro::MostrarLibrerias() {
  TDlgDependInfo dlg(this);
  dlg.exec();
}

}  // namespace orvane
