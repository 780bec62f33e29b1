// orvane-menu's window end to end, offscreen: the login through orvane-cli, the program list, the
// module loaded by name with its window embedded, an error through the error library, the
// resize limits and the unload.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "MenuOrvane.h"
#include "menu_demo.h"
#include "platform/db/database.h"
#include "support/gui_application.h"
#include "support/server_process.h"
#include "support/test_paths.h"

namespace orvane::menu {
namespace {

const char kClave[] = "clave-del-menu";

class MenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_ = new QTemporaryDir();
    // The windows' single-instance guard announces them there.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
    test::EnsureGuiApplication();
    folder_ = new QTemporaryDir();
    base_ = folder_->filePath(QStringLiteral("menu.sqlite"));
    server_ = NuevoServidorDemo(base_, QString::fromLatin1(kClave));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete folder_;
    delete runtime_;
  }

  ClienteServidor Cliente() const {
    return ClienteServidor(test::BinDir() + QStringLiteral("/orvane-cli"));
  }

  static QTemporaryDir* runtime_;
  static QTemporaryDir* folder_;
  static QString base_;
  static test::ServerProcess* server_;
};

QTemporaryDir* MenuTest::runtime_ = nullptr;
QTemporaryDir* MenuTest::folder_ = nullptr;
QString MenuTest::base_;
test::ServerProcess* MenuTest::server_ = nullptr;

TEST_F(MenuTest, LoginShowsTheServersRefusalThenLogsIn) {
  const ClienteServidor cliente = Cliente();
  Sesion sesion;
  sesion.servidor = server_->Endpoint();
  DlgIngreso dlg(cliente, sesion);
  dlg.EdtUsuario()->setText(QStringLiteral("admin"));
  dlg.EdtClave()->setText(QStringLiteral("otra"));
  dlg.Ingresar();
  EXPECT_EQ(dlg.LblError()->text(),
            QStringLiteral("Error al iniciar sesión: Usuario o contraseña no válidos"));
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  dlg.EdtClave()->setText(QString::fromLatin1(kClave));
  dlg.Ingresar();
  EXPECT_EQ(dlg.result(), QDialog::Accepted) << dlg.LblError()->text().toStdString();
  EXPECT_EQ(sesion.usuario, QStringLiteral("ADMIN"));
  EXPECT_EQ(sesion.permisos, QStringLiteral("1DSS"));
  EXPECT_EQ(sesion.empresas, (QStringList{"1", "2"}));

  // A user without rights in the company asked for starts in his first one.
  Sesion nomina;
  nomina.servidor = server_->Endpoint();
  nomina.usuario = QStringLiteral("CONSULTA");
  nomina.clave = QString::fromLatin1(kClave);
  nomina.empresa = 2;
  QString error;
  EXPECT_TRUE(cliente.Ingresar(nomina, &error)) << error.toStdString();
  EXPECT_EQ(nomina.empresa, 1);
  EXPECT_EQ(nomina.permisos, QStringLiteral("1CSS"));
}

// The error dialogs of the library, read and closed while `accion` runs: kind and message.
QStringList Errores(const std::function<void()>& accion) {
  QStringList vistos;
  QTimer reloj;
  reloj.setInterval(20);
  QObject::connect(&reloj, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (w->objectName() == u"DlgGnError") {
        vistos << w->findChild<QLabel*>(QStringLiteral("LblTipo"))->text() + u' ' +
                      w->findChild<QLabel*>(QStringLiteral("LblMensaje"))->text();
        w->close();
      } else if (auto* caja = qobject_cast<QMessageBox*>(w)) {
        vistos << caja->text();  // the menu's own complaint
        caja->close();
      }
    }
  });
  reloj.start();
  accion();
  reloj.stop();
  return vistos;
}

