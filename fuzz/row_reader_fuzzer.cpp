// Any bytes as the rows of a chunk: the reader gives values or raises, both ways of reading
// agree, and what it read writes back to the same values.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rpc/row_codec.h"
#include "platform/rtl/exception.h"

namespace {

using orvane::Variant;
using orvane::VariantList;

VariantList ReadAll(const char* data, size_t size) {
  orvane::rpc::RowReader reader(data, size);
  VariantList values;
  while (!reader.AtEnd()) values.push_back(reader.Read());
  return values;
}

// Identical, with a NaN equal to a NaN of the same kind.
bool Same(const Variant& a, const Variant& b) {
  if (a.Type() == orvane::VarType::Array && b.Type() == orvane::VarType::Array) {
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i) {
      if (!Same(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.Type() == orvane::VarType::Single && b.Type() == orvane::VarType::Single &&
      std::isnan(a.ToDouble()) && std::isnan(b.ToDouble())) {
    return true;
  }
  return a.Identical(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const char* data = reinterpret_cast<const char*>(bytes);
  VariantList values;
  bool read = true;
  try {
    values = ReadAll(data, size);
  } catch (const orvane::Exception&) {
    read = false;
  }
  // The way without Variants goes over the same bytes.
  try {
    orvane::rpc::RowReader reader(data, size);
    orvane::ValueView view;
    Variant spare;
    size_t n = 0;
    while (!reader.AtEnd()) {
      reader.Read(&view, &spare);
      ++n;
    }
    if (read && n != values.size()) __builtin_trap();
  } catch (const orvane::Exception&) {
    if (read) __builtin_trap();
  }
  if (!read) return 0;

  std::string written;
  orvane::rpc::RowWriter writer(&written);
  for (const Variant& v : values) writer.Write(v);
  writer.Finish();
  const VariantList again = ReadAll(written.data(), written.size());
  if (again.size() != values.size()) __builtin_trap();
  for (size_t i = 0; i < values.size(); ++i) {
    if (!Same(again[i], values[i])) __builtin_trap();
  }
  return 0;
}
