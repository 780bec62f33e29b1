#!/usr/bin/env python3
"""A small attachment store: the suite's file service as the tests see it.

Two SOAP 1.1 endpoints, /MTOMServiceManager and /HTTPRIOServiceManager, each with its WSDL at
?wsdl. Every request is checked against the published schema and its SOAP action against the
published binding; each is written as received to the requests folder (NNNN-OPERATION.http), so
that a test can read what went over the wire. An MTOM request is answered in MTOM.

    attachment_store.py --requests DIR [--namespace-host HOST] [--tls-cert F --tls-key F]

Prints "listening on 127.0.0.1:PORT" when ready; ends cleanly on SIGTERM.
"""

import argparse
import base64
import io
import email.parser
import email.policy
import itertools
import os
import re
import signal
import ssl
import sys
import uuid
from copy import deepcopy
from urllib.parse import unquote
from xml.sax.saxutils import escape
from wsgiref.simple_server import WSGIRequestHandler, WSGIServer, make_server

from lxml import etree
from spyne import (Application, ByteArray, ComplexModel, Enum, Fault, Integer32, Integer64,
                   Service, Unicode, rpc)
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication

MTOM_NS = 'Nexamark.MTOM.Documentation'
HTTPRIO_NS = 'Nexamark.HTTPRIO.Documentation'
XOP_NS = 'http://www.w3.org/2004/08/xop/include'
WSDL_NS = 'http://schemas.xmlsoap.org/wsdl/'
WSDL_SOAP_NS = 'http://schemas.xmlsoap.org/wsdl/soap/'
XS_NS = 'http://www.w3.org/2001/XMLSchema'
SOAP_NS = 'http://schemas.xmlsoap.org/soap/envelope/'

args = argparse.ArgumentParser()
args.add_argument('--requests', required=True)
args.add_argument('--namespace-host', default='schemas.datacontract.org')
args.add_argument('--tls-cert')
args.add_argument('--tls-key')
options = args.parse_args()

DC_NS = 'http://%s/2004/07/MTOMServiceManager' % options.namespace_host


def record(name, namespace, members):
    return ComplexModel.produce(namespace, name, members)


T_SALIDA = record('T_SALIDA', DC_NS, [('CODIGO_SALIDA', Integer32),
                                      ('DESCRIPCION_SALIDA', Unicode)])
T_KEY_HEADER_ATACHMENT = record('T_KEY_HEADER_ATACHMENT', DC_NS,
                                [('EMPRESA', Integer32), ('GUID', Unicode)])
T_KEY_DETAIL_ATACHMENT = record('T_KEY_DETAIL_ATACHMENT', DC_NS,
                                [('DETAIL', Integer32), ('EMPRESA', Integer32),
                                 ('HEADER', Integer32)])
T_KEY_FILE = record('T_KEY_FILE', DC_NS,
                    [('CODIGO_EMPLEADO', Integer32), ('CODIGO_EMPRESA', Integer32),
                     ('CODIGO_PROGRAMA', Unicode), ('IDFLUJO', Integer32),
                     ('REGISTRO', Integer32)])
T_FILE_DATABASE = record('T_FILE_DATABASE', DC_NS,
                         [('EMPRESA', Integer32), ('FILE', Unicode), ('GUID', Unicode),
                          ('LLAVE', Unicode), ('PROGRAMA', Unicode), ('TABLA', Unicode),
                          ('Tipo', Integer32)])
T_INFO_FILE = record('T_INFO_FILE', DC_NS,
                     [('CODIGO_EMPRESA', Integer32), ('CODIGO_MODULO', Unicode),
                      ('CODIGO_PROGRAMA', Unicode), ('EXTENSION', Unicode),
                      ('FECHA_DIGITALIZACION', Unicode), ('FECHA_PRODUCCION', Unicode),
                      ('IDENTIFICACION_EMPLEADO', Integer64), ('IP', Unicode),
                      ('MAQUINA', Unicode), ('NOMBRE_ARCHIVO', Unicode),
                      ('NOMBRE_PRESENTACION', Unicode), ('NUMERO_FOLIOS', Integer32),
                      ('REGISTRO', Integer32), ('TIPO_DOCUMENTO', Integer32),
                      ('USUARIO', Unicode)])
