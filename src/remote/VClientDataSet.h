#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/rpc/remote_dataset.h"

namespace orvane {

// The lines of a dataset's SQL: a string list that tells its owner of every change.
class VSQLStrings {
 public:
  const QStringList& Lines() const { return lines_; }
  int Count() const { return static_cast<int>(lines_.size()); }
  const QString& operator[](int index) const { return lines_.at(index); }
  // The lines joined by line breaks, with a final line break.
  QString Text() const;
  void SetText(const QString& text);
  void Add(const QString& line);
  void Clear();
  void Assign(const QStringList& lines);
  // Changes inside the bracket are told once, at its end.
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

 private:
  friend class VClientDataSet;
  friend class VQuery;
  void Changed();
  QStringList lines_;
  int updating_ = 0;
  bool pending_ = false;
  std::function<void()> onChange_;
};

// The module's remote dataset: the SQL as lines kept equal to the command text, changes sent to
// the server after every post and delete, and the suite's reconcile handling.
class VClientDataSet : public rpc::RemoteDataSet {
  Q_OBJECT

 public:
  explicit VClientDataSet(QObject* owner = nullptr);
  ~VClientDataSet() override;

  bool AutoApply() const { return FAutoApply; }
  void SetAutoApply(bool value) { FAutoApply = value; }
  // Accepted and ignored: they read back as 0 and empty and never touch the command text.
  int Company() const { return 0; }
  void SetCompany(int) {}
  QString Criteria() const { return QString(); }
  void SetCriteria(const QString&) {}
  QString SortCriteria() const { return QString(); }
  void SetSortCriteria(const QString&) {}
  const QString& VMainTable() const { return FVMainTable; }
  void SetVMainTable(const QString& value) { FVMainTable = value; }
  bool VAuditFields() const { return FVAuditFields; }
  void SetVAuditFields(bool value) { FVAuditFields = value; }
  bool DebugMode() const { return FDebugMode; }
  void SetDebugMode(bool value) { FDebugMode = value; }

  VSQLStrings& SQL() { return *FSQL; }
  const VSQLStrings& SQL() const { return *FSQL; }
  void SetSQL(const QStringList& lines);

  void SetCommandText(const QString& text) override;
  void Post() override;
  // End of streaming from a form: the lines follow the command text read.
  void Loaded();

  // The two reconcile handlers: the platform's reconcile dialog (installed by default), and an
  // error raised with the reconcile error's message.
  void TenvoReconcileError(data::ClientDataSet* dataSet, data::ReconcileError& error,
                           data::UpdateKind updateKind, data::ReconcileAction& action);
  void OrvaneReconcileError(data::ClientDataSet* dataSet, data::ReconcileError& error,
                            data::UpdateKind updateKind, data::ReconcileAction& action);

 protected:
  void InternalDelete() override;

 private:
  void AplicarAutomatico();

  bool FAutoApply = true;
  QString FVMainTable;
  std::unique_ptr<VSQLStrings> FSQL;
  int FCompany = 0;
  QString FCriteria;
  QString FCriteriaCR;
  QString FVUser;
  QString FSortCriteria;
  bool FVAuditFields = false;
  bool FDebugMode = false;
};

// The platform's reconcile-error dialog for a refused row: answers the action. Until a dialog is
// installed it answers the dialog's default, Skip.
using ReconcileErrorDialog = std::function<data::ReconcileAction(
    data::DataSet* dataSet, data::ReconcileError& error, data::UpdateKind updateKind)>;
void SetReconcileErrorDialog(ReconcileErrorDialog dialog);
data::ReconcileAction HandleReconcileError(data::DataSet* dataSet, data::ReconcileError& error,
                                           data::UpdateKind updateKind);

// Companions: stored properties over their platform classes, with no behaviour of their own here
// (VQuery and VDatabase, on the database layer, are in VQuery.h).
#define ORVANE_STORED(Type, Name)                        \
 public:                                                 \
  const Type& Name() const { return F##Name; }           \
  void Set##Name(const Type& value) { F##Name = value; } \
                                                         \
 private:                                                \
  Type F##Name{};
class VProvider : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ORVANE_STORED(QString, VProgramName)
  ORVANE_STORED(QString, VDataBaseLog)
  ORVANE_STORED(QString, VHostNameLog)
  ORVANE_STORED(QString, VAuditoria)
  ORVANE_STORED(QString, VPasswordDataBaseLog)
  ORVANE_STORED(QString, VMaquinaCliente)
  ORVANE_STORED(QString, VUserDataBaseLog)
  ORVANE_STORED(QString, VIPcliente)

 public:
  // The provider's before-update-record handler; it does nothing.
  void GenerarAuditoria() {}
};

class VDataSource : public data::DataSource {
  Q_OBJECT

 public:
  using data::DataSource::DataSource;
  QObject* VNavigator() const { return FVNavigator; }  // a navigator control
  void SetVNavigator(QObject* navigator) { FVNavigator = navigator; }

 private:
  QObject* FVNavigator = nullptr;
#undef ORVANE_STORED
};

}  // namespace orvane
