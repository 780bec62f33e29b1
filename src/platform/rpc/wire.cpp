/*
 * Copies field descriptors and provider commands into protobuf messages and back, member by
 * member. Field types go through two switches that must mirror each other, since a type missing
 * from one side arrives as Unknown. Parameter values are handed to the Variant overloads of the
 * same two names, so a command is converted in one call.
 */
#include "platform/rpc/wire.h"

#include "platform/rpc/channel.h"

namespace orvane::rpc {

wire::FieldType ToWire(FieldType type) {
  switch (type) {
    case FieldType::Unknown: return wire::FIELD_UNKNOWN;
    case FieldType::String: return wire::FIELD_STRING;
    case FieldType::FixedChar: return wire::FIELD_FIXED_CHAR;
    case FieldType::SmallInt: return wire::FIELD_SMALLINT;
    case FieldType::Integer: return wire::FIELD_INTEGER;
    case FieldType::LargeInt: return wire::FIELD_LARGEINT;
    case FieldType::Float: return wire::FIELD_FLOAT;
    case FieldType::Bcd: return wire::FIELD_BCD;
    case FieldType::Boolean: return wire::FIELD_BOOLEAN;
    case FieldType::Date: return wire::FIELD_DATE;
    case FieldType::Time: return wire::FIELD_TIME;
    case FieldType::DateTime: return wire::FIELD_DATETIME;
    case FieldType::Memo: return wire::FIELD_MEMO;
    case FieldType::Blob: return wire::FIELD_BLOB;
  }
  // Reached only by a value outside the enumerators. With no default above, compilers can warn
  // when a new type has no case.
  return wire::FIELD_UNKNOWN;
}

FieldType FromWire(wire::FieldType type) {
  switch (type) {
    case wire::FIELD_STRING: return FieldType::String;
    case wire::FIELD_FIXED_CHAR: return FieldType::FixedChar;
    case wire::FIELD_SMALLINT: return FieldType::SmallInt;
    case wire::FIELD_INTEGER: return FieldType::Integer;
    case wire::FIELD_LARGEINT: return FieldType::LargeInt;
    case wire::FIELD_FLOAT: return FieldType::Float;
    case wire::FIELD_BCD: return FieldType::Bcd;
    case wire::FIELD_BOOLEAN: return FieldType::Boolean;
    case wire::FIELD_DATE: return FieldType::Date;
    case wire::FIELD_TIME: return FieldType::Time;
    case wire::FIELD_DATETIME: return FieldType::DateTime;
    case wire::FIELD_MEMO: return FieldType::Memo;
    case wire::FIELD_BLOB: return FieldType::Blob;
    // Takes FIELD_UNKNOWN as well as any number that has no case here, so an unfamiliar type is
    // read as Unknown instead of failing.
    default: return FieldType::Unknown;
  }
}

// Sets each member, even an empty one, so a message used before keeps nothing of its earlier
// field.
void ToWire(const FieldDescriptor& f, wire::FieldDef* out) {
  out->set_name(ToStd(f.name));
  out->set_type(ToWire(f.type));
  out->set_size(f.size);
  out->set_precision(f.precision);
  out->set_scale(f.scale);
  out->set_required(f.required);
  out->set_read_only(f.readOnly);
  out->set_key(f.key);
  out->set_origin_table(ToStd(f.originTable));
  out->set_origin_column(ToStd(f.originColumn));
}

FieldDescriptor FromWire(const wire::FieldDef& f) {
  FieldDescriptor d;
  d.name = ToQString(f.name());
  d.type = FromWire(f.type());
  d.size = f.size();
  d.precision = f.precision();
  d.scale = f.scale();
  d.required = f.required();
  d.readOnly = f.read_only();
  d.key = f.key();
  d.originTable = ToQString(f.origin_table());
  d.originColumn = ToQString(f.origin_column());
  return d;
}

// Parameters are appended and the message is not cleared, so out must arrive without any:
// converting twice into the same one would send the list twice.
void ToWire(const ProviderCommand& c, wire::ProviderRequest* out) {
  out->set_provider(ToStd(c.provider));
  out->set_command_text(ToStd(c.commandText));
  for (const ProviderParam& p : c.params) {
    wire::Param* w = out->add_params();
    w->set_name(ToStd(p.name));
    // Declared type and value travel separately, so a Null value still arrives with its type, for
    // example Integer.
    w->set_type(ToWire(p.type));
    ToWire(p.value, w->mutable_value());
  }
}

ProviderCommand FromWire(const wire::ProviderRequest& r) {
  ProviderCommand c;
  c.provider = ToQString(r.provider());
  c.commandText = ToQString(r.command_text());
  c.params.reserve(static_cast<size_t>(r.params_size()));
  for (const wire::Param& p : r.params()) {
    // The braces fill the parameter by position (name, type, value), so a change of that order in
    // ProviderParam must be followed here.
    c.params.push_back({ToQString(p.name()), FromWire(p.type()), FromWire(p.value())});
  }
  return c;
}

}  // namespace orvane::rpc
