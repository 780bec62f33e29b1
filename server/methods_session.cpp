// The session methods of the server object: bridge naming, login, company, exit, server date.

#include <QDate>
#include <mutex>

#include "connection_registry.h"
#include "log.h"
#include "method_registry.h"
#include "platform/db/database.h"
#include "platform/rtl/date_time.h"
#include "secrets.h"
#include "server_context.h"
#include "store.h"

namespace orvane::server {

namespace {

// Said for a wrong user and for a wrong password alike.
const char kBadLogin[] = "Usuario o contraseña no válidos";

// The answer's lists are comma-separated: a comma inside a name would split it.
QString ListItem(QString text) {
  return text.trimmed().replace(QLatin1Char(','), QLatin1Char(' '));
}

qint64 NewSession(db::Connection& db, const LoginState& login) {
  // The logins of this server take their numbers one at a time: many at once would each read the
  // same largest number and all but one clash, again and again.
  static std::mutex numbering;
  std::lock_guard lock(numbering);
  // Several servers may share one database: the key decides, and a clash takes the next number.
  for (int attempt = 0;; ++attempt) {
    db::Transaction transaction(db);
    const qint64 next =
        db.SelectValue(QStringLiteral("SELECT COALESCE(MAX(NUM_SESI), 0) FROM GN_SESIO"))
            .ToInt64() +
        1;
    try {
      db.Execute(QStringLiteral("INSERT INTO GN_SESIO (NUM_SESI, COD_USUA, COD_PROG, COD_EMPR, "
                                "DIR_IPCL, PRO_CNXN, FEC_INGR) VALUES (:NUM, :USU, :PRO, :EMP, "
                                ":DIR, :CNX, :FEC)"),
                 {{QStringLiteral("NUM"), Variant::FromInt32(static_cast<int32_t>(next))},
                  {QStringLiteral("USU"), Variant(login.user)},
                  {QStringLiteral("PRO"), Variant(login.program)},
                  {QStringLiteral("EMP"), Variant::FromInt16(static_cast<int16_t>(login.company))},
                  {QStringLiteral("DIR"), Variant(login.clientAddress.left(64))},
                  {QStringLiteral("CNX"), Variant(login.protocol.left(20))},
                  {QStringLiteral("FEC"), Variant::FromDate(rtl::Now())}});
      transaction.Commit();
      return next;
    } catch (const db::SqlError& e) {
      if (e.GetReason() != db::SqlError::Reason::UniqueViolation || attempt >= 10) throw;
    }
  }
}

struct Permission {
  bool found = false;
  QString type, consult, run;
};

Permission PermissionOf(db::Connection& db, const QString& user, int company) {
  auto q = db.Select(QStringLiteral("SELECT TIP_USUA, PER_CONS, PER_EJEC FROM GN_UEMPR WHERE "
                                    "UPPER(COD_USUA) = :USU AND COD_EMPR = :EMP"),
                     {{QStringLiteral("USU"), Variant(user)},
                      {QStringLiteral("EMP"), Variant::FromInt16(static_cast<int16_t>(company))}});
  Permission p;
  if (q->Next()) {
    p.found = true;
    p.type = q->Value(0).ToString().trimmed();
    p.consult = q->Value(1).ToString().trimmed();
    p.run = q->Value(2).ToString().trimmed();
  }
  return p;
}

// ProgramLogin(login data, answer, error text): the 8-element login of a window or the
// 9-element one of a worker thread (its last element "N": no session of its own).
Variant ProgramLogin(CallContext& call, VariantList& args) {
  call.connection.Login() = LoginState();  // whatever happens, the earlier login is over
  args[1] = Variant::EmptyArray();
  args[2] = Variant(QString());
  auto fail = [&](const QString& text) {
    args[2] = Variant(text);
    return Variant(1);
  };
  const Variant& data = args[0];
  if (!data.IsArray() || (data.Count() != 8 && data.Count() != 9)) {
    return fail(
        QStringLiteral("ProgramLogin: los datos de ingreso son un arreglo de 8 o 9 "
                       "elementos"));
  }
  const ServerConfig& config = call.server.Config();
  LoginState login;
  login.alias = data[0].ToString().trimmed();
  login.user = data[1].ToString().trimmed().toUpper();
  const QString password = data[2].ToString();
  login.userType = data[3].ToString().trimmed().toUpper();
  int32_t company = 0;
  if (!data[4].TryToInt(&company)) {
    return fail(QStringLiteral("ProgramLogin: el código de la empresa no es un número"));
  }
  login.company = company;
  login.program = data[5].ToString().trimmed();
  login.clientAddress = data[6].ToString().trimmed();
  login.protocol = data[7].ToString().trimmed();
  const bool ownSession =
      data.Count() == 8 || data[8].ToString().trimmed().toUpper() != QLatin1String("N");

  if (login.alias.compare(config.alias, Qt::CaseInsensitive) != 0) {
    return fail(
        QStringLiteral("Alias de conexión desconocido en el servidor: %1").arg(login.alias));
  }
  // Only the owner's connection reads the hashes, for as long as the row takes.
  bool known = false;
  QString hash, userName, masterType, blockMessage;
  bool blocked = false;
  {
    Store::Lease owner = call.server.Database().AcquireOwnerForSession();
    auto user = owner->Select(QStringLiteral("SELECT NOM_USUA, PAS_USUA, TIP_USUA, BLO_USUA, "
                                             "MEN_BLOQ FROM GN_USUAR WHERE UPPER(COD_USUA) = :USU"),
                              {{QStringLiteral("USU"), Variant(login.user)}});
    known = !login.user.isEmpty() && user->Next();
    if (known) {
      userName = user->Value(0).ToString().trimmed();
      hash = user->Value(1).ToString();
      masterType = user->Value(2).ToString().trimmed();
      blocked = user->Value(3).ToString().trimmed().toUpper() == QLatin1String("S");
      blockMessage = user->Value(4).ToString().trimmed();
    }
  }
  // An unknown user costs the same as a wrong password: the answer's time tells nothing. A user
  // or an address held back after failed logins gets the same answer, at the same cost, whatever
  // the password.
  LoginThrottle& throttle = call.server.Logins();
  const QString& peer = call.connection.Peer();
  const bool held = throttle.Held(login.user, peer);
  static const QString decoy = HashPassword(QStringLiteral("decoy"));
  const bool passwordOk = VerifyPassword(password, known ? hash : decoy);
  if (held || !known || !passwordOk) {
    if (!held) throttle.Failed(login.user, peer);
    qCInfo(lcServer, "login refused for user '%s' from %s%s", qPrintable(login.user),
           qPrintable(peer), held ? " (held back after failed logins)" : "");
    return fail(QString::fromUtf8(kBadLogin));
  }
  throttle.Succeeded(login.user, peer);

  Store::Lease db = call.server.Database().AcquireForSession(login.user);
  if (!db->Select(QStringLiteral("SELECT COD_PROG FROM GN_PROGR WHERE UPPER(COD_PROG) = "
                                 "UPPER(:PRO)"),
                  {{QStringLiteral("PRO"), Variant(login.program)}})
           ->Next()) {
    return fail(
        QStringLiteral("El programa %1 no está registrado en el servidor").arg(login.program));
  }

  QStringList codes, names;
  auto companies = db->Select(
      QStringLiteral(
          "SELECT E.COD_EMPR, E.NOM_EMPR FROM GN_UEMPR U, GN_EMPRE E WHERE E.COD_EMPR = U.COD_EMPR "
          "AND UPPER(U.COD_USUA) = :USU ORDER BY E.COD_EMPR"),
      {{QStringLiteral("USU"), Variant(login.user)}});
  while (companies->Next()) {
    codes << companies->Value(0).ToString().trimmed();
    names << ListItem(companies->Value(1).ToString());
  }
  const Permission permission = PermissionOf(*db, login.user, login.company);
  const QString permissionText =
      permission.found
          ? QString::number(login.company) + permission.type + permission.consult + permission.run
          : QString();
  if (!permission.type.isEmpty()) login.userType = permission.type;
  if (login.userType.isEmpty()) login.userType = masterType;
  if (!permission.found) login.company = 0;

  // Sessions are the server's to write: clients only read them.
  if (!blocked && ownSession) {
    login.session = NewSession(*call.server.Database().AcquireOwnerForSession(), login);
  }

  VariantList answer(16);
  answer[0] = Variant(call.server.Database().DriverId());
  answer[1] = Variant(call.server.Database().DatabaseName());
  answer[2] = Variant(call.server.Database().ServerName());
  answer[3] = Variant(blocked ? blockMessage : QString());
  answer[4] = Variant(blocked);
  answer[5] = Variant(userName);
  answer[6] = Variant(!codes.isEmpty());
  answer[7] = Variant(codes.join(QLatin1Char(',')));
  answer[8] = Variant(names.join(QLatin1Char(',')));
  answer[9] = Variant(config.version);
  answer[10] = Variant(config.releaseDate.toString(config.shortDateFormat));
  answer[11] = Variant(permissionText);
  answer[12] = Variant::FromInt32(static_cast<int32_t>(login.session));
  answer[13] = Variant(config.shortDateFormat);
  answer[14] = Variant::FromInt16(static_cast<int16_t>(config.threads));
  answer[15] = Variant(config.trace);
  args[1] = Variant(std::move(answer));

  // A blocked user learns why, and nothing more runs for this connection.
  login.loggedIn = !blocked;
  call.connection.Login() = login;
  qCInfo(lcServer, "user '%s' logged in to %s (session %lld)%s", qPrintable(login.user),
         qPrintable(login.program), login.session, blocked ? ", blocked" : "");
  return Variant(0);
}

// AsignaEmpresa(array holding the company number): the session works for that company.
Variant AsignaEmpresa(CallContext& call, VariantList& args) {
  const Variant& data = args[0];
  const Variant& value = data.IsArray() ? (data.Count() > 0 ? data.At(0) : Variant()) : data;
  int32_t company = 0;
  if (!value.TryToInt(&company)) {
    throw Exception(QStringLiteral("AsignaEmpresa: se espera el número de la empresa"));
  }
  LoginState& login = call.connection.Login();
  const Permission permission =
      PermissionOf(*call.server.Database().AcquireForSession(login.user), login.user, company);
  if (!permission.found) {
    throw Exception(QStringLiteral("El usuario %1 no tiene permiso para la empresa %2")
                        .arg(login.user)
                        .arg(company));
  }
  login.company = company;
  login.userType = permission.type;
  if (login.session > 0) {
    call.server.Database().AcquireOwnerForSession()->Execute(
        QStringLiteral("UPDATE GN_SESIO SET COD_EMPR = :EMP WHERE NUM_SESI = :NUM"),
        {{QStringLiteral("EMP"), Variant::FromInt16(static_cast<int16_t>(company))},
         {QStringLiteral("NUM"), Variant::FromInt32(static_cast<int32_t>(login.session))}});
  }
  return Variant(0);
}

// ActualizarSalidas(program name): records when the session's program was left.
Variant ActualizarSalidas(CallContext& call, VariantList& args) {
  const LoginState& login = call.connection.Login();
  if (login.session <= 0) return Variant();
  Store::Lease db = call.server.Database().AcquireOwner();
  db->Execute(QStringLiteral("UPDATE GN_SESIO SET FEC_SALI = :FEC WHERE NUM_SESI = :NUM AND "
                             "UPPER(COD_PROG) = UPPER(:PRO)"),
              {{QStringLiteral("FEC"), Variant::FromDate(rtl::Now())},
               {QStringLiteral("NUM"), Variant::FromInt32(static_cast<int32_t>(login.session))},
               {QStringLiteral("PRO"), Variant(args[0].ToString().trimmed())}});
  return Variant();
}

}  // namespace

void RegisterSessionMethods(MethodRegistry& methods) {
  // Only the bridge acts on it; a client that talks to the server directly may still send it.
  methods.Register(QStringLiteral("Set_Appserver"), {.argCount = 2, .beforeLogin = true},
                   [](CallContext& call, VariantList& args) {
                     call.connection.Appserver() = args[1].ToString();
                     return Variant();
                   });
  methods.Register(QStringLiteral("BuscarFechaServidor"), {.argCount = 0, .beforeLogin = true},
                   [](CallContext&, VariantList&) { return Variant::FromDate(rtl::Now()); });
  methods.Register(QStringLiteral("ProgramLogin"), {.argCount = 3, .beforeLogin = true},
                   ProgramLogin);
  methods.Register(QStringLiteral("AsignaEmpresa"), {.argCount = 1}, AsignaEmpresa);
  methods.Register(QStringLiteral("ActualizarSalidas"), {.argCount = 1}, ActualizarSalidas);
}

}  // namespace orvane::server
