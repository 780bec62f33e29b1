/*
 * Turns operation arguments into SOAP 1.1 messages and answers back into values. WriteRequest
 * walks the arguments through WriteValue, which recurses into records and, for MTOM operations,
 * sets byte arrays aside as attachments for WriteMtomPackage. ReadResponse and ReadFault share
 * ParseAnswer, which unpacks a MIME package if there is one and finds the body's first element;
 * ReadValue and ReadRecord then rebuild the values. Both directions are driven by the same type
 * descriptions, so element names and enumeration ordinals match. Attachment lookup relies on
 * ReadMimePackage putting the root part first.
 */
#include "platform/soap/soap_message.h"

#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <pugixml.hpp>

namespace orvane::soap {

namespace {

constexpr char kSoapEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kXopNs[] = "http://www.w3.org/2004/08/xop/include";
constexpr char kXsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";

// A small writer: the text is ours to escape, so that carriage returns survive (as &#13;) and a
// character XML 1.0 cannot carry is refused instead of making the message unreadable.
class XmlWriter {
 public:
  explicit XmlWriter(QByteArray& out) : out_(out) {}

  // Elements are written without a prefix, so each takes the default namespace in force. It is
  // declared only where it changes: a child in its parent's namespace gets a plain tag, and one in
  // another namespace gets its own xmlns.
  void Open(const QString& name, const QString& ns, const QString& inheritedNs) {
    out_ += '<';
    out_ += name.toUtf8();
    if (ns != inheritedNs) {
      out_ += " xmlns=\"";
      Escape(ns, true);
      out_ += '"';
    }
    out_ += '>';
  }
  void Close(const QString& name) {
    out_ += "</";
    out_ += name.toUtf8();
    out_ += '>';
  }
  void Raw(const QByteArray& text) { out_ += text; }

  // Quotes need escaping only inside an attribute value. A bare carriage return would be turned
  // into a line feed by the receiving parser, hence the character reference.
  void Escape(const QString& text, bool attribute = false) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t c = text[i].unicode();
      switch (c) {
        case '&': out_ += "&amp;"; continue;
        case '<': out_ += "&lt;"; continue;
        case '>': out_ += "&gt;"; continue;
        case '"': out_ += attribute ? "&quot;" : "\""; continue;
        case '\r': out_ += "&#13;"; continue;
        default: break;
      }
      // Characters beyond U+FFFF take two UTF-16 units, and only a high one followed by a low one
      // is valid. U+1F600 is D83D DE00: both are converted together and the index moves past the
      // second. A lone half is refused, as are control characters other than tab and line breaks.
      const bool surrogate = QChar::isSurrogate(c);
      if ((c < 0x20 && c != '\t' && c != '\n') || c == 0xFFFE || c == 0xFFFF ||
          (surrogate &&
           !(QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()))) {
        throw ConvertError(QStringLiteral("The character U+%1 cannot travel in an XML message")
                               .arg(unsigned(c), 4, 16, QLatin1Char('0')));
      }
      if (surrogate) {
        out_ += QString(text.constData() + i, 2).toUtf8();
        ++i;
      } else {
        out_ += QString(QChar(c)).toUtf8();
      }
    }
  }

 private:
  QByteArray& out_;
};

// State shared by one whole message. Attachments gather here in the order their elements are
// written, and the package is built from them once the envelope is complete.
struct WriteContext {
  QString host;
  bool mtom = false;
  std::vector<MimePart> attachments;
};

void WriteValue(XmlWriter& w, WriteContext& ctx, const QString& name, const QString& ns,
                const QString& inheritedNs, const TypeRef& type, const Value& value);

// The elements of a record, qualified with its namespace, inside an element of namespace
// enclosingNs.
void WriteRecordElements(XmlWriter& w, WriteContext& ctx, const Remotable& record,
                         const QString& enclosingNs) {
  const RemotableClass& cls = record.Class();
  const QString ns = cls.ns.Resolve(ctx.host);
  for (size_t i = 0; i < cls.elements.size(); ++i) {
    // Unspecified elements are left out altogether, so the receiver can tell "not given" from zero
    // or an empty string.
    if (!record.Specified(static_cast<int>(i))) continue;
    const ElementInfo& e = cls.elements[i];
    WriteValue(w, ctx, e.xmlName, ns, enclosingNs, e.type, record.At(static_cast<int>(i)));
  }
}

