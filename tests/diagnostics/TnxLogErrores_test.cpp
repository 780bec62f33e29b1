/*
 * Exercises the table of errors and warnings that a developer log owns: how rows are added,
 * summarised, cut to width, exported as XML, merged back, queried by type and written out for a
 * text editor. Most tests go through TnxDevLog, whose calls end in the same rows that LogErrores()
 * exposes; some build a TnxLogErrores with no owner. The file tests add temporary folders and a
 * launcher whose record shows which program was asked to open which file. Reading goes through the
 * table's single cursor, so a check either moves it first or relies on the row just added being
 * the current one.
 */
#include "diagnostics/TnxLogErrores.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "diagnostics/TnxDevLog.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "recording_launcher.h"
#include "scoped_folders.h"

namespace orvane {
namespace {

// A packet written by another program: only two of the columns.
const char kPaqueteAjeno[] =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"Tipo\" fieldtype=\"string\" WIDTH=\"25\"/>"
    "<FIELD attrname=\"Mensaje\" fieldtype=\"string\" WIDTH=\"4000\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA>"
    "<ROW Tipo=\"WARNING\" Mensaje=\"del servidor &amp; más\"/>"
    "<ROW Tipo=\"ERROR\" Mensaje=\"segundo\"/>"
    "</ROWDATA></DATAPACKET>";

// Walks the log's own cursor from First to Eof and leaves it at the end, so a caller that reads
// fields afterwards has to move it again. A table without rows gives an empty list.
QStringList Mensajes(const TnxLogErrores& log) {
  QStringList mensajes;
  data::ClientDataSet* t = log.Tabla();
  for (t->First(); !t->Eof(); t->Next()) mensajes << t->FieldByName("Mensaje")->AsString();
  return mensajes;
}

// GoogleTest builds a new fixture for each test, so rows and log lines never carry over from one
// to the next.
class TnxLogErroresTest : public ::testing::Test {
 protected:
  TnxLogErroresTest() {
    // This setting is what later appears as "CLI" in the Entorno column and in the long text of a
    // row.
    devLog_.SetEntorno(TTipoEntorno::teCliente);
    devLog_.SetDebugMode(true);
  }
  // Gives the table inside devLog_, not a copy: rows added here and rows added through devLog_
  // land in the same place and share one count.
  TnxLogErrores& Errores() { return *devLog_.LogErrores(); }
  // Drops the 15 characters that precede the entry in a log line, so the result starts at the row
  // type. It needs at least one line in the log, because last() may not be called on an empty
  // list.
  QString UltimaEntrada() const { return devLog_.Lineas().last().mid(15); }

