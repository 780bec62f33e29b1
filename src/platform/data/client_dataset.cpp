/*
 * Moves a dataset's packet to and from a file, and carries its pending changes to a provider and
 * back. ApplyUpdates takes the delta, hands it to the virtual ApplyDelta and passes the refused
 * rows to Reconcile, which accepts the others and then acts on each refused row. ApplyDelta only
 * raises here, so a subclass has to override it before changes can be applied.
 */
#include "platform/data/client_dataset.h"

#include <QFile>
#include <QSaveFile>

#include "platform/rtl/exception.h"

namespace orvane::data {

ClientDataSet::ClientDataSet(QObject* owner) : DataSet(owner) {}

ClientDataSet::~ClientDataSet() = default;

void ClientDataSet::SaveToFile(const QString& fileName) const {
  const QByteArray packet = DataPacket();
  // Written aside and renamed, so that a failure leaves an earlier file whole.
  QSaveFile file(fileName);
  // The tests short-circuit: commit, which does the rename, is reached only once the whole packet
  // has been written.
  if (!file.open(QIODevice::WriteOnly) || file.write(packet) != packet.size() || !file.commit()) {
    throw OutOfResourcesError(
        QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
  }
}

void ClientDataSet::LoadFromFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    throw OutOfResourcesError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  }
  // The file's bytes are read where they were read to: no copy of the packet besides them.
  QByteArray bytes = file.readAll();
  // The reader changes these bytes in place and needs a NUL after the last one; QByteArray keeps
  // one behind the data that readAll returned.
  LoadPacketBytes(bytes.data(), static_cast<size_t>(bytes.size()));
}

std::vector<UpdateError> ClientDataSet::ApplyDelta(const data::Delta&, int) {
  DatabaseErrorWithName(QStringLiteral("Missing data provider or data packet"));
}

int ClientDataSet::ApplyUpdates(int maxErrors) {
  CheckActive();
  CheckBrowseMode();
  // With nothing to send, ApplyDelta is not called, so the result is 0 even where it would raise.
  if (ChangeCount() == 0) return 0;
  const data::Delta delta = GetDelta();
  return Reconcile(delta, ApplyDelta(delta, maxErrors));
}

int ClientDataSet::Reconcile(const data::Delta& delta, const std::vector<UpdateError>& errors) {
  std::vector<const UpdateError*> errorOfRow(delta.Rows.size(), nullptr);
  for (const UpdateError& error : errors) {
    // Every index is checked before any change is accepted, so a bad answer raises with the change
    // log untouched. For a delta of 3 rows, 0 to 2 pass and 3 raises.
    if (error.Row < 0 || error.Row >= static_cast<int>(delta.Rows.size())) {
      DatabaseErrorWithName(QStringLiteral("The provider refused row %1 of a delta of %2 rows")
                                .arg(error.Row)
                                .arg(delta.Rows.size()));
    }
    // Points into the caller's vector, which outlives this call. If a row is reported twice, the
    // later error wins and the row counts once.
    errorOfRow[static_cast<size_t>(error.Row)] = &error;
  }
  // The rows the provider applied are in its data now, whatever becomes of the refused ones.
  for (size_t i = 0; i < delta.Rows.size(); ++i) {
    if (!errorOfRow[i]) AcceptRecordChange(delta.Rows[i].RecordId);
  }

  int refused = 0;
  bool aborted = false;
  for (size_t i = 0; i < delta.Rows.size(); ++i) {
    if (!errorOfRow[i]) continue;
    ++refused;
    // Rows after an Abort get no event but still count: with rows 1, 4 and 6 refused and Abort at
    // 4, the result is 3.
    if (aborted) continue;  // stays in the change log
    const DeltaRow& row = delta.Rows[i];
    if (State() == DataSetState::Browse) ShowRecord(row.RecordId);
    ReconcileError error(delta, *errorOfRow[i]);
    ReconcileAction action = ReconcileAction::Skip;
    if (onReconcileError_) onReconcileError_(this, error, row.Kind, action);
    switch (action) {
      case ReconcileAction::Skip: break;
      case ReconcileAction::Abort: aborted = true; break;
      case ReconcileAction::Merge: AcceptRecordChange(row.RecordId); break;
      case ReconcileAction::Correct:
        // A deleted row, or values the handler left alone, gives nothing to replace; the change
        // then stays pending, as with Skip.
        if (row.Kind != UpdateKind::Delete && error.NewValuesChanged()) {
          ReplaceRecordValues(row.RecordId, error.Row().NewValues, true);
        }
        break;
      case ReconcileAction::Cancel: RevertRecordChange(row.RecordId); break;
      case ReconcileAction::Refresh:
        // Without current values from the provider there is nothing to refresh to, so the local
        // change is undone instead.
        if (error.CurrentValues().empty()) {
          RevertRecordChange(row.RecordId);
        } else {
          ReplaceRecordValues(row.RecordId, error.CurrentValues(), false);
        }
        break;
    }
  }
  ResyncAfterChanges();
  ReloadEditBuffer();
  return refused;
}

}  // namespace orvane::data
