/*
 * Checks how tagged text travels in a Variant array, where a tag such as "<%XMLERRORS%>" and its
 * value share one string element. Including and extracting change the caller's array, so the tests
 * look at what is left in it as well as at the result. Data that is empty or no array must give a
 * plain answer instead of an error.
 */
#include "remote/TnxDCOM.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

void ExpectIdentical(const Variant& actual, const Variant& esperado) {
  EXPECT_TRUE(actual.Identical(esperado))
      << actual.DebugText().toStdString() << " != " << esperado.DebugText().toStdString();
}

// The tag is upper-cased before the search but the elements are not, so the lower-case text at
// index 3 does not match. Indexes 0 and 2 both hold the tag and the later one wins, hence 2.
TEST(TnxDCOMTagsTest, FindsTheLastStringThatContainsTheUpperCasedTag) {
  const Variant datos =
      Variant{"<%XMLERRORS%>uno", 5, "antes <%XMLERRORS%>dos", "<%xmlerrors%>", Variant()};
  EXPECT_EQ(TnxDCOM::GetIndexParametro("<%xmlerrors%>", datos), 2);
  EXPECT_EQ(TnxDCOM::GetIndexParametro("<%TEXTOLOG%>", datos), -1);
  EXPECT_EQ(TnxDCOM::GetIndexParametro("<%XMLERRORS%>", Variant::EmptyArray()), -1);
  EXPECT_EQ(TnxDCOM::GetIndexParametro("<%XMLERRORS%>", Variant("<%XMLERRORS%>")), -1);
  EXPECT_EQ(TnxDCOM::GetIndexParametro("<%XMLERRORS%>", Variant()), -1);
}

TEST(TnxDCOMTagsTest, ExtractingTakesTheElementOut) {
  Variant datos = Variant{"<%XMLERRORS%>uno", 7, "<%XMLERRORS%>  dos  ", "fin"};
  EXPECT_EQ(TnxDCOM::ExtraerParametro("<%XMLERRORS%>", datos), "dos");
  ASSERT_EQ(datos.Count(), 3);
  // The last match, index 2, was taken out, so the earlier element with the same tag stays and
  // "fin" moves down from 3 to 2.
  ExpectIdentical(datos[0], "<%XMLERRORS%>uno");
  ExpectIdentical(datos[1], 7);
  ExpectIdentical(datos[2], "fin");

  // Every occurrence of the tag goes, wherever it stands.
  datos = Variant{"a<%REGPROC%>5<%REGPROC%>"};
  EXPECT_EQ(TnxDCOM::ExtraerParametro("<%REGPROC%>", datos), "a5");
  EXPECT_TRUE(datos.IsArray());
  EXPECT_EQ(datos.Count(), 0);

  // A tag without a value reads "NULL"; a missing one reads empty and changes nothing.
  datos = Variant{1, "<%TEXTOLOG%>  "};
  EXPECT_EQ(TnxDCOM::ExtraerParametro("<%TEXTOLOG%>", datos), "NULL");
  EXPECT_EQ(datos.Count(), 1);
  EXPECT_EQ(TnxDCOM::ExtraerParametro("<%TEXTOLOG%>", datos), "");
  EXPECT_EQ(datos.Count(), 1);
}

TEST(TnxDCOMTagsTest, IncludingAppendsTheUpperCasedTagAndValue) {
  Variant datos = Variant{1};
  TnxDCOM::IncluirParametro("<%__threadid%>", "3", datos);
  ASSERT_EQ(datos.Count(), 2);
  ExpectIdentical(datos[1], "<%__THREADID%>3");

  // A target that is no array is replaced by a new one: the 9 is dropped, not kept as a first
  // element.
  for (Variant vacio : {Variant(), Variant::EmptyArray(), Variant(9)}) {
    TnxDCOM::IncluirParametro("<%__SQL%>", "SELECT 1", vacio);
    ASSERT_EQ(vacio.Count(), 1);
    ExpectIdentical(vacio[0], "<%__SQL%>SELECT 1");
  }
}

// An index equal to the count, here 2, is already outside. The Null at index 1 is a stored value
// and does not turn into the default.
TEST(TnxDCOMTagsTest, GetDataGivesTheDefaultOutsideTheArray) {
  const Variant datos = Variant{"a", Variant::Null()};
  struct Caso {
    Variant data;
    int indice;
    Variant esperado;
  } casos[] = {
      {datos, 0, "a"},
      {datos, 1, Variant::Null()},
      {datos, 2, "def"},
      {datos, -1, "def"},
      {Variant(), 0, "def"},
      {Variant("a"), 0, "def"},
      {Variant::EmptyArray(), 0, "def"},
  };
  for (const Caso& c : casos) {
    ExpectIdentical(TnxDCOM::getData(c.data, c.indice, "def"), c.esperado);
  }
}

TEST(TnxDCOMTagsTest, ContieneParamsWantsTheExactMarker) {
  EXPECT_TRUE(TnxDCOM::ContieneParams(Variant{"<%PARAMETROS%>", "a", 1, Variant()}));
  EXPECT_TRUE(TnxDCOM::ContieneParams(Variant{"<%PARAMETROS%>"}));
  EXPECT_FALSE(TnxDCOM::ContieneParams(Variant{"<%parametros%>"}));
  EXPECT_FALSE(TnxDCOM::ContieneParams(Variant{" <%PARAMETROS%>"}));
  EXPECT_FALSE(TnxDCOM::ContieneParams(Variant{1}));
  EXPECT_FALSE(TnxDCOM::ContieneParams(Variant::EmptyArray()));
  EXPECT_FALSE(TnxDCOM::ContieneParams(Variant("<%PARAMETROS%>")));
}

}  // namespace
}  // namespace orvane