void WriteValue(XmlWriter& w, WriteContext& ctx, const QString& name, const QString& ns,
                const QString& inheritedNs, const TypeRef& type, const Value& value) {
  // The check precedes Open, so no empty tag is left behind for a record that is specified but
  // null.
  if (type.kind == ValueKind::Record && !value.record) return;  // a nil record is left out
  w.Open(name, ns, inheritedNs);
  switch (type.kind) {
    case ValueKind::Int32:
    case ValueKind::Int64: w.Raw(QByteArray::number(value.integer)); break;
    case ValueKind::String: w.Escape(value.text); break;
    case ValueKind::Bytes:
      if (ctx.mtom) {
        // The id is taken before the part is added, so the first attachment is "1.part@orvane" and
        // the second "2.part@orvane". The href and the part's Content-ID must carry the same id
        // for the receiver to join them.
        const QByteArray cid = QByteArray::number(ctx.attachments.size() + 1) + ".part@orvane";
        w.Raw("<xop:Include xmlns:xop=\"" + QByteArray(kXopNs) + "\" href=\"cid:" + cid + "\"/>");
        ctx.attachments.push_back({cid, "application/octet-stream", value.bytes});
      } else {
        w.Raw(value.bytes.toBase64());
      }
      break;
    case ValueKind::Enum: {
      const QStringList& names = type.enumType->names;
      // The ordinal indexes the list of names, and nothing in Set limits it. With three names, 0
      // to 2 are written and 3 raises.
      if (value.integer < 0 || value.integer >= names.size()) {
        throw ConvertError(QStringLiteral("%1 is not a value of %2")
                               .arg(value.integer)
                               .arg(type.enumType->xmlType));
      }
      w.Escape(names[static_cast<int>(value.integer)]);
      break;
    }
    case ValueKind::Record: {
      // This element's namespace becomes the enclosing one for its children, so a nested record of
      // the same namespace repeats no xmlns.
      WriteRecordElements(w, ctx, *value.record, ns);
      break;
    }
  }
  w.Close(name);
}

// --- reading -------------------------------------------------------------------------------

QString LocalName(const pugi::xml_node& node) {
  const char* name = node.name();
  const char* colon = std::strchr(name, ':');
  return QString::fromUtf8(colon ? colon + 1 : name);
}

// Looks for the nearest declaration from the node upwards, as XML scoping demands. For "s:Body" it
// seeks the attribute "xmlns:s", for "Body" plain "xmlns". An empty result means no declaration
// was found.
QString NamespaceOf(const pugi::xml_node& node, const char* qualifiedName) {
  const char* colon = std::strchr(qualifiedName, ':');
  const std::string attr =
      colon ? "xmlns:" + std::string(qualifiedName, colon - qualifiedName) : std::string("xmlns");
  for (pugi::xml_node n = node; n; n = n.parent()) {
    if (pugi::xml_attribute a = n.attribute(attr.c_str())) return QString::fromUtf8(a.value());
  }
  return QString();
}

QString NamespaceOf(const pugi::xml_node& node) { return NamespaceOf(node, node.name()); }

// Recognises the nil attribute by its namespace, whatever its prefix. An unprefixed "nil" does not
// count, as default namespaces do not apply to attributes.
bool IsNil(const pugi::xml_node& node) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    const char* colon = std::strchr(name, ':');
    if (colon && std::strcmp(colon + 1, "nil") == 0 &&
        NamespaceOf(node, name) == QLatin1String(kXsiNs)) {
      return std::strcmp(a.value(), "true") == 0 || std::strcmp(a.value(), "1") == 0;
    }
  }
  return false;
}

