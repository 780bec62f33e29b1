// The developer log's files, its debug request and its debug menu.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "diagnostics/TnxDevLog.h"
#include "platform/rtl/exception.h"
#include "platform/ui/menu.h"
#include "recording_launcher.h"
#include "scoped_folders.h"

namespace orvane {
namespace {

// Returns an empty array for a file that cannot be opened as well as for an empty one, so
// existence is checked separately.
QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes an empty file, folder first, because QFile does not create missing folders. A failed
// ASSERT leaves only this helper; the calling test goes on.
void Crear(const QString& ruta) {
  QDir().mkpath(QFileInfo(ruta).path());
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Gives each test its own user folder, launcher and log. The log is declared last, so it is built
// after the other two and destroyed before them.
class TnxDevLogFilesTest : public ::testing::Test {
 protected:
  TnxDevLogFilesTest() { log_.SetEntorno(TTipoEntorno::teCliente); }

  QString Wrk(const QString& nombre) const { return folders_.UserFolder() + "Wrk/" + nombre; }

  test::ScopedFolders folders_;
  test::RecordingLauncher launcher_{{"xdg-open"}};
  TnxDevLog log_;
};

TEST_F(TnxDevLogFilesTest, SavingWritesTheWholeLogEachTime) {
  // The entry is dropped, not held back: after debug mode goes on there is still nothing to save.
  log_.Add("no se escribe").GuardarLog("PRUEBA");
  EXPECT_FALSE(QFileInfo::exists(Wrk("PRUEBA.log"))) << "debug mode off";
  log_.SetDebugMode(true);
  log_.GuardarLog("PRUEBA");
  EXPECT_FALSE(QFileInfo::exists(Wrk("PRUEBA.log"))) << "nothing to save";

  log_.Add("uno — ñ").GuardarLog(" PRUEBA ");
  EXPECT_EQ(log_.Archivo(), Wrk("PRUEBA.log"));
  const QByteArray primera = Leer(Wrk("PRUEBA.log"));
  EXPECT_TRUE(primera.startsWith("\xEF\xBB\xBF[CLI] ")) << "UTF-8 with a byte-order mark";
  // Skips the three bytes of the mark; the rest must equal the log in memory.
  EXPECT_EQ(primera.mid(3), log_.GetLog().toUtf8());
  EXPECT_TRUE(primera.endsWith("uno \xE2\x80\x94 \xC3\xB1\r\n"));

  log_.Add("dos").GuardarLog("");  // to the file already named
  const QByteArray segunda = Leer(Wrk("PRUEBA.log"));
  EXPECT_TRUE(segunda.startsWith(primera));
  EXPECT_TRUE(segunda.endsWith("dos\r\n"));
  // One date line plus the two entries.
  EXPECT_EQ(log_.Lineas().size(), 3) << "saving keeps the lines";

  // A bare file name goes to the per-user Tmp folder.
  TnxDevLog suelto;
  suelto.SetDebugMode(true);
  suelto.SetArchivo("suelto.log");
  suelto.Add("x").GuardarLog(QString());
  EXPECT_TRUE(QFileInfo::exists(folders_.UserFolder() + "Tmp/suelto.log"));
}

TEST_F(TnxDevLogFilesTest, ARequestFileSwitchesDebugOnOnce) {
  log_.CheckDebugRequest();
  EXPECT_FALSE(log_.DebugMode()) << "no file named yet";

  // Blanks are trimmed for the file name only; the program code keeps them.
  log_.setRutaArchivo("  NOMINA01 ");
  EXPECT_EQ(log_.CodPrograma(), "  NOMINA01 ");
  EXPECT_EQ(log_.Archivo(), Wrk("NOMINA01.log"));
  EXPECT_TRUE(QFileInfo(folders_.UserFolder() + "Wrk").isDir());

  log_.CheckDebugRequest();
  EXPECT_FALSE(log_.DebugMode());
  Crear(Wrk("NOMINA01.bgr"));
  // The request is the log's path with the extension .bgr. Finding it turns debug mode on and
  // deletes it, so switching debug off afterwards lasts.
  log_.CheckDebugRequest();
  EXPECT_TRUE(log_.DebugMode());
  EXPECT_FALSE(QFileInfo::exists(Wrk("NOMINA01.bgr")));
  log_.SetDebugMode(false);
  log_.CheckDebugRequest();
  EXPECT_FALSE(log_.DebugMode());

  // A dot in a folder name is not an extension, and in the file name only the part after the last
  // dot is replaced.
  EXPECT_EQ(TnxDevLog::CambiarExtension("/a.b/c", ".bgr"), "/a.b/c.bgr");
  EXPECT_EQ(TnxDevLog::CambiarExtension("/a/c.x.log", ".ERR"), "/a/c.x.ERR");
}

TEST_F(TnxDevLogFilesTest, ShowLogOpensTheSavedFile) {
  log_.setRutaArchivo("VER");
  // Neither this call, with debug off, nor the next, with debug on but nothing saved, may start a
  // program.
  log_.ShowLog();
  log_.SetDebugMode(true);
  log_.ShowLog();
  EXPECT_TRUE(launcher_.Launches().empty()) << "no file yet";
  log_.Add("x").GuardarLog("VER").ShowLog();
  ASSERT_EQ(launcher_.Launches().size(), 1u);
  EXPECT_EQ(launcher_.Launches()[0].arguments, QStringList{Wrk("VER.log")});
}

TEST_F(TnxDevLogFilesTest, DebugMenu) {
  ui::MainMenu menu;
  log_.ConfigurarMenuDebug(&menu);
  ui::MenuItem* opciones = menu.Items().Find("Opciones");
  ASSERT_NE(opciones, nullptr);
  ASSERT_EQ(opciones->Count(), 2);
  ui::MenuItem* debug = opciones->Items(0);
  ui::MenuItem* archivo = opciones->Items(1);
  EXPECT_EQ(debug->Caption(), "Debug");
  EXPECT_EQ(archivo->Caption(), "Log File");

  EXPECT_FALSE(debug->Checked());
  // One click changes both the check mark and the log's debug mode, and they must stay in step.
  debug->Click();
  EXPECT_TRUE(debug->Checked());
  EXPECT_TRUE(log_.DebugMode());
  debug->Click();
  EXPECT_FALSE(log_.DebugMode());

  log_.SetCodPrograma("MENU");
  // Caught by hand instead of with EXPECT_THROW, so that the message can be compared too.
  try {
    archivo->Click();
    ADD_FAILURE() << "no log file exists";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "No se ha definido nombre de archivo o no existe archivo en la ruta especificada");
  }
  // Without a file of its own the log finds the program's log file.
  Crear(Wrk("MENU.log"));
  // Debug mode was switched off above, so opening the file from the menu does not depend on it.
  // The path comes from the program code: MENU gives Wrk/MENU.log.
  archivo->Click();
  ASSERT_EQ(launcher_.Launches().size(), 1u);
  EXPECT_EQ(launcher_.Launches()[0].arguments, QStringList{Wrk("MENU.log")});
}

}  // namespace
}  // namespace orvane
