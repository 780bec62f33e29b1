/*
 * Passes each database value to the row writer call that fits its type.
 */
#include "wire_row_sink.h"

namespace orvane::server {

void WireRowSink::Null() { writer_.WriteNull(); }

void WireRowSink::Integer(VarType kind, int64_t value) { writer_.WriteInteger(kind, value); }

void WireRowSink::Real(VarType kind, double value) {
  // A date arrives as a double too, so the kind tells it apart.
  if (kind == VarType::Date) {
    writer_.WriteDate(value);
  } else {
    writer_.WriteDouble(value);
  }
}

void WireRowSink::Text(const char* utf8, int bytes) {
  writer_.WriteUtf8(utf8, static_cast<size_t>(bytes));
}

void WireRowSink::Other(const Variant& value) { writer_.Write(value); }

}  // namespace orvane::server
