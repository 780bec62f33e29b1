// The notes window and the notes button on the real server (SQLite): which notes apply, new
// notes and their numbers, the alert rules, the save checks, deleting, files and employees.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "components/TZNavegador.h"
#include "components/TZvCmbCodigo.h"
#include "notes/FieldControls.h"
#include "notes/TFrmNotas.h"
#include "notes/TZNotas.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "recording_dialogs.h"
#include "recording_launcher.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "support/gui_application.h"
#include "test_server.h"

namespace orvane {
namespace {

using data::FieldType;

// Drives the notes window without a user: Script takes the place of its modal part, preguntas_
// records its questions and respuestas_ answers them. The server and its notes last for the whole
// suite, so tests that save notes use form names of their own to keep numbers and counts
// independent.
class NotesWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnsureGuiApplication();
    server_ = new test::TestServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // A question is kept as "title | text". Answers are taken from the front of respuestas_, and
    // an empty queue means yes, so a test that queues nothing agrees to everything.
    TFrmNotas::SetPreguntar([this](QWidget*, const QString& texto, const QString& titulo) {
      preguntas_ << titulo + QStringLiteral(" | ") + texto;
      return respuestas_.isEmpty() ? true : respuestas_.takeFirst();
    });
  }
  // These hooks are static and hold references to the fixture or to a test's locals, so they must
  // not survive the test.
  void TearDown() override {
    TFrmNotas::SetMostrar({});
    TFrmNotas::SetPreguntar({});
    TFrmNotas::SetElegirArchivo({});
  }

  // Logs each user in on first use and hands out the same connection afterwards. The key is
  // case-sensitive, so "nomina" and "NOMINA" would be two logins; callers pass upper case.
  VDCOMConnection& As(const QString& user) {
    auto& cnx = connections_[user];
    if (!cnx) {
      cnx = std::make_unique<VDCOMConnection>();
      test::LoginAs(*cnx, *server_, user);
    }
    return *cnx;
  }
  // Runs the window's modal part as the script says.
  void Script(std::function<void(TFrmNotas&)> script) {
    // The script is copied into the hook, but what it captures by reference must still be alive
    // when the window is shown.
    TFrmNotas::SetMostrar([script](TFrmNotas* v) { script(*v); });
  }
  // Reads as ADMIN, so private notes of other users are missing from the rows and from the counts.
  std::vector<VariantList> ServerRows(const QString& sql) {
    return As(QStringLiteral("ADMIN"))
        .ProviderOpenAll({QStringLiteral("DtsPTemporal"), sql, {}})
        .rows;
  }
  // Walks the whole dataset and leaves it at the end; a caller that needs a particular record has
  // to move there again.
  static QList<int> Numbers(data::DataSet* ds) {
    QList<int> n;
    for (ds->First(); !ds->Eof(); ds->Next())
      n << ds->FieldByName(QStringLiteral("RMT_NOTA"))->AsInteger();
    return n;
  }
  // A null is spelled out as "<null>" so that it cannot be mistaken for an empty or blank text,
  // both of which give "".
  static QString Value(data::DataSet* ds, const char* field) {
    const data::Field* f = ds->FieldByName(QLatin1String(field));
    return f->IsNull() ? QStringLiteral("<null>") : f->AsString().trimmed();
  }
  // A saved note of the user, made through the window.
  int NewNote(const QString& user, const QString& form, const QString& topic,
              const QString& field = QString()) {
    int number = 0;
    // The number is read after Post, when the saved note has it, and reaches the caller through
    // the captured local.
    Script([&](TFrmNotas& v) {
      v.QryGnNotas()->Insert();
      v.QryGnNotas()->FieldByName(QStringLiteral("TEM_NOTA"))->SetAsString(topic);
      v.QryGnNotas()->Post();
      number = v.RmtNota();
    });
    TFrmNotas w;
    // The script runs inside this call, so number is set when it returns. With no field the note
    // belongs to the window and the topic is empty; with one, the topic is "T". It replaces any
    // script set before, so tests set their own afterwards.
    w.PGenerarNotas(nullptr, &As(user), user, form, QStringLiteral("Ventana"), field,
                    QStringLiteral("Campo"), field.isEmpty() ? QString() : QStringLiteral("T"));
    return number;
  }
  // Adds the file to the window's current note; the note must already be saved or selected by the
  // caller.
  void AddFile(TFrmNotas& v, const QString& path, const QString& description) {
    v.QryGnNfile()->Insert();
    v.QryGnNfile()->FieldByName(QStringLiteral("RUT_FILE"))->SetText(path);
    v.QryGnNfile()->FieldByName(QStringLiteral("DES_FILE"))->SetAsString(description);
    v.QryGnNfile()->Post();
  }