// Joins the node's direct text and CDATA pieces, which a parser may deliver separately, and leaves
// out text inside child elements. Decoding waits until the bytes are complete.
QString Text(const pugi::xml_node& node) {
  QByteArray text;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  return QString::fromUtf8(text);
}

pugi::xml_node FirstElement(const pugi::xml_node& node) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return c;
  return {};
}

pugi::xml_node ChildNamed(const pugi::xml_node& node, const QString& localName) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == localName) return c;
  return {};
}

struct ReadContext {
  const std::vector<MimePart>* parts = nullptr;
};

Value ReadValue(const ReadContext& ctx, const pugi::xml_node& node, const TypeRef& type);

// Elements are matched by local name, in whatever order they come; of a repeated one the last
// wins. Those absent or nil stay unspecified in the new record.
std::unique_ptr<Remotable> ReadRecord(const ReadContext& ctx, const pugi::xml_node& node,
                                      const RemotableClass& cls) {
  std::unique_ptr<Remotable> record = cls.create();
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const int index = cls.IndexOf(LocalName(c));
    // Elements this client does not know are another version's: they are passed over.
    if (index < 0 || IsNil(c)) continue;
    record->Set(index, ReadValue(ctx, c, cls.elements[index].type));
  }
  return record;
}

QByteArray Attachment(const ReadContext& ctx, const pugi::xml_node& include) {
  QByteArray href = include.attribute("href").value();
  if (!href.startsWith("cid:"))
    throw Exception(
        QStringLiteral("An XOP include names no content id: %1").arg(QString::fromUtf8(href)));
  // The href is a URL and may be percent-encoded, while the Content-ID is not:
  // "cid:1.part%40orvane" must match "1.part@orvane".
  const QByteArray cid = QByteArray::fromPercentEncoding(href.mid(4));
  if (ctx.parts) {
    // Starts at 1 because part 0 is the envelope itself. For an answer that was not multipart the
    // list is empty and the loop does not run.
    for (size_t i = 1; i < ctx.parts->size(); ++i)
      if ((*ctx.parts)[i].contentId == cid) return (*ctx.parts)[i].data;
  }
  throw Exception(QStringLiteral("The answer lacks the attachment %1").arg(QString::fromUtf8(cid)));
}

// Parsing is strict: a number that is empty, malformed or out of range clears ok and ends in the
// ConvertError below, rather than passing as 0. An Int32 element holding 2147483648 fails this
// way. Strings are kept untrimmed.
Value ReadValue(const ReadContext& ctx, const pugi::xml_node& node, const TypeRef& type) {
  const QString text = Text(node);
  bool ok = true;
  Value v;
  switch (type.kind) {
    case ValueKind::Int32: v.integer = text.trimmed().toInt(&ok); break;
    case ValueKind::Int64: v.integer = text.trimmed().toLongLong(&ok); break;
    case ValueKind::String: v.text = text; break;
    case ValueKind::Bytes: {
      // Byte arrays are recognised by what the element holds, not by the operation's mtom flag, so
      // an answer may use an include or inline base64 either way.
      const pugi::xml_node include = FirstElement(node);
      if (include && LocalName(include) == QLatin1String("Include") &&
          NamespaceOf(include) == QLatin1String(kXopNs)) {
        v.bytes = Attachment(ctx, include);
        break;
      }
      QByteArray base64 = text.toLatin1();
      // Senders may wrap base64 over several lines. The strict decoding below stops at any foreign
      // character, so the white space has to go first.
      base64.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
      auto decoded =
          QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
      ok = bool(decoded);
      v.bytes = std::move(*decoded);
      break;
    }
    case ValueKind::Enum:
      v.integer = type.enumType->names.indexOf(text.trimmed());
      ok = v.integer >= 0;
      break;
    case ValueKind::Record: v.record = ReadRecord(ctx, node, *type.record); break;
  }
  if (!ok) {
    throw ConvertError(QStringLiteral("The answer's element %1 holds '%2', not a %3 value")
                           .arg(LocalName(node), text.left(40), type.Name()));
  }
  return v;
}

