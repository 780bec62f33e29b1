// Any bytes as an XML data packet: the dataset loads the packet or refuses it with an error, and
// what it loaded reads and writes back.

#include <cstddef>
#include <cstdint>

#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using orvane::data::ClientDataSet;
  ClientDataSet dataset;
  try {
    dataset.LoadDataPacket(
        QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  } catch (const orvane::Exception&) {
    return 0;  // refused as a whole
  }
  try {
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
      for (orvane::data::Field* field : dataset.Fields()) (void)field->AsString();
    }
    const QByteArray again = dataset.DataPacket();
    (void)dataset.DeltaPacket();
    // What was written reads back.
    ClientDataSet copy;
    copy.LoadDataPacket(again);
    if (copy.RecordCount() != dataset.RecordCount() || copy.FieldCount() != dataset.FieldCount()) {
      __builtin_trap();
    }
  } catch (const orvane::Exception&) {
    // a value that a field refuses to show is an error, not a crash
  }
  return 0;
}
