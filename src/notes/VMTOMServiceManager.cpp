/*
 * Gives the file service's records their wire descriptions, registers them with the interface's
 * operations, and implements the client that calls them. Each record's StaticClass builds its
 * description once, and its constructor hands that description to the Remotable base.
 * RegisterVMTOMServiceManager puts the records, the enumeration and the operations into the shared
 * registries. MTOMServiceManager then looks up the interface there and sends each call by
 * operation name through one ServiceClient, so registration has to come first.
 */
#include "notes/VMTOMServiceManager.h"

#include <mutex>

#include "notes/AttachmentContract.h"
#include "platform/soap/invokable_registry.h"
#include "platform/soap/service_client.h"

namespace orvane {

using soap::ElementInfo;
using soap::RemotableClass;
using soap::TypeRef;
using soap::ValueKind;
using soap::XmlNamespace;

namespace {

// Namespace of the key, result and description records and of T_OPTIONS. Only the path is fixed
// here, whereas the two ObjectFile messages use an absolute namespace.
XmlNamespace Contract() {
  return XmlNamespace::BelowHost(QString::fromLatin1(kMTOMServiceManagerContractPath));
}

// Describes an element whose member name and name on the wire are the same. Where they differ, as
// with FILE_ in T_FILE_DATABASE2, the entry is written out in full.
ElementInfo El(const char* name, ValueKind kind) {
  return {QString::fromLatin1(name), QString::fromLatin1(name), TypeRef::Of(kind)};
}

// The same for elements whose type is itself a record or an enumeration.
ElementInfo El(const char* name, const TypeRef& type) {
  return {QString::fromLatin1(name), QString::fromLatin1(name), type};
}

// Factory stored in each class description, so that code holding just the description can make an
// instance. The object comes back through the base type.
template <class T>
std::unique_ptr<soap::Remotable> Create() {
  return std::make_unique<T>();
}

}  // namespace

// The description is a function-local static: it is built on first use, by one thread even if
// several arrive together, and is ready whatever order the units initialise in. The two names
// differ: the class is T_SALIDA2, but on the wire it is T_SALIDA. The order of the elements must
// follow the indexes in the header, so CODIGO_SALIDA comes first for index 0 and
// DESCRIPCION_SALIDA second for index 1.
const RemotableClass& T_SALIDA2::StaticClass() {
  static const RemotableClass c{
      QStringLiteral("T_SALIDA2"),
      QStringLiteral("T_SALIDA"),
      Contract(),
      {El("CODIGO_SALIDA", ValueKind::Int32), El("DESCRIPCION_SALIDA", ValueKind::String)},
      &Create<T_SALIDA2>};
  return c;
}
T_SALIDA2::T_SALIDA2() : Remotable(StaticClass()) {}

const RemotableClass& T_SALIDA::StaticClass() {
  // Reuses the parent's element list, so the inherited accessors with indexes 0 and 1 still find
  // their values. An element added to T_SALIDA2 appears here as well.
  static const RemotableClass c{QStringLiteral("T_SALIDA"), QStringLiteral("T_SALIDA"), Contract(),
                                T_SALIDA2::StaticClass().elements, &Create<T_SALIDA>};
  return c;
}
// Goes through the protected constructor so that the object carries the description of T_SALIDA;
// the parent's default constructor would label it T_SALIDA2.
T_SALIDA::T_SALIDA() : T_SALIDA2(StaticClass()) {}

// Key made of a company number and a text GUID, at indexes 0 and 1.
const RemotableClass& T_KEY_HEADER_ATACHMENT2::StaticClass() {
  static const RemotableClass c{QStringLiteral("T_KEY_HEADER_ATACHMENT2"),
                                QStringLiteral("T_KEY_HEADER_ATACHMENT"),
                                Contract(),
                                {El("EMPRESA", ValueKind::Int32), El("GUID", ValueKind::String)},
                                &Create<T_KEY_HEADER_ATACHMENT2>};
  return c;
}
T_KEY_HEADER_ATACHMENT2::T_KEY_HEADER_ATACHMENT2() : Remotable(StaticClass()) {}

// Here HEADER is an integer, unlike the text GUID of the header key, so the two keys cannot stand
// in for each other.
const RemotableClass& T_KEY_DETAIL_ATACHMENT2::StaticClass() {
  static const RemotableClass c{QStringLiteral("T_KEY_DETAIL_ATACHMENT2"),
                                QStringLiteral("T_KEY_DETAIL_ATACHMENT"),
                                Contract(),
                                {El("DETAIL", ValueKind::Int32), El("EMPRESA", ValueKind::Int32),
                                 El("HEADER", ValueKind::Int32)},
                                &Create<T_KEY_DETAIL_ATACHMENT2>};
  return c;
}
T_KEY_DETAIL_ATACHMENT2::T_KEY_DETAIL_ATACHMENT2() : Remotable(StaticClass()) {}

// Four integers and one text: CODIGO_PROGRAMA, in third place to match its index 2. Moving an
// entry without changing the header would pair an accessor with an element of another type.
const RemotableClass& T_KEY_FILE2::StaticClass() {
  static const RemotableClass c{
      QStringLiteral("T_KEY_FILE2"),
      QStringLiteral("T_KEY_FILE"),
      Contract(),
      {El("CODIGO_EMPLEADO", ValueKind::Int32), El("CODIGO_EMPRESA", ValueKind::Int32),
       El("CODIGO_PROGRAMA", ValueKind::String), El("IDFLUJO", ValueKind::Int32),
       El("REGISTRO", ValueKind::Int32)},
      &Create<T_KEY_FILE2>};
  return c;
}
T_KEY_FILE2::T_KEY_FILE2() : Remotable(StaticClass()) {}

// The second entry is spelled out because the member is FILE_ while the element sent is FILE. The
// mixed case of Tipo matters too, since XML names are case-sensitive.
const RemotableClass& T_FILE_DATABASE2::StaticClass() {
  static const RemotableClass c{
      QStringLiteral("T_FILE_DATABASE2"),
      QStringLiteral("T_FILE_DATABASE"),
      Contract(),
      {El("EMPRESA", ValueKind::Int32),
       {QStringLiteral("FILE_"), QStringLiteral("FILE"), TypeRef::Of(ValueKind::String)},
       El("GUID", ValueKind::String),
       El("LLAVE", ValueKind::String),
       El("PROGRAMA", ValueKind::String),
       El("TABLA", ValueKind::String),
       El("Tipo", ValueKind::Int32)},
      &Create<T_FILE_DATABASE2>};
  return c;
}
T_FILE_DATABASE2::T_FILE_DATABASE2() : Remotable(StaticClass()) {}

// Fifteen elements, matching indexes 0 to 14 in the header. IDENTIFICACION_EMPLEADO, at index 6,
// is the one 64-bit number. The two FECHA elements travel as plain text, so no date conversion
// takes place in this record.
const RemotableClass& T_INFO_FILE2::StaticClass() {
  static const RemotableClass c{
      QStringLiteral("T_INFO_FILE2"),
      QStringLiteral("T_INFO_FILE"),
      Contract(),
      {El("CODIGO_EMPRESA", ValueKind::Int32), El("CODIGO_MODULO", ValueKind::String),
       El("CODIGO_PROGRAMA", ValueKind::String), El("EXTENSION", ValueKind::String),
       El("FECHA_DIGITALIZACION", ValueKind::String), El("FECHA_PRODUCCION", ValueKind::String),
       El("IDENTIFICACION_EMPLEADO", ValueKind::Int64), El("IP", ValueKind::String),
       El("MAQUINA", ValueKind::String), El("NOMBRE_ARCHIVO", ValueKind::String),
       El("NOMBRE_PRESENTACION", ValueKind::String), El("NUMERO_FOLIOS", ValueKind::Int32),
       El("REGISTRO", ValueKind::Int32), El("TIPO_DOCUMENTO", ValueKind::Int32),
       El("USUARIO", ValueKind::String)},
      &Create<T_INFO_FILE2>};
  return c;
}
T_INFO_FILE2::T_INFO_FILE2() : Remotable(StaticClass()) {}

// The names stand in the same order as the enumerators of T_OPTIONS, so position and enumerator
// value agree: SaveAll is 0, SaveToFile is 4 and SaveToService is 6. A new option has to go into
// both lists at the same place.
const soap::EnumType& T_OPTIONSType() {
  static const soap::EnumType t{
      QStringLiteral("T_OPTIONS"), Contract(),
      QStringList{QStringLiteral("SaveAll"), QStringLiteral("SaveToData"),
                  QStringLiteral("SaveToDataFile"), QStringLiteral("SaveToDataService"),
                  QStringLiteral("SaveToFile"), QStringLiteral("SaveToFileService"),
                  QStringLiteral("SaveToService")}};
  return t;
}

// Asking for the nested records' descriptions builds them first if need be, so this works in any
// order of use. That holds as long as no record contains itself through a chain of others, because
// a static that re-enters its own initialisation is undefined behaviour.
const RemotableClass& ObjectFileMTOM::StaticClass() {
  static const RemotableClass c{QStringLiteral("ObjectFileMTOM"),
                                QStringLiteral("ObjectFileMTOM"),
                                XmlNamespace::Absolute(QString::fromLatin1(kMTOMDocumentationNs)),
                                {El("InfoFile", TypeRef::RecordOf(T_FILE_DATABASE2::StaticClass())),
                                 El("InfoMessage", TypeRef::RecordOf(T_SALIDA2::StaticClass())),
                                 El("ObjectFile", ValueKind::Bytes)},
                                &Create<ObjectFileMTOM>};
  return c;
}
ObjectFileMTOM::ObjectFileMTOM() : Remotable(StaticClass()) {}

// Differs from ObjectFileMTOM in the type of InfoFile, which is T_INFO_FILE2 here, and in the
// added OptionsFile at index 3.
const RemotableClass& ObjectFileSOAP::StaticClass() {
  static const RemotableClass c{
      QStringLiteral("ObjectFileSOAP"),
      QStringLiteral("ObjectFileSOAP"),
      XmlNamespace::Absolute(QString::fromLatin1(kMTOMDocumentationNs)),
      {El("InfoFile", TypeRef::RecordOf(T_INFO_FILE2::StaticClass())),
       El("InfoMessage", TypeRef::RecordOf(T_SALIDA2::StaticClass())),
       El("ObjectFile", ValueKind::Bytes), El("OptionsFile", TypeRef::EnumOf(T_OPTIONSType()))},
      &Create<ObjectFileSOAP>};
  return c;
}
ObjectFileSOAP::ObjectFileSOAP() : Remotable(StaticClass()) {}

// Defined here, outside the class, so the abstract class has one ordinary function in a source
// file.
IMTOMServiceManager::~IMTOMServiceManager() = default;

// Reached from this unit's start-up, from the other service's registration and from the factory
// below; call_once lets the first of them do the work and makes the rest wait for it. Nothing
// inside the lambda may call this function again, as waiting on its own flag would deadlock.
void RegisterVMTOMServiceManager() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& classes = soap::RemotableClassRegistry::Instance();
    // A new record class has to be added to this list as well as given a StaticClass. The pointers
    // refer to function-local statics, which last until the program ends.
    for (const RemotableClass* c :
         {&T_SALIDA2::StaticClass(), &T_SALIDA::StaticClass(),
          &T_KEY_HEADER_ATACHMENT2::StaticClass(), &T_KEY_DETAIL_ATACHMENT2::StaticClass(),
          &T_KEY_FILE2::StaticClass(), &T_FILE_DATABASE2::StaticClass(),
          &T_INFO_FILE2::StaticClass(), &ObjectFileMTOM::StaticClass(),
          &ObjectFileSOAP::StaticClass()}) {
      classes.Register(*c);
    }
    classes.Register(T_OPTIONSType());

