/*
 * Carries a session from its load parameters to a selected company, with the shared SessionContext
 * holding the state between steps. ConfigurarConexion comes first, because it fills in the user,
 * the company and the position of the type letter that the login and the permission check read.
 * The login answer is a list read by position, and the later checks take it as a parameter. A
 * failed check tells the user itself and returns false, while a bad permission text or a refused
 * login raises.
 */
#include "forms/InicioSesion.h"

#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include "module/SessionContext.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/formatting.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "remote/VDCOMConnection.h"

namespace orvane {

namespace rl = respuesta_login;

QString NombreUsuarioSistema() {
  // Takes the effective user's account name; the USER variable serves when the account has no
  // entry. Both are cut to 255 characters.
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) {
    return QString::fromLocal8Bit(pw->pw_name).left(255);
  }
  return qEnvironmentVariable("USER").left(255);
}

QString PrimeraDireccionIP() {
  char host[256] = {};
  // The last byte of the zeroed buffer is kept out of the call, so the name stays terminated even
  // if it was cut.
  if (gethostname(host, sizeof host - 1) != 0) return QString();
  addrinfo hints = {};
  // Restricting the search to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return QString();
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
  // Freed after the text is made, because address points into this list.
  freeaddrinfo(found);
  return QString::fromLatin1(text);
}

void ConfigurarConexion(VDCOMConnection& cnx, const QStringList& camposSeleccion) {
  SessionContext& s = Session();
  s.gStUsuaWindows = NombreUsuarioSistema();
  const QString criterio = s.gStCriterio.trimmed().toUpper();
  s.gBoCriterioQbe = false;
  for (const QString& campo : camposSeleccion) {
    // A plain substring test in upper case: a field COD is also found in a criterion on CODIGO.
    if (criterio.contains(campo.toUpper())) {
      s.gBoCriterioQbe = true;
      break;
    }
  }
  // Cleared first, so that values of an earlier start do not survive when the load gives none.
  s.gStCodiUsua.clear();
  s.gStPassUsua.clear();
  s.gStCodiEmpr.clear();
  if (!s.gStUsuaCarga.isEmpty()) s.gStCodiUsua = s.gStUsuaCarga;
  if (!s.gStPassCarga.isEmpty()) s.gStPassUsua = s.gStPassCarga;
  if (!s.gStPermisos.isEmpty()) {
    qsizetype pos = -1;
    // The letters are tried in the order C, D, A, not by their place in the text: "12AC" is split
    // at the C, giving company "12A". For "001DSN" the D is found at index 3, so gSmPosTipo is 4,
    // the company "001" and the type "D".
    for (QChar letra : {QChar(u'C'), QChar(u'D'), QChar(u'A')}) {
      pos = s.gStPermisos.indexOf(letra);
      if (pos >= 0) break;
    }
    if (pos < 0) throw Exception(QStringLiteral("Tipo de Usuario Inválido"));
    s.gSmPosTipo = int16_t(pos + 1);
    s.gStCodiEmpr = s.gStPermisos.left(pos);
    s.gStEmprInicial = s.gStCodiEmpr;
    s.gStTipoUsuario = s.gStPermisos.at(pos);
  }
  ConfigurarConexionDCOM(cnx, {s.gStProtocolo, s.gStParSrv, s.gStServerGUID, s.gStServerName,
                               s.gStServerGUIDNet, s.gStServerNameNet, s.gStPublicKeyToken});
}

VariantList IniciarSesion(VDCOMConnection& cnx) {
  const SessionContext& s = Session();
  // The values go by position, so their order must not change. An empty or non-numeric company
  // code is sent as 0.
  VariantList datos{Variant(s.gStAliasCnx),
                    Variant(s.gStCodiUsua),
                    Variant(s.gStPassUsua),
                    Variant(s.gStTipoUsuario),
                    Variant::FromInt32(s.gStCodiEmpr.toInt()),
                    Variant(s.gStNombProg),
                    Variant(s.gStDirIP),
                    Variant(s.gStProtocolo)};
  Variant data(std::move(datos)), respuesta = Variant::EmptyArray(), error = QString();
  const int resultado =
      cnx.AppServer().Call(QStringLiteral("ProgramLogin"), {data, respuesta, error}).ToInt();
  // Result 1 is the refusal; with other results the answer is passed on, and one that is no array
  // becomes an empty list.
  if (resultado == 1) {
    throw Exception(QStringLiteral("Error al iniciar sesión: ") + error.ToString());
  }
  VariantList answer;
  if (respuesta.IsArray()) {
    for (int i = 0; i < respuesta.Count(); ++i) answer.push_back(respuesta.At(i));
  }
  return answer;
}

namespace {

// An index past the end gives a blank value, so a short answer needs no check in the callers.
Variant Elemento(const VariantList& respuesta, int indice) {
  return indice < int(respuesta.size()) ? respuesta[size_t(indice)] : Variant();
}

}  // namespace