  static test::TestServer* server_;
  // The connections end with each test's fixture, before TearDownTestSuite deletes the server they
  // talk to.
  std::map<QString, std::unique_ptr<VDCOMConnection>> connections_;
  test::RecordingDialogs dialogs_;
  QStringList preguntas_;
  QList<bool> respuestas_;
};

test::TestServer* NotesWindowTest::server_ = nullptr;

// The demo notes of FrmPelcora: 1, ADMIN's generic note of the window; 2, NOMINA's private note
// of COD_CONT = 1.
TEST_F(NotesWindowTest, OwnAndGenericNotesApplyButNotOthersPrivateOnes) {
  // Each row names a user, a field and a topic, and the note numbers the window must list for
  // them; an empty field asks for the notes of the window itself.
  struct Case {
    const char* user;
    const char* field;
    const char* topic;
    QList<int> notes;
  } cases[] = {
      {"ADMIN", "", "", {1}},
      {"CONSULTA", "", "", {1}},
      {"NOMINA", "", "", {1}},  // a window's notes never include a field's
      {"NOMINA", "COD_CONT", "1", {2}},
      {"nomina", "cod_cont", "%", {2}},  // patterns, in any letter case
      {"ADMIN", "COD_CONT", "1", {}},
      {"NOMINA", "COD_CONT", "2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.user, c.field, c.topic).toStdString());
    const QString user = QString::fromLatin1(c.user);
    // The list and caption are copied out while the window is shown, since its dataset is closed
    // again when PGenerarNotas returns.
    QList<int> shown;
    QString caption;
    Script([&](TFrmNotas& v) {
      shown = Numbers(v.QryGnNotas());
      caption = v.windowTitle();
    });
    TFrmNotas w;
    // The login is always in upper case while the window gets the name as the case writes it. For
    // "nomina" the window must therefore match the author's name regardless of case.
    w.PGenerarNotas(nullptr, &As(user.toUpper()), user, QStringLiteral("FrmPelcora"),
                    QStringLiteral("Costos"), QString::fromLatin1(c.field), QStringLiteral("Tipo"),
                    QString::fromLatin1(c.topic));
    EXPECT_EQ(shown, c.notes);
    // With a field, the caption is title, field title and topic joined by dashes: for COD_CONT and
    // 1 it is "Costos-Tipo-1". Without one it is just "Costos".
    EXPECT_EQ(caption, *c.field ? QStringLiteral("Costos-Tipo-") + QString::fromLatin1(c.topic)
                                : QStringLiteral("Costos"));
    EXPECT_FALSE(w.QryGnNotas()->Active());
    // The existence check must agree with the list: true exactly when the case expects at least
    // one note.
    TFrmNotas existe;
    EXPECT_EQ(
        existe.PExistenNotas(nullptr, &As(user.toUpper()), user, QStringLiteral("FrmPelcora"),
                             QString::fromLatin1(c.field), QString::fromLatin1(c.topic), QString()),
        !c.notes.isEmpty());
  }
}

TEST_F(NotesWindowTest, NewNotesTakeTheirDefaultsAndTheFormsNextNumber) {
  QStringList defaults;
  Script([&](TFrmNotas& v) {
    v.QryGnNotas()->Insert();
    // The values are read between Insert and Post, so they are what a new note starts with, before
    // any save rule has run.
    for (const char* f : {"ALE_NOTA", "MOS_NOTA", "CUM_ALER", "COR_ALER", "PRI_ALER", "FEC_ALER",
                          "TIP_ALER", "USU_NOTA", "USU_ALTE", "FOR_NOTA", "CAM_NOTA", "TEM_NOTA",
                          "CON_CAMP", "ACT_USUA", "ACT_ESTA"}) {
      defaults << QLatin1String(f) + u'=' + Value(v.QryGnNotas(), f);
    }
    EXPECT_FALSE(v.QryGnNotas()->FieldByName(QStringLiteral("FEC_NOTA"))->IsNull());
    v.QryGnNotas()->Post();
    // FrmNumeros has no notes before this test, so the first saved one gets 1.
    EXPECT_EQ(v.RmtNota(), 1);
    EXPECT_TRUE(v.gBoModificado);
  });
  TFrmNotas w;
  w.PGenerarNotas(nullptr, &As(QStringLiteral("NOMINA")), QStringLiteral("NOMINA"),
                  QStringLiteral("FrmNumeros"), QStringLiteral("Números"),
                  QStringLiteral("COD_EMPL"), QStringLiteral("Empleado"), QStringLiteral("1234"));
  // The topic 1234 fills both TEM_NOTA and CON_CAMP, the field name goes to CAM_NOTA, and the note
  // starts private (TIP_ALER U) with its author as the alternate user. Priority and due date stay
  // null because no alert is set.
  EXPECT_EQ(defaults.join(u' '),
            QStringLiteral("ALE_NOTA=N MOS_NOTA=S CUM_ALER=N COR_ALER=N PRI_ALER=<null> "
                           "FEC_ALER=<null> TIP_ALER=U USU_NOTA=NOMINA USU_ALTE=NOMINA "
                           "FOR_NOTA=FrmNumeros CAM_NOTA=COD_EMPL TEM_NOTA=1234 CON_CAMP=1234 "
                           "ACT_USUA=NOMINA ACT_ESTA=A"));
  // Across fields and users of the form.
  EXPECT_EQ(NewNote(QStringLiteral("ADMIN"), QStringLiteral("FrmNumeros"), QStringLiteral("b")), 2);
  EXPECT_EQ(NewNote(QStringLiteral("CONSULTA"), QStringLiteral("FrmNumeros"), QStringLiteral("c"),
                    QStringLiteral("COD_CONT")),
            3);
  // Three private notes were saved in this form, one for each user, but the count is made on
  // ADMIN's connection.
  EXPECT_EQ(ServerRows(QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS WHERE FOR_NOTA = "
                                      "'FrmNumeros' AND TIP_ALER = 'U'"))
                .at(0)
                .at(0)
                .ToInt(),
            1);  // ADMIN sees its own and none of the others' private notes
}

