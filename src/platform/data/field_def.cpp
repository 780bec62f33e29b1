/*
 * Keeps column definitions in the order they were added, under names unique regardless of case,
 * and looks them up by a linear scan.
 */
#include "platform/data/field_def.h"

#include "platform/rtl/exception.h"

namespace orvane::data {

FieldDef& FieldDefs::Add(const QString& name, FieldType type, int size, bool required) {
  if (IndexOf(name) >= 0) {
    throw DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
  }
  FieldDef def;
  def.Name = name;
  def.DataType = type;
  def.Size = size == 0 && IsTextType(type) ? 20 : size;
  def.Required = required;
  // The reference returned below points into the vector, so a later Add may move the items and
  // invalidate it.
  items_.push_back(std::move(def));
  return items_.back();
}

int FieldDefs::IndexOf(const QString& name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return -1;
}

const FieldDef* FieldDefs::Find(const QString& name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &items_[static_cast<size_t>(i)];
}

}  // namespace orvane::data