    using attachments::Bytes;
    using attachments::Key;
    using attachments::Op;
    using attachments::Salida;
    using attachments::Text;
    // The three key types accepted by the operations whose names end in W.
    const TypeRef header = TypeRef::RecordOf(T_KEY_HEADER_ATACHMENT2::StaticClass());
    const TypeRef detail = TypeRef::RecordOf(T_KEY_DETAIL_ATACHMENT2::StaticClass());
    const TypeRef file = TypeRef::RecordOf(T_KEY_FILE2::StaticClass());
    soap::InterfaceInfo i;
    i.name = QStringLiteral("IMTOMServiceManager");
    i.unit = QStringLiteral("VMTOMServiceManager");
    i.ns = QString::fromLatin1(kMTOMDocumentationNs);
    i.soapActionPattern =
        QStringLiteral("Nexamark.MTOM.Documentation/IMTOMServiceManager/%operationName%");
    // No result type is declared, because the answer comes back in the same record that was sent.
    // The single parameter replaces the empty list given to Op.
    soap::OperationInfo load = Op("LoadFileOnNativeStorage", {}, std::nullopt);
    load.params = {{QStringLiteral("parameters"), TypeRef::RecordOf(ObjectFileMTOM::StaticClass()),
                    std::nullopt}};
    // Both operations that send a whole ObjectFile record set this flag; the others take separate
    // arguments or none.
    load.literalRecord = true;
    // Set for this operation alone. LoadFileInServer below also carries an ObjectFile, but without
    // this flag.
    load.mtom = true;
    soap::OperationInfo loadInServer = Op("LoadFileInServer", {}, std::nullopt);
    loadInServer.params = {{QStringLiteral("parameters"),
                            TypeRef::RecordOf(ObjectFileSOAP::StaticClass()), std::nullopt}};
    loadInServer.literalRecord = true;
    soap::OperationInfo connection =
        Op("SetDBConnectionAppSettings", {Text("CONN"), Text("PROVIDER")}, Salida());
    // This operation and the impersonation one, which takes a PASSWORD, are the two marked as
    // carrying credentials.
    connection.carriesCredentials = true;
    soap::OperationInfo impersonation = Op(
        "SetImpersonationAppSettings", {Text("USER"), Text("PASSWORD"), Text("DOMAIN")}, Salida());
    impersonation.carriesCredentials = true;
    // Each name must equal the string its method passes to Invoke, and the declared result must
    // fit the helper that reads it: entries returning Bytes are called through File, those
    // returning Salida() through Salida. A mistake here compiles and shows up when the operation
    // is called.
    i.operations = {
        load,
        Op("LoadFileOnNativeStorageMiravel", {Bytes("P_ObjectFileSOAP")}, Salida()),
        Op("MigrateFileOnNativeStorage", {Bytes("P_ObjectFileSOAP")}, Salida()),
        Op("ViewListOfAttachments", {}, Salida()),
        Op("GetFileFromNativeStorage", {}, TypeRef::Of(ValueKind::Bytes)),
        Op("DropFileOnNativeStorage", {}, Salida()),
        Op("DropAllFilesOnNativeStorage", {}, Salida()),
        Op("CreateItemsAppSettings", {}, Salida()),
        connection,
        impersonation,
        Op("IsServiceOnline", {}, Salida()),
        loadInServer,
        Op("GetFileUploadFromDataBase", {}, TypeRef::Of(ValueKind::Bytes)),
        Op("DeleteFileOnDataBase", {}, Salida()),
        Op("DeleteAllFileOnDataBase", {}, Salida()),
        Op("GetFileNameFromDataBase", {}, Salida()),
        Op("GetFileNameFromGuidW", {Key(header)}, Salida()),
        Op("GetFileNameFromDataBaseW", {Key(file)}, Salida()),
        Op("GetFileUploadFromDataBaseW", {Key(file)}, TypeRef::Of(ValueKind::Bytes)),
        Op("DeleteFileOnDataBaseW", {Key(file)}, Salida()),
        Op("DropFileOnNativeStorageW", {Key(detail)}, Salida()),
        Op("GetFileFromNativeStorageW", {Key(detail)}, TypeRef::Of(ValueKind::Bytes)),
        Op("GetFileFromStorageGUID", {Key(header)}, TypeRef::Of(ValueKind::Bytes)),
        Op("ViewListOfAttachmentsW", {Key(header)}, Salida()),
    };
    // Comes last because the description is moved into the call and i must not be read afterwards.
    soap::InvokableRegistry::Instance().Register(std::move(i));
  });
}

