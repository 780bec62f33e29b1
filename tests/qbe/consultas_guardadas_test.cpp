/*
 * Checks how the dialog keeps queries as .zqb ini files, one per query, in a folder named after
 * the second argument of the dialog's constructor. A test fills the criteria rows, saves with
 * NuevaConsulta, and then compares the history in memory with the files on disk. Criteria go to
 * section SQL under their column name, orderings to section ORDER under their position.
 * SetupConsultas rebuilds the history from the folder, so a test that writes its own files must
 * call it before it selects an entry by index.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "DialogoGuionado.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/ini_file.h"
#include "qt_printers.h"
#include "scoped_folders.h"

namespace orvane {
namespace {

using test::DialogoGuionado;

class ConsultasGuardadasTest : public testing::Test {
 protected:
  ConsultasGuardadasTest() { Preparar(dialogo_); }

  // The dialog as the button prepares it: three criteria rows, dates in yyyy/mm/dd.
  static void Preparar(TZQBEModelo& d) {
    d.FStFormatoFecha = QStringLiteral("yyyy/mm/dd");
    d.FStFormatoSesion = d.FStFormatoFecha;
    // The fields are description, expression, kind and column. The column text is also the key in
    // the saved file, so the second row is stored as A.COD_EMPL, qualifier included.
    d.Criterios = {{"Nombre", "", "S", "NOM_EMPL"},
                   {"Código", "", "I", "A.COD_EMPL"},
                   {"Ingreso", "", "D", "FEC_INGR"}};
    d.SetupConsultas();
  }

  // Takes the name without its extension. Root() is joined with no separator, so it has to end in
  // a slash.
  QString Archivo(const QString& nombre) const {
    return carpetas_.Root() + "Consultas/TFrmEmpleados/" + nombre + ".zqb";
  }

  // Keeps the order of the history, so comparing the result with a list checks the count and the
  // sorting too.
  QStringList Nombres() const {
    QStringList nombres;
    for (const TEntradaConsulta& entrada : dialogo_.Historial) {
      nombres.append(entrada.Nombre);
    }
    return nombres;
  }

  // Sets just the first two rows. The date row and the orderings keep what an earlier step left in
  // them and are saved along with the rest.
  void Guardar(const QString& nombre, const QString& codigo) {
    dialogo_.Criterios[0].Expresion = nombre;
    dialogo_.Criterios[1].Expresion = codigo;
    dialogo_.NuevaConsulta();
  }

  // Declared before the dialog so that the folders and the format settings are built first and
  // destroyed last; the dialog depends on both for its whole life.
  test::ScopedFolders carpetas_;
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  DialogoGuionado dialogo_{{}, QStringLiteral("TFrmEmpleados")};
};

TEST_F(ConsultasGuardadasTest, SavedQueryReloadsWithItsLineBreaksFlattened) {
  dialogo_.Criterios[0].Expresion = QStringLiteral("JUAN%");
  // An ini value has to fit on one line. The outer blanks and the final break are trimmed and the
  // run of two breaks becomes one space, which gives "> 100 AND A.COD_EMPL < 200".
  dialogo_.Criterios[1].Expresion = QStringLiteral("  > 100\r\n\r\nAND A.COD_EMPL < 200\n");
  dialogo_.Ordenamiento = {"NOM_EMPL - DESC", "A.COD_EMPL - ASC"};
  dialogo_.NuevaConsulta();
  EXPECT_EQ(Nombres(), QStringList{"SQL001"});

  rtl::IniFile archivo(Archivo("SQL001"));
  // The date row was left empty, so it gets no key at all rather than a key with an empty value.
  EXPECT_EQ(archivo.ReadSectionValues("SQL"),
            QStringList({"NOM_EMPL=JUAN%", "A.COD_EMPL=> 100 AND A.COD_EMPL < 200"}));
  EXPECT_EQ(archivo.ReadSectionValues("ORDER"),
            QStringList({"0=NOM_EMPL - DESC", "1=A.COD_EMPL - ASC"}));

  // The next time the dialog opens, the history lists it and a click loads it.
  DialogoGuionado otro({}, QStringLiteral("TFrmEmpleados"));
  Preparar(otro);
  ASSERT_EQ(otro.FConsultas, 1);
  // Fills the date row and the orderings with other values first, so that the test fails if
  // loading merges with the current state instead of replacing it.
  otro.Criterios[2].Expresion = QStringLiteral("2020/01/01");
  otro.Ordenamiento = {"FEC_INGR - ASC"};
  otro.SeleccionarConsulta(0);
  // Imagen is 1 for the entry that is loaded and 0 for the others.
  EXPECT_EQ(otro.Historial[0].Imagen, 1);
  EXPECT_EQ(otro.Criterios[0].Expresion, "JUAN%");
  EXPECT_EQ(otro.Criterios[1].Expresion, "> 100 AND A.COD_EMPL < 200");
  EXPECT_EQ(otro.Criterios[2].Expresion, "");  // no key for it in the file
  EXPECT_EQ(otro.Ordenamiento, QStringList({"NOM_EMPL - DESC", "A.COD_EMPL - ASC"}));
}

TEST_F(ConsultasGuardadasTest, SteppingStopsAtBothEnds) {
  Guardar("A%", "1");
  Guardar("B%", "2");
  Guardar("C%", "3");
  // Rebuilding the history also drops the focus, which the first step forward below relies on.
  dialogo_.SetupConsultas();
  ASSERT_EQ(Nombres(), QStringList({"SQL001", "SQL002", "SQL003"}));

  dialogo_.AnteriorSiguienteConsulta(true);  // nothing focused: the first
  EXPECT_EQ(dialogo_.ConsultaEnFoco, 0);
  EXPECT_EQ(dialogo_.Criterios[0].Expresion, "A%");
  // Already at index 0, so stepping back stays there and does not wrap round to the last query.
  dialogo_.AnteriorSiguienteConsulta(false);
  EXPECT_EQ(dialogo_.ConsultaEnFoco, 0);
  // Three steps from index 0 go 1, 2 and then 2 again, since index 2 is the last of the three
  // entries.
  dialogo_.AnteriorSiguienteConsulta(true);
  dialogo_.AnteriorSiguienteConsulta(true);
  dialogo_.AnteriorSiguienteConsulta(true);
  EXPECT_EQ(dialogo_.ConsultaEnFoco, 2);
  EXPECT_EQ(dialogo_.Criterios[0].Expresion, "C%");
  EXPECT_EQ(dialogo_.Historial[2].Imagen, 1);
  EXPECT_EQ(dialogo_.Historial[0].Imagen, 0);
}

TEST_F(ConsultasGuardadasTest, DeletingAMiddleQueryLeavesTheOthersUntouchedByTheNextOne) {
  Guardar("A%", "1");
  Guardar("B%", "2");
  // Saving does not empty the rows, so the name row still holds B% from the second Guardar, and
  // that is what SQL003 stores.
  dialogo_.Criterios[1].Expresion.clear();
  dialogo_.Criterios[2].Expresion = QStringLiteral("2021/05/05");
  dialogo_.NuevaConsulta();  // SQL003: NOM_EMPL and FEC_INGR

  // BorrarConsulta takes no index and works on the focused entry, so the selection has to come
  // first. Index 1 is SQL002.
  dialogo_.SeleccionarConsulta(1);
  dialogo_.BorrarConsulta();
  EXPECT_FALSE(QFile::exists(Archivo("SQL002")));
  EXPECT_EQ(Nombres(), QStringList({"SQL001", "SQL003"}));
  EXPECT_EQ(dialogo_.FConsultas, 2);

  // The new query takes the next free number; SQL003 keeps its own criteria.
  dialogo_.Criterios[0].Expresion = QStringLiteral("Z%");
  // Selecting SQL002 loaded its values into the rows, so each of the three is set again before the
  // next save.
  dialogo_.Criterios[1].Expresion = QStringLiteral("9");
  dialogo_.Criterios[2].Expresion.clear();
  dialogo_.NuevaConsulta();
  // Two entries were left, so a name made from the count plus one would be SQL003 and would
  // overwrite that file. The number has to follow the highest one in use.
  EXPECT_EQ(Nombres(), QStringList({"SQL001", "SQL003", "SQL004"}));
  EXPECT_EQ(rtl::IniFile(Archivo("SQL003")).ReadSectionValues("SQL"),
            QStringList({"NOM_EMPL=B%", "FEC_INGR=2021/05/05"}));
  EXPECT_EQ(rtl::IniFile(Archivo("SQL004")).ReadSectionValues("SQL"),
            QStringList({"NOM_EMPL=Z%", "A.COD_EMPL=9"}));

  // Deleting a query whose file is already gone keeps its entry.
  QFile::remove(Archivo("SQL001"));
  dialogo_.SeleccionarConsulta(0);
  dialogo_.BorrarConsulta();
  // Still SQL001, SQL003 and SQL004: an entry leaves the history only when its file could really
  // be deleted.
  EXPECT_EQ(Nombres().size(), 3);
}

TEST_F(ConsultasGuardadasTest, RenamingMovesTheFileOrFailsKeepingIt) {
  Guardar("A%", "1");
  Guardar("B%", "2");
  dialogo_.SeleccionarConsulta(0);
  dialogo_.RenombrarConsulta(0, QStringLiteral("  Gerentes "));
  EXPECT_EQ(dialogo_.Historial[0].Nombre, "Gerentes");
  // Selecting the entry had set this to 1; renaming it takes the loaded mark away.
  EXPECT_EQ(dialogo_.Historial[0].Imagen, 0);
  EXPECT_TRUE(QFile::exists(Archivo("Gerentes")));
  EXPECT_FALSE(QFile::exists(Archivo("SQL001")));

  // A caption left as it was renames nothing; a name that is taken, or a path, fails.
  dialogo_.RenombrarConsulta(0, QStringLiteral("Gerentes "));
  // Once trimmed, the caption equals the current name. It has to be recognised as unchanged before
  // the check for taken names, or the entry would collide with its own file.
  EXPECT_TRUE(QFile::exists(Archivo("Gerentes")));
  // A taken name, a path to the parent folder, an empty name and a path with a backslash. After
  // each failure both the entry and its file must be as before.
  for (const char* nombre : {"Gerentes", "../SQL002", "", "sub\\SQL002"}) {
    EXPECT_THROW(dialogo_.RenombrarConsulta(1, QString::fromLatin1(nombre)), InOutError) << nombre;
    EXPECT_EQ(dialogo_.Historial[1].Nombre, "SQL002");
    EXPECT_TRUE(QFile::exists(Archivo("SQL002")));
  }
  // This is where "../SQL002" would have put the file, one level above the folder of the dialog.
  EXPECT_FALSE(QFile::exists(carpetas_.Root() + "Consultas/SQL002.zqb"));

  // Reads the folder again to show that the names in memory and on disk agree after the failed
  // renames.
  dialogo_.SetupConsultas();
  EXPECT_EQ(Nombres(), QStringList({"Gerentes", "SQL002"}));
}

TEST_F(ConsultasGuardadasTest, AnOldDateMaskIsRewrittenToTheCurrentFormat) {
  QDir().mkpath(carpetas_.Root() + "Consultas/TFrmEmpleados");
  {
    // The inner scope destroys the ini object before the folder is listed and the file is read.
    rtl::IniFile archivo(Archivo("Vieja"));
    archivo.WriteString("SQL", "FEC_INGR", "dd/mm/yyyy");
    archivo.WriteString("SQL", "NOM_EMPL", "dd/mm/yyyy");  // not a date row: left alone
  }
  // Leaves an empty file with another extension, which the listing has to skip.
  QFile(carpetas_.Root() + "Consultas/TFrmEmpleados/notas.txt").open(QIODevice::WriteOnly);
  dialogo_.SetupConsultas();
  ASSERT_EQ(Nombres(), QStringList{"Vieja"});
  dialogo_.SeleccionarConsulta(0);
  EXPECT_EQ(dialogo_.Criterios[2].Expresion, "yyyy/mm/dd");
  EXPECT_EQ(dialogo_.Criterios[0].Expresion, "dd/mm/yyyy");
  // A new ini object reads the file from disk, so this shows that loading also wrote the new mask
  // back and did not just change the row.
  EXPECT_EQ(rtl::IniFile(Archivo("Vieja")).ReadString("SQL", "FEC_INGR", ""), "yyyy/mm/dd");
}

TEST_F(ConsultasGuardadasTest, AnUpperCaseExtensionIsLoadedRenamedAndDeleted) {
  QDir().mkpath(carpetas_.Root() + "Consultas/TFrmEmpleados");
  // Where the file system tells letter case apart, COPIADA.ZQB and COPIADA.zqb are two different
  // files. The dialog therefore has to work on the file it found, not on the entry's name plus a
  // lower-case extension.
  const QString mayusculas = carpetas_.Root() + "Consultas/TFrmEmpleados/COPIADA.ZQB";
  rtl::IniFile(mayusculas).WriteString("SQL", "NOM_EMPL", "PEDRO%");
  dialogo_.SetupConsultas();
  ASSERT_EQ(Nombres(), QStringList{"COPIADA"});
  dialogo_.SeleccionarConsulta(0);
  EXPECT_EQ(dialogo_.Criterios[0].Expresion, "PEDRO%");

  // A check for taken names that ignores case would find this very entry, so a change of case
  // alone must be let through. The extension becomes lower case on the way.
  dialogo_.RenombrarConsulta(0, QStringLiteral("copiada"));  // only the letter case changes
  EXPECT_FALSE(QFile::exists(mayusculas));
  ASSERT_TRUE(QFile::exists(Archivo("copiada")));
  dialogo_.RenombrarConsulta(0, QStringLiteral("Pedros"));
  ASSERT_TRUE(QFile::exists(Archivo("Pedros")));

  // Puts the upper-case file back beside Pedros.zqb. It sorts first, so index 0 below is COPIADA.
  rtl::IniFile(mayusculas).WriteString("SQL", "NOM_EMPL", "OTRA%");
  dialogo_.SetupConsultas();
  ASSERT_EQ(Nombres(), QStringList({"COPIADA", "Pedros"}));
  dialogo_.SeleccionarConsulta(0);
  dialogo_.BorrarConsulta();
  EXPECT_FALSE(QFile::exists(mayusculas));
  EXPECT_EQ(Nombres(), QStringList{"Pedros"});
}

TEST_F(ConsultasGuardadasTest, OnlyOrderingsOfTheCriteriaColumnsAreLoaded) {
  QDir().mkpath(carpetas_.Root() + "Consultas/TFrmEmpleados");
  {
    rtl::IniFile archivo(Archivo("Plantada"));
    // Orderings end up as text in the ORDER BY of the query, so a loaded entry must be a criteria
    // column followed by " - ASC" or " - DESC". Entry 1 is an expression, entry 2 has no direction
    // and entry 3 names a column without a row. Entries 0 and 4 remain, in that order.
    archivo.WriteString("ORDER", "0", "NOM_EMPL - DESC");
    archivo.WriteString("ORDER", "1", "(SELECT PAS_USUA FROM GN_USUAR) - ASC");
    archivo.WriteString("ORDER", "2", "A.COD_EMPL");
    archivo.WriteString("ORDER", "3", "SAL_BASI - ASC");  // no criteria row of the dialog
    archivo.WriteString("ORDER", "4", "A.COD_EMPL - ASC");
  }
  dialogo_.SetupConsultas();
  dialogo_.SeleccionarConsulta(0);
  EXPECT_EQ(dialogo_.Ordenamiento, QStringList({"NOM_EMPL - DESC", "A.COD_EMPL - ASC"}));
}

TEST_F(ConsultasGuardadasTest, WithoutAFolderTheHistoryIsEmpty) {
  EXPECT_TRUE(dialogo_.Historial.isEmpty());
  EXPECT_EQ(dialogo_.FConsultas, 0);
  // With no entries to step to, the focus stays at -1, and deleting without a focus does nothing.
  dialogo_.AnteriorSiguienteConsulta(true);
  dialogo_.BorrarConsulta();
  EXPECT_EQ(dialogo_.ConsultaEnFoco, -1);
}

}  // namespace
}  // namespace orvane
