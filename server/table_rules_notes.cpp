// The record notes' rows: a private note (TIP_ALER "U") is its author's alone, with its files and
// its employees; a generic one is everyone's. Nobody writes a private note in another's name.

#include "table_rules.h"

#include "platform/db/database.h"

namespace orvane::server {

namespace {

// Whether the note in alias `n` (empty: the table's own columns) is the caller's to see.
QString NoteOfCaller(db::Engine engine, const QString& n) {
  const QString p = n.isEmpty() ? QString() : n + QLatin1Char('.');
  const QString user = engine == db::Engine::PostgreSQL ? QStringLiteral("orvane.orv_client_user()")
                                                        : QStringLiteral("orv_client_user()");
  return QStringLiteral("(UPPER(%1TIP_ALER) = 'G' OR UPPER(RTRIM(%1USU_NOTA)) = %2)").arg(p, user);
}

QString And(const QString& a, const QString& b) {
  return a.isEmpty() ? b : QStringLiteral("(%1) AND %2").arg(a, b);
}

}  // namespace

void AddNoteRules(db::Connection& owner, std::vector<TableRule>& rules) {
  const db::Engine engine = owner.GetEngine();
  const QString notes = engine == db::Engine::PostgreSQL ? QStringLiteral("orvane.gn_notas")
                                                         : QStringLiteral("main.GN_NOTAS");
  // The files and employees of the notes the caller sees, by the note's key.
  const QString ofVisibleNote =
      QStringLiteral("(FOR_NOTA, RMT_NOTA) IN (SELECT N.FOR_NOTA, N.RMT_NOTA FROM %1 N WHERE %2)")
          .arg(notes, NoteOfCaller(engine, QStringLiteral("N")));
  const struct {
    const char* table;
    QString condition;
  } tables[] = {{"GN_NOTAS", NoteOfCaller(engine, QString())},
                {"GN_NFILE", ofVisibleNote},
                {"GN_CONOT", ofVisibleNote}};
  for (const auto& t : tables) {
    if (!owner.TableExists(QLatin1String(t.table))) continue;
    TableRule* rule = nullptr;
    for (TableRule& r : rules) {
      if (r.table == QLatin1String(t.table)) rule = &r;
    }
    if (!rule) {
      rules.push_back({});
      rule = &rules.back();
      rule->table = QLatin1String(t.table);
    }
    rule->readCondition = And(rule->readCondition, t.condition);
    rule->changeCondition = And(rule->changeCondition, t.condition);
  }
}

}  // namespace orvane::server
