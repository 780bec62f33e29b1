/*
 * Checks how the host's start-up texts become the shared session: the filter criterion is reduced
 * to one usable condition, and the remaining texts are stored field by field. NormalizarCriterio
 * rewrites its argument and also leaves the list of pieces in the session, while
 * CargarArgumentosSesion takes all nine texts and applies the same reduction to the criterion. The
 * session outlives each test, so the checks also depend on every call replacing what an earlier
 * one left.
 */
#include "module/SessionContext.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(NormalizarCriterioTest, KeepsTheFirstPieceThatStartsWithAnd) {
  // Quoted phrases and the unquoted runs between them each form a piece, without the enclosing
  // quotes. The first piece that starts with AND, in either case, replaces the whole text; when
  // none does, the result is empty.
  const struct {
    const char* criterio;
    const char* resultado;
  } cases[] = {
      {"\"AND COD_EMPL IN (1, 2)\"", "AND COD_EMPL IN (1, 2)"},
      {"\"AND A.COD_EMPL = 5\" \"AND B.NOM_EMPL LIKE 'X%'\"", "AND A.COD_EMPL = 5"},
      // unquoted text stays whole: a condition is not cut to its first word
      {"and cod_empl = 1", "and cod_empl = 1"},
      {"COD_EMPL AND NOM_EMPL", ""},               // no piece starts with AND
      {"ANDES X", "ANDES X"},                      // any piece whose text starts with AND
      {"\"AND COD_EMPL = 1", "AND COD_EMPL = 1"},  // no closing quote: the rest is unquoted
      {"AND NOM_EMPL LIKE 'A\"B%'", "AND NOM_EMPL LIKE 'A\"B%'"},  // a quote inside a word
      {"X = 1 \"AND Y = 2\" AND Z = 3", "AND Y = 2"},
      {"\"X = 1\" AND Z = 3", "AND Z = 3"},
      {"COD_EMPL = 1", ""},                // nothing starts with AND
      {"  \"AND X = 1\"  ", "AND X = 1"},  // blanks around the phrase
      {"\"OR X = 1\" \"AND Y = 2\"", "AND Y = 2"},
  };
  for (const auto& c : cases) {
    QString criterio = QString::fromUtf8(c.criterio);
    NormalizarCriterio(criterio);
    EXPECT_EQ(criterio, QString::fromUtf8(c.resultado)) << c.criterio;
  }
}

TEST(NormalizarCriterioTest, BlankCriteriaStayAsTheyAre) {
  for (const char* blank : {"", "   "}) {
    QString criterio = QString::fromLatin1(blank);
    NormalizarCriterio(criterio);
    EXPECT_EQ(criterio, QString::fromLatin1(blank));
    // When the tests share a process the list may still hold pieces from an earlier one, so blank
    // text has to clear it.
    EXPECT_TRUE(Session().gLstCriterios.isEmpty());
  }
}

TEST(NormalizarCriterioTest, ListsEveryPiece) {
  QString criterio = QStringLiteral("A \"B C\" D");
  NormalizarCriterio(criterio);
  EXPECT_EQ(Session().gLstCriterios, (QStringList{"A", "B C", "D"}));
}

// The order is the host's: the criterion is the eighth text and the version the ninth. Moving an
// entry would put its value in another session field.
QStringList Argumentos(const QString& criterio, const QString& version) {
  return {QStringLiteral("x"),
          QStringLiteral("DCOM"),
          QStringLiteral("ORVANE"),
          QStringLiteral("srv:7300"),
          QStringLiteral("ADMIN"),
          QStringLiteral("clave"),
          QStringLiteral("1D"),
          criterio,
          version};
}

TEST(CargarArgumentosSesionTest, StoresTheHostsTextsAndTheIdentity) {
  CargarArgumentosSesion(
      Argumentos(QStringLiteral("\"AND A.COD_EMPL = 7\""), QStringLiteral("2.4.1;05/03/2026")));
  // This is a reference to the live session, so the loads further down are seen through it without
  // fetching it again.
  const SessionContext& s = Session();
  EXPECT_EQ(s.gStProtocolo, QStringLiteral("DCOM"));
  EXPECT_EQ(s.gStAliasCnx, QStringLiteral("ORVANE"));
  EXPECT_EQ(s.gStParSrv, QStringLiteral("srv:7300"));
  EXPECT_EQ(s.gStUsuaCarga, QStringLiteral("ADMIN"));
  EXPECT_EQ(s.gStPassCarga, QStringLiteral("clave"));
  EXPECT_EQ(s.gStPermisos, QStringLiteral("1D"));
  EXPECT_EQ(s.gStCriterio, QStringLiteral("AND A.COD_EMPL = 7"));
  // The ninth text is split at the semicolon into version and date.
  EXPECT_EQ(s.gStVersCliente, QStringLiteral("2.4.1"));
  EXPECT_EQ(s.gStFechaCliente, QStringLiteral("05/03/2026"));
  EXPECT_EQ(s.gStServerName, QStringLiteral("ZPelcora.ZPelcoraDmr"));
  EXPECT_EQ(s.gStServerNameNet, QStringLiteral("ZPelcoraBD.ZPelcora"));
  EXPECT_EQ(s.gStPublicKeyToken, QStringLiteral("7e29f1a08bd4c635"));
  EXPECT_TRUE(s.gStServerGUID.startsWith(u'{') && s.gStServerGUID.endsWith(u'}'));
  EXPECT_NE(s.gStServerGUID, s.gStServerGUIDNet);

  // Blank criteria are not normalised; argument 9 without ";" has no date, a third piece goes.
  const struct {
    const char* version;
    const char* cliente;
    const char* fecha;
  } versiones[] = {{"2.4.1", "2.4.1", ""}, {"1;2;3", "1", "2"}, {"", "", ""}};
  for (const auto& v : versiones) {
    // Each round starts with the values of the one before. The empty text follows a date of 2, so
    // an empty date proves that old values are overwritten.
    CargarArgumentosSesion(Argumentos(QStringLiteral("   "), QString::fromLatin1(v.version)));
    EXPECT_EQ(s.gStCriterio, QStringLiteral("   "));
    EXPECT_EQ(s.gStVersCliente, QString::fromLatin1(v.cliente)) << v.version;
    EXPECT_EQ(s.gStFechaCliente, QString::fromLatin1(v.fecha)) << v.version;
  }
}

}  // namespace
}  // namespace orvane
