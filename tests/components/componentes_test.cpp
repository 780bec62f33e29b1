// The data-entry components over in-memory datasets: grid colours and links, navigator, combos,
// date picker and the lookup picker's configuration checks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "components/TOrvaneDBgrid.h"
#include "components/TZNavegador.h"
#include "components/TZPField.h"
#include "components/TZvCmbCodigo.h"
#include "components/TZvFecha.h"
#include "platform/data/client_dataset.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/formatting.h"
#include "platform/ui/application.h"
#include "recording_dialogs.h"
#include "recording_launcher.h"
#include "resources/Recursos.h"
#include "support/gui_application.h"

namespace orvane {
namespace {

using data::FieldType;

// COD_EMPR integer, NOMBRE text, CODIGO integer, PRIORIDAD text, FECHA text; three rows.
std::unique_ptr<data::ClientDataSet> Tabla() {
  auto ds = std::make_unique<data::ClientDataSet>();
  ds->SetName(QStringLiteral("CdsPrueba"));
  ds->AddField(QStringLiteral("COD_EMPR"), FieldType::Integer);
  ds->AddField(QStringLiteral("NOMBRE"), FieldType::String, 30);
  ds->AddField(QStringLiteral("CODIGO"), FieldType::Integer);
  ds->AddField(QStringLiteral("PRIORIDAD"), FieldType::String, 1);
  ds->AddField(QStringLiteral("FECHA"), FieldType::String, 10);
  ds->CreateDataSet();
  // Four values for five fields: FECHA gets none. The priorities 1, 9 and 0 serve the combo test,
  // where 9 matches no code, and the quote in the first name serves the link test.
  ds->AppendRecord({Variant(7), Variant(QStringLiteral("O\"Brien")), Variant(10), Variant("1")});
  ds->AppendRecord({Variant(7), Variant(QStringLiteral("Ana")), Variant(20), Variant("9")});
  ds->AppendRecord({Variant(7), Variant(QString()), Variant(30), Variant("0")});
  // Takes the three rows as the dataset's base data, so the tests don't start with pending
  // inserts.
  ds->MergeChangeLog();
  ds->First();
  return ds;
}

// Gives each test its own three-row dataset behind a data source, with fixed date settings. The
// source holds a plain pointer to the dataset, so it is declared after ds_ and destroyed before
// it.
class ComponentesTest : public testing::Test {
 protected:
  void SetUp() override {
    test::EnsureGuiApplication();
    // The suite's users work with dd/mm/yyyy, whatever the machine's locale says.
    rtl::CurrentFormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    rtl::CurrentFormatSettings().DateSeparator = QLatin1Char('/');
    ds_ = Tabla();
    source_.SetDataSet(ds_.get());
    ui::Application::Instance().SetOnException(
        [this](const std::exception& e) { errores_ << QString::fromUtf8(e.what()); });
  }
  // The application object outlives the fixture and its handler captures this, so the handler has
  // to go before the fixture does.
  void TearDown() override { ui::Application::Instance().SetOnException(nullptr); }

