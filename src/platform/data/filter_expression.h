#pragma once

#include <QString>
#include <memory>

#include "platform/data/data_types.h"

namespace orvane::data::detail {

struct FilterNode;

// A filter text read once and evaluated on each record: comparisons (= <> < > <= >=) of fields,
// texts, numbers (also negative), NULL, TRUE and FALSE, and of sums, differences, products and
// quotients of them ("+" also joins texts); IS [NOT] NULL, [NOT] LIKE with % and _, [NOT] IN (…);
// UPPER, LOWER and TRIM; AND, OR, NOT and parentheses. Field names may be written in [brackets].
class FilterExpression {
 public:
  ~FilterExpression();
  // Raises DatabaseError naming what it could not read.
  static std::unique_ptr<FilterExpression> Parse(const QString& text);
  // Finds the fields the text names in the dataset; raises "Field 'X' not found".
  void Bind(const DataSet& dataSet);
  // Evaluates on the dataset's active record.
  bool Evaluate(FilterOptions options) const;

 private:
  FilterExpression() = default;
  std::unique_ptr<FilterNode> root_;
};

}  // namespace orvane::data::detail
