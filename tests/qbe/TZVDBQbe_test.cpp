// The selection button without a server: its field list and the click up to the dialog.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include "DialogoGuionado.h"
#include "gui_application.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/ui/application.h"
#include "qbe/TZVDBQbe.h"
#include "qt_printers.h"
#include "recording_dialogs.h"
#include "scoped_folders.h"

namespace orvane {
namespace {

using data::FieldType;
using test::DialogoGuionado;

// Owner of the button; its class name is what the dialog receives as FNameOwner.
class TFrmEmpleados : public QWidget {
  Q_OBJECT
};

// A dataset that is no client dataset: it fills itself with one row on every open.
class TablaLocal : public data::DataSet {
 public:
  // Counts the openings, so a test can tell a real close and reopen from a call that did nothing.
  int aperturas = 0;

 protected:
  // Runs again on each reopen, so the old definitions are cleared before COD_EMPL is added; the
  // fields must be defined before the row is loaded.
  void OpenData() override {
    ++aperturas;
    FieldDefs().Clear();
    FieldDefs().Add(QStringLiteral("COD_EMPL"), FieldType::Integer);
    BeginLoad();
    LoadRow({Variant(7)});
  }
};

// The dataset is given its fields by hand and has no provider, so it can describe columns but
// never fetch rows. Tests look at the offered fields, at the text left in the dataset and at how
// often a dialog was made.
class TZVDBQbeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }

  TZVDBQbeTest() {
    boton_.SetDataset(&datos_);
    datos_.SetCommandText(QStringLiteral("SELECT * FROM BI_EMPLE"));
  }
  // Empties the static factory, whose lambda refers to this fixture and to locals of the test.
  ~TZVDBQbeTest() override { TZVDBQbe::SetFabricaDialogo({}); }

  // Gives each field the same size of 20 whatever its type, and returns it so that a test can
  // change its label or visibility.
  data::Field* Campo(const char* nombre, FieldType tipo,
                     data::FieldKind clase = data::FieldKind::Data) {
    return datos_.AddField(QString::fromLatin1(nombre), tipo, 20, clase);
  }

  // Writes each offered field as column text and type code, such as "COD_EMPL:I", in the order of
  // the list.
  QStringList Ofrecidos() const {
    QStringList nombres;
    for (const TArCampos& campo : boton_.gArCampos) {
      nombres.append(campo.lStNombCampo + QLatin1Char(':') + campo.lStTipoCampo);
    }
    return nombres;
  }

  // The dialog that the button creates is played by `guion`; counts how often it was made.
  void Dialogo(DialogoGuionado::Guion guion) {
    // The count rises only when the button really asks for a dialog, so zero proves that the click
    // ended earlier.
    TZVDBQbe::SetFabricaDialogo([this, guion](QObject* owner) {
      ++dialogos_;
      return std::make_unique<DialogoGuionado>(guion, TZQBEModelo::NombreDeClase(owner));
    });
  }

  test::ScopedFolders carpetas_;
  TFrmEmpleados ventana_;
  data::ClientDataSet datos_;
  TZVDBQbe boton_{&ventana_};
  int dialogos_ = 0;
};

// Of the 17 fields, 10 are offered. Left out are the company, the blob, the calculated field, the
// GUID column, the audit column, the hidden field and the excluded one.
TEST_F(TZVDBQbeTest, OffersVisibleDataFieldsWithTheirTypeCodes) {
  Campo("COD_EMPR", FieldType::Smallint);
  Campo("COD_EMPL", FieldType::Float);
  Campo("NOM_EMPL", FieldType::String)->SetDisplayLabel(QStringLiteral("Nombre"));
  Campo("TIP_DOCU", FieldType::FixedChar);
  Campo("NOM_LARG", FieldType::WideString);
  Campo("FEC_INGR", FieldType::Date);
  Campo("FEC_HORA", FieldType::DateTime);
  Campo("HOR_INGR", FieldType::Time);
  Campo("OBS_ERVA", FieldType::Memo);
  Campo("TXT_CLOB", FieldType::OraClob);
  Campo("IND_ACTI", FieldType::Boolean);
  Campo("FOT_EMPL", FieldType::Blob);
  Campo("NOM_COMP", FieldType::String, data::FieldKind::Calculated);
  Campo("ADJ_GUID", FieldType::String);
  Campo("ACT_USUA", FieldType::String);
  Campo("SAL_OCUL", FieldType::Float)->SetVisible(false);
  Campo("COD_EXCL", FieldType::Integer);
  // Blanks and lower case show that excluded names are matched trimmed and without regard to case:
  // this entry removes COD_EXCL.
  boton_.SetExcluirCampos({" cod_excl "});
  boton_.Inicializar(false);
  boton_.ArmarCampos();
  EXPECT_EQ(Ofrecidos(),
            QStringList({"COD_EMPL:I", "NOM_EMPL:S", "TIP_DOCU:I", "NOM_LARG:I", "FEC_INGR:D",
                         "FEC_HORA:D", "HOR_INGR:I", "OBS_ERVA:M", "TXT_CLOB:M", "IND_ACTI:I"}));
  EXPECT_EQ(boton_.gSiCantCampos, 10);
  EXPECT_EQ(boton_.gArCampos[1].lStDescCampo, "Nombre");

  // Auditors see the audit columns; a button that refreshes its SQL offers the company.
  boton_.Inicializar(true);
  boton_.SetRefrescar(true);
  boton_.ArmarCampos();
  EXPECT_EQ(Ofrecidos().first(), "COD_EMPR:I");
  EXPECT_TRUE(Ofrecidos().contains("ACT_USUA:S"));
}