T_OPTIONS = Enum('SaveAll', 'SaveToData', 'SaveToDataFile', 'SaveToDataService', 'SaveToFile',
                 'SaveToFileService', 'SaveToService', type_name='T_OPTIONS')
T_OPTIONS.__namespace__ = DC_NS
ObjectFileMTOM = record('ObjectFileMTOM', MTOM_NS,
                        [('InfoFile', T_FILE_DATABASE), ('InfoMessage', T_SALIDA),
                         ('ObjectFile', ByteArray)])
ObjectFileSOAP = record('ObjectFileSOAP', MTOM_NS,
                        [('InfoFile', T_INFO_FILE), ('InfoMessage', T_SALIDA),
                         ('ObjectFile', ByteArray), ('OptionsFile', T_OPTIONS)])


def dc(model):
    """The type as the service qualifies results and keys: in the data-contract namespace."""
    return model.customize(sub_ns=DC_NS)


def answer(code, text):
    return T_SALIDA(CODIGO_SALIDA=code, DESCRIPCION_SALIDA=text)


def content(data):
    """A ByteArray argument as bytes (spyne hands over a sequence of chunks)."""
    if data is None:
        raise Fault('Client.SinArchivo', 'La solicitud no trae el contenido del archivo')
    return b''.join(data)


class Store:
    """Files in memory: the native storage by GUID, the database by file key."""

    def __init__(self):
        self.native = {}    # guid -> (empresa, name, bytes)
        self.database = {}  # (empresa, programa, registro) -> (info, bytes)
        self.last_native = None
        self.last_database = None
        self.settings = {}
        self.counter = itertools.count(1)

    def put_native(self, empresa, name, data):
        guid = str(uuid.UUID(int=next(self.counter)))
        self.native[guid] = (empresa, name, data)
        self.last_native = guid
        return guid

    def native_file(self, guid):
        if guid not in self.native:
            raise Fault('Client.NoExiste', 'No existe el documento %s' % guid)
        return self.native[guid]

    def database_file(self, key):
        if key not in self.database:
            raise Fault('Client.NoExiste', 'No existe el archivo de la llave %s' % (key,))
        return self.database[key]

    def last(self, storage):
        if storage == 'native':
            if self.last_native is None:
                raise Fault('Client.NoExiste', 'No hay documentos en el almacenamiento')
            return self.last_native
        if self.last_database is None:
            raise Fault('Client.NoExiste', 'No hay archivos en la base de datos')
        return self.last_database


store = Store()


def file_key(key):
    return (key.CODIGO_EMPRESA, key.CODIGO_PROGRAMA, key.REGISTRO)


def detail_guid(key):
    """The detail key names a document of a company by its sequence (HEADER) number."""
    for guid, (empresa, _, _) in store.native.items():
        if empresa == key.EMPRESA and uuid.UUID(guid).int == key.HEADER:
            return guid
    raise Fault('Client.NoExiste', 'No existe el documento %s/%s/%s' %
                (key.EMPRESA, key.HEADER, key.DETAIL))


def listing(guids):
    return '\n'.join('%s %s %s %d' % (g, store.native[g][0], store.native[g][1],
                                       len(store.native[g][2])) for g in guids)


