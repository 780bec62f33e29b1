/*
 * Decides from the user's row for one company in GN_UEMPR, read anew on each call.
 */
#include "permissions.h"

#include "platform/db/database.h"

namespace orvane::server {

// The user must arrive in upper case, as ProgramLogin stores it: only the column is converted.
bool MayRunProcesses(db::Connection& db, const QString& user, int company) {
  auto q = db.Select(QStringLiteral("SELECT TIP_USUA, PER_EJEC FROM GN_UEMPR WHERE "
                                    "UPPER(COD_USUA) = :USU AND COD_EMPR = :EMP"),
                     {{QStringLiteral("USU"), Variant(user)},
                      {QStringLiteral("EMP"), Variant::FromInt16(int16_t(company))}});
  // No row for the company means no right.
  if (!q->Next()) return false;
  const QString type = q->Value(0).ToString().trimmed().toUpper();
  const QString run = q->Value(1).ToString().trimmed().toUpper();
  return type == u"D" || (type == u"C" && run == u"S");
}

}  // namespace orvane::server