  std::unique_ptr<data::ClientDataSet> ds_;
  data::DataSource source_;
  QStringList errores_;
  // Built before SetUp runs, so it receives the settings as they stood before the test's
  // dd/mm/yyyy format is put in.
  rtl::ScopedFormatSettings formatos_{rtl::CurrentFormatSettings()};
};

TEST_F(ComponentesTest, GridAlternatesRowColoursAndKeepsFixedColumnColours) {
  TOrvaneDBgrid grid;
  const QColor gris(0x80, 0x80, 0x80);
  ui::GridColumn nombre, codigo;
  nombre.FieldName = QStringLiteral("NOMBRE");
  codigo.FieldName = QStringLiteral("CODIGO");
  codigo.Color = gris;
  grid.SetColumns({nombre, codigo});
  grid.SetDataSource(&source_);
  ds_->Last();  // the focus row is record 3
  const QColor blanco(Qt::white), info = TOrvaneDBgrid::ColorInfoBk();
  const QColor foco = grid.palette().color(QPalette::Highlight);
  // Rows and columns count from 0, so record 3 is row 2. NOMBRE has no colour of its own and
  // follows the row: white, info, then the highlight. CODIGO keeps its grey in all three rows, the
  // focus row included.
  struct Caso {
    int fila, columna;
    QColor fondo;
  } casos[] = {{0, 0, blanco}, {1, 0, info}, {2, 0, foco},
               {0, 1, gris},   {1, 1, gris}, {2, 1, gris}};
  for (const Caso& c : casos) {
    EXPECT_EQ(grid.CellAt(c.fila, c.columna).Background, c.fondo) << c.fila << "," << c.columna;
  }
  EXPECT_EQ(grid.CellAt(2, 0).Foreground, grid.palette().color(QPalette::HighlightedText));
  EXPECT_EQ(grid.CellAt(2, 1).Foreground, grid.palette().color(QPalette::WindowText))
      << "a fixed colour on the focus row writes in window text";

  // The platform's colour number holds red in its low byte, so 0x0000FF reads as QColor(255, 0, 0)
  // and not as blue.
  grid.EstablecerColores(false, QLatin1Char('A'), Variant(0x0000FF));  // red, as the platform
  EXPECT_EQ(grid.ColorFilaA(), QColor(255, 0, 0));
  // With an empty colour value both row colours end up as the info colour, which replaces the red
  // just set for A.
  grid.EstablecerColores(true, QLatin1Char('G'), Variant());
  EXPECT_EQ(grid.ColorFilaA(), info);
  EXPECT_EQ(grid.ColorFilaB(), info);
}

TEST_F(ComponentesTest, TitleLinksRunTheProgramOrTheWebPageWithTheRowsFilter) {
  test::RecordingLauncher launcher({QStringLiteral("consulta"), QStringLiteral("x-www-browser")});
  TOrvaneDBgrid grid;
  grid.SetDataSource(&source_);
  grid.CrearVinculos({QStringLiteral("NOMBRE"), QStringLiteral("CODIGO"), QStringLiteral("X")},
                     Variant(VariantList{Variant("a"), Variant("b")}));
  EXPECT_FALSE(grid.Vincular()) << "three names, two targets";

  // Only the part after "?K=" is encoded; the test decodes that same part once the link has been
  // opened.
  const QString web = QStringLiteral("http://srv/app?K=") +
                      TOrvaneDBgrid::Codificar(QStringLiteral("a=1&b=2&123emp&d"));
  // Names and targets pair by position: NOMBRE runs the program "consulta" with the argument -x,
  // and CODIGO opens the web address.
  grid.CrearVinculos({QStringLiteral("NOMBRE"), QStringLiteral("CODIGO")},
                     Variant(VariantList{Variant("consulta -x"), Variant(web)}));
  ASSERT_TRUE(grid.Vincular());
  // A text field is compared through UPPER on both sides, an integer field directly by its number.
  EXPECT_EQ(grid.FiltroDe(QStringLiteral("NOMBRE")),
            QStringLiteral("AND UPPER(NOMBRE) = UPPER (O\"Brien)"));
  EXPECT_EQ(grid.FiltroDe(QStringLiteral("CODIGO")), QStringLiteral("AND CODIGO=10"));

  grid.AbrirVinculo(QStringLiteral("NOMBRE"));
  ASSERT_EQ(launcher.Launches().size(), 1u);
  EXPECT_EQ(
      launcher.Launches()[0].arguments,
      (QStringList{QStringLiteral("-x"), QStringLiteral("AND UPPER(NOMBRE) = UPPER (O\"Brien)")}))
      << "the filter stays one argument, its quote included";

  grid.AbrirVinculo(QStringLiteral("CODIGO"));
  ASSERT_EQ(launcher.Launches().size(), 2u);
  // For a web link the address is the first argument of the launch, so the filter must travel
  // inside its encoded part.
  const QString abierto = launcher.Launches()[1].arguments.value(0);
  ASSERT_TRUE(abierto.startsWith(QStringLiteral("http://srv/app?K="))) << abierto.toStdString();
  EXPECT_EQ(TOrvaneDBgrid::Decodificar(abierto.mid(17)),
            QStringLiteral("a=1&b=2&7emp&d&\"AND CODIGO=10\""))
      << "the company of the row replaces the third parameter's digits";

  // A row whose value is empty passes an empty filter; a title without link does nothing.
  ds_->Last();
  EXPECT_EQ(grid.FiltroDe(QStringLiteral("NOMBRE")), QString());
  grid.show();
  // The press at (5, 5) falls on the first title. The columns set below put PRIORIDAD there, which
  // has no link, so the launch count stays at 2.
  QMouseEvent derecho(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
  ui::GridColumn prioridad, nombre;
  prioridad.FieldName = QStringLiteral("PRIORIDAD");
  nombre.FieldName = QStringLiteral("NOMBRE");
  grid.SetColumns({prioridad, nombre});
  QApplication::sendEvent(grid.horizontalHeader()->viewport(), &derecho);
  EXPECT_EQ(launcher.Launches().size(), 2u);
}

TEST_F(ComponentesTest, NavigatorCarriesHintsGlyphsAndFixedGeometry) {
  TZNavegador nav;
  nav.SetDataSource(&source_);
  for (int i = 0; i < ui::kNavigateButtons; ++i) {
    QToolButton* b = nav.Button(ui::NavigateBtn(i));
    EXPECT_EQ(b->toolTip(), TZNavegador::Hints().at(i));
    // The buttons sit side by side without gaps, each 24 wide and 18 high: button 3 starts at x =
    // 72.
    EXPECT_EQ(b->geometry(), QRect(24 * i, 0, 24, 18));
    EXPECT_FALSE(b->icon().isNull()) << i;
    EXPECT_FALSE(b->isHidden());
  }
  // Pins the order of the hints, since the loop above compares the buttons with the same list and
  // would accept two hints swapped in it.
  EXPECT_EQ(TZNavegador::Hints().at(3), QStringLiteral("Último Registro"));
  // The dataset starts on record 1, so one click on Next moves the shared cursor to record 2.
  nav.Button(ui::NavigateBtn::Next)->click();
  EXPECT_EQ(ds_->RecNo(), 2);
}

TEST_F(ComponentesTest, ResourcesAreFoundByTheirNamesAtEveryScale) {
  // The names mix letter cases, and one holds a blank: "dbn_APLICAR CAMBIOS" is looked up as
  // DBN_APLICAR_CAMBIOS.
  for (const char* nombre : {"QBE", "Fecha", "ZPFIELD", "NOTAS", "NOTASB", "AYUDA", "dbn_PRIMERO",
                             "dbn_APLICAR CAMBIOS", "LOGO"}) {
    EXPECT_TRUE(recursos::Existe(QString::fromLatin1(nombre))) << nombre;
    // QPixmap::size counts device pixels, so 24 logical pixels at scale 2.0 give 48, whatever
    // pixel ratio the pixmap carries.
    const QPixmap doble = recursos::Bitmap(QString::fromLatin1(nombre), QSize(24, 24), 2.0);
    EXPECT_EQ(doble.size(), QSize(48, 48)) << nombre;
  }
  EXPECT_FALSE(recursos::Existe(QStringLiteral("NOEXISTE")));
  EXPECT_TRUE(recursos::Glyph(QStringLiteral("NOEXISTE")).isNull());
}

TEST_F(ComponentesTest, DataAwareComboShowsAndWritesCodes) {
  TDBCmbCodigoBox combo;
  combo.SetItems({QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
  combo.SetCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
  combo.SetDataSource(&source_);
  combo.SetDataField(QStringLiteral("PRIORIDAD"));
  EXPECT_EQ(combo.ItemIndex(), 1) << "field 1 shows the second item";
  // Emitting activated doesn't move the index, and setCurrentIndex doesn't emit activated, so a
  // user's pick takes both lines. UpdateRecord then writes the code at index 2, "2".
  emit combo.activated(2);
  combo.setCurrentIndex(2);
  combo.UpdateRecord();
  ds_->Post();
  EXPECT_EQ(ds_->FieldByName("PRIORIDAD")->AsString(), QStringLiteral("2"));

  ds_->Next();  // "9" is no code
  EXPECT_EQ(combo.ItemIndex(), -1);
  // Another field is edited while the combo shows no choice. UpdateRecord still writes the combo's
  // state, so the unknown "9" is replaced by an empty code.
  ds_->Edit();
  ds_->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Otro"));
  combo.UpdateRecord();
  ds_->Post();
  EXPECT_EQ(ds_->FieldByName("PRIORIDAD")->AsString(), QString())
      << "posting without a choice writes an empty code";

  ds_->Next();  // "0"
  EXPECT_EQ(combo.ItemIndex(), 0);
  // The same codes in reverse order: the field still holds "0", which is now at position 2, so the
  // selection moves without the record changing.
  combo.SetCodigos({QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0")});
  EXPECT_EQ(combo.ItemIndex(), 2) << "new codes re-select the field's item";

  TZvCmbCodigo simple;
  simple.SetItems({QStringLiteral("Igual"), QStringLiteral("Nulo")});
  // One code for two items: position 1 lies past the end of the code list and must yield an empty
  // text.
  simple.SetCodigos({QStringLiteral("=")});
  simple.SetItemIndex(1);
  EXPECT_EQ(simple.CodigoActual(), QString()) << "an item without a code has none";
  simple.SetItemIndex(0);
  EXPECT_EQ(simple.CodigoActual(), QStringLiteral("="));
}

// The calendar's answer for each pick, with the initial text it was given.
struct CalendarioGuionado {
  QStringList iniciales;
  QString respuesta;
  // Replaces the calendar that TZvFecha opens for the whole process. The lambda reads respuesta at
  // each click, so a test changes the next answer by assigning it. Because the lambda captures
  // this, the destructor puts an empty factory back before the object is gone.
  CalendarioGuionado() {
    TZvFecha::SetFabricaCalendario([this](QWidget*, const QString& inicial) {
      iniciales << inicial;
      return respuesta;
    });
  }
  ~CalendarioGuionado() { TZvFecha::SetFabricaCalendario({}); }
};

TEST_F(ComponentesTest, DatePickerStartsOnTodayAndCancelWritesNothing) {
  CalendarioGuionado calendario;
  TZvFecha fecha;
  int clicks = 0;
  fecha.SetOnClick([&](QObject*) { ++clicks; });
  // "Unknown" is the calendar's answer for a cancel; the picker keeps it as its Fecha.
  calendario.respuesta = QStringLiteral("Unknown");
  fecha.click();
  EXPECT_EQ(calendario.iniciales.value(0), rtl::DateToStr(rtl::Today()));
  EXPECT_EQ(fecha.Fecha(), QStringLiteral("Unknown"));
  EXPECT_EQ(clicks, 1) << "the owner's handler runs after a cancel too";
  fecha.click();
  EXPECT_EQ(calendario.iniciales.value(1), rtl::DateToStr(rtl::Today())) << "Unknown is no date";

  // Bound: cancel writes nothing; with AutoEdit a pick edits and writes the field.
  fecha.SetDataSource(&source_);
  fecha.SetDatField(QStringLiteral("FECHA"));
  // The answer is still "Unknown" here, so the click must not even put the dataset in edit state.
  fecha.click();
  EXPECT_EQ(ds_->State(), data::DataSetState::Browse);
  calendario.respuesta = QStringLiteral("05/03/2024");
  fecha.click();
  EXPECT_EQ(ds_->State(), data::DataSetState::Edit);
  EXPECT_EQ(ds_->FieldByName("FECHA")->AsString(), QStringLiteral("05/03/2024"));
  ds_->Post();
  fecha.click();
  EXPECT_EQ(calendario.iniciales.last(), QStringLiteral("05/03/2024")) << "the field's text";

  // Without AutoEdit a dataset in browse state receives nothing, though Fecha is updated.
  source_.SetAutoEdit(false);
  calendario.respuesta = QStringLiteral("06/03/2024");
  fecha.click();
  EXPECT_EQ(fecha.Fecha(), QStringLiteral("06/03/2024"));
  EXPECT_EQ(ds_->FieldByName("FECHA")->AsString(), QStringLiteral("05/03/2024"));
  // An inserted record is already open for writing, so the pick reaches the field although
  // AutoEdit is off.
  ds_->Insert();
  fecha.click();
  EXPECT_EQ(ds_->FieldByName("FECHA")->AsString(), QStringLiteral("06/03/2024"));
  // Drops the inserted record together with the date written to it.
  ds_->Cancel();
}

TEST_F(ComponentesTest, CalendarWindowAnswersTheDateOrUnknown) {
  struct Caso {
    QString inicial;
    bool aceptar;
    QString esperado;
  } casos[] = {
      {QStringLiteral("15/08/2023"), true, QStringLiteral("15/08/2023")},
      {QStringLiteral("no es fecha"), true, rtl::DateToStr(rtl::Today())},
      {QStringLiteral("15/08/2023"), false, QStringLiteral("Unknown")},
  };
  // A valid text comes back unchanged on accept, a text that is no date becomes today, and closing
  // answers "Unknown" even though the initial date was valid.
  for (const Caso& c : casos) {
    TOrvaneDate ventana;
    EXPECT_EQ(ventana.size(), QSize(220, 228));
    // Queued before GetDate, which blocks while the window is open; the click runs from the
    // window's own event loop and lets GetDate return.
    QTimer::singleShot(
        0, [&] { (c.aceptar ? ventana.BotonAceptar() : ventana.BotonCerrar())->click(); });
    // GetDate takes its start date and gives its answer in the same string, so it works on a copy
    // and c.inicial stays whole for the failure text.
    QString texto = c.inicial;
    ventana.GetDate(texto);
    EXPECT_EQ(texto, c.esperado) << c.inicial.toStdString();
  }
}

TEST_F(ComponentesTest, PickerConfigurationChecksNameWhatIsMissing) {
  test::RecordingDialogs dialogos;
  // Each case spoils one setting of a picker that was valid before, and carries the exact text the
  // user must see.
  struct Caso {
    std::function<void(TZPField&)> preparar;
    QString mensaje;
  } casos[] = {
      {[](TZPField& p) { p.SetDataBaseName(QStringLiteral(" ")); },
       QStringLiteral(" Error pendiente definir nombre de base de datos en [Lupa]")},
      {[](TZPField& p) { p.SetDataSet(nullptr); },
       QStringLiteral(" Error pendiente definir query destino en [Lupa]")},
      {[](TZPField& p) { p.Destino() << QStringLiteral("NOMBRE"); },
       QStringLiteral(" Error en parametrización de componente [Lupa] número de campos en "
                      "variables y destino deben ser iguales ")},
      {[](TZPField& p) {
         // Both lists empty have equal counts, 0 and 0, so this case needs a message other than
         // the one about differing numbers.
         p.Variables().clear();
         p.Destino().clear();
       },
       QStringLiteral(" Error en parametrización de componente [Lupa] campos en variables y "
                      "destino no definidos ")},
      {[](TZPField& p) { p.SetDestino({QStringLiteral(" NOEXISTE ")}); },
       QStringLiteral(" Error en parametrización de componente [Lupa] \r el campo [NOEXISTE] no "
                      "fue encontrado en query [CdsPrueba]")},
      {[](TZPField& p) { p.SetAliasField(QStringLiteral("A.B")); },
       QStringLiteral(" Error en parametrización de componente [Lupa] \r caracter [.] no valido "
                      "en propiedad [AliasName] ")},
  };
  for (const Caso& c : casos) {
    TZPField lupa;
    lupa.setObjectName(QStringLiteral("Lupa"));
    lupa.SetDataBaseName(QStringLiteral("ORVANE"));
    lupa.SetDataSet(ds_.get());
    lupa.SetVariables({QStringLiteral("CODIGO")});
    lupa.SetDestino({QStringLiteral("CODIGO")});
    // Proves the common setup is accepted, so the refusal after preparar comes from the case's own
    // change.
    ASSERT_TRUE(lupa.VerificarParametros());
    c.preparar(lupa);
    const size_t antes = dialogos.Seen().size();
    EXPECT_FALSE(lupa.VerificarParametros());
    // Exactly one dialog per failed check: a second message would fail here as well as none.
    ASSERT_EQ(dialogos.Seen().size(), antes + 1);
    EXPECT_EQ(dialogos.Seen().back().text, c.mensaje);
    EXPECT_EQ(dialogos.Seen().back().icon, ui::MessageIcon::Error);
  }
}

TEST_F(ComponentesTest, ConnectingMoreThanThirtyPickersEndsTheApplication) {
  test::RecordingDialogs dialogos;
  int terminada = 0;
  // Counts the request to end the application in place of carrying it out, which would stop the
  // test program. The hook is static and captures a local, so it is emptied again at the end of
  // the test.
  TZPField::SetTerminarAplicacion([&] { ++terminada; });
  // One window with 31 validating pickers, each on a field of its own dataset.
  QWidget forma;
  std::vector<std::unique_ptr<data::ClientDataSet>> tablas;
  QStringList propios;
  // One more than the limit of 30: pickers 0 to 29 fit and the last one exceeds it.
  for (int i = 0; i < 31; ++i) {
    tablas.push_back(Tabla());
    // The window is the picker's parent and deletes it, so no smart pointer holds it here.
    auto* lupa = new TZPField(&forma);
    lupa->setObjectName(QStringLiteral("Lupa%1").arg(i));
    lupa->SetValidate(true);
    lupa->SetDataBaseName(QStringLiteral("ORVANE"));
    lupa->SetDataSet(tablas.back().get());
    lupa->SetVariables({QStringLiteral("CODIGO")});
    lupa->SetDestino({QStringLiteral("CODIGO")});
    // The field's own handler is set before the pickers are connected; the checks below show that
    // it still runs afterwards. i is captured by value so that each handler records its own
    // number.
    tablas.back()->FieldByName("CODIGO")->SetOnChange(
        [&propios, i](data::Field*) { propios << QString::number(i); });
  }
  TZPField::Conectar_Eventos();
  EXPECT_EQ(terminada, 1);
  ASSERT_FALSE(dialogos.Seen().empty());
  EXPECT_EQ(dialogos.Seen().back().text,
            QStringLiteral(" Error se ha superado el máximo número \r de componentes lupa por "
                           "aplicación [30]"));
  // Connected fields are numbered from 1 in their Tag: index 29 holds 30, the last number allowed.
  EXPECT_EQ(tablas[29]->FieldByName("CODIGO")->Tag(), 30);

  // A connected field cleared to null runs its own handler without a query; a tag raised by
  // 1000 suspends the check.
  data::Field* campo = tablas[0]->FieldByName("CODIGO");
  EXPECT_EQ(TZPField::Conectado(1)->Name(), QStringLiteral("Lupa0"));
  // Gives the picker an old value, so that finding it empty after Clear shows that the clearing
  // removed it.
  TZPField::Conectado(1)->SetLookUpValue(QStringLiteral("viejo"));
  tablas[0]->Edit();
  campo->Clear();
  EXPECT_EQ(propios, QStringList{QStringLiteral("0")});
  EXPECT_EQ(TZPField::Conectado(1)->LookUpValue(), QString());
  // 1001 is the field's number 1 raised by 1000. The change to 99 still reaches the field's own
  // handler, which brings propios to two entries, while the picker's check stays out.
  campo->SetTag(1001);
  campo->SetAsInteger(99);
  EXPECT_EQ(propios.size(), 2);
  tablas[0]->Cancel();
  TZPField::SetTerminarAplicacion({});
}

}  // namespace
}  // namespace orvane
