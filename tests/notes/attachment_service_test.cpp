// The attachment contract against a real SOAP service: the test store of tests/support, written
// with Python's spyne, which checks each request against the WSDL it publishes.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <pugixml.hpp>

#include "attachment_store.h"
#include "notes/AttachmentContract.h"
#include "notes/VHTTPRIOServiceManager.h"
#include "notes/VMTOMServiceManager.h"
#include "platform/soap/invokable_registry.h"
#include "platform/soap/soap_message.h"

namespace orvane {
namespace {

// The two names serve as keys twice: the test store turns them into settings and URLs, and
// InvokableRegistry looks the registered interface up by them, so they have to match the
// registered names exactly.
const QString kMtom = QStringLiteral("IMTOMServiceManager");
const QString kHttprio = QStringLiteral("IHTTPRIOServiceManager");

// The fixed seed gives the same bytes on every run, so a failure can be repeated. The delimiter
// text is 38 bytes long and replaces 40, so the result is two bytes shorter than asked: 1048576
// gives 1048574. Compare against data.size(), not against the argument. The size must reach well
// past offset 1000, where the delimiters go in.
QByteArray RandomBytes(int size) {
  QByteArray data(size, Qt::Uninitialized);
  QRandomGenerator rng(20251225);
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>(rng.bounded(256));
  // The delimiters of an MTOM package and of the XML around it, inside the file.
  data.replace(1000, 40, "\r\n--MIME_boundary_\r\n\r\n</ObjectFile>]]>");
  return data;
}

// A null guid leaves GUID unset, and an unset element is not written to the request at all. The
// listing by company relies on that, while an empty but non-null string would still call the
// setter.
std::unique_ptr<T_KEY_HEADER_ATACHMENT2> Header(int empresa, const QString& guid) {
  auto k = std::make_unique<T_KEY_HEADER_ATACHMENT2>();
  k->SetEMPRESA(empresa);
  if (!guid.isNull()) k->SetGUID(guid);
  return k;
}

// Builds the key under which SoapFile stores its document: the same company, program and record
// number. The remaining fields of the key stay unset, and UnsetElementsStayOutOfTheRequest checks
// that two of them are not sent.
std::unique_ptr<T_KEY_FILE2> FileKey(int empresa, const QString& programa, int registro) {
  auto k = std::make_unique<T_KEY_FILE2>();
  k->SetCODIGO_EMPRESA(empresa);
  k->SetCODIGO_PROGRAMA(programa);
  k->SetREGISTRO(registro);
  return k;
}

std::unique_ptr<T_KEY_DETAIL_ATACHMENT2> Detail(int empresa, int header, int detail) {
  auto k = std::make_unique<T_KEY_DETAIL_ATACHMENT2>();
  k->SetEMPRESA(empresa);
  k->SetHEADER(header);
  k->SetDETAIL(detail);
  return k;
}

// GUID is left unset on purpose of the exchange: the service assigns it and the caller reads it
// from InfoFile after the upload. The info record moves into the file record, so only the outer
// pointer has to be kept.
std::unique_ptr<ObjectFileMTOM> MtomFile(const QString& name, const QByteArray& data) {
  auto f = std::make_unique<ObjectFileMTOM>();
  auto info = std::make_unique<T_FILE_DATABASE2>();
  info->SetEMPRESA(1);
  info->SetFILE_(name);
  info->SetTABLA(QStringLiteral("GN_NOTAS"));
  f->SetInfoFile(std::move(info));
  f->SetObjectFile(data);
  return f;
}

// Company 1 and program NMPELCORA are fixed here, so registro alone tells two uploads of a test
// apart. To read a file back, call FileKey with the same three values.
std::unique_ptr<ObjectFileSOAP> SoapFile(const QString& name, int registro,
                                         const QByteArray& data) {
  auto f = std::make_unique<ObjectFileSOAP>();
  auto info = std::make_unique<T_INFO_FILE2>();
  info->SetCODIGO_EMPRESA(1);
  info->SetCODIGO_PROGRAMA(QStringLiteral("NMPELCORA"));
  info->SetREGISTRO(registro);
  info->SetIDENTIFICACION_EMPLEADO(Q_INT64_C(9001234567));  // beyond 32 bits
  info->SetNOMBRE_ARCHIVO(name);
  f->SetInfoFile(std::move(info));
  f->SetObjectFile(data);
  f->SetOptionsFile(T_OPTIONS::SaveToDataService);
  return f;
}

// ASSERT_TRUE leaves only this helper, not the test that called it: a null answer is reported and
// not dereferenced, and the test then runs on with its next step.
void ExpectSalida(const std::unique_ptr<T_SALIDA>& s, int code, const QString& text) {
  ASSERT_TRUE(s);
  EXPECT_EQ(s->CODIGO_SALIDA(), code);
  EXPECT_EQ(s->DESCRIPCION_SALIDA(), text);
}

class AttachmentServiceTest : public ::testing::Test {
 protected:
  // The store is declared before the two proxies because they are built from its settings; members
  // are destroyed in reverse order, so it also outlives them. GoogleTest makes a new fixture for
  // each test, and so a new store: that is why GUID numbers and document counts in the tests can
  // be written as constants.
  test::AttachmentStore store_;
  std::unique_ptr<IMTOMServiceManager> mtom_ = GetIMTOMServiceManager(store_.Settings(kMtom));
  std::unique_ptr<IHTTPRIOServiceManager> httprio_ =
      GetIHTTPRIOServiceManager(store_.Settings(kHttprio));
};

TEST_F(AttachmentServiceTest, NativeStorageOperations) {
  // Sizes reported by the service count bytes, not characters. In UTF-8 the í takes two bytes, so
  // the first text has 34 characters but 35 bytes, and the expected message is built from
  // first.size().
  const QByteArray first = "primer documento\r\ncon fin de línea", second = "segundo",
                   third = "tercero";
  std::unique_ptr<ObjectFileMTOM> upload = MtomFile(QStringLiteral("contrato ñ.pdf"), first);
  // The record travels both ways: the request is taken from upload and the answer is read from the
  // same variable. Anything needed from the request later must be kept apart, as first is here.
  mtom_->LoadFileOnNativeStorage(upload);
  ASSERT_TRUE(upload && upload->InfoFile() && upload->InfoMessage());
  const QString guid = upload->InfoFile()->GUID();
  EXPECT_EQ(guid, QStringLiteral("00000000-0000-0000-0000-000000000001"));
  EXPECT_EQ(upload->InfoFile()->FILE_(), QStringLiteral("contrato ñ.pdf"));
  EXPECT_EQ(upload->InfoMessage()->DESCRIPCION_SALIDA(),
            QStringLiteral("Archivo almacenado %1 bytes").arg(first.size()));
  EXPECT_EQ(upload->ObjectFile(), first);  // came back as an attachment of the MTOM answer

  ExpectSalida(mtom_->GetFileNameFromGuidW(*Header(1, guid)), 0, QStringLiteral("contrato ñ.pdf"));
  EXPECT_EQ(mtom_->GetFileFromStorageGUID(*Header(1, guid)), first);
  // This upload and the next carry bare bytes without a file record, so no company or name goes
  // with them. The new GUID comes back as the description, and its last digit shows the order of
  // arrival.
  ExpectSalida(mtom_->LoadFileOnNativeStorageMiravel(second), 0,
               QStringLiteral("00000000-0000-0000-0000-000000000002"));
  ExpectSalida(mtom_->MigrateFileOnNativeStorage(third), 0,
               QStringLiteral("00000000-0000-0000-0000-000000000003"));
  const std::unique_ptr<T_SALIDA> list = mtom_->ViewListOfAttachments();
  // For the listings the output code is the number of documents found, not an error code: three
  // uploads give 3, and the empty store at the end of the test gives 0.
  EXPECT_EQ(list->CODIGO_SALIDA(), 3);
  EXPECT_TRUE(list->DESCRIPCION_SALIDA().startsWith(guid + QStringLiteral(" 1 contrato ñ.pdf ")))
      << list->DESCRIPCION_SALIDA().toStdString();
  // With GUID left out the key selects by company alone. One of the three uploads carried company
  // 1, so the count is 1 and the text can be compared whole, down to the size of 35 bytes.
  ExpectSalida(mtom_->ViewListOfAttachmentsW(*Header(1, QString())), 1,
               guid + QStringLiteral(" 1 contrato ñ.pdf %1").arg(first.size()));
  // Without a key the service answers with the document stored last, here the third; the detail
  // key of the next line reaches back to the first.
  EXPECT_EQ(mtom_->GetFileFromNativeStorage(), third);
  EXPECT_EQ(mtom_->GetFileFromNativeStorageW(*Detail(1, 1, 0)), first);
  // The order of the drops matters. The call without a key removes the last document, the third,
  // and the keyed one removes the first, so the second alone remains and the final drop reports
  // one.
  ExpectSalida(mtom_->DropFileOnNativeStorage(), 0,
               QStringLiteral("Eliminado 00000000-0000-0000-0000-000000000003"));
  ExpectSalida(mtom_->DropFileOnNativeStorageW(*Detail(1, 1, 0)), 0,
               QStringLiteral("Eliminado ") + guid);
  ExpectSalida(mtom_->DropAllFilesOnNativeStorage(), 0, QStringLiteral("Eliminados 1"));
  EXPECT_EQ(mtom_->ViewListOfAttachments()->CODIGO_SALIDA(), 0);
}

TEST_F(AttachmentServiceTest, DatabaseOperations) {
  std::unique_ptr<ObjectFileSOAP> upload =
      SoapFile(QStringLiteral("nómina.xlsx"), 7, QByteArray("hoja"));
  mtom_->LoadFileInServer(upload);
  ASSERT_TRUE(upload && upload->InfoMessage() && upload->InfoFile());
  EXPECT_EQ(upload->InfoMessage()->DESCRIPCION_SALIDA(),
            QStringLiteral("Guardado con SaveToDataService: nómina.xlsx"));
  // A value cut to 32 bits on either leg would come back as 411299975, that is 9001234567 less
  // twice 4294967296.
  EXPECT_EQ(upload->InfoFile()->IDENTIFICACION_EMPLEADO(), Q_INT64_C(9001234567));
  EXPECT_EQ(upload->OptionsFile(), T_OPTIONS::SaveToDataService);
  EXPECT_FALSE(upload->ObjectFile_Specified());  // the service does not send the file back

  // The calls without a key are made while a single file is stored, so they and the keyed ones
  // below must name the same document.
  ExpectSalida(mtom_->GetFileNameFromDataBase(), 0, QStringLiteral("nómina.xlsx"));
  EXPECT_EQ(mtom_->GetFileUploadFromDataBase(), QByteArray("hoja"));
  const auto key = FileKey(1, QStringLiteral("NMPELCORA"), 7);
  ExpectSalida(mtom_->GetFileNameFromDataBaseW(*key), 0, QStringLiteral("nómina.xlsx"));
  EXPECT_EQ(mtom_->GetFileUploadFromDataBaseW(*key), QByteArray("hoja"));
  ExpectSalida(mtom_->DeleteFileOnDataBaseW(*key), 0, QStringLiteral("Eliminado"));
  // Reading a deleted file is a SOAP fault raised as an exception, not an empty byte array, so
  // callers cannot mistake a missing file for an empty one.
  EXPECT_THROW(mtom_->GetFileUploadFromDataBaseW(*key), soap::SoapFault);

  // Two files are stored so that the two kinds of deletion can be told apart: the first call takes
  // one of them away, and the second then counts the one that is left.
  for (int registro : {8, 9}) {
    upload = SoapFile(QStringLiteral("otro.txt"), registro, QByteArray("x"));
    mtom_->LoadFileInServer(upload);
  }
  ExpectSalida(mtom_->DeleteFileOnDataBase(), 0, QStringLiteral("Eliminado"));
  ExpectSalida(mtom_->DeleteAllFileOnDataBase(), 0, QStringLiteral("Eliminados 1"));
}

TEST_F(AttachmentServiceTest, SettingsAndIntegrationServerOperations) {
  // Here 1 is the good answer, unlike the calls below, where the code for success is 0.
  ExpectSalida(mtom_->IsServiceOnline(), 1, QStringLiteral("En línea"));
  ExpectSalida(mtom_->CreateItemsAppSettings(), 0, QStringLiteral("Parámetros creados"));
  // Plain HTTP is fine on this computer.
  ExpectSalida(mtom_->SetDBConnectionAppSettings(QStringLiteral("Server=db;Password=x"),
                                                 QStringLiteral("SQLOLEDB")),
               0, QStringLiteral("Conexión SQLOLEDB"));
  // The password holds two characters that XML reserves, so the request is well formed only if the
  // text is escaped. The expected answer repeats the domain and the user but not the password.
  ExpectSalida(mtom_->SetImpersonationAppSettings(QStringLiteral("svc"), QStringLiteral("s&<"),
                                                  QStringLiteral("ORVANE")),
               0, QStringLiteral("Suplantación ORVANE\\svc"));

  // Eleven characters, but 12 bytes in UTF-8, so the service must answer \"Recibidos 12 bytes\"
  // and name the file integracion-12.bin.
  const QByteArray data = "integración";
  ExpectSalida(httprio_->LoadInIntegrationServer(data), 0,
               QStringLiteral("Recibidos %1 bytes").arg(data.size()));
  ExpectSalida(httprio_->GetFileNameByKey(), 0,
               QStringLiteral("integracion-%1.bin").arg(data.size()));
  EXPECT_EQ(httprio_->GetFileUploadByKey(), data);
  EXPECT_EQ(httprio_->GetInterfaceInstalledOnServer(), 2);
  ExpectSalida(httprio_->GetURLDocumentViewerOnServer(), 0,
               QStringLiteral("https://visor.orvane.test/documentos"));
  ExpectSalida(httprio_->DeleteFileByKey(), 0, QStringLiteral("Eliminado"));
  EXPECT_THROW(httprio_->GetFileUploadByKey(), soap::SoapFault);
}

TEST_F(AttachmentServiceTest, AMegabyteComesBackByteForByteThroughMtomAndSoap) {
  const QByteArray data = RandomBytes(1 << 20);

  std::unique_ptr<ObjectFileMTOM> mtom = MtomFile(QStringLiteral("grande.bin"), data);
  mtom_->LoadFileOnNativeStorage(mtom);
  // The request is copied before any other call, since LastRequest follows the latest one and the
  // read below would take its place.
  const test::AttachmentStore::Request sent = store_.LastRequest();
  // The file went as a binary attachment, not as base64 text.
  EXPECT_TRUE(sent.contentType.startsWith("multipart/related;")) << sent.contentType.data();
  EXPECT_TRUE(sent.body.contains(data));
  // The allowance of 4096 bytes covers the envelope and the MIME headers. Base64 would need
  // 1398100 bytes for these 1048574, far over the limit of 1052670, so a file sent as text fails
  // here.
  EXPECT_LT(sent.body.size(), data.size() + 4096);
  EXPECT_EQ(mtom->ObjectFile(), data);
  EXPECT_EQ(mtom_->GetFileFromStorageGUID(*Header(1, mtom->InfoFile()->GUID())), data);

  std::unique_ptr<ObjectFileSOAP> soap = SoapFile(QStringLiteral("grande.bin"), 1, data);
  mtom_->LoadFileInServer(soap);
  const test::AttachmentStore::Request plain = store_.LastRequest();
  EXPECT_TRUE(plain.contentType.startsWith("text/xml; charset=utf-8"));
  // QByteArray::toBase64 gives one unbroken line, so this also requires that the sender does not
  // wrap the base64 text.
  EXPECT_TRUE(plain.body.contains(data.toBase64()));
  EXPECT_EQ(mtom_->GetFileUploadFromDataBaseW(*FileKey(1, QStringLiteral("NMPELCORA"), 1)), data);
}

TEST_F(AttachmentServiceTest, UnsetElementsStayOutOfTheRequest) {
  std::unique_ptr<ObjectFileSOAP> upload = SoapFile(QStringLiteral("a.txt"), 3, "a");
  // Calling the setter is what marks an element as present, whatever its value: a null string is
  // sent as an empty element, whereas a field whose setter was not called is left out.
  upload->InfoFile()->SetUSUARIO(QString());  // set, though empty
  mtom_->LoadFileInServer(upload);

  auto key = FileKey(1, QStringLiteral("NMPELCORA"), 3);
  ExpectSalida(mtom_->GetFileNameFromDataBaseW(*key), 0, QStringLiteral("a.txt"));
  const QByteArray sent = store_.LastRequest().body;
  // The three elements must stand side by side with nothing between them. One search thus checks
  // their order, their values and the absence of unset fields or white space among them.
  EXPECT_TRUE(
      sent.contains("<CODIGO_EMPRESA>1</CODIGO_EMPRESA>"
                    "<CODIGO_PROGRAMA>NMPELCORA</CODIGO_PROGRAMA>"
                    "<REGISTRO>3</REGISTRO>"))
      << sent.data();
  EXPECT_FALSE(sent.contains("CODIGO_EMPLEADO"));
  EXPECT_FALSE(sent.contains("IDFLUJO"));

  // The upload was the first call of this test, so its request is at the front of the list, while
  // LastRequest already gives the later query.
  const QByteArray load = store_.Requests().front().body;
  EXPECT_TRUE(load.contains(
      "<USUARIO xmlns=\"http://schemas.datacontract.org/2004/07/MTOMServiceManager\"></USUARIO>"))
      << load.data();
  // The bare names are searched for, without angle brackets, so an empty element or one marked as
  // nil would be found as well as a filled one.
  for (const char* unset : {"InfoMessage", "CODIGO_MODULO", "FECHA_PRODUCCION", "NUMERO_FOLIOS"})
    EXPECT_FALSE(load.contains(unset)) << unset;
}

// The element, local or global, of a schema type; its namespace is that of its schema.
struct SchemaElements {
  QString ns;
  QStringList names;
};

// Reads a published WSDL by qualified names as they are written: pugixml does not resolve
// namespace prefixes, so the lookups depend on the service using wsdl:, xs: and wsdlsoap11:. A
// node that is not found gives a null node whose children and attributes read as empty, so a
// missing piece shows up as a failed comparison in the test and not as a crash.
class Wsdl {
 public:
  // load_buffer copies the text, so the argument may be a temporary. A constructor cannot use the
  // ASSERT macros, as they return; after a parse error the object simply stays without a usable
  // document.
  explicit Wsdl(const QByteArray& text) {
    EXPECT_TRUE(doc_.load_buffer(text.constData(), text.size())) << text.left(200).data();
  }
  pugi::xml_node Root() const { return doc_.document_element(); }

