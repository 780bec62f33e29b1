#pragma once

#include <cstdint>

#include "platform/variant/variant.h"

namespace orvane {

// A value as a database or a wire chunk hands it over, without building a Variant: numbers in
// place, texts pointing into the giver's memory (valid as long as the giver says). Streaming
// rows through these costs far less than through Variants; ToVariant() gives the same value.
struct ValueView {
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
  int length = 0;  // of a text
  union {          // the member of the kind
    int64_t integer = 0;
    double real;
    const char* text;
    const Variant* value;
  };

  static ValueView Null() { return {}; }
  static ValueView Integer(VarType type, int64_t v) {
    ValueView x;
    x.kind = Kind::Integer;
    x.type = type;
    x.integer = v;
    return x;
  }
  static ValueView Real(VarType type, double v) {
    ValueView x;
    x.kind = Kind::Real;
    x.type = type;
    x.real = v;
    return x;
  }
  static ValueView Text(Kind kind, const char* chars, int length) {
    ValueView x;
    x.kind = kind;
    x.length = length;
    x.text = chars;
    return x;
  }
  static ValueView Of(const Variant* v) {
    ValueView x;
    x.kind = Kind::Value;
    x.value = v;
    return x;
  }

  Variant ToVariant() const;
};

}  // namespace orvane
