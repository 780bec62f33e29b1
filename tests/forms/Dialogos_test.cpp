// The about box, the linked libraries and the single-instance guard.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "forms/TDlgDependInfo.h"
#include "forms/TFrmGnAcerc.h"
#include "forms/TPBJustOne.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "support/gui_application.h"
#include "ventanas.h"

namespace orvane {
namespace {

class DialogosTest : public ::testing::Test {
 protected:
  // Widgets cannot be created before the application object exists, so it is ensured once, ahead
  // of the first test.
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }
};

// Finds the label by its object name anywhere below w; nombre must match one exactly, including
// its case.
QString Texto(QWidget& w, const char* nombre) {
  return w.findChild<QLabel*>(QString::fromLatin1(nombre))->text();
}

TEST_F(DialogosTest, AboutBoxShowsTheTitleAfterTheLastDashAndTheSystem) {
  TFrmGnAcerc acerca;
  acerca.PGn_Acercade(QStringLiteral("Orvane - Nómina - Reporte"), QStringLiteral("ZPelcora"),
                      QStringLiteral("05/03/2026"), QStringLiteral("1.0.0"),
                      QStringLiteral("01/02/2026"), QStringLiteral("2.3.4"));
  // Called directly, so the labels are filled without putting the window on screen.
  acerca.FormShow();
  EXPECT_EQ(acerca.windowTitle(), QStringLiteral("Acerca de ORVANE"));
  // Of "Orvane - Nómina - Reporte" only the part after the last dash is left.
  EXPECT_EQ(Texto(acerca, "LblCaption"), QStringLiteral("Reporte"));
  EXPECT_EQ(Texto(acerca, "lblArchivo"), QStringLiteral("ZPelcora"));
  EXPECT_EQ(Texto(acerca, "LblFechaCliente"), QStringLiteral("05/03/2026"));
  EXPECT_EQ(Texto(acerca, "nVersionServidor"), QStringLiteral("2.3.4"));
  EXPECT_TRUE(Texto(acerca, "LblMemoriaTotal").endsWith(QStringLiteral(" KB")));
  EXPECT_TRUE(Texto(acerca, "LblMemoriaUsada").endsWith(QStringLiteral(" %")));
  EXPECT_TRUE(Texto(acerca, "lblLibre").endsWith(QStringLiteral(" MB libres")));
  EXPECT_TRUE(Texto(acerca, "LblCprght").contains(QString::number(QDate::currentDate().year())));

  const TMemoriaSistema m = LeerMemoriaSistema();
  EXPECT_GT(m.TotalKB, 0);
  EXPECT_GE(m.PorcentajeUso, 0);
  EXPECT_LE(m.PorcentajeUso, 100);
  EXPECT_GT(EspacioLibreMB(QDir::tempPath()), 0);

  // Without a file name the title stays empty and the program's path shows.
  TFrmGnAcerc sinArchivo;
  sinArchivo.PGn_Acercade(QStringLiteral("Nómina - Reporte"), QString(), {}, {}, {}, {});
  sinArchivo.FormShow();
  // The title passed in has a dash too; it is the empty file name that keeps the caption blank.
  EXPECT_TRUE(Texto(sinArchivo, "LblCaption").isEmpty());
  EXPECT_EQ(Texto(sinArchivo, "lblArchivo"), QCoreApplication::applicationFilePath().toLower());
}

TEST_F(DialogosTest, VersionStringsAreReadFromOurFiles) {
  const TEXEVersionData v =
      LeerVersionArchivo(test::LibreriaConstruida(QStringLiteral("libCPelcora.so")));
  EXPECT_EQ(v.CompanyName, QStringLiteral("Nexamark"));
  EXPECT_EQ(v.FileDescription, QStringLiteral("Nómina - Reporte de Costos y Gastos"));
  EXPECT_EQ(v.FileVersion, QStringLiteral("1.0.0"));
  EXPECT_EQ(v.InternalName, QStringLiteral("CPelcora"));
  EXPECT_EQ(v.OriginalFilename, QStringLiteral("libCPelcora.so"));
  EXPECT_EQ(v.ProductName, QStringLiteral("Orvane"));
  EXPECT_TRUE(v.Comments.isEmpty());
  // The date does not come from the version strings: the foreign file below has none and still
  // gets one.
  EXPECT_FALSE(v.DateModified.isEmpty());

  // A file of someone else carries none; one that is not there cannot be read.
  QTemporaryDir dir;
  const QString ajeno = dir.filePath(QStringLiteral("ajeno.so"));
  QFile f(ajeno);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Split in two because a hexadecimal escape takes as many digits as follow: in one literal, the
  // E of ELF would be read as part of \x7f.
  f.write(
      "\x7f"
      "ELF no es un ELF de verdad");
  // Closing flushes the bytes to disk before the file is read back.
  f.close();
  const TEXEVersionData nada = LeerVersionArchivo(ajeno);
  EXPECT_TRUE(nada.FileVersion.isEmpty());
  EXPECT_FALSE(nada.DateModified.isEmpty());
  // Only a missing file raises; one without readable version strings just gives empty fields.
  EXPECT_THROW(LeerVersionArchivo(dir.filePath(QStringLiteral("falta.so"))), InOutError);
}

TEST_F(DialogosTest, LinkedLibrariesAreThoseTheLoaderFinds) {
  // The error library, once loaded, is found by its name as the module finds it.
  const QString ruta = test::LibreriaConstruida(QStringLiteral("libQelError.so"));
  // RTLD_NOW resolves the symbols while loading, so a library with undefined ones fails at the
  // assertion below and not later in the test.
  void* qel = dlopen(ruta.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(qel, nullptr) << dlerror();
  const TDependInfo error = TDlgDependInfo::getLibraryInfo(QStringLiteral("libQelError.so"));
  EXPECT_EQ(error.FileName, QStringLiteral("libQelError.so"));
  EXPECT_EQ(error.Ruta, QFileInfo(ruta).absolutePath());
  EXPECT_EQ(error.Version, QStringLiteral("1.0.0"));
  const TDependInfo qt = TDlgDependInfo::getLibraryInfo(QStringLiteral("libQt6Core.so.6"));
  EXPECT_FALSE(qt.Ruta.isEmpty());
  // Not ours: no version strings, the version of the file's name.
  EXPECT_TRUE(qt.Version.startsWith(QStringLiteral("6."))) << qt.Version.toStdString();
  // A library that cannot be found gives an empty record and no exception.
  const TDependInfo falta = TDlgDependInfo::getLibraryInfo(QStringLiteral("libNoExiste.so"));
  EXPECT_TRUE(falta.FileName.isEmpty());
  EXPECT_TRUE(falta.Ruta.isEmpty());

  TDlgDependInfo dlg;
  dlg.MostrarInfoDependencias();
  data::ClientDataSet* cds = dlg.cdsMain();
  QStringList nombres;
  for (cds->First(); !cds->Eof(); cds->Next()) {
    nombres << cds->FieldByName(QStringLiteral("LIB_NOMB"))->AsString();
  }
  EXPECT_TRUE(nombres.contains(QStringLiteral("libQelError.so")));
  EXPECT_TRUE(nombres.contains(QStringLiteral("libQt6Widgets.so.6")));
  EXPECT_FALSE(nombres.contains(QStringLiteral("libQelNota.so"))) << "not built: no row";
  // The label belongs to the field and not to a row, so it can be read with the cursor already at
  // the end.
  EXPECT_EQ(cds->FieldByName(QStringLiteral("LIB_FILE"))->DisplayLabel(), QStringLiteral("Ruta"));
  // The handle is kept until here because libQelError.so must still be loaded when the dialog
  // collects its rows.
  dlclose(qel);
}

TEST_F(DialogosTest, TheThirdWindowBringsAnotherForwardAndEnds) {
  QTemporaryDir carpeta;
  // A new folder makes the count start from nothing, whatever other windows have left elsewhere.
  TPBJustOne::SetCarpeta(carpeta.path());
  int fines = 0;
  // Counts the requests to end the process, so the test can run on past the third window.
  TPBJustOne::SetFinProceso([&] { ++fines; });
  const QString titulo = QStringLiteral("Nómina - Reporte de Costos y Gastos");
  QWidget primera, segunda, tercera, otra;
  // Minimised so that being brought forward leaves a visible change to wait for.
  primera.showMinimized();
  auto* g1 = new TPBJustOne(&primera, titulo, QStringLiteral("orvane-menu"));
  auto* g2 = new TPBJustOne(&segunda, titulo, QStringLiteral("orvane-menu"));
  EXPECT_EQ(g1->Instancias(), 1);
  EXPECT_EQ(g2->Instancias(), 2);
  EXPECT_EQ(fines, 0) << "two windows may be open";
  // Another caption counts apart.
  auto* g4 = new TPBJustOne(&otra, QStringLiteral("Otro programa"), QStringLiteral("orvane-menu"));
  EXPECT_EQ(g4->Instancias(), 1);

  auto* g3 = new TPBJustOne(&tercera, titulo, QStringLiteral("orvane-menu"));
  EXPECT_EQ(g3->Instancias(), 3);
  EXPECT_EQ(fines, 1);
  // The window state changes through the event loop, so this keeps processing events for up to
  // five seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !primera.isMinimized(); }, 5000))
      << "the first window came to the front";

  // A window that ended leaves its place: the next one is the second again.
  delete g2;
  auto* g5 = new TPBJustOne(&segunda, titulo, QStringLiteral("orvane-menu"));
  EXPECT_EQ(g5->Instancias(), 2);
  EXPECT_EQ(fines, 1);
  // Both settings are static and outlive the test. The handler refers to the local fines and the
  // folder is about to be deleted, so neither may stay set.
  TPBJustOne::SetFinProceso({});
  TPBJustOne::SetCarpeta(QString());
}

}  // namespace
}  // namespace orvane
