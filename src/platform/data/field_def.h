#pragma once

#include <QString>
#include <vector>

#include "platform/data/data_types.h"

namespace orvane::data {

// Structure of one column of a dataset: what CreateDataSet, a provider or a data packet builds
// the fields from.
struct FieldDef {
  QString Name;
  FieldType DataType = FieldType::Unknown;
  int Size = 0;       // characters of texts; digits of BCD
  int Precision = 0;  // decimals of BCD
  bool Required = false;
  bool ReadOnly = false;

  friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

class FieldDefs {
 public:
  // Raises DatabaseError "Duplicate field name 'X'". Texts without a size get 20 characters.
  FieldDef& Add(const QString& name, FieldType type, int size = 0, bool required = false);
  void Clear() { items_.clear(); }

  int Count() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  const FieldDef& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
  FieldDef& operator[](int index) { return items_.at(static_cast<size_t>(index)); }
  const std::vector<FieldDef>& Items() const { return items_; }

  // Position of the definition with that name, ignoring case; -1 when there is none.
  int IndexOf(const QString& name) const;
  const FieldDef* Find(const QString& name) const;

  friend bool operator==(const FieldDefs&, const FieldDefs&) = default;

 private:
  std::vector<FieldDef> items_;
};

}  // namespace orvane::data
