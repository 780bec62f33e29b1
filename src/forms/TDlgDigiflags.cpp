/*
 * Lists the GN_DIGIF rows for a set of codes, as they apply to the current company and its
 * country. The constructor only builds the datasets, the calculated description and the grid;
 * nothing is queried until the dialog is shown. Each show runs FormShow, which reads the country
 * from the company's row first and then opens the main query with both values. If that fails, the
 * error is shown and the dialog closes.
 */
#include "forms/TDlgDigiflags.h"

#include <QVBoxLayout>

#include "components/TOrvaneDBgrid.h"
#include "platform/data/field.h"
#include "platform/ui/application.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"

namespace orvane {

namespace {

// Makes a quoted SQL literal, doubling inner apostrophes so they do not end it: A'B becomes
// 'A''B'.
QString TextoSQL(const QString& texto) {
  QString t = texto;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Leaves the dataset closed with its new text; the caller adds the parameters and opens it. The
// old parameters are cleared because FormShow creates them again on each show.
void Preparar(VClientDataSet* ds, VDCOMConnection* cnx, const QString& sql) {
  ds->Close();
  ds->SetRemoteServer(cnx);
  ds->SetProviderName(QStringLiteral("DtsPTemporal"));
  ds->SetFilter(QString());
  ds->Params().Clear();
  ds->SetCommandText(sql);
}

}  // namespace

TDlgDigiflags::TDlgDigiflags(QWidget* AOwner, VDCOMConnection* pConexionDcom,
                             const QStringList& pSlCodDigi)
    : QDialog(AOwner), fArCodVari(pSlCodDigi), fDcomConnection(pConexionDcom) {
  setObjectName(QStringLiteral("DlgDigiflags"));
  setWindowTitle(QStringLiteral("Digiflags asociados al proceso"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  resize(632, 192);
  FQryGnDigif = new VClientDataSet(this);
  FQryGnDigif->setObjectName(QStringLiteral("QryGnDigif"));
  FQryGnDigif->SetReadOnly(true);
  // The description is a memo: a calculated text carries it to the grid.
  FQryGnDigif->AddField(QStringLiteral("COD_VARI"), data::FieldType::FixedChar, 8)
      ->SetDisplayLabel(QStringLiteral("Código"));
  FQryGnDigif
      ->AddField(QStringLiteral("DtfDesVari"), data::FieldType::WideString, 4000,
                 data::FieldKind::Calculated)
      ->SetDisplayLabel(QStringLiteral("Descripción"));
  // Hidden but still needed: QryGnDigifCalcFields reads the memo by this name to fill DtfDesVari.
  data::Field* des = FQryGnDigif->AddField(QStringLiteral("DES_VARI"), data::FieldType::Memo);
  des->SetDisplayLabel(QStringLiteral("Descripción"));
  des->SetVisible(false);
  FQryGnDigif->AddField(QStringLiteral("VAL_VARI"), data::FieldType::FixedChar, 20)
      ->SetDisplayLabel(QStringLiteral("Valor"));
  FQryGnDigif->SetOnCalcFields([](data::DataSet* ds) { QryGnDigifCalcFields(ds); });
  FQryTemporal = new VClientDataSet(this);
  FQryTemporal->setObjectName(QStringLiteral("QryTemporal"));

  DtsGnDigif = new VDataSource(this);
  DtsGnDigif->setObjectName(QStringLiteral("DtsGnDigif"));
  DtsGnDigif->SetDataSet(FQryGnDigif);
  DbgGnDigif = new TOrvaneDBgrid(this);
  DbgGnDigif->setObjectName(QStringLiteral("DbgGnDigif"));
  DbgGnDigif->setAccessibleName(windowTitle());
  DbgGnDigif->SetReadOnly(true);
  DbgGnDigif->SetDataSource(DtsGnDigif);
  QList<ui::GridColumn> columnas;
  // The description column shows the calculated DtfDesVari, not the memo. The widths add up to 598
  // of the initial 632.
  for (const auto& [campo, titulo, ancho] :
       {std::tuple{"COD_VARI", "Código", 90}, std::tuple{"DtfDesVari", "Descripción", 412},
        std::tuple{"VAL_VARI", "Valor", 96}}) {
    ui::GridColumn c;
    c.FieldName = QString::fromLatin1(campo);
    c.Title = QString::fromUtf8(titulo);
    c.Width = ancho;
    columnas << c;
  }
  DbgGnDigif->SetColumns(columnas);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(DbgGnDigif);
}

TDlgDigiflags::~TDlgDigiflags() = default;

void TDlgDigiflags::QryGnDigifCalcFields(data::DataSet* DataSet) {
  DataSet->FieldByName(QStringLiteral("DtfDesVari"))
      ->SetAsString(DataSet->FieldByName(QStringLiteral("DES_VARI"))->AsString());
}

QString TDlgDigiflags::SQLDigiflags(const QStringList& codigos) {
  // A row with 0 as its company or country matches whatever value is bound. FormShow must create
  // both parameters, EMPVARI and PAIVARI, before opening.
  QString sql = QStringLiteral(
      " SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = :EMPVARI) OR "
      "(EMP_VARI = 0)) AND        ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0))");
  // The codes form one parenthesised group, so the ORs cannot escape the company and country
  // conditions: A and B give AND (COD_VARI = 'A' OR COD_VARI = 'B'). An empty list adds no group,
  // and codes are then not filtered at all.
  for (int i = 0; i < codigos.size(); ++i) {
    sql += (i == 0 ? QStringLiteral(" AND (COD_VARI = %1 ") : QStringLiteral(" OR COD_VARI = %1 "))
               .arg(TextoSQL(codigos[i]));
  }
  if (!codigos.isEmpty()) sql += QLatin1Char(')');
  return sql;
}

void TDlgDigiflags::FormShow() {
  // The application's Tag serves as the company number in both queries.
  const int16_t empresa = int16_t(ui::Application::Instance().Tag());
  Preparar(FQryTemporal, fDcomConnection,
           QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR"));
  FQryTemporal->Params()
      .CreateParam(data::FieldType::Smallint, QStringLiteral("CODEMPR"))
      .SetValue(Variant::FromInt16(empresa));
  FQryTemporal->Open();
  // Country 1 stands when the company has no row or its PAI_EMPR is blank.
  fSmPaiEmpr = 1;
  if (!FQryTemporal->Eof()) {
    const Variant pais = FQryTemporal->FieldByName(QStringLiteral("PAI_EMPR"))->Value();
    if (!pais.IsBlank()) fSmPaiEmpr = int16_t(pais.ToInt());
  }
  FQryTemporal->Close();

  // Has to follow the company query, since fSmPaiEmpr is bound below.
  Preparar(FQryGnDigif, fDcomConnection, SQLDigiflags(fArCodVari));
  FQryGnDigif->Params()
      .CreateParam(data::FieldType::Smallint, QStringLiteral("EMPVARI"))
      .SetValue(Variant::FromInt16(empresa));
  FQryGnDigif->Params()
      .CreateParam(data::FieldType::Smallint, QStringLiteral("PAIVARI"))
      .SetValue(Variant::FromInt16(fSmPaiEmpr));
  FQryGnDigif->Open();
}

void TDlgDigiflags::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QWidget* owner = parentWidget()) {
    move(owner->window()->geometry().center() - rect().center());
  }
  try {
    FormShow();
  } catch (const std::exception& e) {
    // What the window's error handling shows; the dialog has nothing to list.
    ui::Application::Instance().HandleException(e);
    // Queued, so that the dialog closes from the event loop once the show event has finished, not
    // in the middle of it.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
  }
}

}  // namespace orvane