class IMTOMServiceManager(Service):
    @rpc(ObjectFileMTOM, _body_style='bare', _in_message_name='ObjectFileMTOM',
         _out_message_name='ObjectFileMTOM', _returns=ObjectFileMTOM)
    def LoadFileOnNativeStorage(ctx, parameters):
        info = parameters.InfoFile or T_FILE_DATABASE()
        data = content(parameters.ObjectFile)
        info.GUID = store.put_native(info.EMPRESA, info.FILE, data)
        return ObjectFileMTOM(InfoFile=info, ObjectFile=[data],
                              InfoMessage=answer(0, 'Archivo almacenado %d bytes' % len(data)))

    @rpc(ByteArray, _returns=dc(T_SALIDA))
    def LoadFileOnNativeStorageMiravel(ctx, P_ObjectFileSOAP):
        guid = store.put_native(0, 'miravel', content(P_ObjectFileSOAP))
        return answer(0, guid)

    @rpc(ByteArray, _returns=dc(T_SALIDA))
    def MigrateFileOnNativeStorage(ctx, P_ObjectFileSOAP):
        guid = store.put_native(0, 'migrado', content(P_ObjectFileSOAP))
        return answer(0, guid)

    @rpc(_returns=dc(T_SALIDA))
    def ViewListOfAttachments(ctx):
        return answer(len(store.native), listing(store.native))

    @rpc(_returns=dc(ByteArray))
    def GetFileFromNativeStorage(ctx):
        return [store.native_file(store.last('native'))[2]]

    @rpc(_returns=dc(T_SALIDA))
    def DropFileOnNativeStorage(ctx):
        guid = store.last('native')
        del store.native[guid]
        store.last_native = None
        return answer(0, 'Eliminado %s' % guid)

    @rpc(_returns=dc(T_SALIDA))
    def DropAllFilesOnNativeStorage(ctx):
        count = len(store.native)
        store.native.clear()
        store.last_native = None
        return answer(0, 'Eliminados %d' % count)

    @rpc(_returns=dc(T_SALIDA))
    def CreateItemsAppSettings(ctx):
        store.settings.setdefault('CONN', '')
        store.settings.setdefault('USER', '')
        return answer(0, 'Parámetros creados')

    @rpc(Unicode, Unicode, _returns=dc(T_SALIDA))
    def SetDBConnectionAppSettings(ctx, CONN, PROVIDER):
        store.settings.update(CONN=CONN, PROVIDER=PROVIDER)
        return answer(0, 'Conexión %s' % PROVIDER)

    @rpc(Unicode, Unicode, Unicode, _returns=dc(T_SALIDA))
    def SetImpersonationAppSettings(ctx, USER, PASSWORD, DOMAIN):
        store.settings.update(USER=USER, PASSWORD=PASSWORD, DOMAIN=DOMAIN)
        return answer(0, 'Suplantación %s\\%s' % (DOMAIN, USER))

    @rpc(_returns=dc(T_SALIDA))
    def IsServiceOnline(ctx):
        return answer(1, 'En línea')

    @rpc(ObjectFileSOAP, _body_style='bare', _in_message_name='ObjectFileSOAP',
         _out_message_name='ObjectFileSOAP', _returns=ObjectFileSOAP)
    def LoadFileInServer(ctx, parameters):
        info = parameters.InfoFile or T_INFO_FILE()
        data = content(parameters.ObjectFile)
        key = (info.CODIGO_EMPRESA, info.CODIGO_PROGRAMA, info.REGISTRO)
        store.database[key] = (info, data)
        store.last_database = key
        return ObjectFileSOAP(InfoFile=info, OptionsFile=parameters.OptionsFile,
                              InfoMessage=answer(0, 'Guardado con %s: %s' % (
                                  parameters.OptionsFile, info.NOMBRE_ARCHIVO)))

    @rpc(_returns=dc(ByteArray))
    def GetFileUploadFromDataBase(ctx):
        return [store.database_file(store.last('database'))[1]]

    @rpc(_returns=dc(T_SALIDA))
    def DeleteFileOnDataBase(ctx):
        key = store.last('database')
        del store.database[key]
        store.last_database = None
        return answer(0, 'Eliminado')

    @rpc(_returns=dc(T_SALIDA))
    def DeleteAllFileOnDataBase(ctx):
        count = len(store.database)
        store.database.clear()
        store.last_database = None
        return answer(0, 'Eliminados %d' % count)

    @rpc(_returns=dc(T_SALIDA))
    def GetFileNameFromDataBase(ctx):
        return answer(0, store.database_file(store.last('database'))[0].NOMBRE_ARCHIVO)

    @rpc(dc(T_KEY_HEADER_ATACHMENT), _returns=dc(T_SALIDA))
    def GetFileNameFromGuidW(ctx, P_KEY_FILE):
        return answer(0, store.native_file(P_KEY_FILE.GUID)[1])

    @rpc(dc(T_KEY_FILE), _returns=dc(T_SALIDA))
    def GetFileNameFromDataBaseW(ctx, P_KEY_FILE):
        return answer(0, store.database_file(file_key(P_KEY_FILE))[0].NOMBRE_ARCHIVO)

    @rpc(dc(T_KEY_FILE), _returns=dc(ByteArray))
    def GetFileUploadFromDataBaseW(ctx, P_KEY_FILE):
        return [store.database_file(file_key(P_KEY_FILE))[1]]

    @rpc(dc(T_KEY_FILE), _returns=dc(T_SALIDA))
    def DeleteFileOnDataBaseW(ctx, P_KEY_FILE):
        key = file_key(P_KEY_FILE)
        store.database_file(key)
        del store.database[key]
        return answer(0, 'Eliminado')

    @rpc(dc(T_KEY_DETAIL_ATACHMENT), _returns=dc(T_SALIDA))
    def DropFileOnNativeStorageW(ctx, P_KEY_FILE):
        guid = detail_guid(P_KEY_FILE)
        del store.native[guid]
        return answer(0, 'Eliminado %s' % guid)

    @rpc(dc(T_KEY_DETAIL_ATACHMENT), _returns=dc(ByteArray))
    def GetFileFromNativeStorageW(ctx, P_KEY_FILE):
        return [store.native[detail_guid(P_KEY_FILE)][2]]

    @rpc(dc(T_KEY_HEADER_ATACHMENT), _returns=dc(ByteArray))
    def GetFileFromStorageGUID(ctx, P_KEY_FILE):
        return [store.native_file(P_KEY_FILE.GUID)[2]]

    @rpc(dc(T_KEY_HEADER_ATACHMENT), _returns=dc(T_SALIDA))
    def ViewListOfAttachmentsW(ctx, P_KEY_FILE):
        guids = [g for g, f in store.native.items() if f[0] == P_KEY_FILE.EMPRESA]
        return answer(len(guids), listing(guids))