// Where the column text comes from depends on the query. One table with an alias prefixes the
// field name; a join takes the item at the same position of the select list, without its column
// alias, so that a criterion applies to UPPER(B.NOM_EMPL) itself.
TEST_F(TZVDBQbeTest, ColumnTextFollowsAliasOrSelectList) {
  Campo("COD_EMPL", FieldType::Float);
  Campo("NOM_EMPL", FieldType::String);
  datos_.SetCommandText(QStringLiteral("SELECT * FROM BI_EMPLE E"));
  // Called again after each change of the command text, so that the button analyses the new one.
  boton_.Inicializar(false);
  boton_.ArmarCampos();
  EXPECT_EQ(Ofrecidos(), QStringList({"E.COD_EMPL:I", "E.NOM_EMPL:S"}));

  datos_.SetCommandText(
      QStringLiteral("SELECT A.COD_EMPL, UPPER(B.NOM_EMPL) NOM_EMPL FROM NM_CONTR A, BI_EMPLE B"));
  boton_.Inicializar(false);
  boton_.ArmarCampos();
  EXPECT_EQ(Ofrecidos(), QStringList({"A.COD_EMPL:I", "UPPER(B.NOM_EMPL):S"}));

  // A select list shorter than the fields cannot be matched to them.
  datos_.SetCommandText(QStringLiteral("SELECT A.COD_EMPL FROM NM_CONTR A, BI_EMPLE B"));
  // One select item stands against two fields here, so there is no text for NOM_EMPL and the field
  // list is refused.
  boton_.Inicializar(false);
  EXPECT_THROW(boton_.ArmarCampos(), Exception);
}

TEST_F(TZVDBQbeTest, CriteriaOfThePreviousRunComeBack) {
  Campo("COD_EMPL", FieldType::Float);
  Campo("NOM_EMPL", FieldType::String);
  boton_.Inicializar(false);
  // The old list is in another order and has a qualifier the new one lacks. NOM_EMPL still gets
  // its value back, trimmed from "  JUAN% " to "JUAN%", while the blanks of COD_EMPL come back as
  // empty.
  boton_.gArCampos = {{"A.NOM_EMPL", "", "S", "  JUAN% "}, {"COD_EMPL", "", "I", "   "}};
  boton_.ArmarCampos();
  ASSERT_EQ(boton_.gArCampos.size(), 2);
  EXPECT_EQ(boton_.gArCampos[0].lStValoCampo, "");
  EXPECT_EQ(boton_.gArCampos[1].lStValoCampo, "JUAN%");
}

// ArmarCampos edits the exclusion list itself for CAS_CONT. While the field is visible its entry
// is removed, even if the owner had excluded it; once hidden, it is appended in upper case after
// "OTRO".
TEST_F(TZVDBQbeTest, ContractCaseFieldIsOfferedOnlyWhileVisible) {
  data::Field* casCont = Campo("CAS_CONT", FieldType::String);
  boton_.SetExcluirCampos({"cas_cont", "OTRO"});
  boton_.Inicializar(false);
  boton_.ArmarCampos();
  EXPECT_EQ(Ofrecidos(), QStringList{"CAS_CONT:S"});
  EXPECT_EQ(boton_.ExcluirCampos(), QStringList{"OTRO"});

  casCont->SetVisible(false);
  boton_.ArmarCampos();
  EXPECT_TRUE(Ofrecidos().isEmpty());
  EXPECT_EQ(boton_.ExcluirCampos(), QStringList({"OTRO", "CAS_CONT"}));
}

// The owner's handler runs before anything else in the click. Its exception leaves no dialog
// created and the button not yet initialised.
TEST_F(TZVDBQbeTest, AnErrorOfTheOwnersHandlerEndsTheClick) {
  Campo("COD_EMPL", FieldType::Float);
  Dialogo([](TZQBEModelo&) { return true; });
  boton_.SetOnClick(
      [](QObject*) { throw Exception(QStringLiteral("Fecha inicial inconsistente.")); });
  EXPECT_THROW(boton_.Click(), Exception);
  EXPECT_EQ(dialogos_, 0);
  EXPECT_FALSE(boton_.Inicializo());
}

