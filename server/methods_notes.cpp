// The numbers of the record notes, reached through Generic.
//
//   "&NumeroNota"  data-in: the form name of the note (FOR_NOTA). Data-out: the number its new
//                  note takes: 1 for the form's first note, then one above the greatest number
//                  the form's notes have, and never a number given to another caller before.
//
// Clients cannot take the number from the greatest one they read: two of them saving a note of
// the same form at once would read the same maximum, and another user's private notes are not
// theirs to read. The numbers given are kept per form in GN_NUNOT, advanced in one statement that
// the engine serialises, so that no two callers on any server sharing the database get the same.

#include "connection_registry.h"
#include "method_registry.h"
#include "platform/db/database.h"
#include "platform/rtl/exception.h"
#include "server_context.h"
#include "store.h"

namespace orvane::server {

namespace {

void EnsureCounterTable(db::Connection& db) {
  if (db.TableExists(QStringLiteral("GN_NUNOT"))) return;
  try {
    db.ExecuteScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS GN_NUNOT (FOR_NOTA VARCHAR(20) NOT NULL PRIMARY KEY, "
        "ULT_NOTA INTEGER NOT NULL)"));
  } catch (const DatabaseError&) {
    // another server made it at the same moment
    if (!db.TableExists(QStringLiteral("GN_NUNOT"))) throw;
  }
}

qint64 NextNoteNumber(db::Connection& db, const QString& form) {
  EnsureCounterTable(db);
  db::Transaction transaction(db);
  const Variant greatest = db.SelectValue(
      QStringLiteral("SELECT MAX(RMT_NOTA) FROM GN_NOTAS WHERE UPPER(RTRIM(FOR_NOTA)) = :F"),
      {{QStringLiteral("F"), Variant(form)}});
  const qint64 next = greatest.IsBlank() ? 1 : greatest.ToInt64() + 1;
  // One statement: a caller that comes second waits for the first one's row and goes past it.
  auto q = db.Select(
      QStringLiteral("INSERT INTO GN_NUNOT (FOR_NOTA, ULT_NOTA) VALUES (:F, :N) ON CONFLICT "
                     "(FOR_NOTA) DO UPDATE SET ULT_NOTA = CASE WHEN GN_NUNOT.ULT_NOTA >= "
                     "EXCLUDED.ULT_NOTA THEN GN_NUNOT.ULT_NOTA + 1 ELSE EXCLUDED.ULT_NOTA END "
                     "RETURNING ULT_NOTA"),
      {{QStringLiteral("F"), Variant(form)}, {QStringLiteral("N"), Variant::FromInt32(int(next))}});
  if (!q->Next()) throw DatabaseError(QStringLiteral("GN_NUNOT did not answer the number"));
  const qint64 number = q->Value(0).ToInt64();
  q->Close();
  transaction.Commit();
  return number;
}

}  // namespace

void RegisterNoteFunctions(GenericRegistry& functions) {
  functions.Register(QStringLiteral("&NumeroNota"), [](CallContext& call, const VariantList& data,
                                                       VariantList& out, QString& error) {
    QString form;
    if (data.size() != 1 || !data[0].TryToString(&form) || form.trimmed().isEmpty()) {
      error = QStringLiteral("&NumeroNota: se espera el nombre de la forma de la nota");
      return 1;
    }
    form = form.trimmed().toUpper();
    if (form.size() > 20) {
      error = QStringLiteral("&NumeroNota: el nombre de la forma \"%1\" pasa de 20 caracteres")
                  .arg(form);
      return 1;
    }
    // The owner's connection: it counts every note of the form, another user's private ones too,
    // and keeps the numbers given where no client statement reaches them.
    Store::Lease db = call.server.Database().AcquireOwner();
    out.push_back(Variant::FromInt32(int(NextNoteNumber(*db, form))));
    return 0;
  });
}

}  // namespace orvane::server