// The body node is only a handle into doc, so it is valid no longer than this struct. Parts is
// empty unless the answer was a MIME package.
struct ParsedAnswer {
  pugi::xml_document doc;
  std::vector<MimePart> parts;
  pugi::xml_node body;  // the body's element
};

// Parses the envelope; false when the answer is no SOAP 1.1 envelope (an HTML error page).
bool ParseAnswer(const HttpMessage& answer, ParsedAnswer& parsed, QString* why) {
  // A missing content type is let through and left for the XML parser to judge. A broken MIME
  // package does not give false: ReadMimePackage raises, which ReadFault catches and ReadResponse
  // passes on.
  const QByteArray media = MediaType(answer.contentType).toLower();
  QByteArray xml = answer.body;
  if (media == "multipart/related") {
    parsed.parts = ReadMimePackage(answer);
    xml = parsed.parts.front().data;
  } else if (media != "text/xml" && media != "application/soap+xml" && !media.isEmpty()) {
    *why = QStringLiteral("it is %1, not XML").arg(QString::fromLatin1(media));
    return false;
  }
  // By default pugixml drops text that is all white space; parse_ws_pcdata keeps it, so a string
  // value of two blanks is not read as empty. load_buffer works on its own copy, so the local xml
  // may go away afterwards.
  const pugi::xml_parse_result r =
      parsed.doc.load_buffer(xml.constData(), xml.size(),
                             pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_auto);
  if (!r) {
    *why = QStringLiteral("it is no well-formed XML (%1 at byte %2)")
               .arg(QString::fromUtf8(r.description()))
               .arg(r.offset);
    return false;
  }
  const pugi::xml_node envelope = parsed.doc.document_element();
  // The media type alone does not settle the SOAP version: an envelope of SOAP 1.2 has another
  // namespace and is turned down here.
  if (LocalName(envelope) != QLatin1String("Envelope") ||
      NamespaceOf(envelope) != QLatin1String(kSoapEnvelopeNs)) {
    *why = QStringLiteral("it is no SOAP 1.1 envelope");
    return false;
  }
  const pugi::xml_node body = ChildNamed(envelope, QStringLiteral("Body"));
  parsed.body = FirstElement(body);
  if (!parsed.body) {
    *why = QStringLiteral("its body is empty");
    return false;
  }
  return true;
}

// Leaves *fault untouched when the body is no fault. The detail is the element's own text or, when
// that is blank, the text of its first child element.
bool FaultOf(const ParsedAnswer& parsed, SoapFault* fault) {
  const pugi::xml_node f = parsed.body;
  if (LocalName(f) != QLatin1String("Fault") || NamespaceOf(f) != QLatin1String(kSoapEnvelopeNs))
    return false;
  QString detail;
  if (pugi::xml_node d = ChildNamed(f, QStringLiteral("detail"))) {
    detail = Text(d).trimmed();
    if (detail.isEmpty()) {
      if (pugi::xml_node e = FirstElement(d)) detail = Text(e).trimmed();
    }
  }
  *fault = SoapFault(Text(ChildNamed(f, QStringLiteral("faultcode"))).trimmed(),
                     Text(ChildNamed(f, QStringLiteral("faultstring"))).trimmed(), detail);
  return true;
}

// Pads each of the four random numbers to eight hex digits (1a becomes 0000001a), so the result is
// 14 + 32 = 46 characters, within the 70 that MIME allows.
QByteArray Boundary() {
  QByteArray b = "MIME_boundary_";
  for (int i = 0; i < 4; ++i)
    b += QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
  return b;
}

}  // namespace

// The base class is initialised before the members, so the message is built from the strings
// before they are moved away. All three go into one arg call, which keeps a "%2" inside the
// service's text from being taken for a placeholder.
SoapFault::SoapFault(QString faultCode, QString faultString, QString detail)
    : Exception(QStringLiteral("The service answered with a SOAP fault (%1): %2%3")
                    .arg(faultCode.isEmpty() ? QStringLiteral("no code") : faultCode,
                         faultString.isEmpty() ? QStringLiteral("no text") : faultString,
                         detail.isEmpty() ? QString() : QLatin1Char('\r') + detail)),
      faultCode_(std::move(faultCode)),
      faultString_(std::move(faultString)),
      detail_(std::move(detail)) {}

