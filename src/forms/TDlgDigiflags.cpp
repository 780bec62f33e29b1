#include "forms/TDlgDigiflags.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/data/field.h"
#include "platform/ui/application.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"

namespace orvane {

namespace {

QString TextoSQL(const QString& texto) {
  QString t = texto;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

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
  FQryTemporal = new VClientDataSet(this);
  FQryTemporal->setObjectName(QStringLiteral("QryTemporal"));

  DbgGnDigif = new QTableWidget(this);
  DbgGnDigif->setObjectName(QStringLiteral("DbgGnDigif"));
  DbgGnDigif->setAccessibleName(windowTitle());
  DbgGnDigif->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DbgGnDigif->setSelectionBehavior(QAbstractItemView::SelectRows);
  DbgGnDigif->verticalHeader()->hide();
  DbgGnDigif->setColumnCount(3);
  DbgGnDigif->setHorizontalHeaderLabels(
      {QStringLiteral("Código"), QStringLiteral("Descripción"), QStringLiteral("Valor")});
  DbgGnDigif->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  DbgGnDigif->setColumnWidth(0, 76);
  DbgGnDigif->setColumnWidth(1, 412);
  DbgGnDigif->setColumnWidth(2, 96);
  DbgGnDigif->horizontalHeader()->setStretchLastSection(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(DbgGnDigif);
}

TDlgDigiflags::~TDlgDigiflags() = default;

QString TDlgDigiflags::SQLDigiflags(const QStringList& codigos) {
  QString sql = QStringLiteral(
      " SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = :EMPVARI) OR "
      "(EMP_VARI = 0)) AND        ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0))");
  for (int i = 0; i < codigos.size(); ++i) {
    sql += (i == 0 ? QStringLiteral(" AND (COD_VARI = %1 ") : QStringLiteral(" OR COD_VARI = %1 "))
               .arg(TextoSQL(codigos[i]));
  }
  if (!codigos.isEmpty()) sql += QLatin1Char(')');
  return sql;
}

void TDlgDigiflags::FormShow() {
  const int16_t empresa = int16_t(ui::Application::Instance().Tag());
  Preparar(FQryTemporal, fDcomConnection,
           QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR"));
  FQryTemporal->Params()
      .CreateParam(data::FieldType::Smallint, QStringLiteral("CODEMPR"))
      .SetValue(Variant::FromInt16(empresa));
  FQryTemporal->Open();
  fSmPaiEmpr = 1;
  if (!FQryTemporal->Eof()) {
    const Variant pais = FQryTemporal->FieldByName(QStringLiteral("PAI_EMPR"))->Value();
    if (!pais.IsBlank()) fSmPaiEmpr = int16_t(pais.ToInt());
  }
  FQryTemporal->Close();

  Preparar(FQryGnDigif, fDcomConnection, SQLDigiflags(fArCodVari));
  FQryGnDigif->Params()
      .CreateParam(data::FieldType::Smallint, QStringLiteral("EMPVARI"))
      .SetValue(Variant::FromInt16(empresa));
  FQryGnDigif->Params()
      .CreateParam(data::FieldType::Smallint, QStringLiteral("PAIVARI"))
      .SetValue(Variant::FromInt16(fSmPaiEmpr));
  FQryGnDigif->Open();
  MostrarFilas();
}

void TDlgDigiflags::MostrarFilas() {
  DbgGnDigif->setRowCount(FQryGnDigif->RecordCount());
  int fila = 0;
  for (FQryGnDigif->First(); !FQryGnDigif->Eof(); FQryGnDigif->Next(), ++fila) {
    const char* const columnas[] = {"COD_VARI", "DES_VARI", "VAL_VARI"};
    for (int c = 0; c < 3; ++c) {
      DbgGnDigif->setItem(
          fila, c,
          new QTableWidgetItem(
              FQryGnDigif->FieldByName(QString::fromLatin1(columnas[c]))->AsString().trimmed()));
    }
  }
  FQryGnDigif->First();
}

void TDlgDigiflags::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QWidget* owner = parentWidget()) {
    move(owner->window()->geometry().center() - rect().center());
  }
  FormShow();
}

}  // namespace orvane
