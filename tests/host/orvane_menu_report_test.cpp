// The costs report as a user gets it in orvane-menu, offscreen: the module loaded by name, its
// window driven by keys and clicks on the real widgets (found by name), the report written by the
// real server and its figures checked against the database's own sums.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "MenuOrvane.h"
#include "costs_demo.h"
#include "menu_demo.h"
#include "platform/db/database.h"
#include "support/gui_application.h"
#include "support/server_process.h"
#include "support/test_paths.h"
#include "support/ventana_modal.h"
#include "support/xlsx_reader.h"

namespace orvane::menu {
namespace {

const char kClave[] = "clave-del-reporte";
const char kTitulo[] = "Reporte de Costos y Gastos";
// What the user types in the selection dialog for the employee's name, and the same condition
// for the database's own sums.
const char kNombre[] = "a%";
const char kCriterio[] = "UPPER(B.NOM_EMPL) LIKE 'A%'";

template <typename W = QWidget>
W* Hijo(QWidget* padre, const char* nombre) {
  W* w = padre->findChild<W*>(QString::fromLatin1(nombre));
  EXPECT_NE(w, nullptr) << nombre;
  return w;
}

// The report's preview window, when one is open.
QWidget* VistaPrevia() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->objectName() == u"PreviewWindow") return w;
  }
  return nullptr;
}

QString TextoPdf(const QString& pdf) {
  QProcess texto;
  texto.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  EXPECT_TRUE(texto.waitForFinished(60000));
  return QString::fromUtf8(texto.readAllStandardOutput());
}

class MenuReporteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    carpeta_ = new QTemporaryDir();
    // The windows' single-instance guard, the user's folders and the installation's files stay
    // in the test's folder.
    for (const char* variable : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "ORVANE_ROOT"}) {
      const QString ruta = carpeta_->filePath(QString::fromLatin1(variable));
      QDir().mkpath(ruta);
      qputenv(variable, QFile::encodeName(ruta));
    }
    // The desktop's spreadsheet program: it writes down what it was asked to open.
    const QString programas = carpeta_->filePath(QStringLiteral("programas"));
    QDir().mkpath(programas);
    QFile localc(programas + QStringLiteral("/localc"));
    EXPECT_TRUE(localc.open(QIODevice::WriteOnly));
    localc.write(
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.abierto.tmp\"\nmv \"$0.abierto.tmp\" "
        "\"$0.abierto\"\n");
    localc.close();
    localc.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(programas) + ':' + qgetenv("PATH"));
    test::EnsureGuiApplication();

    base_ = carpeta_->filePath(QStringLiteral("menu.sqlite"));
    server_ = NuevoServidorDemo(base_, QString::fromLatin1(kClave));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete carpeta_;
  }

  void SetUp() override { db_ = db::Connection::Open(QStringLiteral("sqlite:") + base_); }

  // The menu with ZPelcora open in its tab; fails when its start shows an error.
  QWidget* Abrir() {
    const ClienteServidor cliente(test::BinDir() + QStringLiteral("/orvane-cli"));
    const Sesion sesion = IngresarAdmin(cliente, server_->Endpoint(), QString::fromLatin1(kClave));
    menu_ = std::make_unique<VentanaMenu>(sesion, cliente.Programas(sesion));
    menu_->resize(1100, 760);
    menu_->show();
    bool abierto = false;
    Vigilar([&] { abierto = menu_->Abrir(QStringLiteral("ZPelcora")); });
    EXPECT_TRUE(abierto);
    QWidget* ventana = QWidget::find(WId(menu_->VentanaDe(QStringLiteral("ZPelcora"))));
    EXPECT_NE(ventana, nullptr);
    EXPECT_EQ(ventana ? ventana->objectName() : QString(), QStringLiteral("FrmPelcora"));
    menu_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(menu_.get()));
    return ventana;
  }

  // Runs `accion` while the user answers the modal windows it opens, in turn, with `pasos`; an
  // error window of the module fails the test with its message.
  void Vigilar(const std::function<void()>& accion,
               std::vector<std::function<void(QWidget*)>> pasos = {}) {
    size_t siguiente = 0;
    test::ConModales(accion, [&](QWidget* w) {
      if (w->objectName() == u"DlgGnError") {
        auto* mensaje = w->findChild<QLabel*>(QStringLiteral("LblMensaje"));
        ADD_FAILURE() << "error window: " << (mensaje ? mensaje->text().toStdString() : "");
        return;
      }
      ASSERT_LT(siguiente, pasos.size()) << "unexpected window " << w->objectName().toStdString()
                                         << " " << w->windowTitle().toStdString();
      pasos[siguiente++](w);
    });
    EXPECT_EQ(siguiente, pasos.size()) << "windows that never opened";
  }

  // Replaces the edit's text as a user does: selects everything and types.
  static void Escribir(QLineEdit* edit, const QString& texto) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, texto);
  }

  static void Elegir(QWidget* ventana, const char* grupo, const QString& opcion) {
    for (auto* radio : Hijo(ventana, grupo)->findChildren<QRadioButton*>()) {
      if (radio->accessibleName() == opcion) {
        QTest::mouseClick(radio, Qt::LeftButton);
        ASSERT_TRUE(radio->isChecked());
        return;
      }
    }
    ADD_FAILURE() << "no option " << opcion.toStdString();
  }

  QString CarpetaReportes() const {
    return db_->SelectValue(QStringLiteral("SELECT ARC_PHAT FROM GN_PAKAC WHERE COD_EMPR = 1"))
        .ToString()
        .trimmed();
  }

  // Presses "&Aceptar" and answers the confirmation with Yes; `luego` answers what follows. The
  // page the window showed meanwhile, and the confirmation's text, in *vistas.
  void Generar(QWidget* ventana, QStringList* vistas,
               std::vector<std::function<void(QWidget*)>> luego = {}) {
    auto* paginas = Hijo<QTabWidget>(ventana, "PgeProceso");
    std::vector<std::function<void(QWidget*)>> pasos{[&](QWidget* w) {
      auto* caja = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(caja, nullptr) << w->objectName().toStdString();
      *vistas << caja->text();
      for (QAbstractButton* b : caja->buttons()) {
        if (b->text() == u"&Sí") QTest::mouseClick(b, Qt::LeftButton);
      }
    }};
    for (auto& paso : luego) {
      pasos.push_back([&, paso](QWidget* w) {
        *vistas << paginas->currentWidget()->objectName();
        paso(w);
      });
    }
    Vigilar([&] { QTest::mouseClick(Hijo<QPushButton>(ventana, "BitBtnAcepta"), Qt::LeftButton); },
            std::move(pasos));
    EXPECT_EQ(paginas->currentWidget()->objectName(), QStringLiteral("TbsRegistros"));
  }

  static QTemporaryDir* carpeta_;
  static QString base_;
  static test::ServerProcess* server_;
  std::unique_ptr<db::Connection> db_;
  std::unique_ptr<VentanaMenu> menu_;
};

