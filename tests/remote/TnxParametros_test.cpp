/*
 * Checks a named parameter set and its trip through a Variant array, which holds a marker, the
 * names joined by ";", the values in the same order and one unassigned element at the end. Writing
 * and reading are tested apart and then as a round trip. The other tests cover name matching, the
 * typed readers and writers of a single parameter, and the text listing.
 */
#include "remote/TnxParametros.h"

#include <gtest/gtest.h>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace orvane {
namespace {

class TnxParametrosTest : public ::testing::Test {
 protected:
  // Number and date texts depend on the format settings, so they are pinned for each test;
  // otherwise "2.5" could read differently on another machine.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  TnxParametros params_;
};

// Two parameters give five elements: marker, names, two values and the unassigned one. The 42
// shows that earlier content of the target is replaced.
TEST_F(TnxParametrosTest, WritesTheWireLayoutWithATrailingUnassignedElement) {
  params_.SetParam("a", 1).SetParam("b", "x");
  Variant arreglo = 42;
  params_.AssignToVarArray(arreglo);

  ASSERT_TRUE(arreglo.IsArray());
  ASSERT_EQ(arreglo.Count(), 5);
  EXPECT_TRUE(arreglo[0].Identical(Variant("<%PARAMETROS%>")));
  EXPECT_TRUE(arreglo[1].Identical(Variant("a;b")));
  EXPECT_TRUE(arreglo[2].Identical(Variant::FromInt32(1)));
  EXPECT_TRUE(arreglo[3].Identical(Variant("x")));
  EXPECT_TRUE(arreglo[4].IsEmpty());
}

// Without parameters not even the marker is written, and the reader takes such an empty array as
// an empty set.
TEST_F(TnxParametrosTest, AnEmptySetWritesAnEmptyArray) {
  Variant arreglo = Variant{1, 2};
  params_.AssignToVarArray(arreglo);
  EXPECT_TRUE(arreglo.IsArray());
  EXPECT_EQ(arreglo.Count(), 0);
}

// Identical is used because the kind must survive as well as the value: an Int16 may not come back
// as an Int32, and 1LL << 40 does not fit in 32 bits.
TEST_F(TnxParametrosTest, RoundTripKeepsOrderAndKinds) {
  const Variant valores[] = {
      Variant::FromInt16(-7), Variant::FromInt64(1LL << 40),
      Variant(2.5),           Variant::FromDate(rtl::EncodeDate(2026, 3, 5)),
      Variant(true),          Variant("niño"),
      Variant::Null(),        Variant::FromCurrency(12.3456),
      Variant{1, "dos"},      Variant::FromUInt8(200),
  };
  for (int i = 0; i < static_cast<int>(std::size(valores)); ++i) {
    params_.SetParam(QStringLiteral("p%1").arg(i), valores[i]);
  }
  Variant arreglo;
  params_.AssignToVarArray(arreglo);

  TnxParametros leido;
  leido.AssignFromVarArray(arreglo);
  ASSERT_EQ(leido.Count(), static_cast<int>(std::size(valores)));
  for (int i = 0; i < leido.Count(); ++i) {
    EXPECT_EQ(leido.ByIndex(i)->Nombre(), QStringLiteral("p%1").arg(i));
    EXPECT_TRUE(leido.ByIndex(i)->Valor().Identical(valores[i]))
        << i << ": " << leido.ByIndex(i)->Valor().DebugText().toStdString();
  }
}

TEST_F(TnxParametrosTest, AnythingButANamedParameterArrayReadsAsAnEmptySet) {
  const Variant casos[] = {
      Variant(),
      Variant::Null(),
      Variant("<%PARAMETROS%>"),
      Variant::EmptyArray(),
      Variant{"<%parametros%>", "a", 1, Variant()},
      Variant{14, "a", 1, Variant()},
      Variant{"<%PARAMETROS%>"},
  };
  for (const Variant& caso : casos) {
    // Put in before each case so that a count of 0 proves the old content was cleared, even when
    // the source array is refused.
    params_.SetParam("viejo", 1);
    params_.AssignFromVarArray(caso);
    EXPECT_EQ(params_.Count(), 0) << caso.DebugText().toStdString();
  }
}

TEST_F(TnxParametrosTest, ReadingFollowsTheNamesText) {
  // Three names but two values: the third name creates nothing.
  params_.AssignFromVarArray(Variant{"<%PARAMETROS%>", "a;b;c", 1, 2});
  ASSERT_EQ(params_.Count(), 2);
  EXPECT_EQ(params_.ByIndex(1)->Nombre(), "b");

  // A repeated name keeps one item with the later value.
  params_.AssignFromVarArray(Variant{"<%PARAMETROS%>", "a; A ;b", 1, 2, 3, Variant()});
  // The names "a", " A " and "b" take 1, 2 and 3. The second matches the first and overwrites its
  // value, so "a" ends with 2 and keeps its first spelling.
  ASSERT_EQ(params_.Count(), 2);
  EXPECT_EQ(params_.ByIndex(0)->Nombre(), "a");
  EXPECT_EQ(params_.ByIndex(0)->AsInteger(), 2);

  // Only ";" separates, so a name holding one does not survive the trip; blanks stay.
  TnxParametros origen;
  origen.SetParam("x;y", 5).SetParam(" z ", 6);
  Variant arreglo;
  origen.AssignToVarArray(arreglo);
  params_.AssignFromVarArray(arreglo);
  // The names text "x;y; z " now reads as three names for two values. So "x" takes 5, "y" takes
  // the 6 meant for " z ", and " z " gets the unassigned element that closes the array.
  ASSERT_EQ(params_.Count(), 3);
  EXPECT_EQ(params_.ByIndex(0)->Nombre(), "x");
  EXPECT_EQ(params_.ByIndex(1)->Nombre(), "y");
  EXPECT_EQ(params_.ByIndex(1)->AsInteger(), 6);
  EXPECT_EQ(params_.ByIndex(2)->Nombre(), " z ");
  EXPECT_TRUE(params_.ByIndex(2)->Valor().IsEmpty());
}

TEST_F(TnxParametrosTest, NamesMatchIgnoringCaseAndBlanksFirstOneWins) {
  params_.SetParam("codigo", 1);
  params_.SetParam("  CODIGO ", 2);
  ASSERT_EQ(params_.Count(), 1);
  EXPECT_EQ(params_.ByIndex(0)->Nombre(), "codigo");
  EXPECT_EQ(params_.ByIndex(0)->AsInteger(), 2);

  // Asking for an unknown name creates it with a Null value. The pointer still identifies the same
  // item after another one is deleted, as the last check shows.
  TnxParametro* nuevo = params_.GetParametro("nuevo");
  EXPECT_EQ(params_.Count(), 2);
  EXPECT_TRUE(nuevo->Valor().IsNull());
  EXPECT_EQ(params_.GetParametro("NUEVO"), nuevo);

  EXPECT_EQ(params_.ByIndex(-1), nullptr);
  EXPECT_EQ(params_.ByIndex(params_.Count()), nullptr);

  params_.DeleteParam("no existe");
  EXPECT_EQ(params_.Count(), 2);
  params_.DeleteParam(" Codigo");
  ASSERT_EQ(params_.Count(), 1);
  EXPECT_EQ(params_.ByIndex(0), nuevo);
}

// Text that is no number reads as 0 and false, while "12" converts. True reads as -1 in both
// numeric readers, and an array gives empty text and zeros.
TEST_F(TnxParametrosTest, ReadersReturnTheirDefaultsInsteadOfRaising) {
  struct Caso {
    Variant valor;
    QString texto;
    int entero;
    double flotante;
    bool booleano;
  } casos[] = {
      {Variant(), "", 0, 0, false},         {Variant::Null(), "", 0, 0, false},
      {Variant("abc"), "abc", 0, 0, false}, {Variant("12"), "12", 12, 12, true},
      {Variant(2.5), "2.5", 2, 2.5, true},  {Variant(true), "True", -1, -1, true},
      {Variant{1}, "", 0, 0, false},
  };
  for (const Caso& c : casos) {
    TnxParametro p("p", c.valor);
    SCOPED_TRACE(c.valor.DebugText().toStdString());
    EXPECT_EQ(p.AsString(), c.texto);
    EXPECT_EQ(p.AsInteger(), c.entero);
    EXPECT_DOUBLE_EQ(p.AsFloat(), c.flotante);
    EXPECT_EQ(p.AsBoolean(), c.booleano);
  }
  EXPECT_DOUBLE_EQ(TnxParametro("p", Variant("no es fecha")).AsDateTime(), 0);
}

// SetAsDate stores a plain Double and SetAsDateTime a Date, so the receiver sees different kinds.
// The 10:30 in the sample shows that SetAsDate does not cut off the time.
TEST_F(TnxParametrosTest, WritersChooseTheKindThatTravels) {
  const rtl::DateTime momento = rtl::EncodeDate(2026, 3, 5) + rtl::EncodeTime(10, 30, 0, 0);
  TnxParametro p("p", Variant());
  p.SetAsDate(momento);
  EXPECT_EQ(p.Valor().Type(), VarType::Double);
  EXPECT_DOUBLE_EQ(p.AsDate(), momento);
  p.SetAsDateTime(momento);
  EXPECT_EQ(p.Valor().Type(), VarType::Date);
  EXPECT_DOUBLE_EQ(p.AsDateTime(), momento);
  p.SetAsInteger(7);
  EXPECT_EQ(p.Valor().Type(), VarType::Int32);
  p.SetAsFloat(7);
  EXPECT_EQ(p.Valor().Type(), VarType::Double);
  p.SetAsBoolean(true);
  EXPECT_EQ(p.Valor().Type(), VarType::Boolean);
  p.SetAsString("7");
  EXPECT_EQ(p.Valor().Type(), VarType::String);
}

// The mask has eight asterisks for the seven characters of one value and the three of the other,
// so it does not give away the length. A Null is listed as empty text.
TEST_F(TnxParametrosTest, TextListsEveryItemAndMasksSecrets) {
  EXPECT_EQ(params_.ToString(), "");
  params_.SetParam("Empresa", 3).SetParam("Vacio", Variant::Null()).SetParam("PassUsua", "s3creto");
  params_.SetParam("Token", "abc");
  EXPECT_EQ(params_.ToString(),
            "Empresa = 3\r\nVacio = \r\nPassUsua = ********\r\nToken = ********\r\n");
}

}  // namespace
}  // namespace orvane