namespace {

// Loading the module registers the unit.
const bool kRegistered = (RegisterVMTOMServiceManager(), true);

// Client whose methods are thin wrappers: they pack their arguments, name the operation and leave
// the exchange to client_.
class MTOMServiceManager final : public IMTOMServiceManager {
 public:
  // Dereferences the registry's entry at once, which is why the factory registers before it
  // constructs.
  explicit MTOMServiceManager(const soap::ServiceSettings& settings)
      : client_(
            *soap::InvokableRegistry::Instance().Interface(QStringLiteral("IMTOMServiceManager")),
            settings) {}

  // The record is read through *parameters, so the caller must pass a non-null pointer. The reply
  // is a new object: release gives up its ownership, and reset takes it over and deletes the
  // record that was sent. That happens after the call has returned, so if the call throws, the
  // caller still holds the original. The cast relies on the reply being an ObjectFileMTOM, and
  // pointers taken from the old record are invalid afterwards.
  void LoadFileOnNativeStorage(std::unique_ptr<ObjectFileMTOM>& parameters) override {
    parameters.reset(static_cast<ObjectFileMTOM*>(
        attachments::CallInOut(client_, QStringLiteral("LoadFileOnNativeStorage"), *parameters)
            .release()));
  }
  // Despite the parameter's name in the interface, the argument is a plain byte array and not an
  // ObjectFileSOAP record.
  std::unique_ptr<T_SALIDA> LoadFileOnNativeStorageMiravel(const QByteArray& file) override {
    return Salida(QStringLiteral("LoadFileOnNativeStorageMiravel"), attachments::Args(file));
  }
  std::unique_ptr<T_SALIDA> MigrateFileOnNativeStorage(const QByteArray& file) override {
    return Salida(QStringLiteral("MigrateFileOnNativeStorage"), attachments::Args(file));
  }
  std::unique_ptr<T_SALIDA> ViewListOfAttachments() override {
    return Salida(QStringLiteral("ViewListOfAttachments"), {});
  }
  QByteArray GetFileFromNativeStorage() override {
    return File(QStringLiteral("GetFileFromNativeStorage"), {});
  }
  std::unique_ptr<T_SALIDA> DropFileOnNativeStorage() override {
    return Salida(QStringLiteral("DropFileOnNativeStorage"), {});
  }
  std::unique_ptr<T_SALIDA> DropAllFilesOnNativeStorage() override {
    return Salida(QStringLiteral("DropAllFilesOnNativeStorage"), {});
  }
  std::unique_ptr<T_SALIDA> CreateItemsAppSettings() override {
    return Salida(QStringLiteral("CreateItemsAppSettings"), {});
  }
  // Arguments are matched by position with the registered list, CONN and then PROVIDER. Both are
  // strings, so the compiler would not notice a swap.
  std::unique_ptr<T_SALIDA> SetDBConnectionAppSettings(const QString& CONN,
                                                       const QString& PROVIDER) override {
    return Salida(QStringLiteral("SetDBConnectionAppSettings"), attachments::Args(CONN, PROVIDER));
  }
  // The same positional rule applies to three strings: USER, PASSWORD, DOMAIN.
  std::unique_ptr<T_SALIDA> SetImpersonationAppSettings(const QString& USER,
                                                        const QString& PASSWORD,
                                                        const QString& DOMAIN) override {
    return Salida(QStringLiteral("SetImpersonationAppSettings"),
                  attachments::Args(USER, PASSWORD, DOMAIN));
  }
  std::unique_ptr<T_SALIDA> IsServiceOnline() override {
    return Salida(QStringLiteral("IsServiceOnline"), {});
  }
  // Same exchange of ownership as in LoadFileOnNativeStorage, with an ObjectFileSOAP going out and
  // coming back.
  void LoadFileInServer(std::unique_ptr<ObjectFileSOAP>& parameters) override {
    parameters.reset(static_cast<ObjectFileSOAP*>(
        attachments::CallInOut(client_, QStringLiteral("LoadFileInServer"), *parameters)
            .release()));
  }
  QByteArray GetFileUploadFromDataBase() override {
    return File(QStringLiteral("GetFileUploadFromDataBase"), {});
  }
  std::unique_ptr<T_SALIDA> DeleteFileOnDataBase() override {
    return Salida(QStringLiteral("DeleteFileOnDataBase"), {});
  }
  std::unique_ptr<T_SALIDA> DeleteAllFileOnDataBase() override {
    return Salida(QStringLiteral("DeleteAllFileOnDataBase"), {});
  }
  std::unique_ptr<T_SALIDA> GetFileNameFromDataBase() override {
    return Salida(QStringLiteral("GetFileNameFromDataBase"), {});
  }
  // The record type of the key must be the one registered for the operation: the header key here,
  // T_KEY_FILE2 for the DataBaseW calls.
  std::unique_ptr<T_SALIDA> GetFileNameFromGuidW(const T_KEY_HEADER_ATACHMENT2& key) override {
    return Salida(QStringLiteral("GetFileNameFromGuidW"), attachments::Args(key));
  }
  std::unique_ptr<T_SALIDA> GetFileNameFromDataBaseW(const T_KEY_FILE2& key) override {
    return Salida(QStringLiteral("GetFileNameFromDataBaseW"), attachments::Args(key));
  }
  QByteArray GetFileUploadFromDataBaseW(const T_KEY_FILE2& key) override {
    return File(QStringLiteral("GetFileUploadFromDataBaseW"), attachments::Args(key));
  }
  std::unique_ptr<T_SALIDA> DeleteFileOnDataBaseW(const T_KEY_FILE2& key) override {
    return Salida(QStringLiteral("DeleteFileOnDataBaseW"), attachments::Args(key));
  }
  // Takes the detail key, as does GetFileFromNativeStorageW, while the listing by key takes the
  // header key.
  std::unique_ptr<T_SALIDA> DropFileOnNativeStorageW(const T_KEY_DETAIL_ATACHMENT2& key) override {
    return Salida(QStringLiteral("DropFileOnNativeStorageW"), attachments::Args(key));
  }
  QByteArray GetFileFromNativeStorageW(const T_KEY_DETAIL_ATACHMENT2& key) override {
    return File(QStringLiteral("GetFileFromNativeStorageW"), attachments::Args(key));
  }
  QByteArray GetFileFromStorageGUID(const T_KEY_HEADER_ATACHMENT2& key) override {
    return File(QStringLiteral("GetFileFromStorageGUID"), attachments::Args(key));
  }
  std::unique_ptr<T_SALIDA> ViewListOfAttachmentsW(const T_KEY_HEADER_ATACHMENT2& key) override {
    return Salida(QStringLiteral("ViewListOfAttachmentsW"), attachments::Args(key));
  }

 private:
  // Runs an operation and turns its reply into a T_SALIDA. The arguments are taken by value, so
  // callers can write {} for none and Invoke still gets a named vector. Not to be confused with
  // attachments::Salida, which the registration uses to declare a result type.
  std::unique_ptr<T_SALIDA> Salida(const QString& op, std::vector<soap::Value> args) {
    return attachments::SalidaOf(client_.Invoke(op, args));
  }
  // Counterpart of Salida for operations that return a file. The bytes are moved out of the
  // temporary reply, so a large file is not copied again.
  QByteArray File(const QString& op, std::vector<soap::Value> args) {
    return std::move(client_.Invoke(op, args).bytes);
  }

  // Built once with the settings given to the constructor and used by all calls made through this
  // object.
  soap::ServiceClient client_;
};

}  // namespace

// Registers first, because the constructor needs the interface entry. This matters for a caller
// running during start-up, before kRegistered is initialised.
std::unique_ptr<IMTOMServiceManager> GetIMTOMServiceManager(const soap::ServiceSettings& settings) {
  RegisterVMTOMServiceManager();
  return std::make_unique<MTOMServiceManager>(settings);
}

}  // namespace orvane