  QStringList Operations() const {
    QStringList ops;
    for (pugi::xml_node op : Root().child("wsdl:portType").children("wsdl:operation"))
      ops << QString::fromUtf8(op.attribute("name").value());
    return ops;
  }
  QString SoapAction(const QString& op) const {
    const pugi::xml_node binding = Root().child("wsdl:binding");
    return QString::fromUtf8(
        binding.find_child_by_attribute("wsdl:operation", "name", op.toUtf8().constData())
            .child("wsdlsoap11:operation")
            .attribute("soapAction")
            .value());
  }
  // The global element of an operation's input or output message.
  QString MessageElement(const QString& op, const char* direction) const {
    const pugi::xml_node operation =
        Root()
            .child("wsdl:portType")
            .find_child_by_attribute("wsdl:operation", "name", op.toUtf8().constData());
    // The message is referred to by a prefixed name and declared without the prefix. Dropping four
    // characters fits a prefix of three letters and its colon, as in tns:Name, which gives Name.
    const QByteArray message =
        QByteArray(operation.child(direction).attribute("message").value()).mid(4);
    const pugi::xml_node m =
        Root().find_child_by_attribute("wsdl:message", "name", message.constData());
    return QString::fromUtf8(m.child("wsdl:part").attribute("element").value());
  }
  // The namespace and element names of a global element's type.
  SchemaElements TypeOf(const QString& qualifiedElement) const {
    // The prefix of the element is dropped and the schemas are searched by local name alone, so
    // the first schema that declares such an element decides.
    const QByteArray name = qualifiedElement.section(QLatin1Char(':'), 1).toUtf8();
    for (pugi::xml_node schema : Root().child("wsdl:types").children("xs:schema")) {
      const pugi::xml_node element =
          schema.find_child_by_attribute("xs:element", "name", name.constData());
      if (!element) continue;
      const QByteArray type = element.attribute("type").value();
      // The type is a prefixed name too. For s1:Thing the prefix is s1, the type name is Thing,
      // and the namespace is read from the attribute xmlns:s1 of the root, so the prefix has to be
      // declared there.
      const QByteArray prefix = type.left(type.indexOf(':'));
      const QByteArray typeName = type.mid(type.indexOf(':') + 1);
      const QByteArray typeNs = Root().attribute(("xmlns:" + prefix).constData()).value();
      for (pugi::xml_node s : Root().child("wsdl:types").children("xs:schema")) {
        if (typeNs != s.attribute("targetNamespace").value()) continue;
        const pugi::xml_node ctype =
            s.find_child_by_attribute("xs:complexType", "name", typeName.constData());
        // The namespace kept is that of the schema holding the type, which can differ from that of
        // the element that uses it. The wrapped operations need this: the wrapper is in the
        // interface's namespace, while its result is expected in the data contract's.
        SchemaElements r{QString::fromUtf8(typeNs), {}};
        for (pugi::xml_node e : ctype.child("xs:sequence").children("xs:element"))
          r.names << QString::fromUtf8(e.attribute("name").value());
        return r;
      }
    }
    // ADD_FAILURE records the failure and goes on, so the caller receives empty names and may
    // report a second mismatch for the same cause.
    ADD_FAILURE() << "no element " << name.data();
    return {};
  }
  QString Namespace(const QString& prefix) const {
    return QString::fromUtf8(Root().attribute(("xmlns:" + prefix.toUtf8()).constData()).value());
  }

