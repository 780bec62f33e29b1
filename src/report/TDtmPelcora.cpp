/*
 * Defines the query behind the report and tells how many rows it gives. The constructor builds one
 * dataset from two tables, the statement and the field list, and creates the parameters that must
 * be filled before it opens. From then on, opening or closing the dataset drives the module: both
 * events become a counter text passed to whatever handler is set.
 */
#include "report/TDtmPelcora.h"

#include "platform/data/field.h"
#include "remote/VClientDataSet.h"

namespace orvane {

TDtmPelcora* DtmPelcora = nullptr;

namespace {

// Each array entry becomes one line of the statement; literals without a comma between them form a
// single entry. Accounts compare as text, so '510506' lies between '5' and '6' and is taken, while
// '61' is not. NVL turns a null day count into 0, which lets movements through up to the present
// moment.
const char* const kSQLQryQbe[] = {
    "SELECT DISTINCT A.COD_EMPL, B.COD_INTE, A.NRO_CONT, B.NOM_EMPL, B.APE_EMPL, A.COD_IPRO, "
    "E.NOM_IPRO, A.COD_CUEN, A.NAT_TRAN, C.NOM_CUEN, A.CCO_RELA, A.CAM_ADI2, A.CAM_ADI3,",
    "       A.COD_CONC, EXTRACT(MONTH FROM FEC_PROC) MES_PROC",
    "  FROM NM_DNCMO A, BI_EMPLE B, NM_NCMCO C, NM_NCIPR E",
    "  WHERE A.COD_EMPR = B.COD_EMPR",
    "    AND A.COD_EMPL = B.COD_EMPL",
    "    AND A.COD_EMPR = C.COD_EMPR",
    "    AND A.COD_CONT = C.COD_CONT",
    "    AND A.COD_CUEN = C.COD_CUEN",
    "    AND A.SUB_CUE1 = C.SUB_CUE1",
    "    AND A.SUB_CUE2 = C.SUB_CUE2",
    "    AND A.SUB_CUE3 = C.SUB_CUE3",
    "    AND A.SUB_CUE4 = C.SUB_CUE4",
    "    AND A.SUB_CUE5 = C.SUB_CUE5",
    "    AND A.COD_EMPR = E.COD_EMPR",
    "    AND A.COD_IPRO = E.COD_IPRO",
    "    AND ((A.COD_CUEN >= '5' AND A.COD_CUEN < '6') OR (A.COD_CUEN >= '7' AND A.COD_CUEN < "
    "'8'))",
    "    AND A.FEC_PROC <= (SYSDATE - (SELECT  NVL(NRO_DPGD, 0) FROM PE_CONFI WHERE COD_EMPR = "
    "A.COD_EMPR))",
    "    AND C.COD_CONT = :PCOD_CONT",
    "    AND (A.FEC_PROC >= :PFEC_INIC AND A.FEC_PROC <= :PFEC_FINA)",
};

struct CampoQbe {
  const char* nombre;
  data::FieldType tipo;
  int tamano;
  const char* etiqueta;
};

// Same names and order as the SELECT list. Types and sizes are fixed here before data arrives, so
// a change to the selected columns has to be made in both tables, and in the window's grid columns
// too.
const CampoQbe kCamposQryQbe[] = {
    {"COD_EMPL", data::FieldType::Float, 0, "Identificación Empleado"},
    {"COD_INTE", data::FieldType::String, 10, "Código interno"},
    {"NRO_CONT", data::FieldType::String, 12, "Número contrato"},
    {"NOM_EMPL", data::FieldType::String, 25, "Nombre Empleado"},
    {"APE_EMPL", data::FieldType::String, 25, "Apellidos Empleado"},
    {"COD_IPRO", data::FieldType::Smallint, 0, "Código indicador"},
    {"NOM_IPRO", data::FieldType::String, 40, "Nombre Indicador"},
    {"COD_CUEN", data::FieldType::String, 30, "Cuenta Contable"},
    {"NAT_TRAN", data::FieldType::FixedChar, 1, "Naturaleza"},
    {"NOM_CUEN", data::FieldType::String, 60, "Nombre Cuenta"},
    {"CCO_RELA", data::FieldType::String, 30, "Centro costo"},
    {"CAM_ADI2", data::FieldType::String, 20, "Campo adicional 2"},
    {"CAM_ADI3", data::FieldType::String, 20, "Campo adicional 3"},
    {"COD_CONC", data::FieldType::Smallint, 0, "Concepto"},
    // The server answers EXTRACT with an integer on every engine.
    {"MES_PROC", data::FieldType::LargeInt, 0, "Mes"},
};

}  // namespace

TDtmPelcora::TDtmPelcora(QObject* owner) : QObject(owner), QryQbe(new VClientDataSet(this)) {
  setObjectName(QStringLiteral("DtmPelcora"));
  QryQbe->SetName(QStringLiteral("QryQbe"));
  QryQbe->SetProviderName(QStringLiteral("DtsPQbe"));
  QStringList lineas;
  for (const char* linea : kSQLQryQbe) lineas << QString::fromUtf8(linea);
  // Lines joined as the form stored them, with carriage return and line feed.
  QryQbe->SetCommandText(lineas.join(QLatin1String("\r\n")));
  // The names match the markers in the statement, and AsignarParametrosSeleccion finds the
  // parameters by them.
  QryQbe->Params().CreateParam(data::FieldType::Smallint, QStringLiteral("PCOD_CONT"));
  QryQbe->Params().CreateParam(data::FieldType::Date, QStringLiteral("PFEC_INIC"));
  QryQbe->Params().CreateParam(data::FieldType::Date, QStringLiteral("PFEC_FINA"));
  for (const CampoQbe& c : kCamposQryQbe) {
    QryQbe->AddField(QString::fromLatin1(c.nombre), c.tipo, c.tamano)
        ->SetDisplayLabel(QString::fromUtf8(c.etiqueta));
  }
  QryQbe->SetAfterOpen([this](data::DataSet* ds) { QryQbeAfterOpen(ds); });
  QryQbe->SetAfterClose([this](data::DataSet* ds) { QryQbeAfterClose(ds); });
}

TDtmPelcora::~TDtmPelcora() {
  // Only the shared instance clears the global pointer; a module that a window created for itself
  // leaves it alone.
  if (DtmPelcora == this) DtmPelcora = nullptr;
}

void TDtmPelcora::QryQbeAfterOpen(data::DataSet*) {
  // The handler is optional: without a window attached the count is simply dropped.
  if (FOnNroRegistros) {
    FOnNroRegistros(QStringLiteral("Nro. Registros: ") + QString::number(QryQbe->RecordCount()));
  }
}

void TDtmPelcora::QryQbeAfterClose(data::DataSet*) {
  // The 0 is written without asking the dataset, which is closed by now.
  if (FOnNroRegistros) FOnNroRegistros(QStringLiteral("Nro. Registros: 0"));
}

}  // namespace orvane