QTemporaryDir* MenuReporteTest::carpeta_ = nullptr;
QString MenuReporteTest::base_;
test::ServerProcess* MenuReporteTest::server_ = nullptr;

TEST_F(MenuReporteTest, TheUserSelectsAndGetsEachOutputWithTheDatabasesFigures) {
  QWidget* ventana = Abrir();
  ASSERT_NE(ventana, nullptr);
  auto* codigo = Hijo<QLineEdit>(ventana, "EdtTipoContabilizacionCodigo");
  auto* nombre = Hijo<QLineEdit>(ventana, "EdtTipoContabilizacionDescripcion");
  auto* desde = Hijo<QLineEdit>(ventana, "EdtFecInic");
  auto* hasta = Hijo<QLineEdit>(ventana, "EdtFecFina");
  ASSERT_TRUE(codigo && nombre && desde && hasta);

  // A typed code: letters never reach it, leaving it shows the name.
  Escribir(codigo, QStringLiteral("3x"));
  EXPECT_EQ(codigo->text(), QStringLiteral("3"));
  Vigilar([&] { QTest::keyClick(codigo, Qt::Key_Tab); });
  EXPECT_EQ(nombre->text(), QStringLiteral("Contabilidad corporativa"));

  // Picked in the capture dialog: the list of the company's accounting types.
  Vigilar(
      [&] {
        QTest::mouseClick(Hijo<QToolButton>(ventana, "ZpfTipoContabilizacion"), Qt::LeftButton);
      },
      {[](QWidget* w) {
        EXPECT_EQ(w->objectName(), QStringLiteral("Captura"));
        EXPECT_EQ(w->windowTitle(), QStringLiteral(" Lista de Tipos de Contabilización"));
        auto* busqueda = Hijo<QLineEdit>(w, "edtBusqueda");
        ASSERT_NE(busqueda, nullptr);
        QTest::keyClicks(busqueda, QStringLiteral("1"));
        QTest::mouseClick(Hijo<QPushButton>(w, "BitBtnAceptar"), Qt::LeftButton);
      }});
  EXPECT_EQ(codigo->text(), QStringLiteral("1"));
  EXPECT_EQ(nombre->text(), QStringLiteral("Contabilidad NIIF"));

  Escribir(desde, test::DemoDate(1, 1));
  Escribir(hasta, test::DemoDate(31, 3));

  // The selection with a criterion on the employee's name, typed in the selection dialog.
  Vigilar([&] { QTest::mouseClick(Hijo<QToolButton>(ventana, "ZVDBQbe1"), Qt::LeftButton); },
          {[](QWidget* w) {
            EXPECT_EQ(w->objectName(), QStringLiteral("ZQBE"));
            QTest::keyClicks(Hijo<QLineEdit>(w, "EdtBusqueda"), QStringLiteral("NOM_EMPL"));
            auto* criterios = Hijo<QAbstractItemView>(w, "StrGrdQBE");
            criterios->setFocus();
            QTest::keyClick(criterios, Qt::Key_F2);
            auto* editor = criterios->viewport()->findChild<QLineEdit*>();
            ASSERT_NE(editor, nullptr);
            QTest::keyClicks(editor, QString::fromLatin1(kNombre));
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClick(editor, Qt::Key_Return);
          }});
  auto* grid = Hijo<QAbstractItemView>(ventana, "DBGFrm");
  ASSERT_NE(grid, nullptr);
  const int filas = grid->model()->rowCount();
  ASSERT_GT(filas, 0);
  EXPECT_EQ(Hijo<QLabel>(ventana, "LblNroReg")->text(),
            QStringLiteral("Nro. Registros: %1").arg(filas));
  for (int fila = 0; fila < filas; ++fila) {
    const QString empleado = grid->model()->index(fila, 3).data().toString();
    EXPECT_TRUE(empleado.toUpper().startsWith(u'A')) << empleado.toStdString();
  }

  const QString hoy = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  const QString carpeta = CarpetaReportes();
  const QString criterio = QString::fromLatin1(kCriterio);

  // Layouts 0 and 1 in the preview: the report's pages, exported from there with the figures.
  for (const int layout : {0, 1}) {
    SCOPED_TRACE(layout);
    Elegir(ventana, "RdGrpTipoReporte", QString::fromUtf8(test::kCostsLayoutNames[layout]));
    Elegir(ventana, "RdGrpGenerar", QStringLiteral("Fast Report"));
    QStringList vistas;
    Generar(ventana, &vistas);
    EXPECT_EQ(vistas, QStringList{QStringLiteral("¿Generar Reporte de Costos y Gastos %1?")
                                      .arg(test::kCostsLayoutNames[layout])});
    QWidget* previa = VistaPrevia();
    ASSERT_NE(previa, nullptr);
    EXPECT_EQ(previa->windowTitle(), QString::fromLatin1(kTitulo));
    auto* pagina = previa->findChild<QSpinBox*>();
    ASSERT_NE(pagina, nullptr);
    EXPECT_GE(pagina->maximum(), 1);
    EXPECT_TRUE(QDir(carpeta).entryList({QStringLiteral("*.FP3")}).isEmpty())
        << "the prepared report's file goes once it is loaded";

    // A folder of its own: the file dialog's completion offers nothing while the name is typed.
    const QTemporaryDir exportada;
    const QString pdf = exportada.filePath(QStringLiteral("previa.pdf"));
    QToolButton* exportar = nullptr;
    for (auto* b : previa->findChildren<QToolButton*>()) {
      if (b->defaultAction() && b->defaultAction()->text() == u"Exportar a PDF") exportar = b;
    }
    ASSERT_NE(exportar, nullptr);
    Vigilar([&] { QTest::mouseClick(exportar, Qt::LeftButton); }, {[&](QWidget* w) {
              auto* dialogo = qobject_cast<QFileDialog*>(w);
              ASSERT_NE(dialogo, nullptr) << w->metaObject()->className();
              auto* archivo = dialogo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
              ASSERT_NE(archivo, nullptr);
              // The dialog fills its name once its folder is read: typed after that.
              QTest::qWait(200);
              archivo->selectAll();
              QTest::keyClicks(archivo, pdf);
              ASSERT_EQ(archivo->text(), pdf);
              auto* botones = dialogo->findChild<QDialogButtonBox*>();
              ASSERT_NE(botones, nullptr);
              QTest::mouseClick(botones->button(QDialogButtonBox::Save), Qt::LeftButton);
            }});
    const QString texto = TextoPdf(pdf);
    EXPECT_EQ(texto.count(u'\f'), pagina->maximum()) << "the preview's pages";
    EXPECT_TRUE(texto.contains(QString::fromUtf8(test::kCostsLayoutNames[layout])));
    const auto sumas = test::CostsSums(*db_, layout, criterio);
    EXPECT_TRUE(texto.contains(test::FormattedAmount(test::CostsGrandTotal(sumas))))
        << test::FormattedAmount(test::CostsGrandTotal(sumas)).toStdString();
    previa->close();
  }

  // Layout 4 as a spreadsheet: handed to the desktop's spreadsheet program, with the database's
  // sums by account.
  {
    Elegir(ventana, "RdGrpTipoReporte", QStringLiteral("Consolidado por Cuenta Contable"));
    Elegir(ventana, "RdGrpGenerar", QStringLiteral("Excel"));
    QStringList vistas;
    Generar(ventana, &vistas);
    EXPECT_EQ(vistas.size(), 1) << vistas.join(u'|').toStdString();
    const QString abierto =
        qEnvironmentVariable("PATH").section(u':', 0, 0) + QStringLiteral("/localc.abierto");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(abierto), 10000);
    QFile pedido(abierto);
    ASSERT_TRUE(pedido.open(QIODevice::ReadOnly));
    const QString xlsx = QString::fromUtf8(pedido.readAll()).trimmed();
    EXPECT_EQ(xlsx, carpeta + QStringLiteral(
                                  "/Reporte de Costos y Gastos Consolidado por Cuenta Contable "
                                  "(%1).XLSX")
                                  .arg(hoy));
    const test::XlsxSheet hoja = test::ReadFirstSheet(xlsx);
    const auto sumas = test::CostsSums(*db_, 4, criterio);
    ASSERT_FALSE(sumas.empty());
    const int inicio = test::CostsLayoutShape(4).firstMonth;
    std::map<QString, test::CostsAmounts> vistos;
    for (int fila = 9; fila <= hoja.lastRow; ++fila) {
      const QString cuenta = hoja.Value(fila, 0).toString();
      if (cuenta.isEmpty() || cuenta == u"TOTAL GENERAL") continue;
      test::CostsAmounts a{};
      for (int m = 0; m < 4; ++m) a[size_t(m)] = hoja.Value(fila, inicio + m).toDouble();
      vistos[cuenta] = a;
    }
    ASSERT_EQ(vistos.size(), sumas.size());
    for (const auto& [cuenta, esperado] : sumas) {
      for (int m = 0; m < 4; ++m) {
        EXPECT_NEAR(vistos[cuenta][size_t(m)], esperado[size_t(m)], 0.005) << cuenta.toStdString();
      }
    }
  }

  // Layout 2 as a PDF: announced, left in the company's folder, the totals by cost centre.
  {
    Elegir(ventana, "RdGrpTipoReporte", QStringLiteral("Consolidado por Centro de Costo"));
    Elegir(ventana, "RdGrpGenerar", QStringLiteral("PDF"));
    QStringList vistas;
    Generar(ventana, &vistas, {[&](QWidget* w) {
              auto* caja = qobject_cast<QMessageBox*>(w);
              ASSERT_NE(caja, nullptr);
              vistas << caja->windowTitle() << caja->text();
              QTest::mouseClick(caja->buttons().value(0), Qt::LeftButton);
            }});
    EXPECT_EQ(vistas,
              (QStringList{QStringLiteral("¿Generar Reporte de Costos y Gastos Consolidado por "
                                          "Centro de Costo ?"),
                           QStringLiteral("TbsProgreso"), QString::fromLatin1(kTitulo),
                           QStringLiteral("Proceso terminó exitosamente.")}));
    const QString pdf =
        carpeta +
        QStringLiteral("/Reporte de Costos y Gastos Consolidado por Centro de Costo  (%1).PDF")
            .arg(hoy);
    const QString texto = TextoPdf(pdf);
    const auto sumas = test::CostsSums(*db_, 2, criterio);
    ASSERT_FALSE(sumas.empty());
    for (const auto& [centro, a] : sumas) {
      EXPECT_TRUE(texto.contains(test::FormattedAmount(a[3])))
          << centro.toStdString() << " " << test::FormattedAmount(a[3]).toStdString();
    }
    EXPECT_TRUE(texto.contains(test::FormattedAmount(test::CostsGrandTotal(sumas))));
  }
  menu_->close();
}

}  // namespace
}  // namespace orvane::menu
