/*
 * Opens a dataset from a remote provider, runs its statement and sends its changes back. Each of
 * these goes through Server(), which insists on a connection and a provider name, and carries the
 * command that Command() builds from the current properties. On opening, LoadSink receives the
 * answer: the fields rebuild the definitions and start the load, then each row goes to LoadRow.
 * Applying works the other way round, turning the local delta into the wire form and the reported
 * failures into local errors.
 */
#include "platform/rpc/remote_dataset.h"

#include "platform/rpc/dcom_connection.h"
#include "platform/rpc/row_codec.h"

namespace orvane::rpc {

namespace {

// Unknown falls through to WideString, but OpenData settles unknown columns itself and does not
// get here with them.
data::FieldType DataTypeOf(FieldType type) {
  switch (type) {
    case FieldType::String: return data::FieldType::String;
    case FieldType::FixedChar: return data::FieldType::FixedChar;
    case FieldType::SmallInt: return data::FieldType::Smallint;
    case FieldType::Integer: return data::FieldType::Integer;
    case FieldType::LargeInt: return data::FieldType::LargeInt;
    case FieldType::Float: return data::FieldType::Float;
    case FieldType::Bcd: return data::FieldType::BCD;
    case FieldType::Boolean: return data::FieldType::Boolean;
    case FieldType::Date: return data::FieldType::Date;
    case FieldType::Time: return data::FieldType::Time;
    case FieldType::DateTime: return data::FieldType::DateTime;
    case FieldType::Memo: return data::FieldType::Memo;
    case FieldType::Blob: return data::FieldType::Blob;
    case FieldType::Unknown: break;
  }
  return data::FieldType::WideString;
}

// Several local types share one wire type. Word and LongWord move up to a wider one because their
// upper range does not fit a signed type of the same width: 65535 is too large for a SmallInt.
FieldType ParamTypeOf(data::FieldType type) {
  switch (type) {
    case data::FieldType::String:
    case data::FieldType::WideString: return FieldType::String;
    case data::FieldType::FixedChar: return FieldType::FixedChar;
    case data::FieldType::ShortInt:
    case data::FieldType::Byte:
    case data::FieldType::Smallint: return FieldType::SmallInt;
    case data::FieldType::Word:
    case data::FieldType::Integer:
    case data::FieldType::AutoInc: return FieldType::Integer;
    case data::FieldType::LongWord:
    case data::FieldType::LargeInt: return FieldType::LargeInt;
    case data::FieldType::Float:
    case data::FieldType::Currency: return FieldType::Float;
    case data::FieldType::BCD: return FieldType::Bcd;
    case data::FieldType::Boolean: return FieldType::Boolean;
    case data::FieldType::Date: return FieldType::Date;
    case data::FieldType::Time: return FieldType::Time;
    case data::FieldType::DateTime: return FieldType::DateTime;
    case data::FieldType::Memo:
    case data::FieldType::WideMemo:
    case data::FieldType::OraClob: return FieldType::Memo;
    case data::FieldType::Blob: return FieldType::Blob;
    case data::FieldType::Unknown: break;
  }
  return FieldType::Unknown;
}

ChangeKind ChangeKindOf(data::UpdateKind kind) {
  switch (kind) {
    case data::UpdateKind::Insert: return ChangeKind::Insert;
    case data::UpdateKind::Delete: return ChangeKind::Delete;
    case data::UpdateKind::Modify: break;
  }
  return ChangeKind::Modify;
}

// Loads what the provider answers straight into the dataset's records, without a Variant for
// each value.
class LoadSink : public RowSink {
 public:
  using Begin = std::function<void(const std::vector<FieldDescriptor>&)>;
  using Row = std::function<void(const ValueView*, int)>;
  LoadSink(Begin begin, Row row) : begin_(std::move(begin)), row_(std::move(row)) {}

  // Must run before Rows: it sets the number of values read for each row. The buffers are sized
  // once here and reused for all rows.
  void Fields(const std::vector<FieldDescriptor>& fields) override {
    width_ = static_cast<int>(fields.size());
    values_.resize(fields.size());
    spare_.resize(fields.size());
    begin_(fields);
  }
  void Rows(RowReader& reader, int rowCount) override {
    for (int r = 0; r < rowCount; ++r) {
      for (size_t c = 0; c < values_.size(); ++c) reader.Read(&values_[c], &spare_[c]);
      // The views may point into the reader's chunk or into spare_, and the next row overwrites
      // them, so the callback has to take what it needs before it returns.
      row_(values_.data(), width_);
    }
  }