 private:
  pugi::xml_document doc_;
};

TEST_F(AttachmentServiceTest, TheRegistrationsMatchThePublishedWsdl) {
  for (const QString& name : {kMtom, kHttprio}) {
    SCOPED_TRACE(name.toStdString());
    const soap::InterfaceInfo* iface = soap::InvokableRegistry::Instance().Interface(name);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->style, soap::InvokeStyle::DocumentLiteral);
    EXPECT_EQ(iface->encoding, QStringLiteral("UTF-8"));
    const QString endpoint = store_.Url(name).section(QLatin1Char('/'), 3);
    const Wsdl wsdl(store_.Get(QLatin1Char('/') + endpoint + QStringLiteral("?wsdl")));
    EXPECT_EQ(QString::fromUtf8(wsdl.Root().attribute("targetNamespace").value()), iface->ns);

    // Both lists keep their own order, registration here and document order in the WSDL, and are
    // compared as they stand. An operation registered in another position therefore fails even
    // when no name is missing.
    QStringList ours;
    for (const soap::OperationInfo& op : iface->operations) ours << op.name;
    EXPECT_EQ(ours, wsdl.Operations());  // the same operations in the same order

    const QString contract = QStringLiteral(
        "http://schemas.datacontract.org/2004/07/"
        "MTOMServiceManager");
    for (const soap::OperationInfo& op : iface->operations) {
      SCOPED_TRACE(op.name.toStdString());
      EXPECT_EQ(op.soapAction, wsdl.SoapAction(op.name));
      const QString input = wsdl.MessageElement(op.name, "wsdl:input");
      const QString in = input.section(QLatin1Char(':'), 1);
      const QString inNs = wsdl.Namespace(input.section(QLatin1Char(':'), 0, 0));
      // In a literal-record operation the record itself is the message body, with no wrapper named
      // after the operation. The element is thus named after the record's type, and the answer
      // uses the same element as the request, so the checks on parameters and result further down
      // do not apply.
      if (op.literalRecord) {
        const soap::RemotableClass& cls = *op.params[0].type.record;
        EXPECT_EQ(in, cls.xmlType);
        EXPECT_EQ(inNs, cls.ns.Resolve(QStringLiteral("schemas.datacontract.org")));
        QStringList elements;
        for (const soap::ElementInfo& e : cls.elements) elements << e.xmlName;
        EXPECT_EQ(wsdl.TypeOf(input).names, elements);
        EXPECT_EQ(wsdl.MessageElement(op.name, "wsdl:output"), input);
        continue;
      }
      EXPECT_EQ(in, op.name);
      EXPECT_EQ(inNs, iface->ns);
      const SchemaElements args = wsdl.TypeOf(input);
      QStringList params;
      // A parameter without a namespace of its own belongs to the interface's. The WSDL gives one
      // namespace for the whole wrapper, so each parameter is compared with that same one.
      for (const soap::ParamInfo& p : op.params) {
        params << p.name;
        EXPECT_EQ(args.ns,
                  p.ns ? p.ns->Resolve(QStringLiteral("schemas.datacontract.org")) : iface->ns);
      }
      EXPECT_EQ(args.names, params);
      const SchemaElements result = wsdl.TypeOf(wsdl.MessageElement(op.name, "wsdl:output"));
      // Comparing with a list of one name requires that the response has exactly one element,
      // called as ResultName says.
      EXPECT_EQ(result.names, QStringList{op.ResultName()});
      EXPECT_EQ(result.ns, contract);
      // An ASSERT because the next line dereferences resultNs; if it is missing, the whole test
      // ends here.
      ASSERT_TRUE(op.resultNs);
      EXPECT_EQ(op.resultNs->Resolve(QStringLiteral("schemas.datacontract.org")), contract);
    }
  }
  // The record types as the service's schema declares them, element by element.
  const Wsdl wsdl(store_.Get(QStringLiteral("/MTOMServiceManager?wsdl")));
  for (const soap::RemotableClass* cls :
       {&T_SALIDA::StaticClass(), &T_KEY_HEADER_ATACHMENT2::StaticClass(),
        &T_KEY_DETAIL_ATACHMENT2::StaticClass(), &T_KEY_FILE2::StaticClass(),
        &T_FILE_DATABASE2::StaticClass(), &T_INFO_FILE2::StaticClass()}) {
    SCOPED_TRACE(cls->className.toStdString());
    pugi::xml_node ctype;
    for (pugi::xml_node s : wsdl.Root().child("wsdl:types").children("xs:schema")) {
      if (QString::fromUtf8(s.attribute("targetNamespace").value()) !=
          cls->ns.Resolve(QStringLiteral("schemas.datacontract.org")))
        continue;
      // Assumes that one schema holds each namespace, since the loop does not stop at a match. The
      // node points into the document owned by wsdl, which therefore has to live as long as ctype
      // is used.
      ctype = s.find_child_by_attribute("xs:complexType", "name", cls->xmlType.toUtf8().data());
    }
    ASSERT_TRUE(ctype);
    QStringList theirs, ours;
    // Each element becomes one string of name and type without the prefix, so X of type xs:int
    // reads X:int. A wrong name, type or position then shows in a single comparison of the lists,
    // and TypeRef's Name has to give the schema's local type name.
    for (pugi::xml_node e : ctype.child("xs:sequence").children("xs:element"))
      theirs << QString::fromUtf8(e.attribute("name").value()) + QLatin1Char(':') +
                    QString::fromUtf8(e.attribute("type").value()).section(QLatin1Char(':'), 1);
    for (const soap::ElementInfo& e : cls->elements)
      ours << e.xmlName + QLatin1Char(':') + e.type.Name();
    EXPECT_EQ(ours, theirs);
  }
}

TEST_F(AttachmentServiceTest, EveryRequestCarriesItsSoapActionAndPassesTheSchema) {
  // The store refuses, with a fault, any request that its schema or its bindings do not admit;
  // these calls go through only when element names, namespaces, order and action are right.
  mtom_->IsServiceOnline();
  std::unique_ptr<ObjectFileMTOM> upload = MtomFile(QStringLiteral("x"), "x");
  mtom_->LoadFileOnNativeStorage(upload);
  mtom_->GetFileNameFromGuidW(*Header(1, upload->InfoFile()->GUID()));
  for (const test::AttachmentStore::Request& r : store_.Requests()) {
    // The store names a request after its body element. A literal-record upload has the record
    // there, so ObjectFileMTOM is turned back into the operation whose name ends the action.
    const QString op = r.operation == QLatin1String("ObjectFileMTOM")
                           ? QStringLiteral("LoadFileOnNativeStorage")
                           : r.operation;
    // The double quotes belong to the expected value: the header is compared as it was sent,
    // quotes included.
    EXPECT_EQ(r.soapAction,
              "\"Nexamark.MTOM.Documentation/IMTOMServiceManager/" + op.toUtf8() + "\"");
  }
  EXPECT_TRUE(store_.Requests().back().body.contains(
      "<P_KEY_FILE xmlns=\"http://schemas.datacontract.org/2004/07/MTOMServiceManager\">"));

  // What the schema does not admit is refused: a T_KEY_FILE where a T_KEY_HEADER_ATACHMENT goes.
  const soap::InterfaceInfo& iface = *soap::InvokableRegistry::Instance().Interface(kMtom);
  // The operation is copied, because the registry is shared by the whole process and a changed
  // entry would spoil the other tests. Only the parameter's type is replaced; its name and the
  // action stay right, so the content of the key is the one thing to refuse. The typed proxy could
  // not send this record, hence the direct use of WriteRequest and PostSoap.
  soap::OperationInfo wrong = *iface.Operation(QStringLiteral("GetFileNameFromGuidW"));
  wrong.params[0].type = soap::TypeRef::RecordOf(T_KEY_FILE2::StaticClass());
  std::vector<soap::Value> args;
  args.push_back(soap::Value::Record(FileKey(1, QStringLiteral("P"), 1)));
  const soap::HttpMessage request =
      soap::WriteRequest(iface, wrong, args, QStringLiteral("schemas.datacontract.org"));
  const soap::HttpAnswer answer = soap::PostSoap(store_.Settings(kMtom), wrong.soapAction, request);
  // Starts empty and is filled by ReadFault, whose result tells whether the answer held a fault.
  // PostSoap is used without the proxy, so here the fault is read from the message and not caught.
  soap::SoapFault fault({}, {}, {});
  ASSERT_TRUE(soap::ReadFault(answer.message, &fault));
  EXPECT_TRUE(fault.FaultString().contains(QStringLiteral("no corresponde al WSDL")))
      << fault.FaultString().toStdString();
}

TEST_F(AttachmentServiceTest, FaultsAndUnreachableServicesGiveClearErrors) {
  try {
    mtom_->GetFileFromStorageGUID(*Header(1, QStringLiteral("no-existe")));
    ADD_FAILURE() << "no fault";
  } catch (const soap::SoapFault& f) {
    EXPECT_EQ(f.FaultString(), QStringLiteral("No existe el documento no-existe"));
    EXPECT_EQ(f.FaultCode(), QStringLiteral("soap11env:Client.NoExiste"));
    EXPECT_EQ(f.Message(), QStringLiteral("The service answered with a SOAP fault "
                                          "(soap11env:Client.NoExiste): No existe el documento "
                                          "no-existe"));
  }

  soap::ServiceSettings wrongPath = store_.Settings(kMtom);
  // The host still answers, but not at this path. The answer is expected to be reported by
  // operation and HTTP status, not as a SOAP fault.
  wrongPath.url += QStringLiteral("/otro");
  try {
    GetIMTOMServiceManager(wrongPath)->IsServiceOnline();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("The service at %1 answered IsServiceOnline with HTTP "
                                          "status 404")
                               .arg(wrongPath.url));
  }

