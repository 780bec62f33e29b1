/*
 * Builds the SQL text of the costs report's selection for a given company and criteria.
 * CostsSelection extends CostsSelectionText by plain concatenation, and the accounting type and
 * both dates stay as named parameters to be bound by whoever runs it.
 */
#include "costs_selection.h"

namespace orvane::test {

// Line breaks and spacing are part of the returned value, so reformatting the literals changes it.
// The text ends inside its WHERE clause, ready for more conditions.
QString CostsSelectionText() {
  return QStringLiteral(
      "SELECT DISTINCT A.COD_EMPL, B.COD_INTE, A.NRO_CONT, B.NOM_EMPL, B.APE_EMPL, "
      "A.COD_IPRO, E.NOM_IPRO, A.COD_CUEN, A.NAT_TRAN, C.NOM_CUEN, A.CCO_RELA, A.CAM_ADI2, "
      "A.CAM_ADI3,\r\n"
      "       A.COD_CONC, EXTRACT(MONTH FROM FEC_PROC) MES_PROC\r\n"
      "  FROM NM_DNCMO A, BI_EMPLE B, NM_NCMCO C, NM_NCIPR E\r\n"
      "  WHERE A.COD_EMPR = B.COD_EMPR\r\n"
      "    AND A.COD_EMPL = B.COD_EMPL\r\n"
      "    AND A.COD_EMPR = C.COD_EMPR\r\n"
      "    AND A.COD_CONT = C.COD_CONT\r\n"
      "    AND A.COD_CUEN = C.COD_CUEN\r\n"
      "    AND A.SUB_CUE1 = C.SUB_CUE1\r\n"
      "    AND A.SUB_CUE2 = C.SUB_CUE2\r\n"
      "    AND A.SUB_CUE3 = C.SUB_CUE3\r\n"
      "    AND A.SUB_CUE4 = C.SUB_CUE4\r\n"
      "    AND A.SUB_CUE5 = C.SUB_CUE5\r\n"
      "    AND A.COD_EMPR = E.COD_EMPR\r\n"
      "    AND A.COD_IPRO = E.COD_IPRO\r\n"
      "    AND ((A.COD_CUEN >= '5' AND A.COD_CUEN < '6') OR (A.COD_CUEN >= '7' AND "
      "A.COD_CUEN < '8'))\r\n"
      "    AND A.FEC_PROC <= (SYSDATE - (SELECT  NVL(NRO_DPGD, 0) FROM PE_CONFI WHERE "
      "COD_EMPR = A.COD_EMPR))\r\n"
      "    AND C.COD_CONT = :PCOD_CONT\r\n"
      "    AND (A.FEC_PROC >= :PFEC_INIC AND A.FEC_PROC <= :PFEC_FINA)");
}

// The criteria go in as they are, so they must bring their own leading " AND ".
QString CostsSelection(int company, const QString& criteria) {
  return CostsSelectionText() + QStringLiteral(" AND A.COD_EMPR = ") + QString::number(company) +
         criteria;
}

}  // namespace orvane::test
