#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/variant/variant.h"

class QTabWidget;

namespace orvane {

namespace data {
class ClientDataSet;
}
namespace rpc {
class DcomConnection;
}
class VDCOMConnection;

using TNotifyEvent = std::function<void(QObject* sender)>;

// Components made at run time, owned by the list: freed, last first, when it goes.
class TZListComponents {
 public:
  TZListComponents() = default;
  TZListComponents(const TZListComponents&) = delete;
  TZListComponents& operator=(const TZListComponents&) = delete;
  ~TZListComponents();

  // Appends a new owner-less placeholder component and answers its index.
  int Add();
  int Count() const { return int(items_.size()); }
  QObject* Items(int index) const;
  // Puts a component (taken over) into a slot; the one there before is freed.
  void SetItems(int index, QObject* component);
  // The first entry whose trimmed name equals aName, ignoring case.
  QObject* ItemByName(const QString& aName) const;
  // Whether the entry is there and of the class (or a descendant).
  bool ItemIs(const QString& aName, const QMetaObject& aClass) const;
  bool ItemIs(int aIndex, const QMetaObject& aClass) const;

 private:
  std::vector<QObject*> items_;
};

// A dataset that the window exports with its detail.
struct TZDatasetToExportItem {
  QString FTitulo;                          // trimmed
  QString FSQLInicial;                      // the command text at registration, trimmed
  data::ClientDataSet* FDataSet = nullptr;  // not owned
  TNotifyEvent FOnBeforeExport;
};

class TZDatasetToExportList {
 public:
  // Answers 0 without adding when the dataset is registered already.
  int Add(data::ClientDataSet* aDataset, const QString& aTitulo, TNotifyEvent aOnBeforeExport);
  int IndexOf(const data::ClientDataSet* aDataset) const;
  void Remove(const data::ClientDataSet* aDataset);
  int Count() const { return int(items_.size()); }
  const TZDatasetToExportItem& Items(int index) const { return *items_.at(size_t(index)); }
  // The non-empty prefixes, trimmed, then every item's title.
  QStringList Titulos(const QStringList& aPrefijos) const;

 private:
  std::vector<std::unique_ptr<TZDatasetToExportItem>> items_;
};

// The module-wide register, made on the first registration; null before.
TZDatasetToExportList* DatasetsToExport();

// The root window of the suite's client windows and its toolbox.
class TFrmCliAncestro : public QWidget {
  Q_OBJECT

 public:
  explicit TFrmCliAncestro(QWidget* parent = nullptr);
  ~TFrmCliAncestro() override;

  // Calls a function of the server through Generic. Never raises: a failure is result 1 with
  // its reason in pStError (a server's own error text stays as it came).
  int ExecRemoteFunction(VDCOMConnection& DCOMConn, const QString& FunctionName,
                         const Variant& pDataIn, Variant& pDataOut, QString& pStError);
  static int ExecRemoteFunctionTS(VDCOMConnection& DCOMConn, const QString& FunctionName,
                                  const Variant& pDataIn, Variant& pDataOut, QString& pStError);
  static int ExecRemoteFunctionTS(rpc::DcomConnection& DCOMConn, const QString& FunctionName,
                                  const Variant& pDataIn, Variant& pDataOut, QString& pStError);

  // A modal choice of one option; the chosen index, or -1 when cancelled.
  static int InputOptionSelect(const QString& aCaption, const QStringList& aOpciones,
                               const QString& aCaptionGrupo, int aDefault);

  static void CenterControl(QWidget* aControl, QWidget* aParent, bool doVertical);
  // Enables or disables a control and everything in it; an invalid colour leaves the colour.
  static void PropagateEnable(QWidget* pControl, bool Value, const QColor& aClEnabled = QColor(),
                              const QColor& aClDisabled = QColor());
  static void PropagateEnable(const std::vector<QWidget*>& pControls, bool Value,
                              const QColor& aClEnabled = QColor(),
                              const QColor& aClDisabled = QColor());
  static void SetPageControlTab(QTabWidget* aPageControl, int aPageIndex, bool ActivePageTabVisible,
                                bool HideTabs);

  // The element at ValIndex when Value is an array that has it and it is neither empty nor
  // null; otherwise the default (unassigned when the default is empty or null).
  static Variant ValOfVarArray(const Variant& Value, int ValIndex,
                               const Variant& DefaultValue = Variant());

  // The text between the first A and the first B of S ("[BOF]" and "[EOF]" stand for the ends),
  // with or without the markers.
  QString CopyFromTo(const QString& S, const QString& A, const QString& B, bool IncludeAB) const;

  void ExportarConDetalle_Agregar(data::ClientDataSet* aDataSet, const QString& aTitulo,
                                  TNotifyEvent aOnBeforeExport = {});
  void ExportarConDetalle_Eliminar(data::ClientDataSet* aDataSet);

  // Shows the linked libraries.
  void MostrarLibrerias();
};

}  // namespace orvane