# Keeps the key of the integration server's last file.
integration = {}


class IHTTPRIOServiceManager(Service):
    @rpc(_returns=dc(T_SALIDA))
    def DeleteFileByKey(ctx):
        if 'file' not in integration:
            raise Fault('Client.NoExiste', 'No hay archivo en el servidor de integración')
        del integration['file']
        return answer(0, 'Eliminado')

    @rpc(_returns=dc(T_SALIDA))
    def GetFileNameByKey(ctx):
        return answer(0, 'integracion-%d.bin' % len(integration.get('file', b'')))

    @rpc(_returns=dc(ByteArray))
    def GetFileUploadByKey(ctx):
        if 'file' not in integration:
            raise Fault('Client.NoExiste', 'No hay archivo en el servidor de integración')
        return [integration['file']]

    @rpc(ByteArray, _returns=dc(T_SALIDA))
    def LoadInIntegrationServer(ctx, P_ObjectFileSOAP):
        integration['file'] = content(P_ObjectFileSOAP)
        return answer(0, 'Recibidos %d bytes' % len(integration['file']))

    @rpc(_returns=dc(Integer32))
    def GetInterfaceInstalledOnServer(ctx):
        return 2

    @rpc(_returns=dc(T_SALIDA))
    def GetURLDocumentViewerOnServer(ctx):
        return answer(0, 'https://visor.orvane.test/documentos')


