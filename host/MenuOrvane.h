#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTabWidget;

namespace orvane::menu {

// Who is logged in, and where.
struct Sesion {
  QString servidor;  // host:port of the application server
  QString alias = QStringLiteral("ORVANE");
  QString usuario;
  QString clave;  // kept only to hand to the modules; never shown or written
  int empresa = 1;
  QString permisos;  // company, user type and flags of the login answer
  QStringList empresas;
};

// A program of the suite: its code and name, and the module library that carries it.
struct Programa {
  QString codigo;
  QString nombre;
  QString libreria;  // "libCPelcora.so" for "ZPelcora"
};

// The application server as orvane-cli reaches it: the login and the list of programs.
class ClienteServidor {
 public:
  // orvane-cli beside this program, unless told otherwise.
  explicit ClienteServidor(QString programa = QString());

  // Logs the user in; on failure false and the server's text in *error. Fills the session's
  // permission text and companies.
  bool Ingresar(Sesion& sesion, QString* error) const;
  // The programs of the suite (from the server; "ZPelcora" when it cannot say).
  std::vector<Programa> Programas(const Sesion& sesion) const;

 private:
  // Runs orvane-cli with the password on its input; its output, or false with its error text.
  bool Ejecutar(const Sesion& sesion, const QStringList& args, QString* salida,
                QString* error) const;
  QString programa_;
};

// The library file that carries a program: "Z" and the name become "libC" and the name.
QString LibreriaDePrograma(const QString& codigo);

// "Ingreso a Orvane": server, alias, user, password and initial company.
class DlgIngreso : public QDialog {
  Q_OBJECT

 public:
  DlgIngreso(const ClienteServidor& cliente, Sesion& sesion, QWidget* owner = nullptr);

  QLineEdit* EdtServidor() const { return edtServidor_; }
  QLineEdit* EdtAlias() const { return edtAlias_; }
  QLineEdit* EdtUsuario() const { return edtUsuario_; }
  QLineEdit* EdtClave() const { return edtClave_; }
  QLabel* LblError() const { return lblError_; }
  // Tries the login with what the fields hold; closes the dialog when it succeeds.
  void Ingresar();

 private:
  const ClienteServidor& cliente_;
  Sesion& sesion_;
  QLineEdit* edtServidor_;
  QLineEdit* edtAlias_;
  QLineEdit* edtUsuario_;
  QLineEdit* edtClave_;
  QSpinBox* spnEmpresa_;
  QLabel* lblError_;
};

// One program open in a tab: its library, loaded by name, and its window embedded in the area.
class ProgramaAbierto;

// The menu window: the programs on the left, the open ones in tabs.
class VentanaMenu : public QMainWindow {
  Q_OBJECT

 public:
  VentanaMenu(Sesion sesion, std::vector<Programa> programas, QWidget* parent = nullptr);
  ~VentanaMenu() override;

  QListWidget* ListaProgramas() const { return lista_; }
  QTabWidget* Pestanas() const { return pestanas_; }
  // Opens the program (or shows its tab when it is open); false with the reason shown.
  bool Abrir(const QString& codigo);
  // Closes the program of the tab: its window goes and the module unloads.
  void Cerrar(int pestana);
  // The native window of an open program, 0 when it is not open.
  quintptr VentanaDe(const QString& codigo) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Sesion sesion_;
  std::vector<Programa> programas_;
  std::vector<std::unique_ptr<ProgramaAbierto>> abiertos_;
  QListWidget* lista_;
  QTabWidget* pestanas_;
};

}  // namespace orvane::menu
