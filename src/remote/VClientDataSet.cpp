/*
 * Keeps a remote dataset's command text and its editable SQL lines in step, and can send changes
 * to the server as soon as they are posted. A change to the lines fires a callback that updates
 * the command text and closes the dataset; setting the command text updates the lines in turn. The
 * callback calls the base class's setter, which is what ends this circle. Refused updates go to a
 * replaceable dialog that chooses the action.
 */
#include "remote/VClientDataSet.h"

#include <QRegularExpression>

#include "platform/data/delta.h"
#include "platform/rtl/exception.h"

namespace orvane {

// --- SQL lines ----------------------------------------------------------------------------------

QString VSQLStrings::Text() const {
  // Every line gets a break, the last one too, so "a" and "b" give "a\nb\n". SetText removes that
  // final break again, which makes the two a round trip.
  QString text;
  for (const QString& line : lines_) {
    text += line;
    text += QLatin1Char('\n');
  }
  return text;
}

void VSQLStrings::SetText(const QString& text) {
  // The CR LF alternative has to come first, or each such pair would count as two breaks and add
  // an empty line.
  static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
  lines_ = text.split(breaks);
  if (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();  // the final break
  Changed();
}

void VSQLStrings::Add(const QString& line) {
  lines_.append(line);
  Changed();
}

void VSQLStrings::Clear() {
  // Clearing an empty list notifies nobody, so it does not close the dataset.
  if (lines_.isEmpty()) return;
  lines_.clear();
  Changed();
}

void VSQLStrings::Assign(const QStringList& lines) {
  lines_ = lines;
  Changed();
}

void VSQLStrings::EndUpdate() {
  // However many changes were made during the update, one notification goes out, when the
  // outermost update ends. The flag is reset first so that a change made inside the callback is
  // not lost.
  if (--updating_ == 0 && pending_) {
    pending_ = false;
    if (onChange_) onChange_();
  }
}

void VSQLStrings::Changed() {
  if (updating_ > 0) {
    pending_ = true;
    return;
  }
  if (onChange_) onChange_();
}

// --- the dataset --------------------------------------------------------------------------------

VClientDataSet::VClientDataSet(QObject* owner)
    : rpc::RemoteDataSet(owner), FSQL(std::make_unique<VSQLStrings>()) {
  FSQL->onChange_ = [this] {
    // The command text is what the provider runs: it follows the lines.
    rpc::RemoteDataSet::SetCommandText(FSQL->Text());
    Close();
  };
  SetOnReconcileError(
      [this](data::ClientDataSet* ds, data::ReconcileError& error, data::UpdateKind kind,
             data::ReconcileAction& action) { TenvoReconcileError(ds, error, kind, action); });
}

// The callback uses this object, so it is detached before the base class is torn down.
VClientDataSet::~VClientDataSet() { FSQL->onChange_ = nullptr; }

void VClientDataSet::SetSQL(const QStringList& lines) {
  VSQLStrings other;
  other.lines_ = lines;
  // The same SQL returns here, which leaves an open dataset open.
  if (other.Text() == FSQL->Text()) return;
  Close();
  FSQL->BeginUpdate();
  FSQL->Assign(lines);
  FSQL->EndUpdate();
  if (CommandText() != FSQL->Text()) SetCommandText(FSQL->Text());
}

void VClientDataSet::SetCommandText(const QString& text) {
  rpc::RemoteDataSet::SetCommandText(text);
  Close();
  // A text without a final break ends up with one: "SELECT 1" differs from the lines' text,
  // SetText stores the line, and the callback sets the command text to "SELECT 1\n".
  if (FSQL->Text() != text) FSQL->SetText(text);
}

void VClientDataSet::Loaded() {
  // When both are present and differ, the command text wins; an empty one does not erase the
  // lines.
  if (!CommandText().isEmpty() && CommandText() != FSQL->Text()) FSQL->SetText(CommandText());
}

void VClientDataSet::Post() {
  // The base class goes first so that the change is already counted when AplicarAutomatico looks
  // at ChangeCount.
  rpc::RemoteDataSet::Post();
  AplicarAutomatico();
}

void VClientDataSet::InternalDelete() {
  rpc::RemoteDataSet::InternalDelete();
  AplicarAutomatico();
}

void VClientDataSet::AplicarAutomatico() {
  if (!FAutoApply) return;
  if (ChangeCount() <= 0) return;
  // The dataset's name is put in front of the message, since the user who posted may have several
  // datasets open on one form.
  try {
    ApplyUpdates(-1);
  } catch (const Exception& e) {
    throw Exception(Name() + QStringLiteral(": ") + e.Message());
  }
}

void VClientDataSet::TenvoReconcileError(data::ClientDataSet* dataSet, data::ReconcileError& error,
                                         data::UpdateKind updateKind,
                                         data::ReconcileAction& action) {
  // With no dialog installed the action is Skip, not Cancel, so a refused insert or change still
  // opens the record for editing.
  action = HandleReconcileError(dataSet, error, updateKind);
  // A refused insert or change is corrected in edit; a refused delete has no record to edit
  // (an empty dataset would append one and post the delete again).
  if (action != data::ReconcileAction::Cancel && updateKind != data::UpdateKind::Delete) {
    dataSet->Edit();
  }
}

// Alternative to the handler above: raises the error's message and asks for no action.
void VClientDataSet::OrvaneReconcileError(data::ClientDataSet*, data::ReconcileError& error,
                                          data::UpdateKind, data::ReconcileAction&) {
  throw DatabaseError(error.Message());
}

// --- the reconcile dialog seam ------------------------------------------------------------------

namespace {
ReconcileErrorDialog& Dialog() {
  // Created on first use and empty until a dialog is installed, which HandleReconcileError tests
  // for.
  static ReconcileErrorDialog dialog;
  return dialog;
}
}  // namespace

void SetReconcileErrorDialog(ReconcileErrorDialog dialog) { Dialog() = std::move(dialog); }

data::ReconcileAction HandleReconcileError(data::DataSet* dataSet, data::ReconcileError& error,
                                           data::UpdateKind updateKind) {
  if (Dialog()) return Dialog()(dataSet, error, updateKind);
  return data::ReconcileAction::Skip;
}

}  // namespace orvane
