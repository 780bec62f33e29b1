/*
 * Carries out one user administration command given on the server's command line: passwords, new
 * users, blocks, rights per company and mailboxes. AddAdminOptions declares the options,
 * IsAdminCommand tells whether a command was given, and RunAdminCommand picks it, checks its
 * operands and runs the SQL on the connection it is handed. An operand that does not fit raises
 * Refused, which RunAdminCommand catches, like the platform's Exception, and turns into a message
 * and exit code 2.
 */
#include "admin_commands.h"

#include <QCommandLineParser>
#include <cstdio>

#include "platform/db/database.h"
#include "platform/rtl/command_line.h"
#include "secrets.h"

namespace orvane::server {

namespace {

// The commands, whose value is the user code. A new one must also go into the lists in
// IsAdminCommand and RunAdminCommand, or it is parsed and then not recognised.
const QString kSetPassword = QStringLiteral("set-password");
const QString kAddUser = QStringLiteral("add-user");
const QString kBlockUser = QStringLiteral("block-user");
const QString kUnblockUser = QStringLiteral("unblock-user");
const QString kGrant = QStringLiteral("grant");
const QString kRevoke = QStringLiteral("revoke");
const QString kSetMailbox = QStringLiteral("set-mailbox");
// Operands that go with a command. They are not in the command lists, so alone they do not select
// an administration run.
const QString kName = QStringLiteral("name");
const QString kType = QStringLiteral("type");
const QString kCompany = QStringLiteral("company");
const QString kRun = QStringLiteral("run");
const QString kConsult = QStringLiteral("consult");
const QString kMessage = QStringLiteral("message");
const QString kAddress = QStringLiteral("address");

// Raised by the helpers and branches below to leave a command at once; the message reaches the
// operator without the program's name, which the catch in RunAdminCommand puts in front.
struct Refused {
  QString message;
};

// One line of standard input (a password: never an argument, which other users of the computer
// could see).
QString ReadSecretLine(const QString& prompt = QStringLiteral("New password: ")) {
  QString line;
  if (!rtl::ReadPasswordLine(&line, prompt)) {
    throw Refused{QStringLiteral("no password on standard input")};
  }
  // Checked before hashing or encryption, so that a bare Enter does not become a password.
  if (line.isEmpty()) throw Refused{QStringLiteral("the password is empty")};
  return line;
}

// Reads a one-letter operand in either case: "--type a" with allowed "ACD" gives "A". The size
// test is needed beside contains(), which looks for a substring and would accept "AC" or an empty
// text. That also makes an operand mandatory when the fallback is empty: left out, its size is 0
// and it is refused.
QString Letter(const QCommandLineParser& parser, const QString& option, const QString& allowed,
               const QString& fallback) {
  const QString value = parser.isSet(option) ? parser.value(option).trimmed().toUpper() : fallback;
  if (value.size() != 1 || !allowed.contains(value)) {
    throw Refused{QStringLiteral("--%1 takes one of the letters %2").arg(option, allowed)};
  }
  return value;
}

// A missing --company reads as an empty text, which toInt rejects, so the operand is mandatory.
// The upper bound is the largest int16_t: without it the cast would turn 32768 into another
// company's number.
Variant Company(const QCommandLineParser& parser) {
  bool ok = false;
  const int company = parser.value(kCompany).toInt(&ok);
  if (!ok || company < 0 || company > 32767)
    throw Refused{QStringLiteral("--company takes a company number")};
  return Variant::FromInt16(static_cast<int16_t>(company));
}

// Uses the row count of an UPDATE as the test that the user exists: 0 rows means no such code. The
// success text is printed only after that.
void Done(long long changed, const QString& what, const QString& user) {
  if (changed < 1) throw Refused{QStringLiteral("no user %1").arg(user)};
  std::fprintf(stderr, "%s\n", qPrintable(what));
}

}  // namespace

// The parser checks neither letters nor numbers; Letter and Company do so when the command runs.
// The defaults named in these texts are set in the --grant branch, so the two must change
// together.
void AddAdminOptions(QCommandLineParser& parser) {
  const QString user = QStringLiteral("user");
  parser.addOptions({
      {kSetPassword,
       QStringLiteral(
           "Change the password of USER to the line read from standard input, and exit."),
       user},
      {kAddUser,
       QStringLiteral("Add USER (with --name and --type A, C or D), its password read from "
                      "standard input, and exit."),
       user},
      {kBlockUser,
       QStringLiteral("Block USER (with --message, what it is told at login), and exit."), user},
      {kUnblockUser, QStringLiteral("Unblock USER, and exit."), user},
      {kGrant,
       QStringLiteral("Give USER rights in --company (with --type A, C or D, --consult and --run S "
                      "or N), and exit."),
       user},
      {kRevoke, QStringLiteral("Take from USER its rights in --company, and exit."), user},
      {kSetMailbox,
       QStringLiteral("Set the mailbox of USER: --address, and its password read from standard "
                      "input (stored encrypted with secret_key), and exit."),
       user},
      {kName, QStringLiteral("The user's name, for --add-user."), QStringLiteral("text")},
      {kType, QStringLiteral("User type A, C or D, for --add-user and --grant."),
       QStringLiteral("letter")},
      {kCompany, QStringLiteral("Company number, for --grant and --revoke."),
       QStringLiteral("number")},
      {kConsult, QStringLiteral("Consult permission S or N, for --grant (default S)."),
       QStringLiteral("letter")},
      {kRun, QStringLiteral("Permission to run processes S or N, for --grant (default N)."),
       QStringLiteral("letter")},
      {kMessage, QStringLiteral("What a blocked user is told, for --block-user."),
       QStringLiteral("text")},
      {kAddress, QStringLiteral("Mailbox address, for --set-mailbox."), QStringLiteral("address")},
  });
}

bool IsAdminCommand(const QCommandLineParser& parser) {
  for (const QString& command :
       {kSetPassword, kAddUser, kBlockUser, kUnblockUser, kGrant, kRevoke, kSetMailbox}) {
    if (parser.isSet(command)) return true;
  }
  return false;
}

int RunAdminCommand(const QCommandLineParser& parser, db::Connection& db,
                    const QByteArray& secretKey) {
  QString command;
  for (const QString& c :
       {kSetPassword, kAddUser, kBlockUser, kUnblockUser, kGrant, kRevoke, kSetMailbox}) {
    if (!parser.isSet(c)) continue;
    // A second command ends the run before any statement: --block-user with --grant returns 2 and
    // changes nothing. The test has to come before the assignment below, while `command` still
    // holds the earlier one.
    if (!command.isEmpty()) {
      std::fprintf(stderr, "orvane-appserver: --%s and --%s: one command at a time\n",
                   qPrintable(command), qPrintable(c));
      return 2;
    }
    command = c;
  }
  // Codes are handled in upper case: " ana " becomes "ANA". The statements compare it with
  // UPPER(COD_USUA), so a row stored in lower case is found too.
  const QString user = parser.value(command).trimmed().toUpper();
  const db::Param userParam{QStringLiteral("USU"), Variant(user)};
  try {
    if (user.isEmpty() || user.size() > 20)
      throw Refused{QStringLiteral("a user code has 1 to 20 characters")};
    if (command == kSetPassword) {
      // The password is read before the UPDATE shows whether the user exists, so a wrong code is
      // reported only after the prompt.
      const QString hash = HashPassword(ReadSecretLine());
      Done(db.Execute(
               QStringLiteral("UPDATE GN_USUAR SET PAS_USUA = :PAS WHERE UPPER(COD_USUA) = :USU"),
               {{QStringLiteral("PAS"), Variant(hash)}, userParam}),
           QStringLiteral("password of %1 changed").arg(user), user);
    } else if (command == kAddUser) {
      const QString name = parser.value(kName).trimmed();
      if (name.isEmpty()) throw Refused{QStringLiteral("--add-user needs --name")};
      // No fallback: a new user's type has to be stated.
      const QString type = Letter(parser, kType, QStringLiteral("ACD"), QString());
      // A null value means that no row has this code in any mix of case. Asking before the
      // password prompt spares the operator typing one for a user that cannot be added.
      if (!db.SelectValue(
                 QStringLiteral("SELECT COD_USUA FROM GN_USUAR WHERE UPPER(COD_USUA) = :USU"),
                 {userParam})
               .IsNull()) {
        throw Refused{QStringLiteral("the user %1 exists already").arg(user)};
      }
      const QString hash = HashPassword(ReadSecretLine());
      // The new user starts unblocked ('N') and without rights in any company from this statement;
      // --grant adds those. A name over 80 characters is cut, not refused.
      db.Execute(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, PAS_USUA, TIP_USUA, "
                                "BLO_USUA) VALUES (:USU, :NOM, :PAS, :TIP, 'N')"),
                 {userParam,
                  {QStringLiteral("NOM"), Variant(name.left(80))},
                  {QStringLiteral("PAS"), Variant(hash)},
                  {QStringLiteral("TIP"), Variant(type)}});
      std::fprintf(stderr, "user %s added\n", qPrintable(user));
    } else if (command == kBlockUser || command == kUnblockUser) {
      const bool block = command == kBlockUser;
      // One statement serves both commands. Unblocking sets the message to null, so an old reason
      // does not stay behind; blocking replaces it, with an empty text when --message is left out.
      Done(db.Execute(
               QStringLiteral("UPDATE GN_USUAR SET BLO_USUA = :BLO, MEN_BLOQ = :MEN WHERE "
                              "UPPER(COD_USUA) = :USU"),
               {{QStringLiteral("BLO"), Variant(block ? QStringLiteral("S") : QStringLiteral("N"))},
                {QStringLiteral("MEN"),
                 block ? Variant(parser.value(kMessage).trimmed().left(250)) : Variant::Null()},
                userParam}),
           QStringLiteral("%1 %2").arg(
               user, block ? QStringLiteral("blocked") : QStringLiteral("unblocked")),
           user);
    } else if (command == kGrant) {
      const Variant company = Company(parser);
      const QString type = Letter(parser, kType, QStringLiteral("ACD"), QString());
      // Left out, these two give "S" and "N": the user may consult but not run processes.
      const QString consult = Letter(parser, kConsult, QStringLiteral("SN"), QStringLiteral("S"));
      const QString run = Letter(parser, kRun, QStringLiteral("SN"), QStringLiteral("N"));
      // User and company are looked up first so that a mistyped one gets a message of its own and
      // existing rights stay untouched.
      if (db.SelectValue(
                QStringLiteral("SELECT COD_USUA FROM GN_USUAR WHERE UPPER(COD_USUA) = :USU"),
                {userParam})
              .IsNull()) {
        throw Refused{QStringLiteral("no user %1").arg(user)};
      }
      if (db.SelectValue(QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE WHERE COD_EMPR = :EMP"),
                         {{QStringLiteral("EMP"), company}})
              .IsNull()) {
        throw Refused{QStringLiteral("no company %1").arg(company.ToInt())};
      }
      // One list for both statements below; the DELETE names just USU and EMP of it.
      const db::Params params{userParam,
                              {QStringLiteral("EMP"), company},
                              {QStringLiteral("TIP"), Variant(type)},
                              {QStringLiteral("CON"), Variant(consult)},
                              {QStringLiteral("EJE"), Variant(run)}};
      // The old rights row is replaced, not updated, so the command works the same for a first
      // grant and for a change. The transaction joins both steps: if the INSERT raises, Commit is
      // not reached.
      db::Transaction transaction(db);
      db.Execute(
          QStringLiteral("DELETE FROM GN_UEMPR WHERE UPPER(COD_USUA) = :USU AND COD_EMPR = :EMP"),
          params);
      db.Execute(QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR, TIP_USUA, PER_CONS, "
                                "PER_EJEC) VALUES (:USU, :EMP, :TIP, :CON, :EJE)"),
                 params);
      transaction.Commit();
      // The three letters run together: type C with the default permissions prints "rights CSN".
      std::fprintf(stderr, "%s has rights %s%s%s in company %d\n", qPrintable(user),
                   qPrintable(type), qPrintable(consult), qPrintable(run), company.ToInt());
    } else if (command == kRevoke) {
      const Variant company = Company(parser);
      // No lookup beforehand: an unknown user, an unknown company and a user without rights there
      // all remove 0 rows and get the same refusal.
      const long long removed = db.Execute(
          QStringLiteral("DELETE FROM GN_UEMPR WHERE UPPER(COD_USUA) = :USU AND COD_EMPR = :EMP"),
          {userParam, {QStringLiteral("EMP"), company}});
      if (removed < 1)
        throw Refused{
            QStringLiteral("%1 has no rights in company %2").arg(user).arg(company.ToInt())};
      std::fprintf(stderr, "%s has no rights in company %d now\n", qPrintable(user),
                   company.ToInt());
    } else if (command == kSetMailbox) {
      const QString address = parser.value(kAddress).trimmed();
      if (address.isEmpty()) throw Refused{QStringLiteral("--set-mailbox needs --address")};
      // Encrypted with the server's key, unlike the login password, which is stored as a hash. The
      // same key is needed to read it again.
      const QString secret =
          EncryptSecret(secretKey, ReadSecretLine(QStringLiteral("Mailbox password: ")));
      // The address, cut at 120 characters, and its password change in one UPDATE, so neither is
      // left paired with an old value of the other.
      Done(db.Execute(QStringLiteral("UPDATE GN_USUAR SET USU_MBOX = :DIR, PAS_MBOX = :PAS WHERE "
                                     "UPPER(COD_USUA) = :USU"),
                      {{QStringLiteral("DIR"), Variant(address.left(120))},
                       {QStringLiteral("PAS"), Variant(secret)},
                       userParam}),
           QStringLiteral("mailbox of %1 set").arg(user), user);
    }
    return 0;
  } catch (const Refused& r) {
    std::fprintf(stderr, "orvane-appserver: %s\n", qPrintable(r.message));
  } catch (const Exception& e) {
    std::fprintf(stderr, "orvane-appserver: %s\n", qPrintable(e.Message()));
  }
  // Both handlers end here, so a refusal and a database error give the same exit code and differ
  // in their text.
  return 2;
}

}  // namespace orvane::server