HttpMessage WriteRequest(const InterfaceInfo& iface, const OperationInfo& op,
                         const std::vector<Value>& args, const QString& namespaceHost) {
  // Arguments are matched to parameters by position alone, so the counts must agree before args is
  // indexed below.
  if (args.size() != op.params.size()) {
    throw Exception(QStringLiteral("%1 takes %2 arguments, not %3")
                        .arg(op.name)
                        .arg(op.params.size())
                        .arg(args.size()));
  }
  WriteContext ctx{namespaceHost, op.mtom, {}};
  QByteArray envelope;
  envelope.reserve(1024);
  XmlWriter w(envelope);
  w.Raw(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<soap:Envelope xmlns:soap=\"" +
      QByteArray(kSoapEnvelopeNs) + "\"><soap:Body>");
  if (op.literalRecord) {
    const TypeRef& type = op.params.at(0).type;
    // WriteValue would silently skip a null record and leave the body empty, so it is refused
    // here.
    if (!args[0].record)
      throw Exception(QStringLiteral("%1 needs its %2").arg(op.name, type.Name()));
    // The envelope declares only the soap prefix, so no default namespace is in force inside the
    // body. The empty inherited namespace makes the record's element declare its own.
    WriteValue(w, ctx, type.record->xmlType, type.record->ns.Resolve(namespaceHost), QString(),
               type, args[0]);
  } else {
    w.Open(op.name, iface.ns, QString());
    for (size_t i = 0; i < op.params.size(); ++i) {
      const ParamInfo& p = op.params[i];
      // A parameter with its own namespace redeclares it on its element; the others inherit the
      // one the operation's element has just declared.
      WriteValue(w, ctx, p.name, p.ns ? p.ns->Resolve(namespaceHost) : iface.ns, iface.ns, p.type,
                 args[i]);
    }
    w.Close(op.name);
  }
  w.Raw("</soap:Body></soap:Envelope>");
  // An operation marked for MTOM is packaged even when it has no attachment, so its content type
  // does not vary with the arguments.
  if (op.mtom) return WriteMtomPackage(envelope, ctx.attachments);
  return {"text/xml; charset=utf-8", envelope};
}

// Answers false for anything that cannot be read as a fault, a damaged MIME package included. The
// caller can then report the HTTP status instead of a parsing error.
bool ReadFault(const HttpMessage& answer, SoapFault* fault) {
  ParsedAnswer parsed;
  QString why;
  try {
    if (!ParseAnswer(answer, parsed, &why)) return false;
  } catch (const Exception&) {
    return false;
  }
  return FaultOf(parsed, fault);
}

Value ReadResponse(const OperationInfo& op, const HttpMessage& answer, std::vector<Value>& args) {
  ParsedAnswer parsed;
  QString why;
  if (!ParseAnswer(answer, parsed, &why))
    throw Exception(QStringLiteral("The answer to %1 is no SOAP answer: %2").arg(op.name, why));
  // Faults are looked for before the element name is checked; otherwise one would be reported as
  // an unexpected answer and lose its code and text.
  SoapFault fault({}, {}, {});
  if (FaultOf(parsed, &fault)) throw fault;

  const ReadContext ctx{&parsed.parts};
  const QString element = LocalName(parsed.body);
  if (op.literalRecord) {
    const RemotableClass& cls = *op.params.at(0).type.record;
    if (element != cls.xmlType) {
      throw Exception(
          QStringLiteral("The answer to %1 is a %2, not a %3").arg(op.name, element, cls.xmlType));
    }
    // The answer replaces the argument with a newly created record, and the one passed in is
    // freed. Pointers into the old record are invalid afterwards, and elements the service left
    // out are unspecified.
    args[0] = Value::Record(ReadRecord(ctx, parsed.body, cls));
    return Value();
  }
  // Wrapped answers follow a naming pattern: the operation "Load" is answered by "LoadResponse",
  // whose child "LoadResult" holds the value. Only local names are compared.
  if (element != op.name + QStringLiteral("Response")) {
    throw Exception(
        QStringLiteral("The answer to %1 is a %2, not a %1Response").arg(op.name, element));
  }
  if (!op.result) return Value();
  const pugi::xml_node result = ChildNamed(parsed.body, op.ResultName());
  if (!result || IsNil(result)) return Value();  // a nil record stays null; numbers 0
  return ReadValue(ctx, result, *op.result);
}

