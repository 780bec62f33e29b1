#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/data/data_source.h"

class QRadioButton;

// Controls of the notes window bound to one field of a dataset: they show the field of the
// current record, put the dataset in edit state when the user changes them, and write the field
// back (at once for check boxes and radio groups, when leaving or posting for texts).
namespace orvane::notes {

// The binding the controls share.
class FieldBinding {
 public:
  FieldBinding();
  ~FieldBinding();
  data::DataSource* DataSource() const { return link_->DataSource(); }
  data::Field* Field() const { return link_->Field(); }
  const QString& DataField() const { return link_->FieldName(); }
  data::FieldDataLink& Link() { return *link_; }

 protected:
  void Bind(data::DataSource* source, const QString& field);
  // The control shows the field again when the record or the dataset's state changes, and with
  // onEditing when the edit state does.
  void ShowOnChanges(const std::function<void()>& show, bool onEditing);
  // The user changed the text: the dataset goes into edit state, or the control shows the field
  // again when it cannot.
  void Typed(const std::function<void()>& show);
  std::unique_ptr<data::FieldDataLink> link_;
};

// A text edit: an edit box, limited to the field's size.
class FieldEdit : public QLineEdit, public FieldBinding {
  Q_OBJECT

 public:
  explicit FieldEdit(QWidget* parent = nullptr);
  void SetDataSource(data::DataSource* source, const QString& field);
  void UpdateRecord() { link_->UpdateRecord(); }

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Show();
  bool showing_ = false;
};

// The free text.
class FieldMemo : public QPlainTextEdit, public FieldBinding {
  Q_OBJECT

 public:
  explicit FieldMemo(QWidget* parent = nullptr);
  void SetDataSource(data::DataSource* source, const QString& field);
  void UpdateRecord() { link_->UpdateRecord(); }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Show();
  bool showing_ = false;
};

// A check box that stores one text when checked and another when not ("S" / "N").
class FieldCheckBox : public QCheckBox, public FieldBinding {
  Q_OBJECT

 public:
  explicit FieldCheckBox(const QString& caption, QWidget* parent = nullptr);
  void SetDataSource(data::DataSource* source, const QString& field);
  void SetValues(const QString& checked, const QString& unchecked);

  // After the user's click has been written into the field.
  using ClickEvent = std::function<void(FieldCheckBox* sender)>;
  void SetOnClick(ClickEvent handler) { onClick_ = std::move(handler); }
  // What a click of the user does.
  void Toggle();

 protected:
  void nextCheckState() override;

 private:
  void Show();
  QString checked_ = QStringLiteral("S"), unchecked_ = QStringLiteral("N");
  ClickEvent onClick_;
};

// Radio buttons, one per item, each storing its value.
class FieldRadioGroup : public QGroupBox, public FieldBinding {
  Q_OBJECT

 public:
  FieldRadioGroup(const QString& caption, const QStringList& items, const QStringList& values,
                  QWidget* parent = nullptr);
  void SetDataSource(data::DataSource* source, const QString& field);
  QRadioButton* Button(int index) const { return buttons_.at(index); }
  int ItemIndex() const;
  // What choosing an item does.
  void Choose(int index);

 private:
  void Show();
  QStringList values_;
  QList<QRadioButton*> buttons_;
  bool showing_ = false;
};

}  // namespace orvane::notes
