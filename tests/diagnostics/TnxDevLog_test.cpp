/*
 * Checks the text the developer log builds up in memory, line by line. Entries pass the debug
 * switch and, for some calls, a level filter; they then get an environment and time prefix, an
 * indent for the current depth and a value formatted by kind, or masked when its name suggests a
 * secret. The first entry of an empty log also adds a date line, which is why many checks start
 * from the second line. Number formats are pinned by the fixture and clock readings are replaced
 * before comparing, so results depend on neither the machine's settings nor the moment of the run.
 */
#include "diagnostics/TnxDevLog.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/data/params.h"
#include "platform/rtl/format_settings.h"

namespace orvane {
namespace {

// Lines with the clock replaced, so that they compare exactly.
QStringList Normalizadas(const TnxDevLog& log) {
  static const QRegularExpression fecha(QStringLiteral("\\d{4}-\\d{2}-\\d{2}"));
  static const QRegularExpression hora(QStringLiteral("\\d{2}:\\d{2}:\\d{2}"));
  // Works on a copy, so the log is untouched. The replacements are as wide as the text they
  // replace, which keeps columns aligned.
  QStringList lineas = log.Lineas();
  for (QString& linea : lineas) {
    linea.replace(fecha, QStringLiteral("YYYY-MM-DD")).replace(hora, QStringLiteral("hh:nn:ss"));
  }
  return lineas;
}

// Switches debug mode on, since entries are otherwise dropped, and fixes the separators before the
// log is built.
class TnxDevLogTest : public ::testing::Test {
 protected:
  TnxDevLogTest() {
    log_.SetEntorno(TTipoEntorno::teCliente);
    log_.SetDebugMode(true);
  }
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  TnxDevLog log_;
};

TEST_F(TnxDevLogTest, DebugModeOffWritesNothing) {
  log_.SetDebugMode(false);
  log_.Add("a").Add("b", 1).AddLvl("c", 0).AddBreak(2).AddBreak("-", 0, true).Entra("m").Sale("m");
  log_.AttachLog("bloque").AttachOleArrayToLog("arr", Variant{1}).PrintOleVariant(1, "t");
  // With no line to extend, AddNear obeys the switch as well; once a line exists it does not.
  log_.AddNear("cerca");
  EXPECT_FALSE(log_.HayLog());
  EXPECT_EQ(log_.GetLog(), "");
}

TEST_F(TnxDevLogTest, FirstEntryAddsTheDateLineInEachEnvironment) {
  struct Caso {
    TTipoEntorno entorno;
    QStringList lineas;
  } casos[] = {
      {TTipoEntorno::teCliente, {"[CLI] YYYY-MM-DD hh:nn:ss", "[CLI hh:nn:ss] hola"}},
      {TTipoEntorno::teServidor, {"[SRV] YYYY-MM-DD hh:nn:ss", "[SRV hh:nn:ss] hola"}},
      {TTipoEntorno::teNoDefinido, {"YYYY-MM-DD hh:nn:ss", "[hh:nn:ss]hola"}},
  };
  for (const Caso& c : casos) {
    // A new log for each case, because the date line is added only by the first entry.
    TnxDevLog log;
    log.SetEntorno(c.entorno);
    log.SetDebugMode(true);
    log.Add("hola");
    EXPECT_EQ(Normalizadas(log), c.lineas);
  }
  log_.Add("uno").Add("dos");
  EXPECT_EQ(log_.Lineas().size(), 3);
  EXPECT_EQ(log_.Lineas()[1].indexOf("uno"), 15);  // the prefix is 15 characters wide
  // Every line is ended by CR LF, the last one included.
  EXPECT_EQ(log_.GetLog(), log_.Lineas().join("\r\n") + "\r\n");
}

TEST_F(TnxDevLogTest, DepthPrefixIndentsEntries) {
  EXPECT_EQ(log_.getCarcaterProfundidad(), "");
  log_.SetCaracterProfundidad(QLatin1Char('.')).SetProfundidad(2);
  // Each level is two characters wide, so depth 2 gives four dots.
  EXPECT_EQ(log_.getCarcaterProfundidad(), "....");
  log_.Add("x");
  EXPECT_EQ(Normalizadas(log_).last(), "[CLI hh:nn:ss] ....x");
  // Depth stops at zero: 2 - 5 gives 0, and so does setting -3 below.
  log_.BajarProfundidad(5);
  EXPECT_EQ(log_.Profundidad(), 0);
  log_.SubirProfundidad(1).SetProfundidad(-3);
  EXPECT_EQ(log_.Profundidad(), 0);
  log_.SetCaracterProfundidad(QLatin1Char(' ')).SubirProfundidad(1);
  EXPECT_EQ(log_.getCarcaterProfundidad(), "  ");
}

TEST_F(TnxDevLogTest, LevelFilteredEntries) {
  // The log's level starts at 0 and entries above it are dropped, so only the date line and "nivel
  // cero" remain.
  log_.AddLvl("nivel uno", 1).AddNearLvl("cerca", 1).AddLvl("nivel cero", 0);
  ASSERT_EQ(log_.Lineas().size(), 2);
  EXPECT_TRUE(log_.Lineas()[1].endsWith("nivel cero"));
  // The limit is inclusive: at level 2, "v" is kept and " y" at level 3 is dropped. The number
  // after the name is the entry's level and the value follows it, hence "v = 5" and not "v = 2".
  log_.SetNivel(2).AddLvl("v", 2, 5).AddNearLvl(" y", 3).AddNearLvl(" z", 1, "w");
  EXPECT_TRUE(log_.Lineas().last().endsWith("] v = 5 z = w")) << log_.Lineas().last().toStdString();
}

TEST_F(TnxDevLogTest, ValuesAreWrittenByKindAndSecretsMasked) {
  // Doubles get thousands separators and integers do not; nulls and arrays leave the value blank.
  // The mask is chosen by the name, whatever the value holds.
  log_.Add("doble", 1234.5)
      .Add("entero", 1234)
      .Add("nulo", Variant::Null())
      .Add("texto", "abc")
      .Add("Password", "s3creto")
      .Add("arreglo", Variant{1});
  const QStringList lineas = Normalizadas(log_);
  EXPECT_EQ(lineas.mid(1), (QStringList{
                               "[CLI hh:nn:ss] doble = 1,234.5",
                               "[CLI hh:nn:ss] entero = 1234",
                               "[CLI hh:nn:ss] nulo = ",
                               "[CLI hh:nn:ss] texto = abc",
                               "[CLI hh:nn:ss] Password = ********",
                               "[CLI hh:nn:ss] arreglo = ",
                           }));
  // At most two decimals, rounded: 0.125 becomes 0.13, while 1234.5 gets no padding zero.
  EXPECT_EQ(TnxDevLog::FmtValor(0.125), "0.13");
  // Called directly, FmtValor groups whole numbers too; leaving "entero" ungrouped is the work of
  // Add.
  EXPECT_EQ(TnxDevLog::FmtValor(-1234567), "-1,234,567");

  rtl::FormatSettings coma = rtl::FormatSettings::Invariant();
  coma.DecimalSeparator = QLatin1Char(',');
  coma.ThousandSeparator = QLatin1Char('.');
  // Overrides the fixture's settings within this block: the formatter follows the separators in
  // force at the moment of the call.
  rtl::ScopedFormatSettings usuario(coma);
  EXPECT_EQ(TnxDevLog::FmtValor(1234.5), "1.234,5");
}

TEST_F(TnxDevLogTest, EveryKindOfSecretNameIsMasked) {
  for (const char* nombre : {"PAS_MBOX", "PasMbox", "CONTRASENA", "Contraseña", "PWD", "DbPwd",
                             "SECRET_KEY", "secreto", "ApiKey", "TOKEN_SESION", "ClaveUsua"}) {
    log_.Add(nombre, "s3creto");
  }
  // The other side of the rule: PASO begins like PAS_MBOX and PasMbox but must stay readable, so
  // the bare letters PAS are not enough to mask.
  for (const char* nombre : {"COD_USUA", "PASO", "NOM_EMPR"}) log_.Add(nombre, "visible");
  const QString texto = Normalizadas(log_).join('\n');
  EXPECT_FALSE(texto.contains("s3creto")) << texto.toStdString();
  EXPECT_EQ(texto.count("visible"), 3) << "other names stay readable";
}

TEST_F(TnxDevLogTest, PrintsDatasetParameters) {
  // A null list adds nothing, not even the date line.
  log_.PrintParams(nullptr);
  EXPECT_FALSE(log_.HayLog());
  data::Params params;
  params.CreateParam(data::FieldType::Integer, "EMPRESA").SetAsInteger(3);
  params.CreateParam(data::FieldType::String, "CLAVE_USUA").SetAsString("s3creto");
  params.CreateParam(data::FieldType::Date, "FECHA");
  // The heading stands at the current depth and the parameters one level deeper: two blanks, then
  // four. A parameter without a value still shows its name.
  log_.SetProfundidad(1).PrintParams(&params);
  EXPECT_EQ(Normalizadas(log_).mid(1), (QStringList{
                                           "[CLI hh:nn:ss]   TParams:",
                                           "[CLI hh:nn:ss]     EMPRESA 3",
                                           "[CLI hh:nn:ss]     CLAVE_USUA ********",
                                           "[CLI hh:nn:ss]     FECHA ",
                                       }));
}

TEST_F(TnxDevLogTest, AddNearAppendsToTheLastLineEvenWithDebugOff) {
  log_.SetProfundidad(1);
  // The depth prefix is applied twice here, once to the text by AddNear and once by the entry
  // itself: 2 + 2 blanks after the usual one.
  log_.AddNear("a");  // on an empty log: an entry whose text carries the depth prefix
  EXPECT_EQ(Normalizadas(log_).last(), "[CLI hh:nn:ss]     a");
  log_.SetDebugMode(false);
  // Extending an existing line adds the text and value as they are, with no new prefix.
  log_.AddNear("b", 2);
  EXPECT_EQ(Normalizadas(log_).last(), "[CLI hh:nn:ss]     ab = 2");
}

TEST_F(TnxDevLogTest, SeparatorsUnderlineTheLastEntry) {
  // A count of 0 means as wide as the entry's text: ten dashes, set under it by skipping the 15
  // characters of the prefix.
  log_.Add("0123456789").AddBreak("-", 0, false);
  EXPECT_EQ(log_.Lineas().last(), QString(15, ' ') + "----------");

  TnxDevLog arriba;
  arriba.SetEntorno(TTipoEntorno::teServidor);
  arriba.SetDebugMode(true);
  // With the last argument true the separator also goes above the entry. The indent is 15 for the
  // prefix plus 2 for the depth, and the width is that of "abc" alone.
  arriba.SetProfundidad(1).Add("abc").AddBreak("=", 0, true);
  const QStringList lineas = Normalizadas(arriba);
  EXPECT_EQ(lineas.mid(1),
            (QStringList{"                 ===", "[SRV hh:nn:ss]   abc", "                 ==="}));

  // A last line that is not an entry is underlined from its first character; a count given
  // repeats the separator without indent; an empty separator adds an empty line.
  log_.AttachLog("bloque").AddBreak("abc", 0, false);
  // The attached block ends in an empty line, which has no width to underline.
  EXPECT_EQ(log_.Lineas().last(), "");
  // The three empty lines at the end are one from the empty separator, whose count of 4 is
  // ignored, and two from AddBreak(2).
  log_.AddBreak("*", 3, true).AddBreak("", 4, false).AddBreak(2);
  EXPECT_EQ(log_.Lineas().mid(log_.Lineas().size() - 4), (QStringList{"***", "", "", ""}));

  TnxDevLog vacio;
  vacio.SetDebugMode(true);
  // With no entry to measure, the separator is written once as given, and no date line is added.
  vacio.AddBreak("-", 0, true);
  EXPECT_EQ(vacio.Lineas(), QStringList{"-"});
}

TEST_F(TnxDevLogTest, EntersAndLeavesModules) {
  // An empty module name is replaced by a fixed text, so the brackets are not left empty.
  log_.Entra("Proceso").Sale("");
  EXPECT_EQ(Normalizadas(log_).mid(1),
            (QStringList{"[CLI hh:nn:ss] Entra a: [Proceso]",
                         "[CLI hh:nn:ss] Sale de: [<Módulo no Especificado>]"}));
}

TEST_F(TnxDevLogTest, AttachedBlocksFollowAnEmptyLine) {
  log_.AttachLog("");
  EXPECT_FALSE(log_.HayLog());

  log_.SetProfundidad(1);
  log_.AttachLog("[SRV 10:00:00] uno\r\n[SRV 10:00:01] dos\r\n");
  // Compared without replacing the clock, since attaching to an empty log adds neither a date line
  // nor a leading empty line. Only the block's first line gets the depth prefix.
  EXPECT_EQ(log_.Lineas(), (QStringList{"  [SRV 10:00:00] uno", "[SRV 10:00:01] dos", ""}));

  // Clear(false) keeps the depth, so "cliente" is still indented. CR, LF and the pair all break
  // lines, and the block ends with one empty line whether or not its text ended in a break.
  log_.Clear(false).Add("cliente").AttachLog("a\nb\rc");
  EXPECT_EQ(Normalizadas(log_).mid(1),
            (QStringList{"[CLI hh:nn:ss]   cliente", "", "  a", "b", "c", ""}));
}

TEST_F(TnxDevLogTest, PrintsVariantArraysElementByElement) {
  log_.AttachOleArrayToLog("Datos", Variant{1, "dos", Variant::Null()});
  // A single value goes on one line with its name, while null and unset values write nothing.
  log_.AttachOleArrayToLog("Uno", 5).AttachOleArrayToLog("Nada", Variant::Null());
  log_.AttachOleArrayToLog("Vacio", Variant());
  EXPECT_EQ(Normalizadas(log_).mid(1), (QStringList{
                                           "[CLI hh:nn:ss] Datos",
                                           "[CLI hh:nn:ss]    0 = 1",
                                           "[CLI hh:nn:ss]    1 = dos",
                                           "[CLI hh:nn:ss]    2 = ",
                                           "[CLI hh:nn:ss] Uno = 5",
                                       }));

  log_.Clear(false).SetCaracterProfundidad('.').SetProfundidad(1);
  // The second element names the values after it: Usuario goes with element 2 and Clave with
  // element 3, so "s3creto" is masked although the array itself carries no name beside it.
  log_.PrintOleVariant(Variant{"<%PARAMETROS%>", "Usuario;Clave", "ana", "s3creto", Variant()},
                       "Entrada");
  // Unlike AttachOleArrayToLog, this prints a single value as element 0 and still writes the title
  // for a null. The depth is back at 1 after each call, as the titles show.
  log_.PrintOleVariant(7, "Solo").PrintOleVariant(Variant::Null(), "Nulo");
  EXPECT_EQ(Normalizadas(log_).mid(1), (QStringList{
                                           "[CLI hh:nn:ss] ..Entrada",
                                           "[CLI hh:nn:ss] ....0 = <%PARAMETROS%>",
                                           "[CLI hh:nn:ss] ....1 = Usuario;Clave",
                                           "[CLI hh:nn:ss] ....2 = ana",
                                           "[CLI hh:nn:ss] ....3 = ********",
                                           "[CLI hh:nn:ss] ....4 = ",
                                           "[CLI hh:nn:ss] ..Solo",
                                           "[CLI hh:nn:ss] ....0 = 7",
                                           "[CLI hh:nn:ss] ..Nulo",
                                       }));
}

}  // namespace
}  // namespace orvane