// Puts the envelope first and the attachments after it as raw bytes, which spares them the third
// that base64 would add.
HttpMessage WriteMtomPackage(const QByteArray& envelope, const std::vector<MimePart>& attachments) {
  QByteArray boundary = Boundary();
  // The boundary must appear in no part.
  auto clashes = [&] {
    // Raw attachment data may hold any bytes. A boundary occurring within it would end the part
    // early, so another is drawn until none contains it.
    if (envelope.contains(boundary)) return true;
    for (const MimePart& p : attachments)
      if (p.data.contains(boundary)) return true;
    return false;
  };
  while (clashes()) boundary = Boundary();

  // Only an estimate that saves reallocations: 512 and 256 bytes allow for the headers, and the
  // body still grows if they need more.
  qsizetype size = envelope.size() + 512;
  for (const MimePart& p : attachments) size += p.data.size() + 256;
  QByteArray body;
  body.reserve(size);
  // The same id stands in the root part's Content-ID and in the start parameter below, which is
  // how a reader finds the envelope.
  const QByteArray root = "root.message@orvane";
  body += "--" + boundary +
          "\r\nContent-Type: application/xop+xml; charset=utf-8; type=\"text/xml\"\r\n"
          "Content-Transfer-Encoding: 8bit\r\nContent-ID: <" +
          root + ">\r\n\r\n";
  body += envelope;
  for (const MimePart& p : attachments) {
    // The line break before each delimiter belongs to the delimiter, not to the data, so the
    // attachment's bytes arrive with nothing added.
    body += "\r\n--" + boundary + "\r\nContent-Type: " + p.contentType +
            "\r\nContent-Transfer-Encoding: binary\r\nContent-ID: <" + p.contentId + ">\r\n\r\n";
    body += p.data;
  }
  body += "\r\n--" + boundary + "--\r\n";
  return {"multipart/related; type=\"application/xop+xml\"; start=\"<" + root +
              ">\"; start-info=\"text/xml\"; boundary=\"" + boundary + "\"",
          body};
}

// Cuts off the parameters: "text/xml; charset=utf-8" gives "text/xml". Letter case is kept, so
// callers lower it before comparing.
QByteArray MediaType(const QByteArray& value) {
  const qsizetype semicolon = value.indexOf(';');
  return (semicolon < 0 ? value : value.left(semicolon)).trimmed();
}

// Steps from one semicolon to the next. In 'multipart/related; start="<a;b>"; boundary=x' the
// quoted value is read up to its closing quote, so the semicolon inside does not split it, and
// "boundary" then gives "x". Names are compared without regard to case; a parameter not found
// gives an empty array.
QByteArray HeaderParameter(const QByteArray& value, const QByteArray& name) {
  qsizetype i = value.indexOf(';');
  while (i >= 0 && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    const qsizetype eq = value.indexOf('=', i);
    if (eq < 0) break;
    const QByteArray key = value.mid(i, eq - i).trimmed().toLower();
    QByteArray v;
    i = eq + 1;
    if (i < value.size() && value[i] == '"') {
      for (++i; i < value.size() && value[i] != '"'; ++i) {
        // Inside quotes a backslash makes the next character literal, so an escaped quote does not
        // end the value.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        v += value[i];
      }
      i = value.indexOf(';', i);
    } else {
      const qsizetype end = value.indexOf(';', i);
      v = value.mid(i, end < 0 ? -1 : end - i).trimmed();
      i = end;
    }
    if (key == name.toLower()) return v;
  }
  return QByteArray();
}