 private:
  Begin begin_;
  Row row_;
  int width_ = 0;
  std::vector<ValueView> values_;
  // One slot for each column, for values a view cannot hold by itself. A single shared slot would
  // let a later column overwrite an earlier one of the same row.
  VariantList spare_;
};

}  // namespace

RemoteDataSet::RemoteDataSet(QObject* owner) : data::ClientDataSet(owner) {}
RemoteDataSet::~RemoteDataSet() = default;

void RemoteDataSet::SetRemoteServer(DcomConnection* connection) {
  // Setting the same connection again leaves an open dataset open.
  if (connection == remoteServer_) return;
  // Closes while the old connection is still set; the rows loaded from it do not outlive the
  // switch.
  Close();
  remoteServer_ = connection;
}

DcomConnection& RemoteDataSet::Server() const {
  // The QPointer turns null when the connection object is destroyed, so that case ends here as
  // well. The call below must not return, as the pointer is dereferenced right after.
  if (!remoteServer_ || ProviderName().isEmpty()) {
    DatabaseErrorWithName(QStringLiteral("Missing data provider or data packet"));
  }
  return *remoteServer_;
}

ProviderCommand RemoteDataSet::Command() const {
  ProviderCommand command;
  command.provider = ProviderName();
  command.commandText = CommandText();
  const data::Params& params = Params();
  command.params.reserve(static_cast<size_t>(params.Count()));
  for (int i = 0; i < params.Count(); ++i) {
    const data::Param& p = params[i];
    command.params.push_back({p.Name(), ParamTypeOf(p.DataType()), p.Value()});
  }
  return command;
}

void RemoteDataSet::OpenData() {
  // Comes first so that a missing connection or provider raises before the field definitions are
  // touched; they are cleared only once the provider has answered with its fields.
  DcomConnection& server = Server();
  LoadSink sink(
      [this](const std::vector<FieldDescriptor>& fields) {
        data::FieldDefs& defs = FieldDefs();
        defs.Clear();
        for (const FieldDescriptor& f : fields) {
          // A column the server could not type carries no value: the dataset's own field of
          // that name says its type, else it is text.
          data::FieldType type =
              f.type == FieldType::Unknown ? data::FieldType::String : DataTypeOf(f.type);
          int size = type == data::FieldType::BCD ? f.precision : f.size;
          if (f.type == FieldType::Unknown) {
            // Only a field of kind Data may lend its type; one of another kind with the same name
            // leaves the column as text.
            if (const data::Field* own = FindField(f.name);
                own && own->FieldKind() == data::FieldKind::Data) {
              type = own->DataType();
              size = own->Size();
            }
          }
          data::FieldDef& def = defs.Add(f.name, type, size);
          if (type == data::FieldType::BCD) def.Precision = f.scale;
          def.Required = f.required;
          def.ReadOnly = f.readOnly;
        }
        // Has to follow the complete definitions and precede the first LoadRow.
        BeginLoad();
      },
      [this](const ValueView* values, int count) { LoadRow(values, count); });
  server.ProviderOpen(Command(), sink);
}

qint64 RemoteDataSet::Execute() { return Server().ProviderExecute(Command()); }

// Column names travel once and the rows match them by position. Changing only the second of three
// fields sends all three original values and a current list of unassigned, new value, unassigned.
std::vector<data::UpdateError> RemoteDataSet::ApplyDelta(const data::Delta& delta, int maxErrors) {
  Delta wire;
  for (const data::FieldDef& column : delta.Columns.Items()) wire.fields << column.Name;
  wire.rows.reserve(delta.Rows.size());
  for (const data::DeltaRow& row : delta.Rows) {
    DeltaRow out;
    out.kind = ChangeKindOf(row.Kind);
    if (row.Kind != data::UpdateKind::Insert) out.original = row.OldValues;
    if (row.Kind == data::UpdateKind::Insert) out.current = row.NewValues;
    if (row.Kind == data::UpdateKind::Modify) {
      // only what changed travels; the rest stays unassigned
      out.current.resize(row.NewValues.size());
      for (size_t c = 0; c < row.NewValues.size(); ++c) {
        if (row.Changed(static_cast<int>(c))) out.current[c] = row.NewValues[c];
      }
    }
    wire.rows.push_back(std::move(out));
  }
  const ApplyResult result = Server().ProviderApplyUpdates(Command(), wire, maxErrors);
  std::vector<data::UpdateError> errors;
  errors.reserve(result.errors.size());
  // The row index needs no translation, since the wire rows were added one for each local row, in
  // the same order.
  for (const UpdateFailure& f : result.errors) {
    data::UpdateError e;
    e.Row = f.row;
    e.Message = f.message;
    e.ErrorCode = f.errorCode;
    errors.push_back(std::move(e));
  }
  return errors;
}

}  // namespace orvane::rpc