def application(service, namespace):
    # Requests reach spyne already checked against the published schema (see dispatch).
    return WsgiApplication(Application([service], tns=namespace, name=service.__name__,
                                       in_protocol=Soap11(), out_protocol=Soap11()))


def in_data_contract(wsdl, namespace):
    """Declares the result elements and the P_KEY_FILE arguments in the data-contract namespace,
    as spyne sends them: their wrapper types move to that namespace's schema, whose local
    elements are qualified with it."""
    schemas = {s.get('targetNamespace'): s
               for s in wsdl.find('{%s}types' % WSDL_NS).findall('{%s}schema' % XS_NS)}
    own, contract = schemas[namespace], schemas[DC_NS]
    prefix = next(k for k, v in wsdl.nsmap.items() if v == DC_NS)
    for ctype in own.findall('{%s}complexType' % XS_NS):
        names = [e.get('name') or '' for e in ctype.iter('{%s}element' % XS_NS)]
        if any(n == 'P_KEY_FILE' or n.endswith('Result') for n in names):
            contract.append(ctype)
            for element in own.findall('{%s}element' % XS_NS):
                if element.get('type') == 'tns:' + ctype.get('name'):
                    element.set('type', '%s:%s' % (prefix, ctype.get('name')))


def publish(wsgi_app, path, namespace, interface):
    wsgi_app.doc.wsdl11.build_interface_document('http://127.0.0.1' + path)
    wsdl = etree.fromstring(wsgi_app.doc.wsdl11.get_interface_document())
    in_data_contract(wsdl, namespace)
    # SOAP actions follow the pattern NAMESPACE/INTERFACE/OPERATION.
    for op in wsdl.iter('{%s}operation' % WSDL_SOAP_NS):
        op.set('soapAction', '%s/%s/%s' % (namespace, interface, op.getparent().get('name')))
    actions = {op.getparent().get('name'): op.get('soapAction')
               for op in wsdl.iter('{%s}operation' % WSDL_SOAP_NS)}
    return etree.tostring(wsdl, xml_declaration=True, encoding='UTF-8'), actions, schema_of(wsdl)


class SchemaResolver(etree.Resolver):
    def __init__(self, documents):
        super().__init__()
        self.documents = documents

    def resolve(self, url, pubid, context):
        if url in self.documents:
            return self.resolve_string(self.documents[url], context)
        return None


def schema_of(wsdl):
    """The WSDL's inline schemas as one validator; imports resolve among them."""
    documents = {}
    for schema in wsdl.find('{%s}types' % WSDL_NS).findall('{%s}schema' % XS_NS):
        copy = etree.Element('{%s}schema' % XS_NS, nsmap=wsdl.nsmap, attrib=schema.attrib)
        for child in schema:
            child = deepcopy(child)
            if child.tag == '{%s}import' % XS_NS:
                child.set('schemaLocation', 'schema:' + child.get('namespace'))
            copy.append(child)
        documents['schema:' + schema.get('targetNamespace')] = etree.tostring(copy)
    main = etree.Element('{%s}schema' % XS_NS, nsmap={'xs': XS_NS})
    for url in documents:
        etree.SubElement(main, '{%s}import' % XS_NS, namespace=url[len('schema:'):],
                         schemaLocation=url)
    parser = etree.XMLParser()
    parser.resolvers.add(SchemaResolver(documents))
    return etree.XMLSchema(etree.fromstring(etree.tostring(main), parser))


endpoints = {}
for path, service, namespace in (('/MTOMServiceManager', IMTOMServiceManager, MTOM_NS),
                                 ('/HTTPRIOServiceManager', IHTTPRIOServiceManager, HTTPRIO_NS)):
    wsgi_app = application(service, namespace)
    endpoints[path] = (wsgi_app,) + publish(wsgi_app, path, namespace, service.__name__)
sequence = itertools.count(1)


class BadRequest(Exception):
    pass