std::vector<MimePart> ReadMimePackage(const HttpMessage& message) {
  const QByteArray boundary = HeaderParameter(message.contentType, "boundary");
  if (boundary.isEmpty()) throw Exception(QStringLiteral("The MIME package names no boundary"));
  const QByteArray start = HeaderParameter(message.contentType, "start");
  const QByteArray& body = message.body;
  const QByteArray delimiter = "--" + boundary;

  std::vector<MimePart> parts;
  // The first delimiter either opens the body or follows a preamble, which is skipped. In the
  // second case the match includes the line break, and moving on by 2 puts pos on the dashes,
  // where the loop expects it.
  qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
  if (pos < 0) throw Exception(QStringLiteral("The MIME package holds no part"));
  if (pos > 0) pos += 2;
  bool closed = false;
  while (true) {
    pos += delimiter.size();
    // Two dashes right after the delimiter mark the end of the package; whatever follows is
    // ignored.
    if (body.mid(pos, 2) == "--") {
      closed = true;
      break;
    }
    const qsizetype headersStart = body.indexOf("\r\n", pos);
    const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
    if (headersStart < 0 || headersEnd < 0)
      throw Exception(QStringLiteral("A part of the MIME package has no headers"));
    // The part's data ends before the line break that precedes the next delimiter. Without a
    // further delimiter the end is unknown, so a truncated package is refused rather than read in
    // part.
    const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
    if (next < 0) throw Exception(QStringLiteral("The MIME package is cut short"));
    MimePart part;
    QByteArray encoding;
    for (const QByteArray& line :
         body.mid(headersStart + 2, headersEnd - headersStart - 2).split('\n')) {
      const qsizetype colon = line.indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-id") {
        part.contentId = value;
        // The brackets go because an include's href names the id without them: "<1.part@orvane>"
        // is stored as "1.part@orvane".
        if (part.contentId.startsWith('<') && part.contentId.endsWith('>'))
          part.contentId = part.contentId.mid(1, part.contentId.size() - 2);
      } else if (name == "content-type") {
        part.contentType = value;
      } else if (name == "content-transfer-encoding") {
        encoding = value.toLower();
      }
    }
    // The 4 is the length of the blank line's "\r\n\r\n", which ends the headers.
    part.data = body.mid(headersEnd + 4, next - headersEnd - 4);
    if (encoding == "base64") {
      part.data = QByteArray::fromBase64(part.data);
    } else if (!encoding.isEmpty() && encoding != "binary" && encoding != "8bit" &&
               encoding != "7bit") {
      throw Exception(QStringLiteral("The MIME package uses the transfer encoding %1")
                          .arg(QString::fromLatin1(encoding)));
    }
    parts.push_back(std::move(part));
    // Skips the line break so that pos is on the delimiter again, as at the start of the loop.
    pos = next + 2;
  }
  if (!closed || parts.empty()) throw Exception(QStringLiteral("The MIME package is cut short"));
  // The root part goes first.
  QByteArray startId = start;
  // Stripped like the content ids above, so that the two compare equal.
  if (startId.startsWith('<') && startId.endsWith('>'))
    startId = startId.mid(1, startId.size() - 2);
  for (size_t i = 0; !startId.isEmpty() && i < parts.size(); ++i) {
    if (parts[i].contentId == startId) {
      // Moves the root to the front and keeps the others in order: with the root third, A B C
      // becomes C A B. When start is missing or matches no part, the first part stays the root.
      std::rotate(parts.begin(), parts.begin() + i, parts.begin() + i + 1);
      break;
    }
  }
  if (MediaType(parts.front().contentType).toLower() != "application/xop+xml")
    throw Exception(QStringLiteral("The root part of the MIME package is no XOP document"));
  return parts;
}

}  // namespace orvane::soap
