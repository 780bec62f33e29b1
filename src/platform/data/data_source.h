#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "platform/data/data_types.h"

namespace orvane::data {

class DataLink;

// Binds a dataset to any number of data links (grids, edits, navigators, …) and passes them the
// dataset's notifications. Disabling the source makes its links see it as inactive.
class DataSource : public QObject {
  Q_OBJECT

 public:
  explicit DataSource(QObject* owner = nullptr);
  ~DataSource() override;

  data::DataSet* DataSet() const { return dataSet_; }
  void SetDataSet(data::DataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Links may put the dataset in edit state (DataLink::Edit); on by default.
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
  // The dataset's state as the links see it: inactive without an open dataset or when disabled.
  DataSetState State() const;
  // With AutoEdit, a dataset in browse state goes to edit state.
  void Edit();
  const std::vector<DataLink*>& Links() const { return links_; }

  using NotifyEvent = std::function<void(DataSource* source)>;
  using DataChangeEvent = std::function<void(DataSource* source, Field* field)>;
  const NotifyEvent& OnStateChange() const { return onStateChange_; }
  void SetOnStateChange(NotifyEvent handler) { onStateChange_ = std::move(handler); }
  // Data of the current record or of the whole dataset changed (field: the one field, or null).
  const DataChangeEvent& OnDataChange() const { return onDataChange_; }
  void SetOnDataChange(DataChangeEvent handler) { onDataChange_ = std::move(handler); }
  // The dataset is about to post: pending texts should be written now.
  const NotifyEvent& OnUpdateData() const { return onUpdateData_; }
  void SetOnUpdateData(NotifyEvent handler) { onUpdateData_ = std::move(handler); }

 private:
  friend class data::DataSet;
  friend class DataLink;
  void Dispatch(DataEvent event, qintptr info);
  void StateMayHaveChanged();
  void Detach();

  data::DataSet* dataSet_ = nullptr;
  std::vector<DataLink*> links_;
  DataSetState lastState_ = DataSetState::Inactive;
  bool enabled_ = true;
  bool autoEdit_ = true;
  NotifyEvent onStateChange_;
  DataChangeEvent onDataChange_;
  NotifyEvent onUpdateData_;
};

// What a control keeps to hear a dataset through a data source. Subclasses override the
// notifications they need.
class DataLink {
 public:
  DataLink();
  virtual ~DataLink();
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;

  data::DataSource* DataSource() const { return source_.data(); }
  void SetDataSource(data::DataSource* source);
  data::DataSet* DataSet() const;
  // The source's dataset is open (and the source enabled).
  bool Active() const { return active_; }
  // The dataset is in edit or insert state and this link may write.
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  // Asks for edit state through the source; true when the dataset is editing.
  bool Edit();
  // Writes the control's pending data into the dataset (calls UpdateData).
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void LayoutChanged() { DataSetChanged(); }
  // field: the one field that changed, or null for the whole record.
  virtual void RecordChanged(Field* /*field*/) {}
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  virtual void FocusControl(Field* /*field*/) {}
  virtual bool CanWrite() const { return !readOnly_; }
  void UpdateState();

 private:
  friend class data::DataSource;
  void Dispatch(DataEvent event, qintptr info);

  QPointer<data::DataSource> source_;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
};

// A link to one field of the dataset, for edit boxes and labels: it hears the changes of that
// field and of the current record, and writes the control's text back before the dataset posts.
class FieldDataLink : public DataLink {
 public:
  const QString& FieldName() const { return fieldName_; }
  void SetFieldName(const QString& name);
  // The field, while the dataset is open and has one of that name.
  data::Field* Field() const { return field_; }
  // The field accepts writes through this link.
  bool CanModify() const;
  // The control's text changed; it is written when the dataset posts (OnUpdateData).
  void Modified() { modified_ = true; }
  bool IsModified() const { return modified_; }
  // Drops the control's pending change and shows the field again.
  void Reset();

  using Notify = std::function<void()>;
  // The field's value or the current record changed: show the field again.
  const Notify& OnDataChange() const { return onDataChange_; }
  void SetOnDataChange(Notify handler) { onDataChange_ = std::move(handler); }
  const Notify& OnEditingChange() const { return onEditingChange_; }
  void SetOnEditingChange(Notify handler) { onEditingChange_ = std::move(handler); }
  // Write the control's text into Field() now.
  const Notify& OnUpdateData() const { return onUpdateData_; }
  void SetOnUpdateData(Notify handler) { onUpdateData_ = std::move(handler); }
  const Notify& OnActiveChange() const { return onActiveChange_; }
  void SetOnActiveChange(Notify handler) { onActiveChange_ = std::move(handler); }
  const Notify& OnFocusControl() const { return onFocusControl_; }
  void SetOnFocusControl(Notify handler) { onFocusControl_ = std::move(handler); }

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(data::Field* field) override;
  void UpdateData() override;
  void FocusControl(data::Field* field) override;
  bool CanWrite() const override { return CanModify(); }

 private:
  void ResolveField();

  QString fieldName_;
  data::Field* field_ = nullptr;
  bool modified_ = false;
  Notify onDataChange_, onEditingChange_, onUpdateData_, onActiveChange_, onFocusControl_;
};

}  // namespace orvane::data