TEST_F(NotesWindowTest, TheAlertCheckBoxSetsAndClearsTheAlert) {
  Script([&](TFrmNotas& v) {
    data::DataSet* ds = v.QryGnNotas();
    ds->Insert();
    EXPECT_FALSE(v.ChkCorreo()->isEnabled());
    // Toggling goes through the check box, so the rule under test runs from the control and not
    // from a direct change of the field.
    v.ChkAlertas()->Toggle();
    EXPECT_EQ(Value(ds, "ALE_NOTA"), QStringLiteral("S"));
    // Turning the alert on proposes priority 1, which the combo shows as Media, and leaves the due
    // date for the user to give.
    EXPECT_EQ(Value(ds, "PRI_ALER"), QStringLiteral("1"));
    EXPECT_EQ(v.CmbPrioridad()->currentText(), QStringLiteral("Media"));
    // The three flags are joined to compare them at once: SNN means shown, not fulfilled and no
    // mail.
    EXPECT_EQ(Value(ds, "MOS_NOTA") + Value(ds, "CUM_ALER") + Value(ds, "COR_ALER"),
              QStringLiteral("SNN"));
    for (QWidget* w : std::initializer_list<QWidget*>{
             v.ChkCumplida(), v.ChkMostrar(), v.ChkCorreo(), v.EdtFecha(), v.CmbPrioridad()}) {
      EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
    // The date, the fulfilled flag and the mail flag are set first so that switching the alert off
    // has something to clear.
    ds->FieldByName(QStringLiteral("FEC_ALER"))->SetAsDateTime(rtl::Now() + 3);
    v.ChkCumplida()->Toggle();
    v.ChkCorreo()->Toggle();
    v.ChkAlertas()->Toggle();
    EXPECT_EQ(Value(ds, "ALE_NOTA"), QStringLiteral("N"));
    EXPECT_EQ(Value(ds, "FEC_ALER") + Value(ds, "PRI_ALER"), QStringLiteral("<null><null>"));
    // MOS_NOTA falls to N too, although a new note starts with S: switching an alert off does not
    // restore the defaults of a new note.
    EXPECT_EQ(Value(ds, "MOS_NOTA") + Value(ds, "CUM_ALER") + Value(ds, "COR_ALER"),
              QStringLiteral("NNN"));
    EXPECT_EQ(v.CmbPrioridad()->currentIndex(), -1);
    EXPECT_FALSE(v.ChkCorreo()->isEnabled());
    EXPECT_FALSE(v.EdtFecha()->isEnabled());
    // The note is dropped without saving, so FrmAlertas stays empty on the server.
    ds->Cancel();
  });
  TFrmNotas w;
  w.PGenerarNotas(nullptr, &As(QStringLiteral("ADMIN")), QStringLiteral("ADMIN"),
                  QStringLiteral("FrmAlertas"), QStringLiteral("Alertas"), QString(), QString(),
                  QString());
}

TEST_F(NotesWindowTest, EachSaveRefusalHasItsMessage) {
  // Each fill spoils a single thing in a note that could otherwise be saved, and message is the
  // exact text Post must raise for it.
  struct Case {
    const char* what;
    std::function<void(data::DataSet*)> fill;
    const char* message;
  } cases[] = {
      {"alert with a priority and no due date",
       [](data::DataSet* ds) {
         // FEC_ALER is not touched: a new note starts with it null, which is what this case needs.
         ds->FieldByName(QStringLiteral("ALE_NOTA"))->SetAsString(QStringLiteral("S"));
         ds->FieldByName(QStringLiteral("PRI_ALER"))->SetAsString(QStringLiteral("0"));
       },
       "No Existe Fecha de Control Para Cumplimiento de Alerta!!"},
      {"alert with a due date and no priority",
       [](data::DataSet* ds) {
         ds->FieldByName(QStringLiteral("ALE_NOTA"))->SetAsString(QStringLiteral("S"));
         ds->FieldByName(QStringLiteral("FEC_ALER"))->SetAsDateTime(rtl::Now());
         // The priority is cleared explicitly, so the case does not depend on what a new note or
         // an alert starts with.
         ds->FieldByName(QStringLiteral("PRI_ALER"))->Clear();
       },
       "No Existe Prioridad de Alerta!!"},
      {"no topic", [](data::DataSet* ds) { ds->FieldByName(QStringLiteral("TEM_NOTA"))->Clear(); },
       "No Existe Tema/Objeto de NOTA/ALERTA!!!"},
      {"a topic of blanks",
       [](data::DataSet* ds) {
         // A topic of three blanks is not null, yet it must be refused like a missing one.
         ds->FieldByName(QStringLiteral("TEM_NOTA"))->SetAsString(QStringLiteral("   "));
       },
       "No Existe Tema/Objeto de NOTA/ALERTA!!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script([&](TFrmNotas& v) {
      data::DataSet* ds = v.QryGnNotas();
      ds->Insert();
      // The valid topic goes in before fill, so the topic cases can still remove it and the alert
      // cases are refused for the alert alone.
      ds->FieldByName(QStringLiteral("TEM_NOTA"))->SetAsString(QStringLiteral("Tema"));
      c.fill(ds);
      try {
        ds->Post();
        ADD_FAILURE() << "saved";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
      }
      // A refused save keeps the note in Insert with its contents, so the user can correct it;
      // cancelling is then needed to leave the record.
      EXPECT_EQ(ds->State(), data::DataSetState::Insert);
      ds->Cancel();
      EXPECT_FALSE(v.gBoModificado);
    });
    TFrmNotas w;
    w.PGenerarNotas(nullptr, &As(QStringLiteral("ADMIN")), QStringLiteral("ADMIN"),
                    QStringLiteral("FrmRechazos"), QStringLiteral("Rechazos"), QString(), QString(),
                    QString());
  }
  // FrmRechazos must be empty on the server as well. Reading as ADMIN is enough, because ADMIN is
  // the author of each attempt.
  EXPECT_TRUE(
      ServerRows(QStringLiteral("SELECT 1 FROM GN_NOTAS WHERE FOR_NOTA = 'FrmRechazos'")).empty());
}

