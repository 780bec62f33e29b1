// The client-form ancestor's toolbox and its registers.
#include "forms/TFrmCliAncestro.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include "platform/data/client_dataset.h"
#include "platform/rpc/class_registry.h"
#include "remote/VDCOMConnection.h"
#include "support/gui_application.h"
#include "test_server.h"
#include "ventanas.h"

namespace orvane {
namespace {

// Only makes sure the GUI application exists, since Qt cannot create a widget without one. Most
// functions under test are static, so each test builds just the objects it needs.
class CliAncestroTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }
};

// Each row gives a text, a start marker, an end marker, whether the markers are kept, and the
// result. [BOF] and [EOF] stand for the two ends of the text. In the row with the missing "<x>",
// the end marker begins at character 10 and is 4 long: 10 + 4 - 0 gives 14 characters from the
// first, one more than the 13 that reach the end of "</b>", hence the trailing "t".
TEST_F(CliAncestroTest, CopyFromToCutsBetweenMarkers) {
  const struct {
    const char *s, *a, *b;
    bool incluir;
    const char* esperado;
  } casos[] = {
      {"uno<b>dos</b>tres", "<b>", "</b>", false, "dos"},
      {"uno<b>dos</b>tres", "<b>", "</b>", true, "<b>dos</b>"},
      // A start marker that is not there starts at the first character (its length still
      // counts from position 0).
      {"uno<b>dos</b>tres", "<x>", "</b>", true, "uno<b>dos</b>t"},
      {"uno<b>dos</b>tres", "[BOF]", "<b>", false, "uno"},
      {"uno<b>dos</b>tres", "</b>", "[EOF]", false, "tres"},
      {"uno<b>dos</b>tres", "</b>", "[EOF]", true, "</b>tres"},
      // An end before the start gives nothing.
      {"fin]inicio[", "[", "]", false, ""},
      {"", "[BOF]", "[EOF]", false, ""},
  };
  TFrmCliAncestro forma;
  for (const auto& c : casos) {
    EXPECT_EQ(forma.CopyFromTo(QString::fromUtf8(c.s), QString::fromUtf8(c.a),
                               QString::fromUtf8(c.b), c.incluir),
              QString::fromUtf8(c.esperado))
        << c.s << " " << c.a << " " << c.b << " " << c.incluir;
  }
}

TEST_F(CliAncestroTest, ValOfVarArrayGivesTheElementOrTheDefault) {
  // Indexes 0 to 3 hold a number, a null, an unassigned value and a text. The two empty kinds are
  // both there because each must lead to the default.
  const Variant arreglo{Variant(7), Variant::Null(), Variant(), Variant("x")};
  const struct {
    Variant valor;
    int indice;
    Variant defecto;
    Variant esperado;
  } casos[] = {
      {arreglo, 0, Variant(9), Variant(7)},
      {arreglo, 3, Variant(), Variant("x")},
      {arreglo, 1, Variant(9), Variant(9)},  // null element
      {arreglo, 2, Variant(9), Variant(9)},  // unassigned element
      {arreglo, 4, Variant(9), Variant(9)},  // beyond the high bound
      {arreglo, -1, Variant(9), Variant(9)},
      {Variant(5), 0, Variant(9), Variant(9)},   // not an array
      {arreglo, 9, Variant::Null(), Variant()},  // a null default is unassigned
  };
  for (const auto& c : casos) {
    // Identical is used because the last row needs to tell null from unassigned: the default goes
    // in as Null and has to come out as Variant().
    EXPECT_TRUE(TFrmCliAncestro::ValOfVarArray(c.valor, c.indice, c.defecto).Identical(c.esperado))
        << c.indice << " " << c.valor.DebugText().toStdString();
  }
}

// Runs the option dialog; `responder` gets it and presses a button.
int Elegir(const QStringList& opciones, int defecto,
           const std::function<void(QWidget*)>& responder) {
  // A start value that none of the tests expects. If the dialog never ran, the result would not be
  // mistaken for -1, which means nothing was chosen.
  int resultado = -99;
  test::ConModales(
      [&] {
        resultado = TFrmCliAncestro::InputOptionSelect(QStringLiteral(" Tipo de reporte "),
                                                       opciones, QString(), defecto);
      },
      responder);
  return resultado;
}

// Finds the button by its object name, so the tests do not depend on the captions shown to the
// user.
void Pulsar(QWidget* dlg, const char* boton) {
  dlg->findChild<QPushButton*>(QString::fromLatin1(boton))->click();
}

