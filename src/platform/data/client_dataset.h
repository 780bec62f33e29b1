#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/delta.h"
#include "platform/data/params.h"

namespace orvane::data {

class ClientDataSet;
using ReconcileErrorEvent = std::function<void(ClientDataSet* dataSet, ReconcileError& error,
                                               UpdateKind updateKind, ReconcileAction& action)>;

// The platform's client dataset: an in-memory dataset that reads and writes XML data packets and
// that a provider fills (command text, parameters) and updates (the delta, then the reconcile of
// the rows it refused). The provider side belongs to subclasses: OpenData fetches, ApplyDelta
// applies.
//
// Data packets are the platform's XML form: a DATAPACKET (Version "2.0") with METADATA (FIELDS,
// PARAMS) and ROWDATA, one ROW per record with one attribute per non-null column. Pending
// changes travel with the rows (RowState 4 inserted, 2 deleted, 1 the original of a modified
// record followed by 8 with its changed columns), so a packet keeps the change log.
class ClientDataSet : public DataSet {
  Q_OBJECT

 public:
  explicit ClientDataSet(QObject* owner = nullptr);
  ~ClientDataSet() override;

  const QString& ProviderName() const { return providerName_; }
  void SetProviderName(const QString& name) { providerName_ = name; }
  const QString& CommandText() const { return commandText_; }
  virtual void SetCommandText(const QString& text) { commandText_ = text; }
  data::Params& Params() { return params_; }
  const data::Params& Params() const { return params_; }

  // The data packet of the open dataset, as text or as UTF-8 bytes. DeltaPacket holds only the
  // changed records.
  QString XMLData() const;
  QByteArray DataPacket() const;
  QByteArray DeltaPacket() const;
  // Replaces the fields and records with those of a packet and opens the dataset. A packet that
  // cannot be read raises DatabaseError "Invalid data packet: …" and changes nothing.
  void SetXMLData(const QString& xml);
  void LoadDataPacket(QByteArrayView packet);
  void SaveToFile(const QString& fileName) const;  // OutOfResourcesError when it cannot be written
  void LoadFromFile(const QString& fileName);

  // Sends the changes to the provider and reconciles its answer; returns the number of rows it
  // refused. maxErrors: how many refused rows the provider accepts before it gives up (-1 none).
  int ApplyUpdates(int maxErrors);
  // Takes a provider's answer to a delta: the rows it applied are accepted, each refused row goes
  // to OnReconcileError (default action Skip) and is handled as the action says. Returns the
  // number of refused rows.
  int Reconcile(const data::Delta& delta, const std::vector<UpdateError>& errors);

  const ReconcileErrorEvent& OnReconcileError() const { return onReconcileError_; }
  void SetOnReconcileError(ReconcileErrorEvent handler) { onReconcileError_ = std::move(handler); }

 protected:
  // Applies the delta at the provider and returns the rows it refused. The default raises
  // "Missing data provider or data packet".
  virtual std::vector<UpdateError> ApplyDelta(const data::Delta& delta, int maxErrors);

 private:
  QByteArray WritePacket(bool changesOnly) const;
  // The packet's bytes, which the reader changes as it goes; data[size] must be a NUL.
  void LoadPacketBytes(char* data, size_t size);
  void ReadPacketText(QStringView text);
  // UTF-8; offsetsInCharacters: the packet came as text, and errors say where in characters.
  void ReadPacket(char* data, size_t size, bool offsetsInCharacters);

  QString providerName_;
  QString commandText_;
  data::Params params_;
  ReconcileErrorEvent onReconcileError_;
};

}  // namespace orvane::data
