#pragma once

#include <QString>
#include <QStringList>

#include "platform/variant/variant.h"

namespace orvane {

class VDCOMConnection;

// The steps of a process window's start that need no window: the connection configured from the
// session, the program's login, the session and permission checks, the companies of the user,
// the company selected on the server and the server's date format. The window and the
// command-line tools run the same steps.

// The operating system's user name and the first IPv4 address of this computer's host name.
QString NombreUsuarioSistema();
QString PrimeraDireccionIP();

// The configuration step: the operating-system user, the host's criteria against the fields of
// the selection dataset, the user and password given at load, company and user type from the
// load's permission text ("Tipo de Usuario Inválido" when it names none), the connection for
// direct or bridge mode.
void ConfigurarConexion(VDCOMConnection& cnx, const QStringList& camposSeleccion);

// ProgramLogin with the session's eight values; answers the login answer. A refused login
// raises "Error al iniciar sesión: " and the server's text.
VariantList IniciarSesion(VDCOMConnection& cnx);

// Positions of the login answer.
namespace respuesta_login {
constexpr int kMotor = 0, kBaseDatos = 1, kServidorBD = 2, kMensaje = 3, kBloqueado = 4,
              kTieneEmpresas = 6, kCodigosEmpresa = 7, kNombresEmpresa = 8, kVersion = 9,
              kFecha = 10, kPermisos = 11, kSesion = 12, kFormatoFecha = 13, kHilos = 14,
              kTraza = 15;
}

// The session check: no user, or a blocked one, is told so in a message box captioned
// `tituloForma` (empty for the missing user). False when the start must stop.
bool VerificarSesion(const VariantList& respuesta, const QString& tituloForma);

// What the run permission does to the window's OK and selection buttons.
enum class TPermisoEjecucion { Deshabilitar, Habilitar, SinCambio };

// The permission check on the login's permission text (gStPermisos): consult and run flags,
// auditor, and whether the user may enter the program at all. Without access it shows "El
// Usuario No Tiene Permiso Para Acceder Al Programa" and answers false (the window then ends).
bool PgnVerificarPermisos();
// The buttons as the run and consult flags say.
TPermisoEjecucion PEjePerm();

// Whether the login answer gives the user any company; when not, the user is told so in a
// message box captioned with the application title.
bool VerificarEmpresas(const VariantList& respuesta);

// The user's companies of the login answer, codes and names pairwise.
struct TEmpresasUsuario {
  QStringList Codigos;
  QStringList Nombres;
};
TEmpresasUsuario LlenarEmpresas(const VariantList& respuesta);

// The session works for `codigo`: gStCodiEmpr, the application's tag and the server
// (AsignaEmpresa).
void AsignarEmpresa(VDCOMConnection& cnx, const QString& codigo);

// The server's short date format becomes the module's, with its separator; the client date is
// shown in it.
void AplicarFormatoFecha(const QString& formato);

}  // namespace orvane