def soap_fault(code, text):
    body = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>'
            '<soap:Fault><faultcode>soap:%s</faultcode><faultstring>%s</faultstring></soap:Fault>'
            '</soap:Body></soap:Envelope>' % (code, escape(text))).encode('utf-8')
    return '500 Internal Server Error', [('Content-Type', 'text/xml; charset=utf-8')], body


def parse_mtom(content_type, body):
    """The root part of an MTOM message, with each XOP include replaced by its part in base64."""
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b'Content-Type: ' + content_type.encode() + b'\r\n\r\n' + body)
    if not message.is_multipart():
        raise BadRequest('MTOM sin partes')
    start = message.get_param('start')
    parts = message.get_payload()
    root = next((p for p in parts if p['Content-ID'] == start), parts[0])
    if root.get_content_type() != 'application/xop+xml':
        raise BadRequest('la parte raíz no es application/xop+xml: %s' % root.get_content_type())
    attachments = {p['Content-ID'].strip('<>'): p.get_payload(decode=True)
                   for p in parts if p is not root}
    envelope = etree.fromstring(root.get_payload(decode=True))
    for include in envelope.iter('{%s}Include' % XOP_NS):
        cid = unquote(include.get('href', '')[len('cid:'):])
        if cid not in attachments:
            raise BadRequest('falta la parte %s' % cid)
        parent = include.getparent()
        parent.remove(include)
        parent.text = base64.b64encode(attachments[cid]).decode('ascii')
    return envelope, root.get_param('charset')


def check(envelope, schema):
    """The body element of a SOAP 1.1 envelope, valid by the published schema."""
    if envelope.tag != '{%s}Envelope' % SOAP_NS:
        raise BadRequest('no es un sobre SOAP 1.1: %s' % envelope.tag)
    body = envelope.find('{%s}Body' % SOAP_NS)
    if body is None or len(body) != 1:
        raise BadRequest('el cuerpo debe traer un elemento')
    element = body[0]
    try:
        schema.assertValid(etree.ElementTree(deepcopy(element)))
    except etree.DocumentInvalid as e:
        raise BadRequest('la solicitud no corresponde al WSDL: %s' % e)
    return element


def mtom_answer(status, headers, body):
    """The answer to an MTOM request: its ObjectFile as an XOP attachment."""
    envelope = etree.fromstring(body)
    parts = []
    for element in envelope.iter('{%s}ObjectFile' % MTOM_NS):
        if element.text:
            cid = 'archivo%d@almacen.orvane.test' % (len(parts) + 1)
            parts.append((cid, base64.b64decode(element.text)))
            element.text = None
            etree.SubElement(element, '{%s}Include' % XOP_NS, href='cid:' + cid)
    boundary = ('uuid:%s' % uuid.uuid4()).encode()
    out = [b'--' + boundary + b'\r\n'
           b'Content-ID: <raiz@almacen.orvane.test>\r\n'
           b'Content-Transfer-Encoding: 8bit\r\n'
           b'Content-Type: application/xop+xml;charset=utf-8;type="text/xml"\r\n\r\n' +
           etree.tostring(envelope, xml_declaration=True, encoding='UTF-8') + b'\r\n']
    for cid, data in parts:
        out.append(b'--' + boundary + b'\r\n'
                   b'Content-ID: <' + cid.encode() + b'>\r\n'
                   b'Content-Transfer-Encoding: binary\r\n'
                   b'Content-Type: application/octet-stream\r\n\r\n' + data + b'\r\n')
    out.append(b'--' + boundary + b'--\r\n')
    content_type = ('multipart/related; type="application/xop+xml"; '
                    'start="<raiz@almacen.orvane.test>"; start-info="text/xml"; '
                    'boundary="%s"' % boundary.decode())
    headers = [(k, v) for k, v in headers if k.lower() != 'content-type']
    return status, headers + [('Content-Type', content_type)], b''.join(out)


