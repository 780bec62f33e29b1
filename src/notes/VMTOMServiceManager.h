/*
 * Declares the records exchanged with the file service and the abstract interface through which
 * callers reach it. The records derive from soap::Remotable and reach their values by index, each
 * index being a position in the element list that StaticClass returns. Keys select what an
 * operation works on, the two ObjectFile classes wrap a file with its description, and T_SALIDA
 * reports results. Callers get an implementation from GetIMTOMServiceManager, which also takes
 * care of registration.
 */
#pragma once

#include <QByteArray>
#include <memory>

#include "platform/soap/http_transport.h"
#include "platform/soap/remotable.h"

// The client side of the suite's file service: the records that travel and the interface
// IMTOMServiceManager. The registrations are made once, when the module loads.
namespace orvane {

// The path of the service's data-contract namespace; its host part is a setting.
inline constexpr char kMTOMServiceManagerContractPath[] = "/2004/07/MTOMServiceManager";
// Namespace of the interface and of the two ObjectFile messages; the other records use the
// contract path above.
inline constexpr char kMTOMDocumentationNs[] = "Nexamark.MTOM.Documentation";

// Result code and text. It also serves as the InfoMessage part of both ObjectFile messages.
class T_SALIDA2 : public soap::Remotable {
 public:
  T_SALIDA2();
  static const soap::RemotableClass& StaticClass();
  // The number is the position of the element in the list built by StaticClass. Changing the order
  // in one place without the other makes an accessor reach the wrong value.
  ORVANE_REMOTABLE_INT32(CODIGO_SALIDA, 0)
  ORVANE_REMOTABLE_STRING(DESCRIPCION_SALIDA, 1)

