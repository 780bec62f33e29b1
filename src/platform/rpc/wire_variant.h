#pragma once

#include "platform/variant/variant.h"

namespace orvane::wire {
class Variant;
}

namespace orvane::rpc {

// orvane::Variant <-> its protobuf mirror; every kind survives the trip unchanged.
void ToWire(const Variant& value, wire::Variant* out);
Variant FromWire(const wire::Variant& value);

}  // namespace orvane::rpc