BARE = {'ObjectFileMTOM': 'LoadFileOnNativeStorage', 'ObjectFileSOAP': 'LoadFileInServer'}


def serve(environ, wsgi_app, actions, schema, body):
    content_type = environ.get('CONTENT_TYPE', '')
    action = environ.get('HTTP_SOAPACTION', '')
    mtom = content_type.startswith('multipart/related')
    if mtom:
        envelope, charset = parse_mtom(content_type, body)
    else:
        if not content_type.startswith('text/xml'):
            raise BadRequest('tipo de contenido %s' % content_type)
        envelope = etree.fromstring(body)
        charset = re.search(r'charset="?([\w-]+)', content_type)
        charset = charset.group(1) if charset else None
    if (charset or '').lower() != 'utf-8':
        raise BadRequest('la codificación debe ser UTF-8, no %s' % charset)
    element = check(envelope, schema)
    local = etree.QName(element).localname
    operation = BARE.get(local, local)
    # The SOAP action says which operation is meant; it must be the one the WSDL binds.
    if action != '"%s"' % actions.get(operation):
        raise BadRequest('la acción SOAP %s no corresponde a %s' % (action, operation))

    plain = etree.tostring(envelope, xml_declaration=True, encoding='UTF-8')
    environ = dict(environ, CONTENT_TYPE='text/xml; charset=utf-8',
                   CONTENT_LENGTH=str(len(plain)))
    environ['wsgi.input'] = io.BytesIO(plain)
    captured = {}

    def capture(status, headers, exc_info=None):
        captured['status'], captured['headers'] = status, headers

    answer_body = b''.join(wsgi_app(environ, capture))
    status, headers = captured['status'], captured['headers']
    if mtom and status.startswith('200'):
        return mtom_answer(status, headers, answer_body)
    return status, headers, answer_body


def operation_of(body):
    match = re.search(rb'<(?:[\w.-]+:)?Body[^>]*>\s*<(?:[\w.-]+:)?([\w.-]+)', body)
    return match.group(1).decode('ascii') if match else 'desconocida'


def dispatch(environ, start_response):
    path = environ.get('PATH_INFO', '')
    if path not in endpoints:
        start_response('404 Not Found', [('Content-Type', 'text/plain')])
        return [b'no such endpoint\n']
    wsgi_app, wsdl, actions, schema = endpoints[path]
    if environ['REQUEST_METHOD'] == 'GET':
        start_response('200 OK', [('Content-Type', 'text/xml; charset=utf-8')])
        return [wsdl]

    body = environ['wsgi.input'].read(int(environ.get('CONTENT_LENGTH') or 0))
    name = '%04d-%s.http' % (next(sequence), operation_of(body))
    with open(os.path.join(options.requests, name), 'wb') as f:
        f.write(('Content-Type: %s\r\nSOAPAction: %s\r\n\r\n' % (
            environ.get('CONTENT_TYPE', ''), environ.get('HTTP_SOAPACTION', ''))).encode())
        f.write(body)
    try:
        status, headers, answer_body = serve(environ, wsgi_app, actions, schema, body)
    except (BadRequest, etree.XMLSyntaxError) as e:
        sys.stderr.write('rechazada %s: %s\n' % (name, e))
        status, headers, answer_body = soap_fault('Client', str(e))
    headers = [(k, v) for k, v in headers if k.lower() != 'content-length']
    start_response(status, headers + [('Content-Length', str(len(answer_body)))])
    return [answer_body]


class QuietHandler(WSGIRequestHandler):
    def log_message(self, format, *args):
        sys.stderr.write('%s\n' % (format % args))


def main():
    server = make_server('127.0.0.1', 0, dispatch, WSGIServer, QuietHandler)
    if options.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.tls_cert, options.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    # Ends at once, whatever it is doing: nothing it holds outlives the test.
    signal.signal(signal.SIGTERM, lambda *_: (sys.stderr.flush(), os._exit(0)))
    print('listening on 127.0.0.1:%d' % server.server_port, flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
