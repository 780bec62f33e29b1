#pragma once

#include "platform/db/database.h"
#include "platform/rpc/row_codec.h"

namespace orvane::server {

// Puts the values the database hands over (Query::Read) straight into the rows of a wire chunk.
class WireRowSink final : public db::ValueSink {
 public:
  explicit WireRowSink(rpc::RowWriter& writer) : writer_(writer) {}
  void Null() override;
  void Integer(VarType kind, int64_t value) override;
  void Real(VarType kind, double value) override;
  void Text(const char* utf8, int bytes) override;
  void Other(const Variant& value) override;

 private:
  rpc::RowWriter& writer_;
};

}  // namespace orvane::server