TEST_F(NotesWindowTest, DeletingANoteWithFilesAsksTwiceAndRemovesEverything) {
  const QString form = QStringLiteral("FrmBorrar");
  const int number = NewNote(QStringLiteral("ADMIN"), form, QStringLiteral("Con archivos"));
  // The files are added in a second opening of the window, on the note that NewNote has already
  // saved.
  Script([&](TFrmNotas& v) {
    AddFile(v, QStringLiteral("/srv/a.pdf"), QStringLiteral("Uno"));
    AddFile(v, QStringLiteral("/srv/b.pdf"), QStringLiteral("Dos"));
  });
  {
    TFrmNotas w;
    w.PGenerarNotas(nullptr, &As(QStringLiteral("ADMIN")), QStringLiteral("ADMIN"), form,
                    QStringLiteral("Borrar"), QString(), QString(), QString());
  }
  const QString files =
      QStringLiteral("SELECT COUNT(*) FROM GN_NFILE WHERE FOR_NOTA = 'FrmBorrar' AND RMT_NOTA = %1")
          .arg(number);
  const QString notes =
      QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS WHERE FOR_NOTA = 'FrmBorrar'");
  ASSERT_EQ(ServerRows(files).at(0).at(0).ToInt(), 2);

  // The cases run in order on the same note: refusing the first question or the second must leave
  // 1 note and 2 files for the next case, and only the last, with two yeses, removes them all.
  struct Case {
    QList<bool> answers;
    int questions, notesLeft, filesLeft;
  } cases[] = {{{false}, 1, 1, 2}, {{true, false}, 2, 1, 2}, {{true, true}, 2, 0, 0}};
  for (const Case& c : cases) {
    // Both lists are reset for each case, since a leftover answer or question would shift the ones
    // that follow.
    respuestas_ = c.answers;
    preguntas_.clear();
    // It starts as true so that the refused cases prove that the script ran and found the flag
    // false.
    bool modified = true;
    Script([&](TFrmNotas& v) {
      // A refusal leaves the click through AbortError. It is swallowed here so that the flag can
      // still be read afterwards.
      try {
        v.NavNotas()->BtnClick(ui::NavigateBtn::Delete);
      } catch (const AbortError&) {
      }
      modified = v.gBoModificado;
    });
    TFrmNotas w;
    w.PGenerarNotas(nullptr, &As(QStringLiteral("ADMIN")), QStringLiteral("ADMIN"), form,
                    QStringLiteral("Borrar"), QString(), QString(), QString());
    EXPECT_EQ(preguntas_.size(), c.questions);
    EXPECT_EQ(preguntas_.value(0), QStringLiteral("Borrar | Desea Eliminar el Registro?"));
    if (c.questions > 1) {
      EXPECT_EQ(preguntas_.value(1),
                QStringLiteral("Borrar | La nota seleccionada contiene archivos asociados que "
                               "serán eliminados.\nDesea continuar?"));
    }
    EXPECT_EQ(ServerRows(notes).at(0).at(0).ToInt(), c.notesLeft);
    EXPECT_EQ(ServerRows(files).at(0).at(0).ToInt(), c.filesLeft);
    // The window counts as modified only when the note was really deleted, which here is the case
    // with 0 notes left.
    EXPECT_EQ(modified, c.notesLeft == 0);
  }
}