// Pressed by the user, the button runs inside Qt's event loop, which cannot carry an exception.
TEST_F(TZVDBQbeTest, APressedButtonHandsItsErrorsToTheApplication) {
  Campo("COD_EMPL", FieldType::Float);
  Dialogo([](TZQBEModelo&) { return true; });
  boton_.SetOnClick(
      [](QObject*) { throw Exception(QStringLiteral("Fecha inicial inconsistente.")); });
  const auto presionar = [this] {
    // Queued, so that the click is delivered by processEvents and runs inside the event loop as a
    // real press would.
    QMetaObject::invokeMethod(&boton_, &QAbstractButton::click, Qt::QueuedConnection);
    QCoreApplication::processEvents();
  };

  test::RecordingDialogs dialogos;
  ui::Application::Instance().SetTitle(QStringLiteral("Orvane"));
  presionar();
  // Fatal, because the next lines read the first entry.
  ASSERT_EQ(dialogos.Seen().size(), 1u);
  EXPECT_EQ(dialogos.Seen()[0].text, "Fecha inicial inconsistente.");
  EXPECT_EQ(dialogos.Seen()[0].caption, "Orvane");
  EXPECT_EQ(dialogos.Seen()[0].icon, ui::MessageIcon::Error);

  QString recibido;
  // With a handler installed the error goes there and no further box appears, so the number of
  // boxes seen stays at 1 below.
  ui::Application::Instance().SetOnException([&](const std::exception& error) {
    recibido = dynamic_cast<const Exception&>(error).Message();
  });
  presionar();
  // The application object is shared and the handler refers to a local string, so it is removed
  // before the test ends.
  ui::Application::Instance().SetOnException({});
  EXPECT_EQ(recibido, "Fecha inicial inconsistente.");
  EXPECT_EQ(dialogos.Seen().size(), 1u);
  EXPECT_EQ(dialogos_, 0);
}

// The click initialises the button and remembers the original SQL before showing the dialog. A
// false result from the script is the cancel: the typed "5" is not kept and the command text is
// unchanged.
TEST_F(TZVDBQbeTest, CancellingTheDialogLeavesTheDatasetAlone) {
  Campo("COD_EMPL", FieldType::Float);
  QString propietario;
  Dialogo([&](TZQBEModelo& d) {
    propietario = d.FNameOwner;
    d.Criterios[0].Expresion = QStringLiteral("5");
    return false;
  });
  boton_.Click();
  EXPECT_EQ(dialogos_, 1);
  EXPECT_EQ(propietario, "TFrmEmpleados");
  EXPECT_TRUE(boton_.Inicializo());
  EXPECT_EQ(boton_.SQLOrig(), QStringList{"SELECT * FROM BI_EMPLE"});
  EXPECT_EQ(datos_.CommandText(), "SELECT * FROM BI_EMPLE");
  EXPECT_EQ(boton_.gArCampos[0].lStValoCampo, "");
}

// A client dataset without a provider refuses to open with a database error, which the button
// reports with the SQL it tried.
TEST_F(TZVDBQbeTest, WithoutCompanyTheCriteriaOpenTheirOwnWhere) {
  Campo("NOM_EMPL", FieldType::String);
  boton_.FCodEmpr = QStringLiteral("0");
  Dialogo([](TZQBEModelo& d) {
    d.Criterios[0].Expresion = QStringLiteral("ANA%");
    return true;
  });
  // The text is assigned before opening, so it can be checked even though the opening fails.
  EXPECT_THROW(boton_.Click(), Exception);
  const QString sql =
      QStringLiteral("SELECT * FROM BI_EMPLE where  (UPPER(NOM_EMPL) like UPPER('ANA%'))");
  EXPECT_EQ(datos_.CommandText(), sql);
  EXPECT_TRUE(boton_.MensajeError().endsWith("\rCriterio de Busqueda :\r" + sql));
  EXPECT_FALSE(datos_.Active());
}

// A dataset without a command text has no SQL to remember or extend. The condition 1=0 is
// therefore ignored and the row is still there, even with a company set.
TEST_F(TZVDBQbeTest, OtherDatasetsAreOnlyClosedAndReopened) {
  TablaLocal tabla;
  tabla.Open();
  boton_.SetDataset(&tabla);
  boton_.FCodEmpr = QStringLiteral("1");
  int preparaciones = 0;
  boton_.SetOnSetupParametros([&] { ++preparaciones; });
  boton_.Inicializar(false);
  EXPECT_TRUE(boton_.SQLOrig().isEmpty());
  boton_.Zquery(QStringLiteral(" AND 1=0"));
  boton_.ZqueryJoin(QStringLiteral(" AND 1=0"));
  EXPECT_TRUE(tabla.Active());
  // The Open above, then one reopening for Zquery and one for ZqueryJoin; the setup handler runs
  // only for the last two.
  EXPECT_EQ(tabla.aperturas, 3);
  EXPECT_EQ(preparaciones, 2);
  EXPECT_EQ(tabla.RecordCount(), 1);
}

// No factory is set in this test, and the click throws for lack of a dialog.
TEST_F(TZVDBQbeTest, WithoutADialogTheClickSaysSo) { EXPECT_THROW(boton_.Click(), Exception); }

}  // namespace
}  // namespace orvane

#include "TZVDBQbe_test.moc"
