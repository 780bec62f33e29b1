#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace orvane::rpc {

// A class identifier. Text form is the registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct Guid {
  uint32_t d1 = 0;
  uint16_t d2 = 0;
  uint16_t d3 = 0;
  std::array<uint8_t, 8> d4{};

  // Raises ConvertError "'text' is not a valid GUID value" for anything but the registry form.
  static Guid FromString(const QString& text);
  static bool TryFromString(const QString& text, Guid* out);

  QString ToString() const;  // upper-case hexadecimal, with braces
  bool IsNull() const;       // all zero
  // The first three groups zero: how the connection tells an unset identifier.
  bool HeadIsZero() const { return d1 == 0 && d2 == 0 && d3 == 0; }

  friend bool operator==(const Guid&, const Guid&) = default;
};

}  // namespace orvane::rpc