// Each call to Elegir runs the dialog once. The result is the index of the marked option, or -1
// when none is marked or the dialog is cancelled.
TEST_F(CliAncestroTest, InputOptionSelectDefaultsAndCancel) {
  const QStringList opciones{QStringLiteral("Detallado"), QStringLiteral("Consolidado"),
                             QStringLiteral("Por centro de costo")};
  std::vector<bool> marcados;
  QString titulo, grupo;
  // Copies what the dialog shows before a button is pressed, because the widgets are not to be
  // relied on once the call has returned. The marks are cleared first, since the same vector
  // serves two runs.
  auto mirar = [&](QWidget* dlg) {
    titulo = dlg->windowTitle();
    grupo = dlg->findChild<QGroupBox*>(QStringLiteral("rdgTipSele"))->title();
    marcados.clear();
    for (QRadioButton* r : dlg->findChildren<QRadioButton*>()) marcados.push_back(r->isChecked());
  };

  EXPECT_EQ(Elegir(opciones, 1,
                   [&](QWidget* d) {
                     mirar(d);
                     Pulsar(d, "btnOk");
                   }),
            1);
  // The title was passed with a space at each end, and the dialog shows it trimmed.
  EXPECT_EQ(titulo, QStringLiteral("Tipo de reporte"));
  // Elegir passes an empty group text, for which the dialog puts this default.
  EXPECT_EQ(grupo, QStringLiteral("Seleccione una opción"));
  EXPECT_EQ(marcados, (std::vector<bool>{false, true, false}));

  // A default beyond the options selects none: OK then chooses nothing.
  EXPECT_EQ(Elegir(opciones, 5,
                   [&](QWidget* d) {
                     mirar(d);
                     Pulsar(d, "btnOk");
                   }),
            -1);
  EXPECT_EQ(marcados, (std::vector<bool>{false, false, false}));

  // Option 1 is marked when the dialog opens, yet cancelling gives -1 and not the default.
  EXPECT_EQ(Elegir(opciones, 1, [&](QWidget* d) { Pulsar(d, "btnCancel"); }), -1);
  EXPECT_EQ(Elegir(opciones, 0,
                   [&](QWidget* d) {
                     // Marking the third button unmarks the default, as radio buttons of one group
                     // exclude each other, so OK returns index 2.
                     d->findChildren<QRadioButton*>()[2]->setChecked(true);
                     Pulsar(d, "btnOk");
                   }),
            2);
}

TEST_F(CliAncestroTest, ListOfComponentsFindsByNameAndClassAndFreesThem) {
  // A QPointer turns null when its object is destroyed. That lets the test check, after the list
  // has gone out of scope, that it freed both its own object and the label handed to it.
  QPointer<QObject> primero, etiqueta;
  {
    TZListComponents lista;
    // Add creates the object itself and returns its index. SetItems, used for the second entry,
    // puts an object of the caller's there, and the list then owns it.
    const int a = lista.Add();
    primero = lista.Items(a);
    primero->setObjectName(QStringLiteral("MnuParametrosDependInfo"));
    const int b = lista.Add();
    auto* label = new QLabel();
    label->setObjectName(QStringLiteral(" LblAviso "));
    lista.SetItems(b, label);
    etiqueta = label;
    // Names match without regard to case or to blanks around them, on either side: here the blank
    // is in the name searched for, and in the label it is in the object name.
    EXPECT_EQ(lista.ItemByName(QStringLiteral("mnuparametrosdependinfo ")), primero.data());
    EXPECT_EQ(lista.ItemByName(QStringLiteral("LBLAVISO")), label);
    EXPECT_EQ(lista.ItemByName(QStringLiteral("Otro")), nullptr);
    EXPECT_TRUE(lista.ItemIs(QStringLiteral("lblaviso"), QWidget::staticMetaObject));
    EXPECT_FALSE(
        lista.ItemIs(QStringLiteral("MnuParametrosDependInfo"), QWidget::staticMetaObject));
    EXPECT_TRUE(lista.ItemIs(b, QLabel::staticMetaObject));
    // The list has two entries, so index 7 is out of range and the answer is simply false.
    EXPECT_FALSE(lista.ItemIs(7, QObject::staticMetaObject));
  }
  EXPECT_TRUE(primero.isNull());
  EXPECT_TRUE(etiqueta.isNull());
}

// DatasetsToExport hands out one register shared by the forms, keyed by dataset. Adding a dataset
// again returns its present index and changes nothing: the count stays 2 and the title stays
// "Empleados" instead of "Otra vez".
TEST_F(CliAncestroTest, DatasetsToExportAreRegisteredOnce) {
  data::ClientDataSet empleados, contratos;
  empleados.SetCommandText(QStringLiteral("  SELECT * FROM BI_EMPLE \n"));
  TFrmCliAncestro forma;
  forma.ExportarConDetalle_Agregar(&empleados, QStringLiteral(" Empleados "));
  forma.ExportarConDetalle_Agregar(&contratos, QStringLiteral("Contratos"));
  TZDatasetToExportList* lista = DatasetsToExport();
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->Add(&empleados, QStringLiteral("Otra vez"), {}), 0);
  EXPECT_EQ(lista->Count(), 2);
  // The SQL is kept from the moment of registration, without the blanks and the line end around
  // it.
  EXPECT_EQ(lista->Items(0).FSQLInicial, QStringLiteral("SELECT * FROM BI_EMPLE"));
  EXPECT_EQ(lista->IndexOf(&contratos), 1);
  // The titles given come first and those of the register follow in order. They are trimmed, and
  // the blank one is dropped.
  EXPECT_EQ(lista->Titulos({QStringLiteral(" Principal "), QStringLiteral("  ")}),
            (QStringList{"Principal", "Empleados", "Contratos"}));
  // The register outlives this test and holds pointers to its local datasets, so both have to be
  // taken out before they are destroyed.
  forma.ExportarConDetalle_Eliminar(&empleados);
  forma.ExportarConDetalle_Eliminar(&contratos);
  EXPECT_EQ(lista->Count(), 0);
}