TEST_F(NotesWindowTest, FilesAreBrowsedCheckedOpenedAndDeletedAtOnce) {
  const QString form = QStringLiteral("FrmArchivos");
  NewNote(QStringLiteral("ADMIN"), form, QStringLiteral("Archivos"));
  QTemporaryDir dir;
  const QString existing = dir.filePath(QStringLiteral("contrato.pdf"));
  // The temporary QFile creates an empty file and closes it at the end of the statement; existence
  // is enough for the open button.
  QFile(existing).open(QIODevice::WriteOnly);
  // One slash and kLargoRuta - 1 letters make a path of exactly kLargoRuta characters, the longest
  // that must be accepted.
  const QString longest = QStringLiteral("/") + QString(TFrmNotas::kLargoRuta - 1, u'a');
  test::RecordingLauncher launcher({QStringLiteral("xdg-open")});

  QString pick;
  // The file chooser answers with whatever pick holds at the time of the click, so the script
  // changes the choice by assigning to it.
  TFrmNotas::SetElegirArchivo([&](QWidget*, const QString& title, const QString&) {
    EXPECT_EQ(title, QStringLiteral("Archivo a Adicionar"));
    return pick;
  });
  Script([&](TFrmNotas& v) {
    data::DataSet* files = v.QryGnNfile();
    // one character too many is refused, not cut into another file's name
    files->Insert();
    // One more letter makes the path kLargoRuta + 1 characters long.
    pick = longest + u'b';
    v.BtnBuscarArchivoClick();
    // Inside the script an ASSERT leaves only the lambda: the window then closes and the checks
    // after PGenerarNotas still run.
    ASSERT_FALSE(dialogs_.Seen().empty());
    EXPECT_EQ(dialogs_.Seen().back().caption, QStringLiteral("Notas Orvane"));
    EXPECT_TRUE(dialogs_.Seen().back().text.startsWith(
        QStringLiteral("Error al Eliminar la Especificación del Archivo: ")));
    EXPECT_TRUE(dialogs_.Seen().back().text.contains(QStringLiteral("250")));
    EXPECT_TRUE(files->FieldByName(QStringLiteral("RUT_FILE"))->IsNull());
    // The refused path leaves the same new row open, so the longest valid path is tried on it
    // without another Insert.
    pick = longest;
    v.BtnBuscarArchivoClick();
    files->FieldByName(QStringLiteral("DES_FILE"))->SetAsString(QStringLiteral("Larga"));
    files->Post();
    AddFile(v, existing, QStringLiteral("Contrato"));
    EXPECT_EQ(files->RecordCount(), 2);

    // The current row decides which file is opened, so each click is preceded by a Locate.
    ASSERT_TRUE(files->Locate(QStringLiteral("DES_FILE"), Variant(QStringLiteral("Contrato"))));
    v.BtnAbrirClick();
    ASSERT_EQ(launcher.Launches().size(), 1u);
    // The path must arrive as one whole argument of the launched program.
    EXPECT_EQ(launcher.Launches()[0].arguments, QStringList{existing});
    ASSERT_TRUE(files->Locate(QStringLiteral("DES_FILE"), Variant(QStringLiteral("Larga"))));
    v.BtnAbrirClick();  // no such file
    EXPECT_TRUE(
        dialogs_.Seen().back().text.startsWith(QStringLiteral("Error al Abrir el Archivo: ")));

    // deleting a row from the files' navigator needs no save
    dialogs_.SetAnswer(ui::ModalResult::Yes);
    // The row deleted is Larga, still current from the last Locate, so only Contrato remains. This
    // confirmation is answered through dialogs_, not through respuestas_.
    v.NavArchivos()->BtnClick(ui::NavigateBtn::Delete);
  });
  TFrmNotas w;
  w.PGenerarNotas(nullptr, &As(QStringLiteral("ADMIN")), QStringLiteral("ADMIN"), form,
                  QStringLiteral("Archivos"), QString(), QString(), QString());
  // Read back after the window has closed: one row left proves that both the saves and the
  // deletion reached the server.
  const auto rows =
      ServerRows(QStringLiteral("SELECT RUT_FILE FROM GN_NFILE WHERE FOR_NOTA = 'FrmArchivos'"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].ToString(), existing);
}

