#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace orvane {

// The system's memory (kilobytes and percent in use) and the free space of the current folder's
// file system (megabytes), as the operating system reports them; 0 when it cannot say.
struct TMemoriaSistema {
  qint64 TotalKB = 0;
  int PorcentajeUso = 0;
};
TMemoriaSistema LeerMemoriaSistema();
double EspacioLibreMB(const QString& folder);

// "Acerca de ORVANE": title, file, client and server dates and versions, memory and free disk.
class TFrmGnAcerc : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmGnAcerc(QWidget* owner = nullptr);

  void PGn_Acercade(const QString& pApplicationName, const QString& pFileName,
                    const QString& pFechaCliente, const QString& pVersionCliente,
                    const QString& pFechaServidor, const QString& pVersionServidor);

  // Fills the labels (run by the show event).
  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString FVersionCliente, FFechaCliente, FVersionServidor, FFechaServidor, FFileName,
      FApplicationName;

  QLabel* LblCaption = nullptr;
  QLabel* lblArchivo = nullptr;
  QLabel* LblFechaCliente = nullptr;
  QLabel* LblFechaServidor = nullptr;
  QLabel* nVersionCliente = nullptr;
  QLabel* nVersionServidor = nullptr;
  QLabel* lblLibre = nullptr;
  QLabel* LblMemoriaTotal = nullptr;
  QLabel* LblMemoriaUsada = nullptr;
  QLabel* LblCprght = nullptr;
  QPushButton* OkButton = nullptr;
};

// The notice line with the year.
QString TextoDerechos(int year);

}  // namespace orvane