  // A socket that accepts connections and never answers.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
  soap::ServiceSettings slow = store_.Settings(kMtom);
  slow.url = QStringLiteral("http://127.0.0.1:%1/MTOMServiceManager").arg(ntohs(address.sin_port));
  // Limits the whole call to 300 ms, which keeps the test short. The elapsed time in the message
  // varies, so only the text before it is compared.
  slow.timeoutMs = 300;
  try {
    GetIMTOMServiceManager(slow)->IsServiceOnline();
    ADD_FAILURE() << "no timeout";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot reach the service at ") + slow.url +
                                       QStringLiteral(": Operation timed out after")))
        << e.Message().toStdString();
  }
  ::close(silent);

  const soap::ServiceSettings settings = store_.Settings(kMtom);
  // Once the store is stopped nothing listens on its port, so the connection itself fails, unlike
  // the silent socket above, which fails while waiting. The message is compared up to the port
  // because the rest is the wording of the transport library.
  store_.Stop();
  try {
    GetIMTOMServiceManager(settings)->IsServiceOnline();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(
        QStringLiteral("Cannot reach the service at %1: Failed to connect to 127.0.0.1 port %2")
            .arg(settings.url)
            .arg(store_.Port())))
        << e.Message().toStdString();
  }
}

TEST_F(AttachmentServiceTest, NoProxyOfTheEnvironmentIsUsed) {
  // Nothing answers at this documentation address: a call through it would fail.
  qputenv("http_proxy", "http://192.0.2.1:9");
  qputenv("HTTP_PROXY", "http://192.0.2.1:9");
  std::unique_ptr<T_SALIDA> answer;
  EXPECT_NO_THROW(answer = mtom_->IsServiceOnline());
  qunsetenv("http_proxy");
  qunsetenv("HTTP_PROXY");
  EXPECT_TRUE(answer);
}