TEST_F(NotesWindowTest, PVerNotaTellsWhetherSomethingWasSaved) {
  const int number =
      NewNote(QStringLiteral("ADMIN"), QStringLiteral("FrmVer"), QStringLiteral("Ver"));
  Script([](TFrmNotas& v) { EXPECT_EQ(v.QryGnNotas()->RecordCount(), 1); });
  {
    TFrmNotas w;
    // The form is given in upper case although the note was saved under FrmVer, so the match must
    // ignore case. Looking without saving returns N.
    EXPECT_EQ(w.PVerNota(nullptr, &As(QStringLiteral("ADMIN")), QStringLiteral("ADMIN"),
                         QStringLiteral("FRMVER"), number),
              QStringLiteral("N"));
  }
  Script([](TFrmNotas& v) {
    v.QryGnNotas()->Edit();
    v.QryGnNotas()->FieldByName(QStringLiteral("DES_NOT2"))->SetAsString(QStringLiteral("visto"));
    v.QryGnNotas()->Post();
    // A new note is stored with ACT_ESTA A; saving a change turns it into M.
    EXPECT_EQ(Value(v.QryGnNotas(), "ACT_ESTA"), QStringLiteral("M"));
  });
  TFrmNotas w;
  // The Post made in the script is what turns the answer into S.
  EXPECT_EQ(w.PVerNota(nullptr, &As(QStringLiteral("ADMIN")), QStringLiteral("ADMIN"),
                       QStringLiteral("FRMVER"), number),
            QStringLiteral("S"));
  EXPECT_EQ(ServerRows(QStringLiteral("SELECT DES_NOT2, ACT_ESTA FROM GN_NOTAS WHERE FOR_NOTA = "
                                      "'FrmVer'"))
                .at(0)
                .at(0)
                .ToString(),
            QStringLiteral("visto"));
}

