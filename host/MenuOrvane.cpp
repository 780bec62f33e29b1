/*
 * Signs a user in and runs the suite's programs as tabs of one main window. Server work goes
 * through the orvane-cli program: a login fills the session with companies and rights, and a query
 * gives the program list. Each program is a shared library that is loaded by name, asked for its
 * window and embedded in a tab. The order matters: the library is loaded, its exports are checked,
 * the tab is added and marked as loaded, and then the module is started with the session. Closing
 * a tab runs the module's unload function, but the library itself stays in the process.
 */
#include "MenuOrvane.h"

#include <dlfcn.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <map>

namespace orvane::menu {

namespace {

// The module's exports the menu calls, found by name.
using TQelLoadDllW = quintptr (*)(const char16_t*, const char16_t*, const char16_t*,
                                  const char16_t*, const char16_t*, const char16_t*,
                                  const char16_t*, const char16_t*, const char16_t*);
using TQelUnLoadDll = void (*)();
using TCambiarTamano = void (*)(int32_t, int32_t);

// A module stays loaded once loaded: its window classes and resources live as long as the
// process, and a program opened again loads it again in place.
void* CargarLibreria(const QString& nombre, QString* error) {
  // Handles are kept for the life of the process and there is no dlclose. A failed load is not
  // stored, so the next try searches again.
  static std::map<QString, void*> cargadas;
  if (auto it = cargadas.find(nombre); it != cargadas.end()) return it->second;
  // The modules' folder beside the programs' first, then the loader's own search.
  const QString propia =
      QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/") + nombre;
  void* handle = nullptr;
  if (!nombre.contains(u'/') && QFileInfo::exists(propia)) {
    // RTLD_NOW makes a missing symbol fail here, where it can be reported, and not at a later
    // call. RTLD_LOCAL keeps each module's exports to itself, which matters because the modules
    // export the same names, such as QelLoadDllW.
    handle = dlopen(QFile::encodeName(propia).constData(), RTLD_NOW | RTLD_LOCAL);
  }
  // Reached when the file is not in our folder and also when loading it from there failed. In the
  // second case the error reported is that of this second attempt.
  if (!handle) handle = dlopen(QFile::encodeName(nombre).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    *error = QString::fromLocal8Bit(dlerror());
    return nullptr;
  }
  cargadas[nombre] = handle;
  return handle;
}

// Points into the string itself, so pass a named string or a member that outlives the call.
const char16_t* W(const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

// The fields of one CSV line as orvane-cli writes them.
QStringList CamposCsv(const QString& linea) {
  // Walks the line once with a flag for being inside quotes. For example, A1,"Uno, ""dos""" gives
  // two fields: A1 and Uno, "dos".
  QStringList campos;
  QString actual;
  bool comillas = false;
  for (qsizetype i = 0; i < linea.size(); ++i) {
    const QChar c = linea[i];
    if (comillas) {
      // The doubled quote has to be tested before the closing one. Otherwise the first quote of
      // the pair would end the field and its commas would begin to split.
      if (c == u'"' && i + 1 < linea.size() && linea[i + 1] == u'"') {
        actual += u'"';
        ++i;
      } else if (c == u'"') {
        comillas = false;
      } else {
        actual += c;
      }
    } else if (c == u'"') {
      comillas = true;
    } else if (c == u',') {
      campos << actual;
      actual.clear();
    } else {
      actual += c;
    }
  }
  // The last field has no comma after it, so it is added here. An empty line therefore gives one
  // empty field, not an empty list.
  campos << actual;
  return campos;
}

}  // namespace

// A leading Z in either case is replaced by the "libC" prefix: "ZPelcora" gives "libCPelcora.so".
// A code without it is used whole, so "Abc" gives "libCAbc.so".
QString LibreriaDePrograma(const QString& codigo) {
  const QString nombre = codigo.trimmed();
  return QStringLiteral("libC") +
         (nombre.startsWith(u'Z', Qt::CaseInsensitive) ? nombre.mid(1) : nombre) +
         QStringLiteral(".so");
}

// --- ClienteServidor ---

ClienteServidor::ClienteServidor(QString programa) : programa_(std::move(programa)) {
  if (programa_.isEmpty()) {
    programa_ = QCoreApplication::applicationDirPath() + QStringLiteral("/orvane-cli");
  }
}

// Runs one command and blocks the calling thread until it ends or a time limit passes. On true,
// salida holds the standard output; on false, error holds a text fit to show.
bool ClienteServidor::Ejecutar(const Sesion& sesion, const QStringList& args, QString* salida,
                               QString* error) const {
  QProcess cli;
  cli.setProgram(programa_);
  // The password is left out of the arguments, which other processes can usually list. The flag
  // tells the program to read it from standard input instead.
  cli.setArguments(QStringList{QStringLiteral("--server"), sesion.servidor,
                               QStringLiteral("--alias"), sesion.alias, QStringLiteral("--user"),
                               sesion.usuario, QStringLiteral("--password-stdin"),
                               QStringLiteral("--company"), QString::number(sesion.empresa)} +
                   args);
  cli.start();
  if (!cli.waitForStarted(10000)) {
    *error = QStringLiteral("No se pudo ejecutar %1: %2").arg(programa_, cli.errorString());
    return false;
  }
  // The line break ends the password, and closing the channel gives the program an end of input,
  // so it does not wait for more.
  cli.write(sesion.clave.toUtf8() + '\n');
  cli.closeWriteChannel();
  if (!cli.waitForFinished(60000)) {
    // The second wait lets the killed process end before cli is destroyed, since QProcess
    // complains and blocks when destroyed with its process running.
    cli.kill();
    cli.waitForFinished(5000);
    *error = QStringLiteral("El servidor %1 no respondió.").arg(sesion.servidor);
    return false;
  }
  *salida = QString::fromUtf8(cli.readAllStandardOutput());
  // Both tests are needed, because the exit code means nothing after a crash.
  if (cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0) return true;
  QString texto = QString::fromUtf8(cli.readAllStandardError()).trimmed();
  // "orvane-cli: text" is shown as "text". The pattern is tied to the start, so the same words
  // further on stay.
  texto.remove(QRegularExpression(QStringLiteral("^orvane-cli: ")));
  *error = texto.isEmpty() ? QStringLiteral("No se pudo iniciar la sesión.") : texto;
  return false;
}

// Logs in at most twice. If the user asks for company 9, has companies "1,3" and gets no rights,
// the second pass logs in with company 1. The session is changed on the way even when the result
// is false, so pass a copy if the old values matter.
bool ClienteServidor::Ingresar(Sesion& sesion, QString* error) const {
  for (int intento = 0; intento < 2; ++intento) {
    QString salida;
    if (!Ejecutar(sesion, {QStringLiteral("login")}, &salida, error)) return false;
    // One element a line: its index, a tab, its text.
    std::map<int, QString> elementos;
    for (const QString& linea : salida.split(u'\n', Qt::SkipEmptyParts)) {
      const qsizetype tab = linea.indexOf(u'\t');
      // Lines without a tab, or with nothing before it, are skipped.
      if (tab > 0) elementos[linea.left(tab).toInt()] = linea.mid(tab + 1).trimmed();
    }
    // operator[] yields an empty string for an element the answer lacks, so a short answer ends in
    // the error below and not in a crash. The explicit test is needed because splitting an empty
    // string gives a list with one empty entry, which would pass for a company.
    sesion.empresas = elementos[7].isEmpty() ? QStringList() : elementos[7].split(u',');
    sesion.permisos = elementos[11];
    if (elementos[6] != u"true" || sesion.empresas.isEmpty()) {
      *error = QStringLiteral(
                   "El Usuario \"%1\" no tiene permisos para la(s) empresa(s) del "
                   "sistema.")
                   .arg(sesion.usuario);
      return false;
    }
    // Empty rights are the one case that goes round again; the other outcomes return at once.
    if (!sesion.permisos.isEmpty()) return true;
    // No rights in the company asked for: the user's first company instead.
    sesion.empresa = sesion.empresas.front().toInt();
  }
  *error = QStringLiteral("El Usuario No Tiene Permiso Para Acceder Al Programa");
  return false;
}

// A failed query is not reported. The list then holds just the entry added at the end, so the menu
// still opens.
std::vector<Programa> ClienteServidor::Programas(const Sesion& sesion) const {
  std::vector<Programa> programas;
  QString salida, error;
  if (Ejecutar(sesion,
               {QStringLiteral("query"), QStringLiteral("--format"), QStringLiteral("csv"),
                QStringLiteral("SELECT COD_PROG, NOM_PROG FROM GN_PROGR ORDER BY COD_PROG")},
               &salida, &error)) {
    QStringList lineas = salida.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!lineas.isEmpty()) lineas.removeFirst();  // the header
    for (const QString& linea : lineas) {
      const QStringList campos = CamposCsv(linea);
      // The name in the second field may be blank, but a row without a code could not be opened
      // later.
      if (campos.size() < 2 || campos[0].trimmed().isEmpty()) continue;
      programas.push_back(
          {campos[0].trimmed(), campos[1].trimmed(), LibreriaDePrograma(campos[0])});
    }
  }
  // Checked without regard to case, as Abrir does, so the program is not listed twice when the
  // table already has it.
  const bool conPelcora = std::any_of(programas.begin(), programas.end(), [](const Programa& p) {
    return p.codigo.compare(QLatin1String("ZPelcora"), Qt::CaseInsensitive) == 0;
  });
  if (!conPelcora) {
    programas.push_back({QStringLiteral("ZPelcora"),
                         QStringLiteral("Nómina - Reporte de Costos y Gastos"),
                         LibreriaDePrograma(QStringLiteral("ZPelcora"))});
  }
  return programas;
}

// --- DlgIngreso ---

DlgIngreso::DlgIngreso(const ClienteServidor& cliente, Sesion& sesion, QWidget* owner)
    : QDialog(owner), cliente_(cliente), sesion_(sesion) {
  setObjectName(QStringLiteral("DlgIngreso"));
  setWindowTitle(QStringLiteral("Ingreso a Orvane"));
  edtServidor_ = new QLineEdit(sesion.servidor, this);
  edtServidor_->setObjectName(QStringLiteral("EdtServidor"));
  edtServidor_->setPlaceholderText(QStringLiteral("servidor:puerto"));
  edtAlias_ = new QLineEdit(sesion.alias, this);
  edtAlias_->setObjectName(QStringLiteral("EdtAlias"));
  edtUsuario_ = new QLineEdit(sesion.usuario, this);
  edtUsuario_->setObjectName(QStringLiteral("EdtUsuario"));
  edtClave_ = new QLineEdit(this);
  edtClave_->setObjectName(QStringLiteral("EdtClave"));
  edtClave_->setEchoMode(QLineEdit::Password);
  spnEmpresa_ = new QSpinBox(this);
  spnEmpresa_->setObjectName(QStringLiteral("SpnEmpresa"));
  spnEmpresa_->setRange(0, 32767);
  spnEmpresa_->setValue(sesion.empresa);
  lblError_ = new QLabel(this);
  lblError_->setObjectName(QStringLiteral("LblError"));
  lblError_->setWordWrap(true);
  lblError_->setStyleSheet(QStringLiteral("color: #b00020;"));
  lblError_->setAccessibleName(QStringLiteral("Error de ingreso"));

  // addRow ties each label to its field, so Alt with the marked letter moves the focus there. The
  // exit button marks the L because the S belongs to the server field.
  auto* campos = new QFormLayout();
  campos->addRow(QStringLiteral("&Servidor:"), edtServidor_);
  campos->addRow(QStringLiteral("&Alias:"), edtAlias_);
  campos->addRow(QStringLiteral("&Usuario:"), edtUsuario_);
  campos->addRow(QStringLiteral("&Contraseña:"), edtClave_);
  campos->addRow(QStringLiteral("&Empresa:"), spnEmpresa_);
  auto* botones = new QDialogButtonBox(this);
  QPushButton* ingresar =
      botones->addButton(QStringLiteral("&Ingresar"), QDialogButtonBox::AcceptRole);
  ingresar->setObjectName(QStringLiteral("BtnIngresar"));
  ingresar->setDefault(true);
  QPushButton* salir = botones->addButton(QStringLiteral("Sa&lir"), QDialogButtonBox::RejectRole);
  salir->setObjectName(QStringLiteral("BtnSalir"));
  // The button's click goes to our own check and not straight to accept(), so a failed login
  // leaves the dialog open.
  connect(ingresar, &QPushButton::clicked, this, &DlgIngreso::Ingresar);
  connect(salir, &QPushButton::clicked, this, &QDialog::reject);
  auto* raiz = new QVBoxLayout(this);
  raiz->addLayout(campos);
  raiz->addWidget(lblError_);
  raiz->addWidget(botones);
  setMinimumWidth(380);
  (sesion.usuario.isEmpty() ? edtUsuario_ : edtClave_)->setFocus();
}

// Works on a copy of the session, because ClienteServidor::Ingresar changes what it is given. A
// failed attempt thus leaves sesion_ as it was.
void DlgIngreso::Ingresar() {
  Sesion intento = sesion_;
  intento.servidor = edtServidor_->text().trimmed();
  intento.alias = edtAlias_->text().trimmed();
  // The user name is trimmed and put in capitals, while the password is taken exactly as typed,
  // blanks included.
  intento.usuario = edtUsuario_->text().trimmed().toUpper();
  intento.clave = edtClave_->text();
  intento.empresa = spnEmpresa_->value();
  if (intento.servidor.isEmpty() || intento.usuario.isEmpty()) {
    lblError_->setText(QStringLiteral("Indique el servidor y el usuario."));
    return;
  }
  // The login blocks the window while it runs. Override cursors are stacked, so each set needs its
  // restore before any return.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString error;
  const bool ok = cliente_.Ingresar(intento, &error);
  QApplication::restoreOverrideCursor();
  if (!ok) {
    error.replace(u'\r', u'\n');
    lblError_->setText(error);
    edtClave_->selectAll();
    edtClave_->setFocus();
    return;
  }
  // Stored before accept(), so whoever waits for the dialog finds the new session ready.
  sesion_ = intento;
  accept();
}

// --- ProgramaAbierto ---

class ProgramaAbierto : public QWidget {
 public:
  // Finds the three exports by name; one that is missing stays null. Nothing in the module is
  // started here, so an object that fails Valido() can simply be destroyed.
  ProgramaAbierto(const Programa& programa, void* libreria, QWidget* parent)
      : QWidget(parent), programa_(programa) {
    setObjectName(QStringLiteral("Area") + programa.codigo);
    load_ = reinterpret_cast<TQelLoadDllW>(dlsym(libreria, "QelLoadDllW"));
    unload_ = reinterpret_cast<TQelUnLoadDll>(dlsym(libreria, "QelUnLoadDll"));
    tamano_ = reinterpret_cast<TCambiarTamano>(dlsym(libreria, "CambiarTamano"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
  }
  ~ProgramaAbierto() override { Descargar(); }

  // CambiarTamano is optional and is not tested here. Its caller checks the pointer before each
  // use.
  bool Valido() const { return load_ && unload_; }
  const Programa& Prog() const { return programa_; }
  // Gives 0 before the window is loaded and also after the module has destroyed it, since ventana_
  // clears itself.
  quintptr Ventana() const { return ventana_ ? quintptr(ventana_->winId()) : 0; }

  // Call it after Valido() has been true and SetCargado() has been called. It returns false when
  // the module gives no handle, or one that is not a widget of this process; the unloading is then
  // left to the caller.
  bool Cargar(const Sesion& s, const QString& versionFecha) {
    // These are named variables because W() hands out pointers into them that must last through
    // the load call.
    const QString vacio, protocolo = QStringLiteral("DCOM"), criterio;
    const quintptr handle = load_(W(vacio), W(protocolo), W(s.alias), W(s.servidor), W(s.usuario),
                                  W(s.clave), W(s.permisos), W(criterio), W(versionFecha));
    QWidget* ventana = handle ? QWidget::find(WId(handle)) : nullptr;
    if (!ventana) return false;
    ventana_ = ventana;
    // Qt::Widget turns the module's top-level window into a plain child. Changing the parent hides
    // a widget, hence the show() below.
    ventana->setParent(this, Qt::Widget);
    layout()->addWidget(ventana);
    ventana->show();
    CambiarTamano();
    return true;
  }

  // Safe to repeat: the flag is cleared before the module is called, so a second call returns at
  // once and a resize during the unload no longer reaches the module.
  void Descargar() {
    if (!cargado_) return;
    cargado_ = false;
    if (unload_) unload_();  // closes the window (the exit notice) and frees the module's objects
  }

  // Set before Cargar, so that a load that fails halfway is still followed by the module's unload.
  void SetCargado() { cargado_ = true; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    CambiarTamano();
  }

 private:
  void CambiarTamano() {
    // The module takes the height first and then the width.
    if (cargado_ && tamano_) tamano_(height(), width());
  }

  Programa programa_;
  TQelLoadDllW load_ = nullptr;
  TQelUnLoadDll unload_ = nullptr;
  TCambiarTamano tamano_ = nullptr;
  // The module can destroy its window by itself. A QPointer turns null then, where a plain pointer
  // would be left dangling.
  QPointer<QWidget> ventana_;
  bool cargado_ = false;
};

// --- VentanaMenu ---

VentanaMenu::VentanaMenu(Sesion sesion, std::vector<Programa> programas, QWidget* parent)
    : QMainWindow(parent), sesion_(std::move(sesion)), programas_(std::move(programas)) {
  setObjectName(QStringLiteral("VentanaMenu"));
  setWindowTitle(QStringLiteral("Orvane - Menú de programas"));
  auto* divisor = new QSplitter(this);
  lista_ = new QListWidget(divisor);
  lista_->setObjectName(QStringLiteral("LstProgramas"));
  lista_->setAccessibleName(QStringLiteral("Programas"));
  for (const Programa& p : programas_) {
    auto* item = new QListWidgetItem(p.codigo + QStringLiteral(" - ") + p.nombre, lista_);
    // The code is stored apart from the label, so opening an item does not depend on how its text
    // is put together.
    item->setData(Qt::UserRole, p.codigo);
    item->setToolTip(p.libreria);
  }
  // The widest label plus 32 is held between 220 and 420: a text 300 wide gives 332, one of 100
  // gives 220 and one of 500 gives 420.
  int ancho = 220;
  for (int i = 0; i < lista_->count(); ++i) {
    ancho = std::max(ancho, lista_->fontMetrics().horizontalAdvance(lista_->item(i)->text()) + 32);
  }
  lista_->setMinimumWidth(std::min(ancho, 420));
  connect(lista_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { Abrir(item->data(Qt::UserRole).toString()); });
  pestanas_ = new QTabWidget(divisor);
  pestanas_->setObjectName(QStringLiteral("TabProgramas"));
  pestanas_->setTabsClosable(true);
  pestanas_->setDocumentMode(true);
  connect(pestanas_, &QTabWidget::tabCloseRequested, this, &VentanaMenu::Cerrar);
  divisor->setStretchFactor(1, 1);
  setCentralWidget(divisor);
  statusBar()->showMessage(
      QStringLiteral("%1 en %2 (%3)").arg(sesion_.usuario, sesion_.servidor, sesion_.alias));
  resize(1100, 720);
}

VentanaMenu::~VentanaMenu() {
  while (pestanas_->count() > 0) Cerrar(0);
}

// Each code has at most one tab: asking for an open program brings its tab to the front and
// returns true. An unknown code returns false without a message, while the later failures show
// one.
bool VentanaMenu::Abrir(const QString& codigo) {
  for (size_t i = 0; i < abiertos_.size(); ++i) {
    if (abiertos_[i]->Prog().codigo.compare(codigo, Qt::CaseInsensitive) == 0) {
      pestanas_->setCurrentWidget(abiertos_[i].get());
      return true;
    }
  }
  auto it = std::find_if(programas_.begin(), programas_.end(), [&](const Programa& p) {
    return p.codigo.compare(codigo, Qt::CaseInsensitive) == 0;
  });
  if (it == programas_.end()) return false;
  QString error;
  void* libreria = CargarLibreria(it->libreria, &error);
  if (!libreria) {
    QMessageBox::critical(this, windowTitle(),
                          QStringLiteral("No se pudo cargar %1:\n%2").arg(it->libreria, error));
    return false;
  }
  auto abierto = std::make_unique<ProgramaAbierto>(*it, libreria, pestanas_);
  // The page is not in a tab yet and not marked as loaded, so returning here destroys it without
  // calling the module.
  if (!abierto->Valido()) {
    QMessageBox::critical(this, windowTitle(),
                          QStringLiteral("%1 no es un módulo de Orvane.").arg(it->libreria));
    return false;
  }
  // The page goes into its tab before the module starts, so the module's window is embedded in an
  // area that already has its place.
  const int indice = pestanas_->addTab(abierto.get(), it->codigo);
  pestanas_->setTabToolTip(indice, it->nombre);
  pestanas_->setCurrentIndex(indice);
  // The plain pointer is taken before the move, which leaves abierto empty. It stays good until
  // Cerrar removes the page.
  ProgramaAbierto* p = abierto.get();
  abiertos_.push_back(std::move(abierto));
  p->SetCargado();
  Dl_info info{};
  QString fecha = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
  // dladdr tells which file the loader really used, whether from our folder or from its own
  // search. That file's modification date replaces today's, which remains when the file cannot be
  // found out.
  if (dladdr(dlsym(libreria, "QelLoadDllW"), &info) && info.dli_fname) {
    fecha = QFileInfo(QString::fromLocal8Bit(info.dli_fname))
                .lastModified()
                .toString(QStringLiteral("dd/MM/yyyy"));
  }
  // The module receives the version and the date in one string, parted by a semicolon.
  if (!p->Cargar(sesion_, QStringLiteral(ORVANE_VERSION ";") + fecha)) {
    // Cerrar destroys the page, so p must not be used after this line.
    Cerrar(indice);
    QMessageBox::critical(this, windowTitle(),
                          QStringLiteral("El programa %1 no pudo abrir su ventana.").arg(codigo));
    return false;
  }
  return true;
}

// removeTab takes the page out of the tabs without deleting it. The page is destroyed when its
// owner in abiertos_ is erased, and its destructor calls Descargar. An index with no tab is
// ignored.
void VentanaMenu::Cerrar(int pestana) {
  QWidget* pagina = pestanas_->widget(pestana);
  if (!pagina) return;
  pestanas_->removeTab(pestana);
  auto it = std::find_if(abiertos_.begin(), abiertos_.end(),
                         [&](const auto& a) { return a.get() == pagina; });
  if (it != abiertos_.end()) abiertos_.erase(it);  // unloads the module
}

// Gives 0 for a program that is not open, the same value as for one whose window is gone.
quintptr VentanaMenu::VentanaDe(const QString& codigo) const {
  for (const auto& a : abiertos_) {
    if (a->Prog().codigo.compare(codigo, Qt::CaseInsensitive) == 0) return a->Ventana();
  }
  return 0;
}

// Unloads the modules while the main window still exists. Each pass removes one tab, so the loop
// ends, and the destructor's own loop then finds nothing left to close.
void VentanaMenu::closeEvent(QCloseEvent* event) {
  while (pestanas_->count() > 0) Cerrar(0);
  QMainWindow::closeEvent(event);
}

}  // namespace orvane::menu