TEST_F(MenuTest, OpensTheProgramInATabAndUnloadsItOnClose) {
  const ClienteServidor cliente = Cliente();
  const Sesion sesion = IngresarAdmin(cliente, server_->Endpoint(), QString::fromLatin1(kClave));
  ASSERT_FALSE(HasFailure());
  const std::vector<Programa> programas = cliente.Programas(sesion);
  auto zpelcora = std::find_if(programas.begin(), programas.end(),
                               [](const Programa& p) { return p.codigo == u"ZPelcora"; });
  ASSERT_NE(zpelcora, programas.end());
  EXPECT_EQ(zpelcora->nombre, QStringLiteral("Nómina - Reporte de Costos y Gastos"));
  EXPECT_EQ(zpelcora->libreria, QStringLiteral("libCPelcora.so"));

  VentanaMenu menu(sesion, programas);
  menu.resize(1000, 700);
  menu.show();
  bool abierto = false;
  // An error of the window's start would wait for the user: it fails the test instead.
  const QStringList alAbrir = Errores([&] { abierto = menu.Abrir(QStringLiteral("ZPelcora")); });
  EXPECT_TRUE(alAbrir.isEmpty()) << alAbrir.join(u'|').toStdString();
  ASSERT_TRUE(abierto);
  EXPECT_EQ(menu.Pestanas()->count(), 1);
  QPointer<QWidget> ventana = QWidget::find(WId(menu.VentanaDe(QStringLiteral("ZPelcora"))));
  ASSERT_FALSE(ventana.isNull());
  EXPECT_TRUE(menu.Pestanas()->widget(0)->isAncestorOf(ventana)) << "embedded in its tab";
  EXPECT_TRUE(ventana->isVisible());

  // The process window started against the server.
  auto* empresas = ventana->findChild<QComboBox*>(QStringLiteral("cmbEmpresa"));
  ASSERT_NE(empresas, nullptr);
  EXPECT_EQ(empresas->count(), 2);
  EXPECT_TRUE(
      ventana->findChild<QLabel*>(QStringLiteral("pnlUsuario"))->text().endsWith(u":ADMIN"));
  EXPECT_EQ(ventana->findChild<QLabel*>(QStringLiteral("pnlPrograma"))->text(),
            QStringLiteral("ZPelcora"));
  auto* barra = ventana->findChild<QMenuBar*>(QStringLiteral("MnMnuPrincipal"));
  ASSERT_NE(barra, nullptr);
  EXPECT_TRUE(barra->actions().last()->text().startsWith(QStringLiteral("    Motor :SQLITE")));

  // Opening it again shows its tab.
  EXPECT_TRUE(menu.Abrir(QStringLiteral("ZPelcora")));
  EXPECT_EQ(menu.Pestanas()->count(), 1);

  // The host's area holds the window: its limits follow every resize.
  QWidget* area = menu.Pestanas()->widget(0);
  for (const QSize tamano : {QSize(900, 650), QSize(1200, 800)}) {
    menu.resize(tamano);
    QTest::qWait(50);
    EXPECT_EQ(ventana->maximumHeight(), area->height() - 18);
    EXPECT_EQ(ventana->maximumWidth(), area->width() - 2);
    EXPECT_LE(ventana->height(), ventana->maximumHeight());
  }

  // A database error reaches the error library with its kind.
  db::Connection::Open(QStringLiteral("sqlite:") + base_)
      ->Execute(QStringLiteral("DROP TABLE GN_DIGIF"));
  QAction* digiflags = nullptr;
  for (QAction* a : barra->actions()) {
    if (!a->menu()) continue;
    for (QAction* b : a->menu()->actions()) {
      if (b->text() == u"Digi&Flags") digiflags = b;
    }
  }
  ASSERT_NE(digiflags, nullptr);
  const QStringList errores = Errores([&] { digiflags->trigger(); });
  ASSERT_EQ(errores.size(), 1);
  EXPECT_TRUE(errores[0].startsWith(u"Tipo: D")) << errores[0].toStdString();

  // Closing the program sends the exit notice and unloads the module.
  menu.Cerrar(0);
  EXPECT_TRUE(ventana.isNull());
  EXPECT_EQ(menu.Pestanas()->count(), 0);
  auto db = db::Connection::Open(QStringLiteral("sqlite:") + base_);
  EXPECT_FALSE(db->SelectValue(QStringLiteral("SELECT FEC_SALI FROM GN_SESIO WHERE COD_PROG = "
                                              "'ZPelcora' ORDER BY NUM_SESI DESC"))
                   .IsBlank());
  // Nothing of the window is left: its announcement to other instances went with it.
  QStringList restos;
  for (const QFileInfo& f :
       QDir(runtime_->path())
           .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    if (f.isDir()) {
      for (const QFileInfo& g :
           QDir(f.filePath())
               .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        for (const QString& n : QDir(g.filePath()).entryList(QDir::Files | QDir::System)) {
          if (!n.startsWith(u'.')) restos << n;
        }
      }
    }
  }
  EXPECT_TRUE(restos.isEmpty()) << restos.join(u' ').toStdString();

  // The program opens again after its close.
  ASSERT_TRUE(menu.Abrir(QStringLiteral("ZPelcora")));
  EXPECT_NE(menu.VentanaDe(QStringLiteral("ZPelcora")), 0u);
  menu.close();
  EXPECT_EQ(menu.VentanaDe(QStringLiteral("ZPelcora")), 0u);
}

}  // namespace
}  // namespace orvane::menu
