#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace orvane {

namespace data {
class ClientDataSet;
}

class TnxDevLog;

// The errors and warnings a piece of work meets, as rows of an in-memory table that travels
// between server and client as an XML data packet, merges from several sources and is shown to
// the user as a text file. Columns: Fecha, Tipo (25), Clave (250), Mensaje (4000),
// Parametros (4000), Entorno (5), Modulo (4000); longer texts are cut to the column's size.
// The table is made when the first row arrives or someone asks for it: most pieces of work meet
// no error, and every server call carries a log.
class TnxLogErrores : public QObject {
 public:
  // pNxDevLog receives a one-line summary of every new row; it may be none.
  TnxLogErrores(QObject* owner, TnxDevLog* pNxDevLog);
  ~TnxLogErrores() override;

  // Adding never raises; a failure is reported to the developer log instead.
  TnxLogErrores& AddError(const QString& pMensaje, const QString& pClave = QString(),
                          const QString& pParametros = QString(),
                          const QString& pModulo = QString());
  TnxLogErrores& AddWarning(const QString& pMensaje, const QString& pClave = QString(),
                            const QString& pParametros = QString(),
                            const QString& pModulo = QString());
  // Merges the rows of an XML form ("" and "NULL" stand for no rows) into the log's own columns,
  // matched by name (also into an empty log: a packet with fewer columns leaves the others
  // empty); a malformed text changes nothing and does not raise.
  TnxLogErrores& AppendErrors(const QString& pXML);
  // The XML form; empty when there are no rows.
  QString GetXMLErrors() const;
  bool HayErrorOAviso() const;
  bool HayErrores() const;
  bool HayWarnings() const;
  // Writes the rows (only those of type pTipo when given) to a text file in the system's
  // single-byte code page and opens it in the text editor. Raises when the file cannot be
  // written.
  TnxLogErrores& ShowErrors(const QString& pNombreArchivo = QString(),
                            const QString& pTipo = QString());
  // Empties the table, recreating it first when it is not open.
  void ClearErrors();

  int Count() const;
  // Row texts, in table order.
  QString TextoLargo(
      int pFila) const;  // "[fecha] [CLI] ERROR: [modulo] (clave) mensaje PARAMS = …"
  QString TextoCorto(int pFila) const;  // "ERROR: [modulo] (clave) mensaje PARAMS = …"
  data::ClientDataSet* Tabla() const;

 private:
  TnxLogErrores& Agregar(const QString& pTipo, const QString& pMensaje, const QString& pClave,
                         const QString& pParametros, const QString& pModulo);
  void CrearTabla() const;
  // The table, open; made (again) when there is none or it was closed.
  data::ClientDataSet& TablaAbierta() const;
  bool HayTipo(const QString& pTipo) const;

  TnxDevLog* FnxDevLog;
  mutable std::unique_ptr<data::ClientDataSet> FcdsErrores;
};

}  // namespace orvane
