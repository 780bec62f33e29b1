#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/data/client_dataset.h"

namespace orvane::data::test {

// A small employee table: COD integer (required), NOM text 20, SAL float, FEC date.
inline std::unique_ptr<ClientDataSet> MakeEmployees(const VariantList& rows = {}) {
  auto ds = std::make_unique<ClientDataSet>();
  ds->SetName(QStringLiteral("CdsEmpleados"));
  ds->FieldDefs().Add(QStringLiteral("COD"), FieldType::Integer, 0, true);
  ds->FieldDefs().Add(QStringLiteral("NOM"), FieldType::String, 20);
  ds->FieldDefs().Add(QStringLiteral("SAL"), FieldType::Float);
  ds->FieldDefs().Add(QStringLiteral("FEC"), FieldType::Date);
  ds->CreateDataSet();
  for (const Variant& row : rows) ds->AppendRecord(row.Elements());
  ds->MergeChangeLog();
  ds->First();
  return ds;
}

// The values of one field down the dataset, in the current order, as text.
inline QStringList Column(DataSet& ds, const QString& field) {
  QStringList values;
  ds.First();
  while (!ds.Eof()) {
    values << ds.FieldByName(field)->AsString();
    ds.Next();
  }
  return values;
}

}  // namespace orvane::data::test
