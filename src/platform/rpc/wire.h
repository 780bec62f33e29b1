#pragma once

// Conversions between the provider structures and their protobuf messages, shared by the client
// and the server. Include only from .cpp files: it pulls in the generated protocol.

#include "platform/rpc/provider.h"
#include "platform/rpc/wire_variant.h"
#include "proto/orvane.grpc.pb.h"
#include "proto/orvane.pb.h"

namespace orvane::rpc {

wire::FieldType ToWire(FieldType type);
FieldType FromWire(wire::FieldType type);

void ToWire(const FieldDescriptor& field, wire::FieldDef* out);
FieldDescriptor FromWire(const wire::FieldDef& field);

void ToWire(const ProviderCommand& command, wire::ProviderRequest* out);
ProviderCommand FromWire(const wire::ProviderRequest& request);

// Rows per chunk aim at about this many bytes.
inline constexpr size_t kChunkBytes = 256 * 1024;

}  // namespace orvane::rpc
