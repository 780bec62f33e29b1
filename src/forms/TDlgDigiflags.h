#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

namespace orvane {

namespace data {
class DataSet;
}
class TOrvaneDBgrid;
class VClientDataSet;
class VDataSource;
class VDCOMConnection;

// "Digiflags asociados al proceso": the program's flags that apply to the current company (or
// to all, 0) and to its country (or to all, 0), with their values.
class TDlgDigiflags : public QDialog {
  Q_OBJECT

 public:
  TDlgDigiflags(QWidget* AOwner, VDCOMConnection* pConexionDcom, const QStringList& pSlCodDigi);
  ~TDlgDigiflags() override;

  // The flags' statement: the company and country parameters, then one condition on COD_VARI
  // per code, in parentheses.
  static QString SQLDigiflags(const QStringList& codigos);

  // Copies the memo's text into the calculated field the grid shows.
  static void QryGnDigifCalcFields(data::DataSet* DataSet);

  // Reads the company's country and the flags (run by the show event).
  void FormShow();

  int16_t PaisEmpresa() const { return fSmPaiEmpr; }
  VClientDataSet* QryGnDigif() const { return FQryGnDigif; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int16_t fSmPaiEmpr = 1;
  QStringList fArCodVari;
  VDCOMConnection* fDcomConnection = nullptr;  // not owned
  VClientDataSet* FQryGnDigif = nullptr;
  VClientDataSet* FQryTemporal = nullptr;
  VDataSource* DtsGnDigif = nullptr;
  TOrvaneDBgrid* DbgGnDigif = nullptr;
};

}  // namespace orvane
