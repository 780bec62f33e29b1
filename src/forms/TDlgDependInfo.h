#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace orvane {

namespace data {
class ClientDataSet;
class DataSource;
}  // namespace data
class TOrvaneDBgrid;

// Where a library was found and its version.
struct TDependInfo {
  QString FileName;
  QString Ruta;
  QString Version;
  QString Fecha;
};

// The twelve standard version strings of a file, in their standard order, and its date.
struct TEXEVersionData {
  QString CompanyName;
  QString FileDescription;
  QString FileVersion;
  QString InternalName;
  QString LegalCopyright;
  QString LegalTrademarks;
  QString OriginalFilename;
  QString ProductName;
  QString ProductVersion;
  QString Comments;
  QString PrivateBuild;
  QString SpecialBuild;
  QString DateModified;
};

// The version strings our programs and libraries carry in their section ".orvane_version"
// (cmake/VersionInfo.cmake), and the file's modification time in the module's date-time format.
// A file without them gives empty strings; a file that cannot be read raises InOutError.
TEXEVersionData LeerVersionArchivo(const QString& fileName);

// The suite's libraries and the runtime libraries they load, as the dynamic loader finds them.
const QStringList& LibreriasVinculadas();

// "Librerías Vinculadas": where the suite's libraries were found and their versions.
class TDlgDependInfo : public QDialog {
  Q_OBJECT

 public:
  explicit TDlgDependInfo(QWidget* owner = nullptr);
  ~TDlgDependInfo() override;

  // Loads the library by name through the dynamic loader's search; empty when it does not load.
  static TDependInfo getLibraryInfo(const QString& FileName);
  // Fills cdsMain with the libraries of the list that load.
  void MostrarInfoDependencias();

  data::ClientDataSet* cdsMain() const { return FcdsMain.get(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();

  std::unique_ptr<data::ClientDataSet> FcdsMain;
  data::DataSource* DtsMain = nullptr;
  TOrvaneDBgrid* DbgMain = nullptr;
};

}  // namespace orvane