TEST(AttachmentCredentialsTest, NeverGoInTheClearToAnotherComputer) {
  struct Case {
    const char* url;
    bool refused;
  };
  // 192.0.2.1 is a documentation address: nothing answers there.
  for (const Case& c : {Case{"http://192.0.2.1:9/MTOMServiceManager", true},
                        Case{"HTTP://archivos.orvane.test/MTOMServiceManager", true},
                        Case{"http://127.1.2.3:9/MTOMServiceManager", false},
                        Case{"http://[::1]:9/MTOMServiceManager", false},
                        Case{"https://192.0.2.1:9/MTOMServiceManager", false}}) {
    SCOPED_TRACE(c.url);
    soap::ServiceSettings s;
    s.url = QString::fromLatin1(c.url);
    s.connectTimeoutMs = 200;
    const auto service = GetIMTOMServiceManager(s);
    // Each lambda has its own type; wrapping both in std::function gives the one type that the
    // braced list needs. They hold service by reference, so they are valid only within this round
    // of the loop.
    const auto calls = {
        std::function<void()>([&] { service->SetDBConnectionAppSettings("Password=x", "P"); }),
        std::function<void()>([&] { service->SetImpersonationAppSettings("u", "clave", "D"); })};
    for (const auto& call : calls) {
      try {
        call();
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        // Exactly one of the two messages must appear. A refused call names the credentials and
        // does not start with \"Cannot reach\", so it was turned down before any connection; the
        // others must have got as far as the network.
        EXPECT_EQ(e.Message().contains(QStringLiteral("carries credentials")), c.refused)
            << e.Message().toStdString();
        EXPECT_EQ(e.Message().startsWith(QStringLiteral("Cannot reach")), !c.refused)
            << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("clave")));
      }
    }
  }
}