 protected:
  // For derived classes, which pass their own description so that the object is not labelled
  // T_SALIDA2.
  explicit T_SALIDA2(const soap::RemotableClass& cls) : Remotable(cls) {}
};

// The result of most operations; travels as "T_SALIDA" like T_SALIDA2.
class T_SALIDA : public T_SALIDA2 {
 public:
  T_SALIDA();
  static const soap::RemotableClass& StaticClass();
};

// Key taken by GetFileNameFromGuidW, GetFileFromStorageGUID and ViewListOfAttachmentsW.
class T_KEY_HEADER_ATACHMENT2 : public soap::Remotable {
 public:
  T_KEY_HEADER_ATACHMENT2();
  static const soap::RemotableClass& StaticClass();
  ORVANE_REMOTABLE_INT32(EMPRESA, 0)
  ORVANE_REMOTABLE_STRING(GUID, 1)
};

// Key taken by DropFileOnNativeStorageW and GetFileFromNativeStorageW; its three parts are
// integers.
class T_KEY_DETAIL_ATACHMENT2 : public soap::Remotable {
 public:
  T_KEY_DETAIL_ATACHMENT2();
  static const soap::RemotableClass& StaticClass();
  ORVANE_REMOTABLE_INT32(DETAIL, 0)
  ORVANE_REMOTABLE_INT32(EMPRESA, 1)
  ORVANE_REMOTABLE_INT32(HEADER, 2)
};

// Key taken by the three operations whose names end in DataBaseW, which get the name, fetch the
// file and delete it.
class T_KEY_FILE2 : public soap::Remotable {
 public:
  T_KEY_FILE2();
  static const soap::RemotableClass& StaticClass();
  ORVANE_REMOTABLE_INT32(CODIGO_EMPLEADO, 0)
  ORVANE_REMOTABLE_INT32(CODIGO_EMPRESA, 1)
  ORVANE_REMOTABLE_STRING(CODIGO_PROGRAMA, 2)
  ORVANE_REMOTABLE_INT32(IDFLUJO, 3)
  ORVANE_REMOTABLE_INT32(REGISTRO, 4)
};

// Description that accompanies the file in ObjectFileMTOM.
class T_FILE_DATABASE2 : public soap::Remotable {
 public:
  T_FILE_DATABASE2();
  static const soap::RemotableClass& StaticClass();
  ORVANE_REMOTABLE_INT32(EMPRESA, 0)
  ORVANE_REMOTABLE_STRING(FILE_, 1)  // the element "FILE"
  ORVANE_REMOTABLE_STRING(GUID, 2)
  ORVANE_REMOTABLE_STRING(LLAVE, 3)
  ORVANE_REMOTABLE_STRING(PROGRAMA, 4)
  ORVANE_REMOTABLE_STRING(TABLA, 5)
  ORVANE_REMOTABLE_INT32(Tipo, 6)
};

// Description that accompanies the file in ObjectFileSOAP. Its date members are strings, so the
// caller has to supply them already formatted.
class T_INFO_FILE2 : public soap::Remotable {
 public:
  T_INFO_FILE2();
  static const soap::RemotableClass& StaticClass();
  ORVANE_REMOTABLE_INT32(CODIGO_EMPRESA, 0)
  ORVANE_REMOTABLE_STRING(CODIGO_MODULO, 1)
  ORVANE_REMOTABLE_STRING(CODIGO_PROGRAMA, 2)
  ORVANE_REMOTABLE_STRING(EXTENSION, 3)
  ORVANE_REMOTABLE_STRING(FECHA_DIGITALIZACION, 4)
  ORVANE_REMOTABLE_STRING(FECHA_PRODUCCION, 5)
  ORVANE_REMOTABLE_INT64(IDENTIFICACION_EMPLEADO, 6)
  ORVANE_REMOTABLE_STRING(IP, 7)
  ORVANE_REMOTABLE_STRING(MAQUINA, 8)
  ORVANE_REMOTABLE_STRING(NOMBRE_ARCHIVO, 9)
  ORVANE_REMOTABLE_STRING(NOMBRE_PRESENTACION, 10)
  ORVANE_REMOTABLE_INT32(NUMERO_FOLIOS, 11)
  ORVANE_REMOTABLE_INT32(REGISTRO, 12)
  ORVANE_REMOTABLE_INT32(TIPO_DOCUMENTO, 13)
  ORVANE_REMOTABLE_STRING(USUARIO, 14)
};

// The order must stay the same as in the name list of T_OPTIONSType; SaveToData, for example, is 1
// in both.
enum class T_OPTIONS {
  SaveAll,
  SaveToData,
  SaveToDataFile,
  SaveToDataService,
  SaveToFile,
  SaveToFileService,
  SaveToService
};
// Name table and namespace for T_OPTIONS, built on first use and needed to describe the
// OptionsFile element.
const soap::EnumType& T_OPTIONSType();

// The file with its database description; the message of LoadFileOnNativeStorage, whose
// ObjectFile travels as an MTOM attachment.
class ObjectFileMTOM : public soap::Remotable {
 public:
  ObjectFileMTOM();
  static const soap::RemotableClass& StaticClass();
  // The record type named here must agree with the one given for the same index in StaticClass.
  ORVANE_REMOTABLE_RECORD(InfoFile, 0, T_FILE_DATABASE2)
  ORVANE_REMOTABLE_RECORD(InfoMessage, 1, T_SALIDA2)
  ORVANE_REMOTABLE_BYTES(ObjectFile, 2)
};

// The file with its document description; the message of LoadFileInServer.
class ObjectFileSOAP : public soap::Remotable {
 public:
  ObjectFileSOAP();
  static const soap::RemotableClass& StaticClass();
  // InfoFile has the same name and index as in ObjectFileMTOM but another record type, so the two
  // messages are not interchangeable.
  ORVANE_REMOTABLE_RECORD(InfoFile, 0, T_INFO_FILE2)
  ORVANE_REMOTABLE_RECORD(InfoMessage, 1, T_SALIDA2)
  ORVANE_REMOTABLE_BYTES(ObjectFile, 2)
  ORVANE_REMOTABLE_ENUM(OptionsFile, 3, T_OPTIONS)
};

// Operations of the file service. Returned T_SALIDA objects belong to the caller. Methods ending
// in W take a key record as their argument, while their namesakes without it take none.
class IMTOMServiceManager {
 public:
  virtual ~IMTOMServiceManager();
  // parameters goes out and comes back as the service answered it.
  virtual void LoadFileOnNativeStorage(std::unique_ptr<ObjectFileMTOM>& parameters) = 0;
  // Takes the file's bytes alone, with no description record, as the migration call below does.
  virtual std::unique_ptr<T_SALIDA> LoadFileOnNativeStorageMiravel(
      const QByteArray& P_ObjectFileSOAP) = 0;
  virtual std::unique_ptr<T_SALIDA> MigrateFileOnNativeStorage(
      const QByteArray& P_ObjectFileSOAP) = 0;
  virtual std::unique_ptr<T_SALIDA> ViewListOfAttachments() = 0;
  // Operations that return a QByteArray give the file itself and no T_SALIDA, so a result code
  // cannot be read from them.
  virtual QByteArray GetFileFromNativeStorage() = 0;
  virtual std::unique_ptr<T_SALIDA> DropFileOnNativeStorage() = 0;
  virtual std::unique_ptr<T_SALIDA> DropAllFilesOnNativeStorage() = 0;
  virtual std::unique_ptr<T_SALIDA> CreateItemsAppSettings() = 0;
  virtual std::unique_ptr<T_SALIDA> SetDBConnectionAppSettings(const QString& CONN,
                                                               const QString& PROVIDER) = 0;
  virtual std::unique_ptr<T_SALIDA> SetImpersonationAppSettings(const QString& USER,
                                                                const QString& PASSWORD,
                                                                const QString& DOMAIN) = 0;
  virtual std::unique_ptr<T_SALIDA> IsServiceOnline() = 0;
  // Works in both directions like LoadFileOnNativeStorage: the pointer must not be null, and after
  // the call it owns the reply in place of the record sent.
  virtual void LoadFileInServer(std::unique_ptr<ObjectFileSOAP>& parameters) = 0;
  virtual QByteArray GetFileUploadFromDataBase() = 0;
  virtual std::unique_ptr<T_SALIDA> DeleteFileOnDataBase() = 0;
  virtual std::unique_ptr<T_SALIDA> DeleteAllFileOnDataBase() = 0;
  virtual std::unique_ptr<T_SALIDA> GetFileNameFromDataBase() = 0;
  // Looks up by header key, whereas the next method takes a T_KEY_FILE2 for the same kind of
  // answer.
  virtual std::unique_ptr<T_SALIDA> GetFileNameFromGuidW(
      const T_KEY_HEADER_ATACHMENT2& P_KEY_FILE) = 0;
  virtual std::unique_ptr<T_SALIDA> GetFileNameFromDataBaseW(const T_KEY_FILE2& P_KEY_FILE) = 0;
  virtual QByteArray GetFileUploadFromDataBaseW(const T_KEY_FILE2& P_KEY_FILE) = 0;
  virtual std::unique_ptr<T_SALIDA> DeleteFileOnDataBaseW(const T_KEY_FILE2& P_KEY_FILE) = 0;
  virtual std::unique_ptr<T_SALIDA> DropFileOnNativeStorageW(
      const T_KEY_DETAIL_ATACHMENT2& P_KEY_FILE) = 0;
  virtual QByteArray GetFileFromNativeStorageW(const T_KEY_DETAIL_ATACHMENT2& P_KEY_FILE) = 0;
  virtual QByteArray GetFileFromStorageGUID(const T_KEY_HEADER_ATACHMENT2& P_KEY_FILE) = 0;
  // The list comes back inside a T_SALIDA, whose members are a number and a text; there is no
  // separate record type for its entries.
  virtual std::unique_ptr<T_SALIDA> ViewListOfAttachmentsW(
      const T_KEY_HEADER_ATACHMENT2& P_KEY_FILE) = 0;
};

// Makes the registrations of this unit; later calls do nothing. Loading the module calls it.
void RegisterVMTOMServiceManager();

// The service's IMTOMServiceManager at the settings' address.
std::unique_ptr<IMTOMServiceManager> GetIMTOMServiceManager(const soap::ServiceSettings& settings);

}  // namespace orvane