TEST_F(NotesWindowTest, EmployeesOfANoteShowTheirNames) {
  // The note's employee is expected to be the one with the smallest COD_EMPL of COD_EMPR 1, so the
  // name is looked up and not written into the test.
  const auto employee = ServerRows(QStringLiteral(
      "SELECT E.APE_EMPL, E.NOM_EMPL FROM BI_EMPLE E WHERE E.COD_EMPR = 1 AND E.COD_EMPL = "
      "(SELECT MIN(COD_EMPL) FROM BI_EMPLE WHERE COD_EMPR = 1)"));
  ASSERT_EQ(employee.size(), 1u);
  // The shown name is APE_EMPL, a space and NOM_EMPL, each trimmed before joining so that padding
  // does not end up in the middle.
  const QString expected =
      employee[0][0].ToString().trimmed() + u' ' + employee[0][1].ToString().trimmed();
  Script([&](TFrmNotas& v) {
    data::DataSet* people = v.QryGnConot();
    ASSERT_EQ(people->RecordCount(), 1);
    EXPECT_EQ(Value(people, "DtfNmbEmpleado"), expected);
    // no employee is added while the note itself is being edited
    v.QryGnNotas()->Edit();
    // The insert is stopped with AbortError before the employees' dataset changes state, so it is
    // still in Browse and needs no cancel.
    EXPECT_THROW(people->Insert(), AbortError);
    EXPECT_EQ(people->State(), data::DataSetState::Browse);
    v.QryGnNotas()->Cancel();
  });
  TFrmNotas w;
  // NOMINA with COD_CONT and 1 opens the private note 2, the one that has an employee.
  w.PGenerarNotas(nullptr, &As(QStringLiteral("NOMINA")), QStringLiteral("NOMINA"),
                  QStringLiteral("FrmPelcora"), QStringLiteral("Costos"),
                  QStringLiteral("COD_CONT"), QStringLiteral("Tipo"), QStringLiteral("1"));
}

// --- the notes button

TEST_F(NotesWindowTest, TheButtonsTopicIsTheFieldsValueByItsType) {
  // One record with a field of each type; the values in AppendRecord follow the order of the
  // definitions.
  data::ClientDataSet ds;
  ds.FieldDefs().Add(QStringLiteral("ENTERO"), FieldType::Integer);
  ds.FieldDefs().Add(QStringLiteral("CORTO"), FieldType::Smallint);
  ds.FieldDefs().Add(QStringLiteral("REAL"), FieldType::Float);
  ds.FieldDefs().Add(QStringLiteral("FECHA"), FieldType::DateTime);
  ds.FieldDefs().Add(QStringLiteral("TEXTO"), FieldType::String, 20);
  ds.FieldDefs().Add(QStringLiteral("LOGICO"), FieldType::Boolean);
  ds.CreateDataSet();
  // The fraction 0.5 is noon, so the expected text has to carry a time as well as a date.
  const rtl::DateTime when = rtl::EncodeDate(2026, 3, 14) + 0.5;
  ds.AppendRecord({Variant::FromInt32(1234), Variant::FromInt16(-7), Variant::FromDouble(12.25),
                   Variant::FromDate(when), Variant(QStringLiteral("abc")),
                   Variant::FromBool(true)});
  // Reals and dates are compared with the rtl's own formatting, which keeps the test independent
  // of the separators in use. A Boolean has no topic and gives an empty text.
  const std::pair<const char*, QString> cases[] = {
      {"ENTERO", QStringLiteral("1234")}, {"CORTO", QStringLiteral("-7")},
      {"REAL", rtl::FloatToStr(12.25)},   {"FECHA", rtl::DateTimeToStr(when)},
      {"TEXTO", QStringLiteral("abc")},   {"LOGICO", QString()},
  };
  for (const auto& [field, text] : cases) {
    EXPECT_EQ(TZNotas::TextoValor(ds.FieldByName(QLatin1String(field))), text) << field;
  }
}

