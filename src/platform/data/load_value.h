#pragma once

#include <cstdint>

#include "platform/variant/variant.h"

namespace orvane::data {

// One value of a bulk-loaded row as a wire or a database hands it over, without building a
// Variant: numbers in place, texts pointing at the caller's memory (valid for the call only).
// Loading it gives the same record as loading ToVariant().
struct LoadValue {
  enum class Kind : uint8_t {
    Null,     // `type`: Null, or Empty for the unassigned value
    Integer,  // `type`: an integer kind, Boolean (0 or 1) or Currency (scaled by 10,000)
    Real,     // `type`: Double, Date or Single
    Latin1,   // `length` bytes, one character each
    Utf8,     // `length` bytes
    Utf16,    // `length` code units, not necessarily aligned
    Value,    // anything else, in `value`
  };

  Kind kind = Kind::Null;
  VarType type = VarType::Null;
  int64_t integer = 0;
  double real = 0;
  const char* text = nullptr;
  int length = 0;
  const Variant* value = nullptr;

  Variant ToVariant() const;
};

}  // namespace orvane::data