TEST(AttachmentSettingsTest, EndpointNamespaceAndTlsComeFromTheConfiguration) {
  QTemporaryDir dir;
  const test::TestCertificate certificate(dir.path());
  test::AttachmentStore store(
      {QStringLiteral("contratos.orvane.test"), certificate.cert, certificate.key});
  const QString ini = dir.filePath(QStringLiteral("Textos.ini"));
  // Rewrites the whole file on each call, so a key left out of the argument is gone from the
  // configuration. The values are put in by one arg call with three arguments, which does not look
  // for place markers inside the inserted text. The section before ADJUNTOS shows that the reader
  // picks the right one.
  auto write = [&](const QString& keys) {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("[CORREO]\r\nSERVIDOR=smtp\r\n[ADJUNTOS]\r\nURLMTOM=%1\r\n"
                           "URLHTTPRIO=%2\r\nCONNECTTIMEOUT=4000\r\nTIMEOUT=30000\r\n%3")
                .arg(store.Url(kMtom), store.Url(kHttprio), keys)
                .toUtf8());
  };
  write(
      QStringLiteral("NAMESPACEHOST=contratos.orvane.test\r\nCAFILE=%1\r\n").arg(certificate.cert));

  const soap::ServiceSettings mtom = attachments::ServiceSettingsFor(kMtom, ini);
  EXPECT_EQ(mtom.url, store.Url(kMtom));
  EXPECT_TRUE(mtom.url.startsWith(QStringLiteral("https://localhost:")));
  EXPECT_EQ(mtom.connectTimeoutMs, 4000);
  EXPECT_EQ(mtom.timeoutMs, 30000);
  EXPECT_EQ(attachments::ServiceSettingsFor(kHttprio, ini).url, store.Url(kHttprio));

  // The store's schema has the configured host in its data-contract namespace: the key goes
  // through only in that namespace.
  const auto service = GetIMTOMServiceManager(mtom);
  std::unique_ptr<ObjectFileMTOM> upload = MtomFile(QStringLiteral("seguro.pdf"), "%PDF");
  service->LoadFileOnNativeStorage(upload);
  ExpectSalida(service->GetFileNameFromGuidW(*Header(1, upload->InfoFile()->GUID())), 0,
               QStringLiteral("seguro.pdf"));
  // The latest request is the query by GUID, so this looks at the namespace written on its key.
  EXPECT_TRUE(store.LastRequest().body.contains(
      "xmlns=\"http://contratos.orvane.test/2004/07/MTOMServiceManager\""));
  // Credentials may go over https to any computer.
  ExpectSalida(service->SetImpersonationAppSettings(QStringLiteral("u"), QStringLiteral("c"),
                                                    QStringLiteral("D")),
               0, QStringLiteral("Suplantación D\\u"));

  // Another namespace host: the store's schema refuses the key.
  write(QStringLiteral("CAFILE=%1\r\n").arg(certificate.cert));
  EXPECT_THROW(GetIMTOMServiceManager(attachments::ServiceSettingsFor(kMtom, ini))
                   ->GetFileNameFromGuidW(*Header(1, upload->InfoFile()->GUID())),
               soap::SoapFault);
  // Without the authority that signed it the store's certificate is not trusted.
  write(QStringLiteral("NAMESPACEHOST=contratos.orvane.test\r\n"));
  try {
    GetIMTOMServiceManager(attachments::ServiceSettingsFor(kMtom, ini))->IsServiceOnline();
    ADD_FAILURE() << "an unknown certificate was trusted";
  } catch (const soap::SoapFault&) {
    ADD_FAILURE() << "an unknown certificate was trusted";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("certificate"))) << e.Message().toStdString();
  }
}

}  // namespace
}  // namespace orvane