TEST_F(NotesWindowTest, TheButtonChecksAfterTheDatasetsOwnHandlersAndMovesCleanly) {
  // Builds three rows with COD_CONT 5, 1 and null, and stops on the 5. The handlers are set after
  // this, so these moves are not recorded.
  auto make = [](data::ClientDataSet& ds) {
    ds.FieldDefs().Add(QStringLiteral("COD_CONT"), FieldType::Smallint);
    ds.CreateDataSet();
    for (const Variant& v : {Variant::FromInt16(5), Variant::FromInt16(1), Variant::Null()})
      ds.AppendRecord({v});
    ds.First();
  };
  data::ClientDataSet first, second;
  make(first);
  make(second);
  QStringList events;
  // Held by pointer so that it can be destroyed while both datasets are still in use.
  auto button = std::make_unique<TZNotas>();
  first.SetAfterPost([&](data::DataSet*) { events << QStringLiteral("post ") + button->Imagen(); });
  first.SetAfterScroll([&](data::DataSet*) { events << QStringLiteral("scroll"); });
  button->SetServidor(&As(QStringLiteral("NOMINA")));
  button->SetUsuario(QStringLiteral("NOMINA"));
  button->SetForma(QStringLiteral("FrmPelcora"));
  button->SetCampo(QStringLiteral("COD_CONT"));
  // The dataset is set last, once its own handlers are in place and the button has the user, form
  // and field it needs for a check.
  button->SetDataSet(&first);

  first.Next();  // COD_CONT 1: NOMINA's note
  EXPECT_EQ(button->Imagen(), QStringLiteral("NOTASB"));
  first.Next();  // Null: the picture stays
  EXPECT_EQ(button->Imagen(), QStringLiteral("NOTASB"));
  // Back on COD_CONT 5, which has no note, the picture returns to the plain one.
  first.First();
  EXPECT_EQ(button->Imagen(), QStringLiteral("NOTAS"));
  first.Next();
  first.Edit();
  first.Post();  // the dataset's own handler runs first, on the old picture
  // The four scrolls are Next, Next, First and Next. The post is recorded with NOTASB, the picture
  // the row with COD_CONT 1 already had before the check.
  EXPECT_EQ(events, (QStringList{"scroll", "scroll", "scroll", "scroll", "post NOTASB"}));

  // Moving to another dataset must give the first one back its own handlers and attach the button
  // to the second.
  button->SetDataSet(&second);
  events.clear();
  second.Next();
  // The second dataset has no handlers of its own, so nothing is recorded, yet the picture follows
  // its move from 5 to 1.
  EXPECT_TRUE(events.isEmpty());
  EXPECT_EQ(button->Imagen(), QStringLiteral("NOTASB"));
  second.First();
  first.Last();  // the first dataset still runs its own handler, and no longer the button's
  EXPECT_EQ(events, QStringList{"scroll"});
  EXPECT_EQ(button->Imagen(), QStringLiteral("NOTAS"));

  // From here first must not be posted: its AfterPost handler reads the picture through this
  // pointer.
  button.reset();  // a button gone before its dataset leaves nothing behind that fails
  second.Next();
  first.First();
  // One scroll is from first.Last before the button went and one from first.First after it, so the
  // dataset's own handler is still in place.
  EXPECT_EQ(events, (QStringList{"scroll", "scroll"}));
}

TEST_F(NotesWindowTest, AClickRunsTheHostsHandlerThenTheWindowThenThePicture) {
  QStringList order;
  TZNotas button;
  button.SetServidor(&As(QStringLiteral("ADMIN")));
  button.SetUsuario(QStringLiteral("ADMIN"));
  button.SetTituloForma(QStringLiteral("Costos"));
  // The host's handler notes the picture it sees, and the script notes the window's title, so the
  // list shows which of the two came first.
  button.SetOnClick([&](QObject*) { order << QStringLiteral("host ") + button.Imagen(); });
  Script([&](TFrmNotas& v) { order << v.windowTitle(); });
  // FrmPelcora has ADMIN's note 1 and must end with NOTASB; FrmSinNotas has none and must end with
  // NOTAS, which also shows that the picture is checked again after each click.
  struct Case {
    const char* form;
    const char* picture;
  } cases[] = {{"FrmPelcora", "NOTASB"}, {"FrmSinNotas", "NOTAS"}};
  for (const Case& c : cases) {
    order.clear();
    button.SetForma(QString::fromLatin1(c.form));
    button.Click();
    EXPECT_EQ(button.Imagen(), QString::fromLatin1(c.picture));
    EXPECT_EQ(order.size(), 2);
    EXPECT_TRUE(order.value(0).startsWith(QStringLiteral("host ")));
    EXPECT_EQ(order.value(1), QStringLiteral("Costos"));
  }
  // The form is still FrmSinNotas, the last of the cases.
  EXPECT_EQ(button.ExistenNotas(), false);
  button.SetForma(QStringLiteral("FrmPelcora"));
  EXPECT_TRUE(button.ExistenNotas());
  // With a field set, the topic comes from the dataset's current value, so a click without a
  // dataset must raise an error and not open the window.
  button.SetCampo(QStringLiteral("COD_CONT"));
  try {
    button.Click();
    ADD_FAILURE() << "opened without a dataset";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("La propiedad DataSet no ha sido asiganda."));
  }
}

}  // namespace
}  // namespace orvane
