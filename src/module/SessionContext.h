#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace orvane {

// The session values of the module: what the host passes at load and what the window start and
// the login add. Every part of the module reads them from here; nothing else receives them from
// the host. Set on the user-interface thread before any worker thread starts.
struct SessionContext {
  // From the host's load call.
  QString gStProtocolo;    // exactly "DCOM": straight to the server; anything else: the bridge
  QString gStAliasCnx;     // connection alias
  QString gStParSrv;       // the server's computer, or what the bridge's Set_Appserver gets
  QString gStUsuaCarga;    // load argument 5 as given; the window start copies it when not empty
  QString gStPassCarga;    // load argument 6 as given; never logged or shown
  QString gStPermisos;     // company, user-type letter and flags; the login replaces it
  QString gStCriterio;     // extra condition of the host for the selection, normalised
  QString gStVersCliente;  // client version and date, from load argument 9
  QString gStFechaCliente;

  // The server's identity, constants set by the load call.
  QString gStServerGUID;
  QString gStServerName;
  QString gStServerGUIDNet;
  QString gStServerNameNet;
  QString gStPublicKeyToken;

  // Set by the window start, the login and company changes.
  QString gStNombProg;     // program name, set by the report window before its start
  QString gStUsuaWindows;  // operating-system user
  QString gStCodiUsua;
  QString gStPassUsua;
  QString gStCodiEmpr;      // current company as decimal text
  QString gStEmprInicial;   // company given at load
  QString gStTipoUsuario;   // "C", "D" or "A"
  int16_t gSmPosTipo = 0;   // 1-based position of the type letter in gStPermisos
  QString gStPermConsulta;  // the two flags after the type letter of the login's permissions
  QString gStPermEjecutar;
  bool gBoAuditor = false;
  bool gBoCriterioQbe = false;  // gStCriterio names a field of the window's selection
  QString gStMotor;             // database engine of the login answer
  QString gStServidorBD;
  QString gStBaseDatos;
  int gInSessionID = 0;
  QString gStDirIP;  // first IPv4 address of this computer
  QStringList gLstDigiflags;
  QStringList gLstCriterios;  // pieces of the criteria, only used by NormalizarCriterio
};

// The module's one session.
SessionContext& Session();

// The identity under which the suite registers the costs module's application server and its
// bridge component; the host may ask for the bridge's before any load.
const QString& ServerGUIDConstante();
const QString& ServerNameConstante();
const QString& ServerGUIDNetConstante();
const QString& ServerNameNetConstante();
const QString& PublicKeyTokenConstante();

// Keeps of the host's criteria only the first piece that starts with AND (any case), or nothing
// when none does. The pieces are the phrases in double quotes (the host passes its condition as
// one) and the unquoted texts between them, each whole: "and cod_empl = 1" stays as it is. A
// double quote opens a phrase where a piece begins (after a blank); inside a word it is text, and
// one without its closing quote is dropped. Fills gLstCriterios with the pieces.
void NormalizarCriterio(QString& pStCriterio);

// Steps of the load call before its objects are created: the nine texts of the host (the first
// is ignored) into the session, the criteria normalised, the identity constants, argument 9
// split into version and date. `args` holds at least nine texts.
void CargarArgumentosSesion(const QStringList& args);

}  // namespace orvane