bool VerificarSesion(const VariantList& respuesta, const QString& tituloForma) {
  const SessionContext& s = Session();
  ui::Dialogs& dialogs = ui::Dialogs::Current();
  if (s.gStCodiUsua.isEmpty()) {
    dialogs.MessageBox(nullptr, QStringLiteral("Orvane\rNo Existe Usuario de Conexión a Orvane!!"),
                       QString(), ui::MessageIcon::Error);
    return false;
  }
  bool bloqueado = false;
  if (!Elemento(respuesta, rl::kBloqueado).TryToBool(&bloqueado)) bloqueado = false;
  if (bloqueado) {
    QString texto = QStringLiteral("Orvane\r");
    QString mensaje;
    if (Elemento(respuesta, rl::kMensaje).TryToString(&mensaje)) {
      texto += mensaje;
    } else {
      texto += QStringLiteral("Verifique Permisos de Usuarios y Empresas. Bloqueado Acceso!");
    }
    dialogs.MessageBox(nullptr, texto, tituloForma, ui::MessageIcon::Error);
    return false;
  }
  return true;
}

bool PgnVerificarPermisos() {
  SessionContext& s = Session();
  s.gBoAuditor = false;
  bool acceso = false;
  QString letra;
  if (!s.gStCodiUsua.isEmpty()) {
    // gSmPosTipo counts from 1 and mid from 0. In "001CSN" the index is 3, which gives type C,
    // consult flag S and run flag N.
    const qsizetype pos = s.gSmPosTipo - 1;
    letra = s.gStPermisos.mid(pos, 1);
    s.gStPermConsulta = s.gStPermisos.mid(pos + 1, 1);
    s.gStPermEjecutar = s.gStPermisos.mid(pos + 2, 1);
    // Type C needs a run flag to enter, so "001CS" is refused; D and A enter by their letter
    // alone.
    acceso = !s.gStPermEjecutar.isEmpty() || (!letra.isEmpty() && letra != u"C");
  }
  if (!acceso) {
    ui::Dialogs::Current().ShowMessage(
        QStringLiteral("El Usuario No Tiene Permiso Para Acceder Al Programa"));
    return false;
  }
  // For the types other than C the run flag of the text is replaced: D gets S, the others N.
  if (letra != u"C") {
    QString ejecutar = QStringLiteral("N");
    if (letra == u"A") s.gBoAuditor = true;
    if (letra == u"D") ejecutar = QStringLiteral("S");
    s.gStPermEjecutar = ejecutar;
  }
  return true;
}

TPermisoEjecucion PEjePerm() {
  const SessionContext& s = Session();
  if (s.gStPermEjecutar == u"N") return TPermisoEjecucion::Deshabilitar;
  // A run flag S enables the buttons if a consult flag S or N is present: "001DS" enables them,
  // "001D" leaves them unchanged.
  if (s.gStPermEjecutar == u"S" && (s.gStPermConsulta == u"S" || s.gStPermConsulta == u"N")) {
    return TPermisoEjecucion::Habilitar;
  }
  return TPermisoEjecucion::SinCambio;
}

bool VerificarEmpresas(const VariantList& respuesta) {
  bool tiene = false;
  // A missing or unreadable element counts as having no companies.
  if (Elemento(respuesta, rl::kTieneEmpresas).TryToBool(&tiene) && tiene) return true;
  ui::Dialogs::Current().MessageBox(nullptr,
                                    QStringLiteral("El Usuario \"") + Session().gStCodiUsua +
                                        QStringLiteral("\" no tiene permisos para la(s) "
                                                       "empresa(s) del sistema."),
                                    ui::Application::Instance().Title(), ui::MessageIcon::Error);
  return false;
}

TEmpresasUsuario LlenarEmpresas(const VariantList& respuesta) {
  TEmpresasUsuario empresas;
  const QString codigos = Elemento(respuesta, rl::kCodigosEmpresa).ToString();
  const QString nombres = Elemento(respuesta, rl::kNombresEmpresa).ToString();
  // Splitting an empty text would give one empty code, hence the test.
  if (!codigos.isEmpty()) empresas.Codigos = codigos.split(u',');
  const QStringList lista = nombres.split(u',');
  // value(i) gives an empty name where the list is short, so both lists keep the same length.
  for (int i = 0; i < empresas.Codigos.size(); ++i) empresas.Nombres << lista.value(i);
  return empresas;
}

void AsignarEmpresa(VDCOMConnection& cnx, const QString& codigo) {
  SessionContext& s = Session();
  s.gStCodiEmpr = codigo;
  const int empresa = codigo.trimmed().toInt();
  ui::Application::Instance().SetTag(empresa);
  VariantList lista{Variant::FromInt32(empresa)};
  Variant datos(std::move(lista));
  cnx.AppServer().Call(QStringLiteral("AsignaEmpresa"), {datos});
}

void AplicarFormatoFecha(const QString& formato) {
  SessionContext& s = Session();
  rtl::DateTime fecha = 0;
  // The client date must be read before the format changes, as its text is still in the old one. 0
  // marks a text that could not be read, which is then left as it is.
  if (!rtl::TryStrToDate(s.gStFechaCliente, &fecha)) fecha = 0;
  rtl::FormatSettings& settings = rtl::CurrentFormatSettings();
  settings.ShortDateFormat = formato;
  // The server writes its separator itself ("dd/MM/yyyy"), where the platform's "/" stands for
  // the date separator: the separator becomes the server's, whatever the desktop's locale.
  for (QChar c : formato) {
    // The first character that is neither a letter nor a quote is the separator: "yyyy-MM-dd"
    // gives "-". Without one the old separator stays.
    if (!c.isLetter() && c != u'\'' && c != u'"') {
      settings.DateSeparator = c;
      break;
    }
  }
  if (fecha != 0) s.gStFechaCliente = rtl::DateToStr(fecha);
}

}  // namespace orvane