  // Declared before devLog_, so the invariant formats are in force before the log is built and
  // until after it is destroyed.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  TnxDevLog devLog_;
};

TEST_F(TnxLogErroresTest, EachRowIsSummedUpInTheDeveloperLog) {
  struct Caso {
    // The summary reads type, [module], (key), message, PARAMS = parameters. An empty part
    // disappears together with its brackets or label, which the four cases show by leaving out
    // different parts.
    const char *mensaje, *clave, *parametros, *modulo, *entrada;
  } casos[] = {
      {"falla", "", "", "", "ERROR: falla"},
      {"falla", "", "", "Nomina", "ERROR: [Nomina] falla"},
      {"falla", "E-7", "a=1", "Nomina", "ERROR: [Nomina] (E-7) falla PARAMS = a=1"},
      {"falla", "E-7", "", "", "ERROR: (E-7) falla"},
  };
  for (const Caso& c : casos) {
    Errores().AddError(c.mensaje, c.clave, c.parametros, c.modulo);
    EXPECT_EQ(UltimaEntrada(), c.entrada);
  }
  devLog_.AddWarning("cuidado");
  EXPECT_EQ(UltimaEntrada(), "WARNING: cuidado");
  EXPECT_EQ(Errores().Count(), 5);
  // Rows are numbered from zero: 2 is the third case above, and 4 below is the warning that
  // follows the four errors.
  EXPECT_EQ(Errores().TextoCorto(2), "ERROR: [Nomina] (E-7) falla PARAMS = a=1");
  // The time group is optional in the pattern, so a stamp that prints as a date alone still
  // matches.
  EXPECT_TRUE(
      QRegularExpression(R"(^\[\d\d/\d\d/\d{4}( \d\d:\d\d:\d\d)?\] \[CLI\] WARNING: cuidado$)")
          .match(Errores().TextoLargo(4))
          .hasMatch())
      << Errores().TextoLargo(4).toStdString();
}

TEST_F(TnxLogErroresTest, EnvironmentColumnFollowsTheOwningLog) {
  struct Caso {
    TTipoEntorno entorno;
    const char* texto;
  } casos[] = {{TTipoEntorno::teCliente, "CLI"},
               {TTipoEntorno::teServidor, "SRV"},
               {TTipoEntorno::teNoDefinido, ""}};
  for (const Caso& c : casos) {
    TnxDevLog log;
    log.SetEntorno(c.entorno);
    log.AddError("x");
    // No cursor move is needed, since the row just added is the current one.
    EXPECT_EQ(log.LogErrores()->Tabla()->FieldByName("Entorno")->AsString(), c.texto);
  }
  // Without an owning log there is no environment to take, and the column stays null.
  TnxLogErrores huerfano(nullptr, nullptr);
  huerfano.AddError("x");
  EXPECT_TRUE(huerfano.Tabla()->FieldByName("Entorno")->IsNull());
}

TEST_F(TnxLogErroresTest, LongTextsAreCutToTheColumns) {
  // The arguments are message, key, parameters and module. 5000 is cut to 4000, 300 to 250 and
  // 4001 loses one character, while the module's 4000 fits exactly and must come through whole.
  Errores().AddError(QString(5000, 'm'), QString(300, 'k'), QString(4001, 'p'), QString(4000, 'o'));
  data::ClientDataSet* t = Errores().Tabla();
  EXPECT_EQ(t->FieldByName("Mensaje")->AsString().size(), 4000);
  EXPECT_EQ(t->FieldByName("Clave")->AsString().size(), 250);
  EXPECT_EQ(t->FieldByName("Parametros")->AsString().size(), 4000);
  EXPECT_EQ(t->FieldByName("Modulo")->AsString().size(), 4000);
}

TEST_F(TnxLogErroresTest, XmlRoundTripKeepsEveryColumn) {
  // A log without rows exports the empty text, not a packet with no rows.
  EXPECT_EQ(devLog_.GetXMLErrors(), "");
  // Quotes, angle brackets and the ampersand need escaping in XML. The line break is the harder
  // case: a parser turns a literal one inside an attribute into spaces, so it survives only if
  // written as character references.
  devLog_.AddError("mal \"dato\" <a> & ñ\r\nsegunda línea", "K1", "p=1", "Modulo");
  devLog_.AddWarning("aviso");
  const QString xml = devLog_.GetXMLErrors();
  ASSERT_FALSE(xml.isEmpty());

  // This log's environment is never set, so the "CLI" compared below can only have come from the
  // packet.
  TnxDevLog otro;
  otro.AppendErrors(xml);
  data::ClientDataSet* a = Errores().Tabla();
  data::ClientDataSet* b = otro.LogErrores()->Tabla();
  ASSERT_EQ(b->RecordCount(), 2);
  // Both cursors advance together; the count asserted above keeps b from running out before a.
  for (a->First(), b->First(); !a->Eof(); a->Next(), b->Next()) {
    for (const char* campo :
         {"Fecha", "Tipo", "Clave", "Mensaje", "Parametros", "Entorno", "Modulo"}) {
      EXPECT_TRUE(a->FieldByName(campo)->Value() == b->FieldByName(campo)->Value()) << campo;
    }
  }
  EXPECT_TRUE(otro.HayErrores());
  EXPECT_TRUE(otro.HayWarnings());
}

TEST_F(TnxLogErroresTest, MergingAppendsInOrder) {
  TnxDevLog fuente;
  fuente.AddError("cuatro").AddWarning("cinco");
  devLog_.AddError("uno").AddError("dos").AddWarning("tres");
  devLog_.AppendErrors(fuente.GetXMLErrors());
  EXPECT_EQ(Mensajes(Errores()), (QStringList{"uno", "dos", "tres", "cuatro", "cinco"}));

  // Columns the packet lacks stay empty.
  devLog_.AppendErrors(kPaqueteAjeno);
  // Three own rows, two merged and two from the foreign packet make seven.
  EXPECT_EQ(Errores().Count(), 7);
  data::ClientDataSet* t = Errores().Tabla();
  t->Last();
  EXPECT_EQ(t->FieldByName("Mensaje")->AsString(), "segundo");
  // Merging does not stamp a row that came without a date.
  EXPECT_TRUE(t->FieldByName("Fecha")->IsNull());
  t->Prior();
  EXPECT_EQ(t->FieldByName("Mensaje")->AsString(), "del servidor & más");

  // "NULL" and malformed packets change nothing.
  devLog_.AppendErrors("null").AppendErrors("<DATAPACKET").AppendErrors("");
  EXPECT_EQ(Errores().Count(), 7);
}

TEST_F(TnxLogErroresTest, AnEmptyLogTakesThePacketOrStaysEmpty) {
  for (const char* vacio : {"NULL", "null", " Null ", "", "no es xml"}) {
    TnxLogErrores log(nullptr, nullptr);
    log.AppendErrors(vacio);
    // A text that cannot be loaded must still leave the table open and ready for rows.
    EXPECT_TRUE(log.Tabla()->Active()) << vacio;
    EXPECT_FALSE(log.HayErrorOAviso()) << vacio;
    EXPECT_EQ(log.GetXMLErrors(), "");
  }
  TnxLogErrores log(nullptr, nullptr);
  log.AppendErrors(kPaqueteAjeno);
  EXPECT_EQ(Mensajes(log), (QStringList{"del servidor & más", "segundo"}));

  // A packet with fewer columns leaves the empty log with all of its own.
  TnxLogErrores parcial(nullptr, nullptr);
  parcial.AppendErrors(
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"Tipo\" "
      "fieldtype=\"string\" WIDTH=\"25\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
      "<ROW Tipo=\"WARNING\"/></ROWDATA></DATAPACKET>");
  // Writes columns that the one-column packet did not declare, which would fail if the log had
  // taken over the packet's structure.
  parcial.AddError("después", "K-1", "p=2", "Nomina");
  data::ClientDataSet* t = parcial.Tabla();
  EXPECT_EQ(t->FieldCount(), 7);
  ASSERT_EQ(t->RecordCount(), 2);
  t->Last();
  EXPECT_EQ(t->FieldByName("Mensaje")->AsString(), "después");
  EXPECT_EQ(t->FieldByName("Clave")->AsString(), "K-1");
  EXPECT_EQ(t->FieldByName("Modulo")->AsString(), "Nomina");
  EXPECT_TRUE(parcial.HayWarnings());
}

TEST_F(TnxLogErroresTest, TypeQueries) {
  EXPECT_FALSE(devLog_.HayErrorOAviso());
  devLog_.AddWarning("solo avisos");
  EXPECT_FALSE(devLog_.HayErrores());
  EXPECT_TRUE(devLog_.HayWarnings());
  EXPECT_TRUE(devLog_.HayErrorOAviso());
  devLog_.ClearErrors();
  EXPECT_FALSE(devLog_.HayErrorOAviso());
  devLog_.AddError("e");
  EXPECT_TRUE(devLog_.HayErrores());
  EXPECT_FALSE(devLog_.HayWarnings());
  // ClearLog reaches further than ClearErrors: the rows go and HayLog turns false as well.
  devLog_.ClearLog();
  EXPECT_FALSE(devLog_.HayErrorOAviso());
  EXPECT_FALSE(devLog_.HayLog());
}

class TnxLogErroresFileTest : public TnxLogErroresTest {
 protected:
  test::ScopedFolders folders_;
  // With both programs offered, the tests expect gedit to be the one used.
  test::RecordingLauncher launcher_{{"gedit", "xdg-open"}};
};

TEST_F(TnxLogErroresFileTest, ShowsTheRowsInTheTextEditor) {
  devLog_.ShowErrors();
  EXPECT_TRUE(launcher_.Launches().empty()) << "no rows, no file";

  devLog_.AddError("niño €", "K", "", "Mod").AddWarning("aviso");
  const QString ruta = folders_.Temp() + "errores.txt";
  devLog_.ShowErrors(ruta, QString());
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const QList<QByteArray> lineas = bytes.split('\n');
  // Two rows, each ending in a line break, split into three pieces, the last one empty.
  ASSERT_EQ(lineas.size(), 3);
  // In Windows-1252 the bytes F1 and 80 are ñ and €, so the file is in that single-byte encoding
  // with CR LF endings. The escape \xF1 stops at "o" only because "o" is not a hexadecimal digit.
  EXPECT_TRUE(lineas[0].endsWith("] [CLI] ERROR: [Mod] (K) ni\xF1o \x80\r"))
      << lineas[0].toStdString();
  EXPECT_TRUE(lineas[1].endsWith("] [CLI] WARNING: aviso\r"));
  EXPECT_EQ(lineas[2], "");
  ASSERT_EQ(launcher_.Launches().size(), 1u);
  EXPECT_EQ(launcher_.Launches()[0].program, "/usr/bin/gedit");
  EXPECT_EQ(launcher_.Launches()[0].arguments, QStringList{ruta});

  // Only one type: lower case works; a type without rows writes nothing.
  const QString avisos = folders_.Temp() + "avisos.txt";
  // The type is trimmed and compared without regard to case, so only the warning row is written:
  // one line break.
  devLog_.ShowErrors(avisos, " warning ");
  QFile fa(avisos);
  ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
  EXPECT_EQ(fa.readAll().count('\n'), 1);
  TnxDevLog soloErrores;
  soloErrores.AddError("e");
  soloErrores.ShowErrors(folders_.Temp() + "nada.txt", "warning");
  EXPECT_FALSE(QFileInfo::exists(folders_.Temp() + "nada.txt"));
  // One launch for errores.txt and one for avisos.txt; the call with no matching rows adds none.
  EXPECT_EQ(launcher_.Launches().size(), 2u);
}

TEST_F(TnxLogErroresFileTest, DefaultFileNames) {
  devLog_.AddError("e");
  devLog_.ShowErrors();
  const QStringList tmp = QDir(folders_.UserFolder() + "Tmp").entryList(QDir::Files);
  ASSERT_EQ(tmp.size(), 1);
  EXPECT_TRUE(QRegularExpression(R"(^ERRORS_\d{14}\.ERR$)").match(tmp[0]).hasMatch())
      << tmp[0].toStdString();

  // With a name set, the same call writes to Wrk instead of Tmp and adds the extension itself.
  devLog_.setRutaArchivo("NOMINA");
  devLog_.ShowErrors();
  EXPECT_TRUE(QFileInfo::exists(folders_.UserFolder() + "Wrk/NOMINA.ERR"));
}

TEST_F(TnxLogErroresFileTest, AFileThatCannotBeWrittenRaises) {
  devLog_.AddError("e");
  // A file stands where the folder should be.
  const QString bloqueo = folders_.Temp() + "bloqueo";
  QFile f(bloqueo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // The path runs through a regular file, so it cannot be created whatever rights the user has.
  EXPECT_THROW(devLog_.ShowErrors(bloqueo + "/x.ERR", QString()), Exception);
  EXPECT_TRUE(launcher_.Launches().empty());
}

}  // namespace
}  // namespace orvane