TEST_F(CliAncestroTest, PropagateEnableReachesEveryChildAndColoursOnlyWhenGiven) {
  QWidget panel;
  auto* interior = new QWidget(&panel);
  // Lies two levels below the panel, so reaching it takes more than a walk over the direct
  // children.
  auto* edit = new QLineEdit(interior);
  auto* boton = new QPushButton(&panel);
  const QColor antes = edit->palette().color(QPalette::Active, QPalette::Base);
  // Called without colours, this changes only the enabled state. The base colour read afterwards
  // must equal the one saved above.
  TFrmCliAncestro::PropagateEnable(&panel, false);
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(boton->isEnabled());
  EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Base), antes);
  // The first colour is for enabled widgets and the second for disabled ones. The last call below
  // names the edit itself, which shows that the starting widget is coloured as well as its
  // children.
  TFrmCliAncestro::PropagateEnable(std::vector<QWidget*>{&panel}, true, Qt::white, Qt::gray);
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::white));
  TFrmCliAncestro::PropagateEnable(edit, false, Qt::white, Qt::gray);
  EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::gray));
}

TEST_F(CliAncestroTest, SetPageControlTabShowsOnlyTheActivePage) {
  QTabWidget paginas;
  for (const char* p : {"Registros", "Estadísticas", "Parámetros"}) {
    paginas.addTab(new QWidget(), QString::fromUtf8(p));
  }
  TFrmCliAncestro::SetPageControlTab(&paginas, 1, true, true);
  EXPECT_EQ(paginas.currentIndex(), 1);
  EXPECT_FALSE(paginas.isTabVisible(0));
  EXPECT_TRUE(paginas.isTabVisible(1));
  EXPECT_FALSE(paginas.isTabVisible(2));
  // Without a visible tab the page stays and the tabs go.
  TFrmCliAncestro::SetPageControlTab(&paginas, 2, false, true);
  EXPECT_EQ(paginas.currentIndex(), 2);
  EXPECT_TRUE(paginas.tabBar()->isHidden());
  // An index beyond the pages keeps the active one.
  TFrmCliAncestro::SetPageControlTab(&paginas, 7, true, false);
  // There are three pages, so index 7 selects none and page 2 stays. The tab bar, hidden by the
  // call before, comes back because this one asks for a visible tab.
  EXPECT_EQ(paginas.currentIndex(), 2);
  EXPECT_FALSE(paginas.tabBar()->isHidden());
}

// Covers the three outcomes a caller can meet: result 0 with data, result 1 with the server's own
// error text, and result 1 with a text made on the client when the call never reached a server.
TEST_F(CliAncestroTest, ExecRemoteFunctionTSAgainstTheServer) {
  test::TestServer server;
  VDCOMConnection cnx;
  test::LoginAs(cnx, server);
  Variant salida;
  QString error;
  // An empty data-in sends the name alone.
  EXPECT_EQ(
      TFrmCliAncestro::ExecRemoteFunctionTS(cnx, QStringLiteral("&Ping"), Variant(), salida, error),
      0);
  ASSERT_EQ(salida.Count(), 3);
  EXPECT_TRUE(salida[0].Identical(Variant("orvane-appserver")));
  EXPECT_TRUE(error.startsWith(QStringLiteral("orvane-appserver "))) << error.toStdString();

  // The server's own error text stays as it came, with an empty data-out.
  EXPECT_EQ(TFrmCliAncestro::ExecRemoteFunctionTS(cnx, QStringLiteral("NoExiste"),
                                                  Variant{Variant(1)}, salida, error),
            1);
  // salida still held the three values of the first call. A failed call has to replace them with
  // an empty array, so that old data is not taken for an answer.
  EXPECT_TRUE(salida.IsArray());
  EXPECT_EQ(salida.Count(), 0);
  EXPECT_EQ(error, QStringLiteral("Función remota desconocida en el servidor: 'NoExiste'"));

  // A call that cannot be made becomes result 1 with the reason.
  VDCOMConnection caida;
  // Nothing is expected to listen on this local port, so the connection itself fails.
  caida.SetComputerName(QStringLiteral("127.0.0.1:1"));
  caida.SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
  EXPECT_EQ(TFrmCliAncestro::ExecRemoteFunctionTS(caida, QStringLiteral("Fun'cion"), Variant(),
                                                  salida, error),
            1);
  // The quote in the function's name is doubled, so Fun'cion appears as 'Fun''cion'. Only the
  // beginning is compared, because the reason after it comes from the failed connection.
  EXPECT_TRUE(
      error.startsWith(QStringLiteral("Error al llamar la función remota 'Fun''cion'\r\n"
                                      "Error: ")))
      << error.toStdString();
}

}  // namespace
}  // namespace orvane
