#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/variant/variant.h"

namespace orvane {

namespace data {
class Params;
}
namespace ui {
class MainMenu;
}

class TnxLogErrores;

// Which side wrote a log; it tags every line so that client and server traces can be told apart
// once the server's trace is attached to the client's.
enum class TTipoEntorno { teNoDefinido, teCliente, teServidor };

// The framework's trace: lines kept in memory while debug mode is on, indented by a nesting
// depth, filtered by a level, merged with the server's trace, saved to a per-user file.
// Nothing is written while DebugMode is off. Writing never raises.
//
//   first line   "[CLI] 2026-03-05 10:30:15"     entries "[CLI 10:30:15] " + depth prefix + text
//                "[SRV] 2026-03-05 10:30:15"             "[SRV 10:30:15] " + depth prefix + text
//                "2026-03-05 10:30:15"                   "[10:30:15]" + depth prefix + text
//
// Each log owns an error log and forwards the error operations to it.
class TnxDevLog : public QObject {
 public:
  explicit TnxDevLog(QObject* owner = nullptr);
  ~TnxDevLog() override;

  const QString& CodPrograma() const { return FCodPrograma; }
  void SetCodPrograma(const QString& pValor) { FCodPrograma = pValor; }
  TTipoEntorno Entorno() const { return FEntorno; }
  void SetEntorno(TTipoEntorno pValor) { FEntorno = pValor; }
  bool DebugMode() const { return FDebugMode; }
  void SetDebugMode(bool pValor) { FDebugMode = pValor; }
  const QString& Archivo() const { return FArchivo; }
  void SetArchivo(const QString& pValor) { FArchivo = pValor; }
  int Nivel() const { return FNivel; }
  int Profundidad() const { return FProfundidad; }
  QChar CaracterProfundidad() const { return FCaracterProfundidad; }

  // Entries.
  TnxDevLog& Add(const QString& pTexto);
  // "texto = valor"; a double as "#,##0.##", anything else by the standard text conversion.
  TnxDevLog& Add(const QString& pTexto, const Variant& pValor);
  TnxDevLog& SetLog(const QString& pTexto) { return Add(pTexto); }
  TnxDevLog& AddLvl(const QString& pTexto, int pNivel);
  TnxDevLog& AddLvl(const QString& pTexto, int pNivel, const Variant& pValor);
  // Appends to the last line (even with debug mode off); an entry when the log is empty.
  TnxDevLog& AddNear(const QString& pTexto);
  TnxDevLog& AddNear(const QString& pTexto, const Variant& pValor);
  TnxDevLog& AddNearLvl(const QString& pTexto, int pNivel);
  TnxDevLog& AddNearLvl(const QString& pTexto, int pNivel, const Variant& pValor);
  TnxDevLog& AddBreak(int pCuantos);
  // A separator line; with pVeces 0 it underlines (and with pTop also overlines) the text of the
  // last entry, aligned under it.
  TnxDevLog& AddBreak(const QString& pSeparador, int pVeces, bool pTop);
  TnxDevLog& Entra(const QString& pModulo);
  TnxDevLog& Sale(const QString& pModulo);
  // Attaches a block of text (the server's trace) after an empty line.
  TnxDevLog& AttachLog(const QString& pTexto);
  TnxDevLog& AttachOleArrayToLog(const QString& pNombre, const Variant& pVariant);
  TnxDevLog& PrintOleVariant(const Variant& pParams, const QString& pTitulo);
  TnxDevLog& PrintParams(const data::Params* pParams);

  // Depth and level.
  TnxDevLog& SetProfundidad(int pValor);
  TnxDevLog& SubirProfundidad(int pValor);
  TnxDevLog& BajarProfundidad(int pValor);
  TnxDevLog& SetCaracterProfundidad(QChar pValor);
  // The depth prefix: the indent character 2 x depth times.
  QString getCarcaterProfundidad() const;
  TnxDevLog& SetNivel(int Value);

  // Reading and housekeeping.
  QString GetLog() const;  // every line ended by CR LF
  QString Text() const { return GetLog(); }
  const QStringList& Lineas() const { return FlstLOG; }
  bool HayLog() const { return !FlstLOG.isEmpty(); }
  TnxDevLog& Clear(bool pBoclearErrors);
  TnxDevLog& ClearLog() { return Clear(true); }
  TnxDevLog& ClearErrors();
  // A double with the pattern "#,##0.##" and the user's number settings.
  static QString FmtValor(double pValor);

  // Files and the debug switch. The log file is <per-user folder>/Wrk/<program>.log (UTF-8
  // with a byte-order mark, CR LF); a file beside it with the extension ".bgr" switches debug
  // mode on once.
  TnxDevLog& setRutaArchivo(const QString& pStCodProg);
  TnxDevLog& CheckDebugRequest();
  // Raises when the file cannot be written.
  TnxDevLog& GuardarLog(const QString& pStCodProg);
  TnxDevLog& ShowLog();
  // Appends "Opciones" with "Debug" and "Log File" to the menu.
  TnxDevLog& ConfigurarMenuDebug(ui::MainMenu* pMainMenu);
  // Path of the log file of a program code: <per-user folder>/Wrk/<code trimmed>.log.
  static QString RutaArchivoLog(const QString& pStCodProg, bool pCrearCarpeta);
  // The path with pExtension (".bgr") in place of its extension, or added when it has none.
  static QString CambiarExtension(const QString& pRuta, const QString& pExtension);

  // The error log and the operations forwarded to it.
  TnxLogErrores* LogErrores() const { return FnxLogErrores; }
  TnxDevLog& AddError(const QString& pMensaje, const QString& pClave = QString(),
                      const QString& pParametros = QString(), const QString& pModulo = QString());
  TnxDevLog& AddWarning(const QString& pMensaje, const QString& pClave = QString(),
                        const QString& pParametros = QString(), const QString& pModulo = QString());
  TnxDevLog& AppendErrors(const QString& pXML);
  QString GetXMLErrors() const;
  bool HayErrores() const;
  bool HayWarnings() const;
  bool HayErrorOAviso() const;
  TnxDevLog& ShowErrors(const QString& pNombreArchivo = QString(),
                        const QString& pTipo = QString());

 private:
  QString PrimeraLinea() const;
  QString PrefijoEntrada() const;
  void AgregarEntrada(const QString& pTexto);
  QString TextoValor(const QString& pNombre, const Variant& pValor) const;
  void ImprimirArreglo(const Variant& pArreglo, const QString& pSangria);

  TnxLogErrores* FnxLogErrores;  // owned (child)
  QStringList FlstLOG;
  TTipoEntorno FEntorno = TTipoEntorno::teNoDefinido;
  bool FDebugMode = false;
  QString FArchivo;
  int FNivel = 0;
  QString FCodPrograma;
  int FProfundidad = 0;
  QChar FCaracterProfundidad = QLatin1Char(' ');
};

}  // namespace orvane
