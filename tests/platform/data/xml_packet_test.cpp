/*
 * Checks how ClientDataSet writes itself as an XML DATAPACKET and reads one back, from bytes, from
 * text and from files. Several tests fill a dataset, merge its change log where the rows must
 * count as unchanged, take the packet and load it into a second dataset that has to agree in
 * fields, values and pending changes. The others hand the reader packets written by hand or kept
 * as fixtures: other encodings, rarer forms of well-formed XML, change logs with rows listed
 * apart, and malformed input. Expected packets are spelled out, and one is also put before Qt's
 * own XML parser, so that a mistake shared by writer and reader still shows.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "dataset_fixture.h"
#include "platform/data/client_dataset.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "test_paths.h"

namespace orvane::data {
namespace {

using test::Column;

QString Fixture(const char* name) {
  return orvane::test::FixturesDir() + QStringLiteral("/datapackets/") + QLatin1String(name);
}

// One field of every type, and rows that try the writer: nulls, empty texts, accents, quotes,
// line breaks, markup characters, binary bytes, limits of the numbers, old dates.
std::unique_ptr<ClientDataSet> EveryType() {
  auto ds = std::make_unique<ClientDataSet>();
  // The order counts: records are given by position, and the lines below reach S as definition 0
  // and BCD as definition 14. A column added in the middle has to be followed in those indexes and
  // in both full records.
  const struct {
    const char* name;
    FieldType type;
    int size;
  } columns[] = {
      {"S", FieldType::String, 30},      {"FC", FieldType::FixedChar, 1},
      {"WS", FieldType::WideString, 10}, {"I1", FieldType::ShortInt, 0},
      {"U1", FieldType::Byte, 0},        {"I2", FieldType::Smallint, 0},
      {"U2", FieldType::Word, 0},        {"I4", FieldType::Integer, 0},
      {"U4", FieldType::LongWord, 0},    {"I8", FieldType::LargeInt, 0},
      {"AI", FieldType::AutoInc, 0},     {"B", FieldType::Boolean, 0},
      {"F", FieldType::Float, 0},        {"C", FieldType::Currency, 0},
      {"BCD", FieldType::BCD, 12},       {"D", FieldType::Date, 0},
      {"T", FieldType::Time, 0},         {"DT", FieldType::DateTime, 0},
      {"M", FieldType::Memo, 0},         {"WM", FieldType::WideMemo, 0},
      {"BL", FieldType::Blob, 0},        {"CL", FieldType::OraClob, 0},
  };
  for (const auto& c : columns) ds->FieldDefs().Add(c.name, c.type, c.size);
  // Precision and Required are set on the definitions, before CreateDataSet makes the fields from
  // them; ExpectSameData later compares both.
  ds->FieldDefs()[14].Precision = 2;
  ds->FieldDefs()[0].Required = true;
  ds->CreateDataSet();
  // The length is given because the first byte is zero: built from the pointer alone, the array
  // would end there and be empty.
  const QByteArray binary("\x00\x01\xFF<&>\"\n", 8);
  // A date long past with a time down to the millisecond, so that a lost fraction or a wrong sign
  // in the conversion shows in the round trip.
  const double when =
      rtl::ComposeDateTime(rtl::EncodeDate(1850, 2, 28), rtl::EncodeTime(23, 59, 58, 7));
  // Mostly extremes. -2147483647 - 1 is the smallest 32-bit integer, written so because the
  // literal 2147483648 does not fit an int. 0.1 + 0.2 is the double 0.30000000000000004, not 0.3,
  // so a writer that keeps only fifteen digits would change it.
  ds->AppendRecord({"Ñandú \"comillas\" 'apóstrofo' <a&b>\r\n\tfin",
                    "S",
                    "日本語 €",
                    -128,
                    255,
                    -32768,
                    65535,
                    -2147483647 - 1,
                    Variant::FromUInt32(4294967295u),
                    Variant::FromInt64(-9223372036854775807LL),
                    Variant(),
                    true,
                    0.1 + 0.2,
                    Variant::FromCurrency(-922337203685.4775),
                    12345.67,
                    Variant::FromDate(rtl::EncodeDate(1, 1, 1)),
                    Variant::FromDate(rtl::EncodeTime(9, 5, 3, 999)),
                    Variant::FromDate(when),
                    "línea 1\r\nlínea 2 – ünïcode ☃",
                    "ancho ☃\n",
                    binary,
                    "clob"});
  // Zeros and empty texts beside one explicit null in FC: after the round trip an empty text must
  // not have become a null, nor the reverse. -1e-300 needs an exponent to be written.
  ds->AppendRecord({"",
                    Variant::Null(),
                    "",
                    0,
                    0,
                    0,
                    0,
                    0,
                    0,
                    0,
                    Variant(),
                    false,
                    -1e-300,
                    Variant::FromCurrency(0),
                    0.0,
                    Variant::FromDate(rtl::EncodeDate(9999, 12, 31)),
                    Variant::FromDate(0),
                    Variant::FromDate(0),
                    "",
                    "",
                    QByteArray(),
                    ""});
  // A record may be shorter than the field list. S is the required field, so it is the one that
  // has to be given here.
  ds->AppendRecord({"nulos"});
  // Turns the three appended rows into original ones; without it the copies would load them as
  // pending inserts and ChangeCount would not be 0.
  ds->MergeChangeLog();
  // Comes after the appends, because the full records give I1 a value of their own.
  ds->FieldByName("I1")->SetReadOnly(true);
  return ds;
}

// Compares the fields by position, then the values row by row with both cursors moved in step. The
// two ASSERTs guard the loops, which index and advance the actual dataset by the counts of the
// expected one. A failed ASSERT leaves this function only, so the calling test goes on. Both
// cursors are moved: the expected dataset is left at its end.
void ExpectSameData(DataSet& expected, DataSet& actual) {
  ASSERT_EQ(actual.FieldCount(), expected.FieldCount());
  for (int i = 0; i < expected.FieldCount(); ++i) {
    const Field* want = expected.Fields()[i];
    const Field* got = actual.Fields()[i];
    // A character large object is written as a text memo, the closest type of the format.
    const FieldType type =
        want->DataType() == FieldType::OraClob ? FieldType::Memo : want->DataType();
    EXPECT_EQ(got->FieldName(), want->FieldName());
    EXPECT_EQ(got->DataType(), type) << want->FieldName().toStdString();
    EXPECT_EQ(got->Size(), want->Size()) << want->FieldName().toStdString();
    EXPECT_EQ(got->Precision(), want->Precision()) << want->FieldName().toStdString();
    EXPECT_EQ(got->Required(), want->Required()) << want->FieldName().toStdString();
    EXPECT_EQ(got->ReadOnly(), want->ReadOnly()) << want->FieldName().toStdString();
  }
  ASSERT_EQ(actual.RecordCount(), expected.RecordCount());
  expected.First();
  actual.First();
  while (!expected.Eof()) {
    for (int i = 0; i < expected.FieldCount(); ++i) {
      const Variant want = expected.Fields()[i]->Value();
      const Variant got = actual.Fields()[i]->Value();
      EXPECT_TRUE(got.Identical(want))
          << expected.Fields()[i]->FieldName().toStdString() << " row " << expected.RecNo() << ": "
          << got.DebugText().toStdString() << " instead of " << want.DebugText().toStdString();
    }
    expected.Next();
    actual.Next();
  }
}

// Takes the packet twice, as text through XMLData and as a file, and holds both copies against the
// same original, which neither route may alter.
TEST(XmlPacket, EveryFieldTypeSurvivesTheRoundTrip) {
  auto original = EveryType();
  ClientDataSet copy;
  copy.SetXMLData(original->XMLData());
  ExpectSameData(*original, copy);
  // ExpectSameData only sets one dataset against the other. These checks name the values, so a
  // flag missing on both sides is noticed too.
  EXPECT_TRUE(copy.FieldByName("S")->Required());
  EXPECT_TRUE(copy.FieldByName("I1")->ReadOnly());
  EXPECT_EQ(copy.FieldByName("FC")->ClassName(), "TStringField");
  EXPECT_TRUE(copy.FieldByName("FC")->FixedChar());
  EXPECT_EQ(copy.FieldByName("BL")->ClassName(), "TBlobField");
  EXPECT_EQ(copy.ChangeCount(), 0);

  // The same through a file.
  QTemporaryDir dir;
  const QString file = dir.filePath("paquete.xml");
  original->SaveToFile(file);
  ClientDataSet fromFile;
  fromFile.LoadFromFile(file);
  ExpectSameData(*original, fromFile);
}

// Pins the packet down to the byte, order of attributes included, so any change in the writer's
// form shows here first.
TEST(XmlPacket, WritesThePlatformForm) {
  ClientDataSet ds;
  ds.FieldDefs().Add("COD_EMPL", FieldType::Float, 0, true);
  ds.FieldDefs().Add("NOM EMPL", FieldType::String, 25);
  ds.FieldDefs().Add("FEC", FieldType::DateTime);
  ds.CreateDataSet();
  // The values show the escapes and the date form. The line break becomes &#10; because an XML
  // parser turns a raw one inside an attribute into a blank. 14:07:09 and 42 ms is written
  // 14:07:09042, the milliseconds padded to three digits right after the seconds, and the date has
  // no separators.
  ds.AppendRecord({1.5, "a\"b\n<c>",
                   Variant::FromDate(rtl::ComposeDateTime(rtl::EncodeDate(2024, 3, 5),
                                                          rtl::EncodeTime(14, 7, 9, 42)))});
  ds.MergeChangeLog();
  // A blank cannot stand in an attribute name, so NOM EMPL travels as attrname NOM_EMPL, which the
  // rows use, while fieldname keeps the real name. The other fields need no fieldname.
  EXPECT_EQ(
      ds.DataPacket(),
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"COD_EMPL\" fieldtype=\"r8\" required=\"true\"/>"
      "<FIELD fieldname=\"NOM EMPL\" attrname=\"NOM_EMPL\" fieldtype=\"string\" WIDTH=\"25\"/>"
      "<FIELD attrname=\"FEC\" fieldtype=\"dateTime\"/>"
      "</FIELDS><PARAMS/></METADATA><ROWDATA>"
      "<ROW COD_EMPL=\"1.5\" NOM_EMPL=\"a&quot;b&#10;&lt;c&gt;\" FEC=\"20240305T14:07:09042\"/>"
      "</ROWDATA></DATAPACKET>");
  // The delta holds pending changes only, and the merge above left none.
  EXPECT_EQ(ds.DeltaPacket().count("<ROW "), 0);
}

// Makes one change of each kind and follows them through the delta, the full packet and a copy. In
// the rows, RowState 1 marks the original of a changed row, 8 its new values, 2 a deleted row and
// 4 an inserted one.
TEST(XmlPacket, PendingChangesTravelWithTheRows) {
  auto ds = test::MakeEmployees(
      {Variant({1, "Ana", 10.0}), Variant({2, "Luis", 20.0}), Variant({3, "Marta", 30.0})});
  ds->Edit();
  // A changed row lists only what changed, so a missing attribute means "as before", as with COD
  // below. A field set to null therefore has to be named in BlankFields, or the reader would keep
  // the old salary of 10.
  ds->FieldByName("SAL")->Clear();  // a change to null
  ds->FieldByName("NOM")->SetAsString("Anabel");
  ds->Post();
  ds->Next();
  ds->Delete();
  ds->AppendRecord({4, "Nuevo"});
  const QByteArray delta = ds->DeltaPacket();
  // The edit of Ana takes two rows, original and change, while the delete and the insert take one
  // each.
  EXPECT_TRUE(delta.contains("<ROW RowState=\"1\" COD=\"1\" NOM=\"Ana\" SAL=\"10\"/>"));
  EXPECT_TRUE(delta.contains("<ROW RowState=\"8\" NOM=\"Anabel\" BlankFields=\"SAL\"/>"));
  EXPECT_TRUE(delta.contains("<ROW RowState=\"2\" COD=\"2\" NOM=\"Luis\" SAL=\"20\"/>"));
  EXPECT_TRUE(delta.contains("<ROW RowState=\"4\" COD=\"4\" NOM=\"Nuevo\"/>"));
  // Marta's row was not touched, so the delta leaves it out; the full packet loaded next does
  // carry it.
  EXPECT_FALSE(delta.contains("Marta"));

  ClientDataSet copy;
  copy.LoadDataPacket(ds->DataPacket());
  // Counts changed records, not packet rows: the edit's pair is one change, and with the delete
  // and the insert that makes 3.
  EXPECT_EQ(copy.ChangeCount(), 3);
  EXPECT_EQ(Column(copy, "NOM"), QStringList({"Anabel", "Marta", "Nuevo"}));
  copy.First();
  EXPECT_TRUE(copy.FieldByName("SAL")->IsNull());
  // The old value comes from the RowState 1 row, which is why the packet has to carry originals as
  // well.
  EXPECT_DOUBLE_EQ(copy.FieldByName("SAL")->OldValue().ToDouble(), 10);
  const Delta fromCopy = copy.GetDelta();
  const Delta fromOriginal = ds->GetDelta();
  ASSERT_EQ(fromCopy.Rows.size(), fromOriginal.Rows.size());
  for (size_t i = 0; i < fromCopy.Rows.size(); ++i) {
    EXPECT_EQ(fromCopy.Rows[i].Kind, fromOriginal.Rows[i].Kind);
  }
  // The loaded copy can undo by itself: Anabel is Ana again, the deleted Luis returns and the
  // inserted Nuevo goes.
  copy.CancelUpdates();
  EXPECT_EQ(Column(copy, "NOM"), QStringList({"Ana", "Luis", "Marta"}));
}

TEST(XmlPacket, ADeletedRowTravelsWithItsOriginalValues) {
  // The provider finds the row by them: an edited key would name another row.
  auto ds = test::MakeEmployees({Variant({1, "Ana", 10.0})});
  ds->Edit();
  ds->FieldByName("COD")->SetAsInteger(5);
  ds->FieldByName("NOM")->SetAsString("Anabel");
  ds->Post();
  // The delete takes the place of the edit before it. The delta has a single row with COD 1 rather
  // than 5, and nothing of the edited values is left in it.
  ds->Delete();
  const QByteArray packet = ds->DeltaPacket();
  EXPECT_TRUE(packet.contains("<ROW RowState=\"2\" COD=\"1\" NOM=\"Ana\" SAL=\"10\"/>"))
      << packet.toStdString();
  EXPECT_FALSE(packet.contains("Anabel"));
  const Delta delta = ds->GetDelta();
  ASSERT_EQ(delta.Rows.size(), 1u);
  EXPECT_EQ(delta.Rows[0].Kind, UpdateKind::Delete);
  // OldValues follows the order of the fields: 0 is COD, 1 is NOM.
  EXPECT_EQ(delta.Rows[0].OldValues[0].ToInt(), 1);
  EXPECT_EQ(delta.Rows[0].OldValues[1].ToString(), QStringLiteral("Ana"));
}

// What a conforming parser says of a packet: empty when it is well-formed XML 1.0.
QString XmlError(const QByteArray& packet) {
  QXmlStreamReader reader(packet);
  while (!reader.atEnd()) reader.readNext();
  // atEnd() also turns true when the parser meets an error, so the loop ends on bad input and the
  // error is asked for afterwards. The packet has to be read through, as an error is found only
  // where the parser gets to it.
  return reader.hasError() ? reader.errorString() : QString();
}

TEST(XmlPacket, StrictParsersTakeEveryPacketWritten) {
  ClientDataSet ds;
  // Names that clash with the row's own attributes, or begin with a byte-order mark.
  const QString mark(QChar(0xFEFF));
  // The character ² is not allowed in an XML name, so that field has to travel under another
  // attribute name and still get its own name back on loading.
  for (const QString& name : QStringList{"RowState", "BlankFields", mark + "NOMBRE", "M²"}) {
    ds.FieldDefs().Add(name, FieldType::Memo);
  }
  ds.FieldDefs().Add("BL", FieldType::Blob);
  ds.CreateDataSet();
  ds.AppendRecord({"estado", "blancos", mark + "marca",
                   QStringLiteral("Primera línea\r\n\tsegunda"), QByteArray("\x00\x1b", 2)});
  // Merged before the edit, so the edit is a change to an original row. Otherwise it would be part
  // of a pending insert, with no old values and no need of BlankFields.
  ds.MergeChangeLog();
  ds.Edit();
  // XML 1.0 forbids the characters 0x1B and 0x01 even as numeric references, so the writer cannot
  // simply escape them.
  ds.Fields()[0]->SetAsString(QStringLiteral("esc\x1b y \x01, fin"));
  ds.Fields()[1]->Clear();  // the change names it in BlankFields
  ds.Post();

  const QByteArray packet = ds.DataPacket();
  EXPECT_EQ(XmlError(packet), QString()) << packet.toStdString();
  // Memos are the attribute's text; binary fields stay base64.
  EXPECT_TRUE(packet.contains("=\"Primera línea&#13;&#10;&#9;segunda\"")) << packet.toStdString();
  // The two bytes 00 1B give the base64 text ABs=, which keeps bytes that XML could not hold as
  // characters.
  EXPECT_TRUE(packet.contains("BL=\"ABs=\""));
  EXPECT_FALSE(packet.contains(" M²=")) << "not a name for every parser";

  ClientDataSet copy;
  copy.LoadDataPacket(packet);
  ASSERT_EQ(copy.FieldCount(), 5);
  // Names come back unaltered, whatever attribute names the packet gave them: the clash with
  // RowState, the byte-order mark and the ² leave no trace.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(copy.Fields()[i]->FieldName(), ds.Fields()[i]->FieldName());
  ASSERT_EQ(copy.ChangeCount(), 1);
  // Characters that XML 1.0 cannot carry arrive as the replacement character.
  EXPECT_EQ(copy.Fields()[0]->AsString(), QStringLiteral("esc\uFFFD y \uFFFD, fin"));
  EXPECT_TRUE(copy.Fields()[1]->IsNull());
  EXPECT_EQ(copy.Fields()[1]->OldValue().ToString(), QStringLiteral("blancos"));
  // A leading byte-order mark is part of the text here and must not be dropped as if it opened a
  // file.
  EXPECT_EQ(copy.Fields()[2]->AsString(), mark + "marca");
  EXPECT_EQ(copy.Fields()[3]->AsString(), QStringLiteral("Primera línea\r\n\tsegunda"));
  EXPECT_EQ(copy.Fields()[4]->AsBytes(), QByteArray("\x00\x1b", 2));
}

// The expected values repeat what the two fixture files hold, so a fixture and its checks have to
// change together.
TEST(XmlPacket, ReadsPacketsWrittenByOtherPrograms) {
  ClientDataSet errors;
  errors.LoadFromFile(Fixture("errores_servidor.xml"));
  EXPECT_EQ(errors.FieldNames(),
            QStringList({"Fecha", "Tipo", "Clave", "Mensaje", "Parametros", "Entorno", "Modulo"}));
  EXPECT_EQ(errors.FieldByName("Mensaje")->Size(), 4000);
  ASSERT_EQ(errors.RecordCount(), 2);
  EXPECT_EQ(errors.ChangeCount(), 2);  // both came as inserted rows
  EXPECT_EQ(errors.FieldByName("Mensaje")->AsString(),
            "No existe el contrato \"17\" & su cuenta\r\nRevise");
  EXPECT_EQ(errors.FieldByName("Modulo")->AsString(), "Nómina");
  // An attribute that is present but empty gives an empty text, not a null; Clave in the second
  // row is the null to compare it with.
  EXPECT_TRUE(errors.FieldByName("Parametros")->Value().Identical(Variant("")));
  // The date is taken apart to check seconds and milliseconds by themselves, which a comparison of
  // doubles would not tell apart in its message.
  const rtl::DateParts first = rtl::DecodeDateTime(errors.FieldByName("Fecha")->AsDateTime());
  EXPECT_EQ(first.msec, 250);
  EXPECT_EQ(first.second, 5);
  errors.Next();
  EXPECT_TRUE(errors.FieldByName("Clave")->IsNull());
  EXPECT_EQ(rtl::DecodeDateTime(errors.FieldByName("Fecha")->AsDateTime()).minute, 31);

  ClientDataSet staff;
  staff.LoadFromFile(Fixture("empleados_latin1.xml"));
  EXPECT_EQ(staff.FieldByName("NOM_EMPL")->AsString(), "José Peña");
  EXPECT_EQ(staff.FieldByName("Nombre Completo")->AsString(), "José Peña Gómez");
  EXPECT_EQ(staff.FieldByName("Nombre Completo")->Size(), 40);
  // Memos carry their text as the attribute's text.
  EXPECT_EQ(staff.FieldByName("NOTAS")->AsString(), "Primera línea\r\nsegunda");
  EXPECT_EQ(staff.FieldByName("NOTAS")->DisplayText(), "(MEMO)");
  EXPECT_DOUBLE_EQ(staff.FieldByName("SAL_BASI")->AsFloat(), 1234567.891);
  EXPECT_TRUE(staff.FieldByName("SAL_BASI")->ReadOnly());
  // Exact equality holds because a date field has no time of day and, on the next line, a time
  // field has no day.
  EXPECT_EQ(staff.FieldByName("FEC_INGR")->AsDateTime(), rtl::EncodeDate(2001, 12, 31));
  EXPECT_EQ(staff.FieldByName("HOR_ENTR")->AsDateTime(), rtl::EncodeTime(7, 45, 0, 0));
  EXPECT_TRUE(staff.FieldByName("IND_ACTI")->AsBoolean());
  staff.Next();
  EXPECT_DOUBLE_EQ(staff.FieldByName("COD_EMPL")->AsFloat(), 1500);
  EXPECT_EQ(staff.FieldByName("FEC_INGR")->AsDateTime(), rtl::EncodeDate(1999, 2, 28));
  // A memo shows a marker in place of its text, and the case tells the rows apart: (MEMO) for the
  // first, which has text, and (Memo) for this one.
  EXPECT_EQ(staff.FieldByName("NOTAS")->DisplayText(), "(Memo)");
}

// CHANGE_LOG is a list of triples: a row's number, the number of the row it changes or 0 for none,
// and its RowState. So 5 3 8 says that row 5 holds changed values for row 3. The link comes from
// the log and not from the order of the rows, since the changes do not follow their originals.
TEST(XmlPacket, ChangesListedApartFromTheirOriginalsFollowTheChangeLog) {
  // Row 3 changes row 1, row 5 changes row 3 again, row 6 changes the inserted row 4.
  const QByteArray packet =
      "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"COD\" fieldtype=\"i4\"/><FIELD attrname=\"NOM\" fieldtype=\"string\" "
      "WIDTH=\"20\"/></FIELDS><PARAMS CHANGE_LOG=\"1 0 1 3 1 8 4 0 4 5 3 8 6 4 8\"/></METADATA>"
      "<ROWDATA><ROW RowState=\"1\" COD=\"1\" NOM=\"Ana\"/><ROW COD=\"2\" NOM=\"Luis\"/>"
      "<ROW RowState=\"8\" NOM=\"Ana M.\"/><ROW RowState=\"4\" COD=\"3\" NOM=\"Marta\"/>"
      "<ROW RowState=\"8\" COD=\"10\"/><ROW RowState=\"8\" NOM=\"Marta P.\"/></ROWDATA>"
      "</DATAPACKET>";
  ClientDataSet ds;
  ds.LoadDataPacket(packet);
  // Row 1 is (1, Ana); row 3 makes the name Ana M. and row 5 only the code 10, so the record ends
  // as (10, Ana M.). Row 4 inserts (3, Marta) and row 6 alters just the name.
  EXPECT_EQ(Column(ds, "NOM"), QStringList({"Ana M.", "Luis", "Marta P."}));
  EXPECT_EQ(Column(ds, "COD"), QStringList({"10", "2", "3"}));
  const Delta delta = ds.GetDelta();
  // Each chain folds into one row. Two changes to row 1 give a single Modify whose old name is
  // Ana, not the Ana M. between them, and an inserted row that was changed later is still an
  // Insert.
  ASSERT_EQ(delta.Rows.size(), 2u);
  EXPECT_EQ(delta.Rows[0].Kind, UpdateKind::Modify);
  EXPECT_EQ(delta.Rows[0].OldValues[1].ToString(), "Ana");
  EXPECT_EQ(delta.Rows[1].Kind, UpdateKind::Insert);
  ds.CancelUpdates();
  EXPECT_EQ(Column(ds, "NOM"), QStringList({"Ana", "Luis"}));
}

TEST(XmlPacket, SingleByteTextIsReadInTheSystemsCodePage) {
  // Plain XML files of Windows programs carry their accents as single bytes, mostly without
  // naming the code page; UTF-8 without a declaration stays UTF-8.
  const QByteArray body =
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"string\" "
      "WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW N=\"";
  const QByteArray tail = "\"/></ROWDATA></DATAPACKET>";
  // Byte 0x80 is the euro sign in Windows-1252 but a control character in ISO-8859-1, so the
  // fourth case shows that a packet declared as ISO-8859-1 is read as Windows-1252 too. In the
  // last case C3 B3 and E2 82 AC are valid UTF-8 and give ó and €. A character right after a \x
  // escape must not be a hexadecimal digit, or the escape would take it in.
  const struct {
    QByteArray declaration, text;
    const char* expected;
  } cases[] = {
      {"", "Jos\xE9 Mu\xF1oz \x80", "José Muñoz €"},
      {"<?xml version=\"1.0\" standalone=\"yes\"?>", "Jos\xE9 Mu\xF1oz \x80", "José Muñoz €"},
      {"<?xml version=\"1.0\" encoding='Windows-1252'?>", "Jos\xE9 \x80", "José €"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Mu\xF1oz \x80", "Muñoz €"},
      {"<?xml version=\"1.0\"?>", "N\xC3\xB3mina \xE2\x82\xAC", "Nómina €"},
  };
  for (const auto& c : cases) {
    ClientDataSet ds;
    ds.LoadDataPacket(c.declaration + body + c.text + tail);
    EXPECT_EQ(ds.FieldByName("N")->AsString(), QString::fromUtf8(c.expected))
        << c.declaration.toStdString();
  }
}

// Texts are read straight into the records when they can be; what cannot (too long for the
// column, characters beyond one byte, a leading byte-order mark) must read the same, from memory
// and from a file parsed in place.
TEST(XmlPacket, TextsReadTheSameWhateverTheirCharacters) {
  // The width of 5 counts characters, not UTF-8 bytes: "Ñandú €" keeps "Ñandú", which is seven
  // bytes long. Ł and ź lie beyond one byte, and the byte-order mark stays as the first character
  // of its text.
  const struct {
    const char* attribute;  // UTF-8, as written in the packet
    const char16_t* expected;
  } cases[] = {
      {"Peña", u"Peña"},
      {"ABCDEFGH", u"ABCDE"},  // cut to the width
      {"Ñandú €", u"Ñandú"},
      {"Łódź", u"Łódź"},
      {"\xEF\xBB\xBFx", u"\uFEFFx"},
      {"a &amp; b", u"a & b"},
      {"", u""},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    const QByteArray packet =
        QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\">"
            "<METADATA><FIELDS><FIELD attrname=\"T\" fieldtype=\"string\" WIDTH=\"5\"/>"
            "<FIELD attrname=\"N\" fieldtype=\"i2\"/></FIELDS></METADATA><ROWDATA><ROW T=\"") +
        c.attribute + "\" N=\"-7\"/></ROWDATA></DATAPACKET>";
    const QString file = dir.filePath(QStringLiteral("t.xml"));
    QFile out(file);
    // One file name serves all the cases, so the old content has to go, or a shorter packet would
    // be followed by the end of a longer one.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(packet);
    // Closing writes out what is still buffered; LoadFromFile opens the file by its name and would
    // otherwise find it incomplete.
    out.close();
    ClientDataSet fromMemory, fromFile;
    fromMemory.LoadDataPacket(packet);
    fromFile.LoadFromFile(file);
    for (ClientDataSet* ds : {&fromMemory, &fromFile}) {
      EXPECT_TRUE(ds->FieldByName("T")->Value().Identical(
          Variant(QString(reinterpret_cast<const QChar*>(c.expected)))))
          << c.attribute << ": " << ds->FieldByName("T")->Value().DebugText().toStdString();
      // N stands after T in the row, so a wrong value here means the reader lost its place after
      // cutting or converting the text.
      EXPECT_EQ(ds->FieldByName("N")->AsInteger(), -7);
    }
  }
}

// What other writers put in a well-formed packet besides the rows: a document type, comments,
// processing instructions and CDATA, single quotes, blanks around '=', every kind of reference,
// raw line ends, elements of their own, ROWDATA before METADATA. The same in UTF-8, UTF-16 with
// and without a byte-order mark, and as text.
TEST(XmlPacket, ReadsEveryFormOfWellFormedPacket) {
  // Only the three ROW elements in the first ROWDATA count. Those with N 9 sit in a comment, a
  // CDATA section and a processing instruction, and the one with N 8 in a second ROWDATA. The
  // document type has a > inside quotes and another inside a comment, so it does not end at the
  // first one. The declaration says UTF-8 in the UTF-16 forms too, so there the bytes must
  // outweigh it.
  const QString packet = QString::fromUtf8(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE DATAPACKET [ <!ENTITY e \"a>b\"> <!-- a > in a comment --> ]>\n"
      "<!-- exported -->\n"
      "<DATAPACKET Version='2.0'>\n"
      "  <ROWDATA>\n"
      "    <ROW T = 'a &lt;&gt;&amp;&quot;&apos; &#233;&#x20AC;&#65; &nbsp; &#xD800;' N=\"1\"/>\n"
      "    <ROW N='2' T=\"l\xC3\xADnea 1\r\nl\xC3\xADnea 2\rfin\tcol\"><EXTRA X=\"&lt;\"/></ROW>\n"
      "    <OTRO/><!-- <ROW N=\"9\"/> --><![CDATA[<ROW N=\"9\"/>]]><?pi <ROW N=\"9\"/>?>\n"
      "    <ROW N=\"3\" DESCONOCIDO=\"x\"></ROW>\n"
      "  </ROWDATA >\n"
      "  <ROWDATA><ROW N=\"8\"/></ROWDATA>\n"
      "  <METADATA><FIELDS>\n"
      "    <FIELD attrname=\"N\" fieldtype=\"i4\"><PARAM Name=\"x\"/></FIELD>\n"
      "    <FIELD attrname=\"T\" fieldtype=\"string\" WIDTH=\"60\"/>\n"
      "  </FIELDS><PARAMS/></METADATA>\n"
      "</DATAPACKET>\n"
      "<!-- after the packet --><OTRO/>\n");
  // References to a character are resolved, so &#65; gives A. The undeclared &nbsp; and &#xD800;,
  // half of a surrogate pair, stand for no character and stay as they were written.
  const QString first = QString::fromUtf8("a <>&\"' é€A &nbsp; &#xD800;");
  // CR LF and a lone CR each arrive as one line feed, while the raw tab is kept.
  const QString second = QString::fromUtf8("línea 1\nlínea 2\nfin\tcol");

  // utf16() gives the units in the machine's byte order, two bytes each; the names and the mark in
  // the table below take that order to be little-endian.
  QByteArray utf16(reinterpret_cast<const char*>(packet.utf16()), packet.size() * 2);
  QByteArray utf16be = utf16;
  for (qsizetype i = 0; i + 1 < utf16be.size(); i += 2) std::swap(utf16be[i], utf16be[i + 1]);
  const struct {
    const char* form;
    QByteArray bytes;
  } forms[] = {
      {"UTF-8", packet.toUtf8()},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + packet.toUtf8()},
      {"UTF-16 with a mark", "\xFF\xFE" + utf16},
      {"UTF-16 big-endian", utf16be},
      {"text", QByteArray()},
  };
  for (const auto& f : forms) {
    ClientDataSet ds;
    // The form without bytes stands for the packet passed as a QString, which has no encoding to
    // detect.
    if (f.bytes.isEmpty()) {
      ds.SetXMLData(packet);
    } else {
      ds.LoadDataPacket(f.bytes);
    }
    // The order is that of the FIELD elements, though the first row gives T before N and METADATA
    // comes after the rows.
    EXPECT_EQ(ds.FieldNames(), QStringList({"N", "T"})) << f.form;
    EXPECT_EQ(Column(ds, "N"), QStringList({"1", "2", "3"})) << f.form;
    ds.First();
    EXPECT_EQ(ds.FieldByName("T")->AsString(), first) << f.form;
    ds.Next();
    EXPECT_EQ(ds.FieldByName("T")->AsString(), second) << f.form;
    ds.Next();
    // The third row has no T, and its attribute that matches no field is passed over without an
    // error.
    EXPECT_TRUE(ds.FieldByName("T")->IsNull()) << f.form;
  }
}

TEST(XmlPacket, MalformedPacketsRaiseAndLeaveTheDatasetAsItWas) {
  // Opens a packet with a 16-bit integer A and a date D and stops inside ROWDATA, so that the
  // cases add their rows and closing tags, or leave them out.
  const char* head =
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i2\"/>"
      "<FIELD attrname=\"D\" fieldtype=\"date\"/></FIELDS></METADATA><ROWDATA>";
  // Each message is the start of the expected one, as some go on with an offset. Among the values,
  // 40000 is above the 32767 of an i2 field and 20230230 is no day of the calendar. Fields A and a
  // count as duplicates because names are compared without regard to case, and a RowState 8 in the
  // first row has no earlier row to change.
  const struct {
    QByteArray packet;
    const char* message;
  } cases[] = {
      {"", "Invalid data packet: the packet is empty"},
      {"esto no es XML", "Invalid data packet: No document element found"},
      {QByteArray(head) + "<ROW A=\"1\"",
       "Invalid data packet: Error parsing start element tag at offset"},
      {"<OTRO/>", "Invalid data packet: no DATAPACKET element"},
      {"<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>",
       "Invalid data packet: no METADATA/FIELDS element"},
      {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" "
       "fieldtype=\"quux\"/></FIELDS></METADATA></DATAPACKET>",
       "Invalid data packet: unknown field type 'quux' of field 'A'"},
      {QByteArray(head) + "<ROW A=\"uno\"/></ROWDATA></DATAPACKET>",
       "Invalid data packet: value 'uno' of field 'A' in row 1"},
      {QByteArray(head) + "<ROW A=\"1\"/><ROW A=\"40000\"/></ROWDATA></DATAPACKET>",
       "Invalid data packet: value '40000' of field 'A' in row 2"},
      {QByteArray(head) + "<ROW D=\"20230230\"/></ROWDATA></DATAPACKET>",
       "Invalid data packet: value '20230230' of field 'D' in row 1"},
      {QByteArray(head) + "<ROW RowState=\"8\" A=\"1\"/></ROWDATA></DATAPACKET>",
       "Invalid data packet: row 1 changes a row that is not there"},
      {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD "
       "attrname=\"a\" fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>",
       "Invalid data packet: duplicate field name 'a'"},
      {"<DATAPACKET><METADATA></DATAPACKET>", "Invalid data packet: Start-end tags mismatch"},
      {QByteArray(head) + "<ROW A=\"1\"/></ROWDATA>",
       "Invalid data packet: Start-end tags mismatch"},
      {QByteArray(head) + "<ROW A=1/></ROWDATA></DATAPACKET>",
       "Invalid data packet: Error parsing element attribute"},
      {QByteArray(head) + "<ROW A=\"1/></ROWDATA></DATAPACKET>",
       "Invalid data packet: Error parsing element attribute"},
      {QByteArray(head) + QByteArray("<ROW A=\"1\0\"/></ROWDATA></DATAPACKET>", 48),
       "Invalid data packet: Error parsing element attribute"},
      {QByteArray(head) + "<ROW A=\"1\"B=\"2\"/></ROWDATA></DATAPACKET>",
       "Invalid data packet: Error parsing start element tag"},
      {"<!-- no end <DATAPACKET/>", "Invalid data packet: Error parsing comment"},
      {"<?\"x\"?><DATAPACKET/>",
       "Invalid data packet: Error parsing document declaration/processing instruction"},
      {"<DATAPACKET><1/></DATAPACKET>", "Invalid data packet: Unrecognized tag"},
  };
  auto ds = test::MakeEmployees({Variant({1, "Ana", 10.0})});
  // The state to hold on to. One dataset goes through all the cases, so damage done by one of them
  // would show in the comparison after it.
  const QByteArray before = ds->DataPacket();
  for (const auto& c : cases) {
    try {
      ds->LoadDataPacket(c.packet);
      ADD_FAILURE() << "loaded: " << c.packet.toStdString();
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(e.Message().startsWith(c.message)) << e.Message().toStdString();
    }
    // A failed load must leave the dataset open with its old rows. In the case of 40000 the first
    // row is good and the second fails, so nothing may be replaced until the whole packet has been
    // read.
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->DataPacket(), before);
  }
  // A file that cannot be opened is reported with another exception than a packet that cannot be
  // read.
  EXPECT_THROW(ds->LoadFromFile(QDir::temp().filePath("no-existe-este-paquete.xml")),
               OutOfResourcesError);
}

}  // namespace
}  // namespace orvane::data
