/*
 * Checks that records are written as SOAP requests and read back from answers, both as plain XML
 * and as XOP packages with attachments, and that bad input gives a precise error. Two sample
 * records and an enum describe themselves through static tables, and a one-operation interface
 * ties them to a request and its answer. WriteRequest takes the operation, its arguments and a
 * host name, while ReadResponse takes the operation and an HTTP message that the tests mostly
 * write by hand. The last tests cover interface registration and the recognition of loopback
 * hosts.
 */
#include <gtest/gtest.h>

#include "platform/soap/http_transport.h"
#include "platform/soap/invokable_registry.h"
#include "platform/soap/soap_message.h"

namespace orvane::soap {
namespace {

const QString kHost = QStringLiteral("contratos.test");
const QString kIfaceNs = QStringLiteral("urn:caja");

// The position in the name list is the ordinal: 0 is Rojo, 1 is Verde, and 2 is already out of
// range.
const EnumType& Color() {
  static const EnumType t{QStringLiteral("Color"),
                          XmlNamespace::BelowHost(QStringLiteral("/d")),
                          {QStringLiteral("Rojo"), QStringLiteral("Verde")}};
  return t;
}

class Interior : public Remotable {
 public:
  Interior() : Remotable(StaticClass()) {}
  static const RemotableClass& StaticClass() {
    static const RemotableClass c{
        QStringLiteral("Interior2"),
        QStringLiteral("Interior"),
        XmlNamespace::BelowHost(QStringLiteral("/d")),
        {{QStringLiteral("X"), QStringLiteral("X"), TypeRef::Of(ValueKind::Int32)}},
        [] { return std::unique_ptr<Remotable>(new Interior); }};
    return c;
  }
  ORVANE_REMOTABLE_INT32(X, 0)
};

// A record of every kind of element, in the interface's own namespace.
class Caja : public Remotable {
 public:
  Caja() : Remotable(StaticClass()) {}
  static const RemotableClass& StaticClass() {
    // The order of these entries sets the order of elements on the wire and the index by which a
    // field is addressed. The property and element names may differ, as with FILE_ and FILE.
    static const RemotableClass c{
        QStringLiteral("Caja"),
        QStringLiteral("Caja"),
        XmlNamespace::Absolute(kIfaceNs),
        {{QStringLiteral("N"), QStringLiteral("N"), TypeRef::Of(ValueKind::Int32)},
         {QStringLiteral("FILE_"), QStringLiteral("FILE"), TypeRef::Of(ValueKind::String)},
         {QStringLiteral("Grande"), QStringLiteral("Grande"), TypeRef::Of(ValueKind::Int64)},
         {QStringLiteral("Datos"), QStringLiteral("Datos"), TypeRef::Of(ValueKind::Bytes)},
         {QStringLiteral("Tono"), QStringLiteral("Tono"), TypeRef::EnumOf(Color())},
         {QStringLiteral("Dentro"), QStringLiteral("Dentro"),
          TypeRef::RecordOf(Interior::StaticClass())}},
        [] { return std::unique_ptr<Remotable>(new Caja); }};
    return c;
  }
  // The number in each macro is the field's position in the table above, so inserting or moving an
  // entry means renumbering here. Tono is held as its ordinal and turned into the enum's name when
  // written.
  ORVANE_REMOTABLE_INT32(N, 0)
  ORVANE_REMOTABLE_STRING(FILE_, 1)
  ORVANE_REMOTABLE_INT64(Grande, 2)
  ORVANE_REMOTABLE_BYTES(Datos, 3)
  ORVANE_REMOTABLE_INT32(TonoOrdinal, 4)
  ORVANE_REMOTABLE_RECORD(Dentro, 5, Interior)
};

// The parameter element lives in the host's namespace while the fields of Caja live in urn:caja,
// which forces a namespace change at both levels of the written request.
InterfaceInfo Iface(bool mtom = false) {
  InterfaceInfo i;
  i.name = QStringLiteral("ICaja");
  i.ns = kIfaceNs;
  OperationInfo op;
  op.name = QStringLiteral("Guardar");
  op.params = {{QStringLiteral("P_CAJA"), TypeRef::RecordOf(Caja::StaticClass()),
                XmlNamespace::BelowHost(QStringLiteral("/d"))}};
  op.result = TypeRef::RecordOf(Caja::StaticClass());
  op.mtom = mtom;
  i.operations = {op};
  return i;
}

// Wraps a record as the argument list of a one-parameter operation, passing ownership to the list.
// A null pointer gives an argument without a record, which is enough where only the answer
// matters.
std::vector<Value> One(std::unique_ptr<Remotable> record) {
  std::vector<Value> v;
  v.push_back(Value::Record(std::move(record)));
  return v;
}

// Puts the text in a SOAP 1.1 envelope. The prefix s is bound on the envelope, so a body can use
// s:Fault without declaring it.
HttpMessage Answer(const QByteArray& inBody, const QByteArray& type = "text/xml; charset=utf-8") {
  return {type,
          "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
          "envelope/\"><s:Body>" +
              inBody + "</s:Body></s:Envelope>"};
}

TEST(SoapMessageTest, RecordsWriteTheirSpecifiedElementsInOrderAndReadBack) {
  auto caja = std::make_unique<Caja>();
  auto dentro = std::make_unique<Interior>();
  // The fields are set in a different order from the table, to show that the table decides the
  // output order. Grande and Datos stay unset and must not appear at all.
  dentro->SetX(-5);
  caja->SetDentro(std::move(dentro));
  caja->SetFILE_(QStringLiteral("a&b <c> \"d\"\r\nñ 😀"));
  caja->SetN(7);
  caja->SetTonoOrdinal(1);
  EXPECT_FALSE(caja->Grande_Specified());
  const InterfaceInfo iface = Iface();
  const HttpMessage request = WriteRequest(iface, iface.operations[0], One(std::move(caja)), kHost);
  EXPECT_EQ(request.contentType, "text/xml; charset=utf-8");
  // The carriage return is written as &#13; because an XML parser would otherwise fold \r\n into
  // \n and the text would not read back the same. Double quotes need no escaping in element text.
  const QByteArray body =
      "<Guardar xmlns=\"urn:caja\"><P_CAJA xmlns=\"http://contratos.test/d\">"
      "<N xmlns=\"urn:caja\">7</N><FILE xmlns=\"urn:caja\">a&amp;b &lt;c&gt; \"d\"&#13;\n"
      "ñ 😀</FILE><Tono xmlns=\"urn:caja\">Verde</Tono>"
      "<Dentro xmlns=\"urn:caja\"><X xmlns=\"http://contratos.test/d\">-5</X></Dentro>"
      "</P_CAJA></Guardar>";
  EXPECT_TRUE(request.body.contains(body)) << request.body.data();

  // The same record as an answer; a nil element and one this client does not know are left out.
  QByteArray answer = body;
  // Renaming the two outer elements turns the request into an answer with the same record inside.
  // The last replacement puts the unknown Nuevo and the nil Grande in front of N, so the reader
  // has to pass over both before reaching a field it keeps.
  answer
      .replace("<Guardar xmlns=\"urn:caja\"><P_CAJA",
               "<GuardarResponse xmlns=\"urn:caja\">"
               "<GuardarResult")
      .replace("</P_CAJA></Guardar>", "</GuardarResult></GuardarResponse>")
      .replace("<N xmlns",
               "<Nuevo>1</Nuevo><Grande xmlns:i=\"http://www.w3.org/2001/"
               "XMLSchema-instance\" i:nil=\"true\"/><N xmlns");
  std::vector<Value> none = One(nullptr);
  Value result = ReadResponse(iface.operations[0], Answer(answer), none);
  ASSERT_TRUE(result.record);
  // The cast holds because the operation's result type is Caja's class, whose factory creates a
  // Caja.
  const auto& back = static_cast<const Caja&>(*result.record);
  EXPECT_EQ(back.N(), 7);
  EXPECT_EQ(back.FILE_(), QStringLiteral("a&b <c> \"d\"\r\nñ 😀"));
  EXPECT_FALSE(back.Grande_Specified());
  EXPECT_EQ(back.TonoOrdinal(), 1);
  ASSERT_TRUE(back.Dentro());
  EXPECT_EQ(back.Dentro()->X(), -5);

  // A copy is deep: the nested record is its own.
  std::unique_ptr<Remotable> copy = back.Clone();
  // Changing the copy to 9 must leave the original at -5; a shared nested record would show 9 in
  // both.
  static_cast<Caja&>(*copy).Dentro()->SetX(9);
  EXPECT_EQ(back.Dentro()->X(), -5);
}

TEST(SoapMessageTest, WhatCannotTravelIsRefused) {
  const InterfaceInfo iface = Iface();
  auto control = std::make_unique<Caja>();
  // XML 1.0 has no way to carry the character U+0001, not even as a character reference, so
  // writing has to fail.
  control->SetFILE_(QStringLiteral("a\x01"));
  EXPECT_THROW(WriteRequest(iface, iface.operations[0], One(std::move(control)), kHost),
               ConvertError);
  auto color = std::make_unique<Caja>();
  // The enum has two names, so ordinal 2 is the first one without a name to write.
  color->SetTonoOrdinal(2);
  EXPECT_THROW(WriteRequest(iface, iface.operations[0], One(std::move(color)), kHost),
               ConvertError);
  // The whole text must convert: "7x" is not read as 7. Index 4 in the next check is Tono, whose
  // enum has no Azul.
  EXPECT_THROW(Caja().SetFromText(0, QStringLiteral("7x")), ConvertError);
  EXPECT_THROW(Caja().SetFromText(4, QStringLiteral("Azul")), ConvertError);
}

TEST(SoapMessageTest, AnswersThatAreNotTheOperationsGiveClearErrors) {
  const OperationInfo op = Iface().operations[0];
  struct Case {
    HttpMessage answer;
    QString error;
  };
  // The cases fail at successively deeper stages: media type, well-formedness, envelope version,
  // response element, field values, and finally a fault. In <a><b></a> the closing tag starts at
  // byte 6, so its name, where the mismatch is reported, is at byte 8. The field cases use no
  // namespace on the response elements, yet N and Datos are still found.
  const std::vector<Case> cases{
      {{"text/html", "<html>Error</html>"},
       QStringLiteral("The answer to Guardar is no SOAP answer: it is text/html, not XML")},
      {{"text/xml", "<a><b></a>"},
       QStringLiteral("The answer to Guardar is no SOAP answer: it is no well-formed XML "
                      "(Start-end tags mismatch at byte 8)")},
      {{"application/soap+xml",
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><x/></e:Body>"
        "</e:Envelope>"},
       QStringLiteral("The answer to Guardar is no SOAP answer: it is no SOAP 1.1 envelope")},
      {Answer("<Otro/>"), QStringLiteral("The answer to Guardar is a Otro, not a GuardarResponse")},
      {Answer("<GuardarResponse><GuardarResult><N>siete</N></GuardarResult></GuardarResponse>"),
       QStringLiteral("The answer's element N holds 'siete', not a int value")},
      {Answer("<GuardarResponse><GuardarResult><Datos>*no*</Datos></GuardarResult>"
              "</GuardarResponse>"),
       QStringLiteral("The answer's element Datos holds '*no*', not a base64Binary value")},
      {Answer("<s:Fault><faultcode>s:Server</faultcode><faultstring>Disco lleno</faultstring>"
              "<detail><e>sin espacio</e></detail></s:Fault>"),
       QStringLiteral("The service answered with a SOAP fault (s:Server): Disco lleno\r"
                      "sin espacio")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.body.toStdString());
    std::vector<Value> args = One(nullptr);
    // The message itself is compared, so the exception is caught by hand; reaching the line after
    // the call means that nothing was thrown.
    try {
      ReadResponse(op, c.answer, args);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
  // A nil result is no record.
  std::vector<Value> args = One(nullptr);
  EXPECT_FALSE(ReadResponse(op,
                            Answer("<GuardarResponse><GuardarResult xmlns:i=\"http://www.w3.org/"
                                   "2001/XMLSchema-instance\" i:nil=\"true\"/></GuardarResponse>"),
                            args)
                   .record);
}

TEST(MimePackageTest, BytesTravelAsAttachmentsOfAnXopPackage) {
  const InterfaceInfo iface = Iface(true);
  auto caja = std::make_unique<Caja>();
  // The length is given because the data starts with a zero byte, which would end a C string at
  // once. It counts 27 written bytes plus the literal's closing zero. The text resembles a MIME
  // delimiter with blank lines, so a reader that split carelessly would cut the attachment short.
  const QByteArray data("\0\r\n--MIME_boundary_x\r\n\r\nfin", 28);
  caja->SetDatos(data);
  const HttpMessage request = WriteRequest(iface, iface.operations[0], One(std::move(caja)), kHost);
  EXPECT_EQ(MediaType(request.contentType), "multipart/related");
  EXPECT_EQ(HeaderParameter(request.contentType, "type"), "application/xop+xml");
  const std::vector<MimePart> parts = ReadMimePackage(request);
  // One part is the XML root and the other holds the bytes of Datos; the root carries a reference
  // in place of base64 text.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(parts[0].data.contains("<Datos xmlns=\"urn:caja\"><xop:Include"));
  EXPECT_EQ(parts[1].data, data);

  // The answer's root part is found by the start parameter, wherever it is.
  const QByteArray type =
      "multipart/related; boundary=\"b1\"; type=\"application/xop+xml\"; start=\"<r>\"";
  // The reference escapes the at sign, so cid:d%40x has to be decoded before it matches the
  // Content-ID <d@x>.
  const QByteArray root =
      "Content-Type: application/xop+xml; type=\"text/xml\"\r\nContent-ID: <r>\r\n\r\n" +
      Answer(
          "<GuardarResponse><GuardarResult><Datos><x:Include xmlns:x=\"http://www.w3.org/"
          "2004/08/xop/include\" href=\"cid:d%40x\"/></Datos></GuardarResult>"
          "</GuardarResponse>")
          .body;
  // This attachment is base64 on the wire, so the reader must undo the transfer encoding to get
  // the original bytes.
  const QByteArray part =
      "Content-ID: <d@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + data.toBase64();
  std::vector<Value> args = One(nullptr);
  // The attachment is placed before the root, so taking the first part as the root would fail
  // here.
  const Value v =
      ReadResponse(iface.operations[0],
                   {type, "--b1\r\n" + part + "\r\n--b1\r\n" + root + "\r\n--b1--\r\n"}, args);
  EXPECT_EQ(static_cast<const Caja&>(*v.record).Datos(), data);

  struct Case {
    HttpMessage package;
    QString error;
  };
  // The packages lack, in turn, the boundary parameter, the closing delimiter, the attachment that
  // the root refers to, and an XOP root part.
  for (const Case& c : std::vector<Case>{
           {{"multipart/related", "--b1\r\n\r\nx\r\n--b1--"},
            QStringLiteral("The MIME package names no boundary")},
           {{type, "--b1\r\n" + root + "\r\n--b1\r\nContent-ID: <z>\r\n\r\nsin fin"},
            QStringLiteral("The MIME package is cut short")},
           {{type, "--b1\r\n" + root + "\r\n--b1--\r\n"},
            QStringLiteral("The answer lacks the attachment d@x")},
           {{type, "--b1\r\nContent-Type: text/plain\r\n\r\nhola\r\n--b1--\r\n"},
            QStringLiteral("The root part of the MIME package is no XOP document")},
       }) {
    SCOPED_TRACE(c.package.body.toStdString());
    try {
      ReadResponse(iface.operations[0], c.package, args);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // Just the end of the message is compared, which leaves room for text in front of it.
      EXPECT_TRUE(e.Message().endsWith(c.error)) << e.Message().toStdString();
    }
  }
}

TEST(InvokableRegistryTest, AnInterfaceIsRegisteredOnceWithItsSoapActions) {
  InterfaceInfo i = Iface();
  // The registry is a single shared instance, so a name of its own keeps this entry apart from
  // other interfaces.
  i.name = QStringLiteral("IRegistroPrueba");
  i.soapActionPattern = QStringLiteral("urn:caja/IRegistroPrueba/%operationName%");
  const InterfaceInfo& registered = InvokableRegistry::Instance().Register(i);
  // The placeholder in the pattern is replaced by the operation's name when the interface is
  // registered.
  EXPECT_EQ(registered.operations[0].soapAction,
            QStringLiteral("urn:caja/IRegistroPrueba/Guardar"));
  EXPECT_EQ(InvokableRegistry::Instance().InterfaceOf(QStringLiteral("Guardar")), &registered);
  EXPECT_THROW(InvokableRegistry::Instance().Register(i), Exception);
  i.name = QStringLiteral("IDoble");
  // The new interface name rules out the previous clash; now the operation Guardar appears twice
  // in the list.
  i.operations.push_back(i.operations[0]);
  EXPECT_THROW(InvokableRegistry::Instance().Register(i), Exception);
  // A refused registration must leave no entry behind.
  EXPECT_FALSE(InvokableRegistry::Instance().Interface(QStringLiteral("IDoble")));
}

TEST(HttpTransportTest, LoopbackHosts) {
  for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.9.8.7", "::1", "[::1]"})
    EXPECT_TRUE(IsLoopbackHost(QString::fromLatin1(host))) << host;
  for (const char* host : {"127.0.0.1.example.com", "127.256.0.1", "128.0.0.1", "10.0.0.1",
                           "localhost.example.com", "::2", ""})
    EXPECT_FALSE(IsLoopbackHost(QString::fromLatin1(host))) << host;
}

}  // namespace
}  // namespace orvane::soap
