#include "platform/db/sql_dialect.h"

#include <QRegularExpression>
#include <cmath>

#include "platform/rtl/date_time.h"

namespace orvane::db {

namespace {

// Julian day number of 30 December 1899, 00:00, the system's day 0.
constexpr double kJulianOfDayZero = 2415018.5;

enum class Tok { Space, Comment, Word, Quoted, String, Number, Param, Symbol };

struct Token {
  Tok kind;
  int pos;
  int len;
};

bool IsWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsWordPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

std::vector<Token> Tokenize(const QString& sql) {
  std::vector<Token> tokens;
  const int n = sql.size();
  int i = 0;
  auto add = [&](Tok kind, int start) { tokens.push_back({kind, start, i - start}); };
  while (i < n) {
    const int start = i;
    const QChar c = sql[i];
    const QChar next = i + 1 < n ? sql[i + 1] : QChar();
    if (c.isSpace()) {
      while (i < n && sql[i].isSpace()) ++i;
      add(Tok::Space, start);
    } else if (c == u'-' && next == u'-') {
      while (i < n && sql[i] != u'\n') ++i;
      add(Tok::Comment, start);
    } else if (c == u'/' && next == u'*') {
      const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
      i = end < 0 ? n : end + 2;
      add(Tok::Comment, start);
    } else if (c == u'\'' || c == u'"') {
      // A doubled quote stands for itself; an unterminated literal runs to the end and the
      // engine reports it.
      ++i;
      while (i < n) {
        if (sql[i] == c) {
          if (i + 1 < n && sql[i + 1] == c) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      add(c == u'\'' ? Tok::String : Tok::Quoted, start);
    } else if (c.isDigit() || (c == u'.' && next.isDigit())) {
      while (i < n && (sql[i].isDigit() || sql[i] == u'.')) ++i;
      if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
        int j = i + 1;
        if (j < n && (sql[j] == u'+' || sql[j] == u'-')) ++j;
        if (j < n && sql[j].isDigit()) {
          i = j;
          while (i < n && sql[i].isDigit()) ++i;
        }
      }
      add(Tok::Number, start);
    } else if (IsWordStart(c)) {
      while (i < n && IsWordPart(sql[i])) ++i;
      add(Tok::Word, start);
    } else if (c == u':' && (next.isLetterOrNumber() || next == u'_') &&
               !(start > 0 && sql[start - 1] == u':')) {
      ++i;
      while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'_')) ++i;
      add(Tok::Param, start);
    } else {
      static const char* const kPairs[] = {"||", "<=", ">=", "<>", "!=", "::", ":="};
      i += 1;
      for (const char* pair : kPairs) {
        if (c == QLatin1Char(pair[0]) && next == QLatin1Char(pair[1])) {
          i += 1;
          break;
        }
      }
      add(Tok::Symbol, start);
    }
  }
  return tokens;
}

// Reads a date text as the suite writes it in criteria: d/M/yyyy or d-M-yyyy (day first, as the
// module's short date format) or yyyy-MM-dd, with an optional time h:mm[:ss[.zzz]].
bool ParseDateLiteral(const QString& text, double* value) {
  static const QRegularExpression dayFirst(QStringLiteral(
      R"(^\s*(\d{1,2})[/\-.](\d{1,2})[/\-.](\d{4})(?:[ T]+(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?\s*$)"));
  static const QRegularExpression isoDate(QStringLiteral(
      R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T]+(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?\s*$)"));
  int year = 0, month = 0, day = 0;
  QRegularExpressionMatch m = dayFirst.match(text);
  if (m.hasMatch()) {
    day = m.captured(1).toInt();
    month = m.captured(2).toInt();
    year = m.captured(3).toInt();
  } else {
    m = isoDate.match(text);
    if (!m.hasMatch()) return false;
    year = m.captured(1).toInt();
    month = m.captured(2).toInt();
    day = m.captured(3).toInt();
  }
  double date = 0, time = 0;
  if (!rtl::TryEncodeDate(year, month, day, &date)) return false;
  if (!m.captured(4).isEmpty()) {
    const int msec = m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(3, u'0').toInt();
    if (!rtl::TryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                            msec, &time)) {
      return false;
    }
  }
  *value = rtl::ComposeDateTime(date, time);
  return true;
}

class Translator {
 public:
  Translator(const QString& sql, Engine engine, const QSet<QString>& dateColumns)
      : sql_(sql), engine_(engine), dateColumns_(dateColumns), tokens_(Tokenize(sql)) {
    for (int i = 0; i < int(tokens_.size()); ++i) {
      if (tokens_[i].kind != Tok::Space && tokens_[i].kind != Tok::Comment) sig_.push_back(i);
    }
    sigOf_.assign(tokens_.size(), -1);
    for (int s = 0; s < int(sig_.size()); ++s) sigOf_[sig_[s]] = s;
    // Matching parentheses, by significant position; an unbalanced one matches the end.
    close_.assign(sig_.size(), int(sig_.size()));
    std::vector<int> open;
    for (int s = 0; s < int(sig_.size()); ++s) {
      if (IsSymbol(s, u"(")) {
        open.push_back(s);
      } else if (IsSymbol(s, u")") && !open.empty()) {
        close_[open.back()] = s;
        open.pop_back();
      }
    }
  }

  TranslatedSql Run() {
    TranslatedSql result;
    for (int s = 0; s < int(sig_.size()); ++s) {
      if (Kind(s) == Tok::Word) {
        result.firstKeyword = Upper(s);
        break;
      }
    }
    static const QStringList kQueries = {"SELECT", "VALUES", "TABLE", "SHOW", "EXPLAIN"};
    result.changesData = !kQueries.contains(result.firstKeyword);
    for (int s = 0; s < Count(); ++s) {
      if (result.firstKeyword == u"WITH" && (IsWord(s, u"INSERT") || IsWord(s, u"UPDATE") ||
                                             IsWord(s, u"DELETE") || IsWord(s, u"MERGE"))) {
        // FOR UPDATE locks rows in a query; anything else of these writes
        if (!(IsWord(s, u"UPDATE") && IsWord(s - 1, u"FOR"))) result.changesData = true;
      }
      // A name, "name", [name], `name` or 'name' (SQLite takes a string as a name there) before
      // a dot.
      const Tok kind = Kind(s);
      if (kind != Tok::Word && kind != Tok::Quoted && kind != Tok::String) continue;
      int next = s + 1;
      if (IsSymbol(next, u"]") || IsSymbol(next, u"`")) ++next;
      if (!IsSymbol(next, u".")) continue;
      QString name = Text(s).toString();
      if (kind != Tok::Word) name = name.mid(1, name.size() - 2);
      result.qualifiers.append(name.toUpper());
    }
    out_.reserve(sql_.size() + 32);
    EmitTokens(0, int(tokens_.size()));
    result.text = std::move(out_);
    result.paramNames = std::move(params_);
    if (engine_ == Engine::SQLite) FindDateItems(&result);
    return result;
  }

 private:
  // --- token access by significant position ---
  int Count() const { return int(sig_.size()); }
  const Token& Sig(int s) const { return tokens_[sig_[s]]; }
  Tok Kind(int s) const { return s >= 0 && s < Count() ? Sig(s).kind : Tok::Space; }
  QStringView Text(int s) const { return QStringView(sql_).mid(Sig(s).pos, Sig(s).len); }
  QString Upper(int s) const { return Text(s).toString().toUpper(); }
  bool IsWord(int s, QStringView word) const {
    return Kind(s) == Tok::Word && Text(s).compare(word, Qt::CaseInsensitive) == 0;
  }
  bool IsSymbol(int s, QStringView symbol) const {
    return Kind(s) == Tok::Symbol && Text(s) == symbol;
  }
  bool IsComparison(int s) const {
    if (Kind(s) != Tok::Symbol) return false;
    const QStringView t = Text(s);
    return t == u"=" || t == u"<>" || t == u"!=" || t == u"<" || t == u">" || t == u"<=" ||
           t == u">=";
  }
  // First raw token index of significant position s (or the end).
  int Raw(int s) const { return s < Count() ? sig_[s] : int(tokens_.size()); }
  // Raw end of a range of significant tokens that ends before s, without the blanks and
  // comments that follow it.
  int RawEnd(int s) const { return s > 0 ? sig_[s - 1] + 1 : 0; }

  // --- emission ---
  void EmitRaw(int t) { out_ += QStringView(sql_).mid(tokens_[t].pos, tokens_[t].len); }

  // Emits raw tokens [from, to), translating what needs it.
  void EmitTokens(int from, int to) {
    int t = from;
    while (t < to) {
      const int s = sigOf_[t];
      if (s < 0) {
        EmitRaw(t++);
        continue;
      }
      t = EmitSignificant(s, to);
    }
  }

  // Emits the construct that starts at significant position s; returns the next raw token.
  int EmitSignificant(int s, int limit) {
    const bool qualified = IsSymbol(s - 1, u".");
    switch (Kind(s)) {
      case Tok::Param: EmitParam(s); return Raw(s) + 1;
      case Tok::Quoted: EmitQuoted(s); return Raw(s) + 1;
      case Tok::String: EmitString(s); return Raw(s) + 1;
      case Tok::Word:
        if (!qualified) return EmitWord(s, limit);
        break;
      default: break;
    }
    EmitRaw(Raw(s));
    return Raw(s) + 1;
  }

  void EmitParam(int s) {
    const QString name = Text(s).mid(1).toString().toUpper();
    int index = params_.indexOf(name);
    if (index < 0) {
      params_.append(name);
      index = int(params_.size()) - 1;
    }
    out_ += (engine_ == Engine::SQLite ? u'?' : u'$') + QString::number(index + 1);
  }

  void EmitQuoted(int s) {
    // Oracle folds unquoted names to upper case, PostgreSQL to lower case: a quoted upper-case
    // name means the plain name.
    const QStringView text = Text(s);
    if (engine_ == Engine::PostgreSQL && text.toString().toUpper() == text) {
      out_ += text.toString().toLower();
    } else {
      out_ += text;
    }
  }

  void EmitString(int s) {
    double value = 0;
    if (engine_ == Engine::SQLite && ComparedWithDate(s) &&
        ParseDateLiteral(Unquote(Text(s)), &value)) {
      out_ += QString::number(JulianFromDateTime(value), 'g', 17);
      return;
    }
    out_ += Text(s);
  }

  static QString Unquote(QStringView literal) {
    QString text = literal.mid(1, literal.size() - 2).toString();
    text.replace(QStringLiteral("''"), QStringLiteral("'"));
    return text;
  }

  int EmitWord(int s, int limit) {
    const bool call = IsSymbol(s + 1, u"(");
    if (!call && IsWord(s, u"SYSDATE")) {
      out_ += engine_ == Engine::SQLite ? QStringLiteral("julianday('now','localtime')")
                                        : QStringLiteral("orv_sysdate()");
      return Raw(s) + 1;
    }
    if (call && IsWord(s, u"NVL")) {
      out_ += QStringLiteral("COALESCE");
      return Raw(s) + 1;
    }
    if (call && IsWord(s, u"EXTRACT") && Raw(close_[s + 1]) <= limit) {
      if (EmitExtract(s)) return Raw(close_[s + 1]) + 1;
    }
    if (call && engine_ == Engine::SQLite && IsWord(s, u"TRUNC") && Raw(close_[s + 1]) <= limit) {
      const int open = s + 1;
      out_ += IsDateExpr(open + 1, ArgumentEnd(open + 1, close_[open]))
                  ? QStringLiteral("orv_trunc_date")
                  : QStringLiteral("orv_trunc");
      return Raw(open);
    }
    if (engine_ == Engine::PostgreSQL && IsWord(s, u"LIKE")) {
      // PostgreSQL takes a backslash in a pattern as an escape; Oracle and SQLite do not.
      EmitRaw(Raw(s));
      const int end = std::min(OperandEnd(s + 1), Count());
      if (end <= s + 1 || RawEnd(end) > limit) return Raw(s) + 1;
      EmitTokens(Raw(s) + 1, RawEnd(end));
      if (!IsWord(end, u"ESCAPE")) out_ += QStringLiteral(" ESCAPE ''");
      return RawEnd(end);
    }
    EmitRaw(Raw(s));
    return Raw(s) + 1;
  }

  // EXTRACT(field FROM expression).
  bool EmitExtract(int s) {
    const int open = s + 1;
    const int close = close_[open];
    if (close >= Count() || Kind(open + 1) != Tok::Word || !IsWord(open + 2, u"FROM") ||
        open + 3 >= close) {
      return false;
    }
    const QString field = Upper(open + 1);
    if (engine_ == Engine::SQLite) {
      out_ += QStringLiteral("orv_extract('%1', ").arg(field);
      EmitTokens(Raw(open + 3), Raw(close));
      out_ += u')';
    } else {
      out_ += QStringLiteral("CAST(FLOOR(EXTRACT(%1 FROM ").arg(field);
      EmitTokens(Raw(open + 3), Raw(close));
      out_ += QStringLiteral(")) AS BIGINT)");
    }
    return true;
  }

  // --- small expression analysis ---

  // End (exclusive) of the argument that starts at s inside parentheses that close at close.
  int ArgumentEnd(int s, int close) const {
    for (int p = s; p < close; ++p) {
      if (IsSymbol(p, u"(")) {
        p = close_[p];
      } else if (IsSymbol(p, u",")) {
        return p;
      }
    }
    return close;
  }

  // One operand: a name, literal, parameter, call, CASE … END or parenthesised expression.
  int PrimaryEnd(int s) const {
    if (s >= Count()) return s;
    if (IsSymbol(s, u"-") || IsSymbol(s, u"+")) return PrimaryEnd(s + 1);
    if (IsSymbol(s, u"(")) return close_[s] + 1;
    if (IsWord(s, u"CASE")) {
      int depth = 0;
      for (int p = s; p < Count(); ++p) {
        if (IsWord(p, u"CASE")) ++depth;
        if (IsWord(p, u"END") && --depth == 0) return p + 1;
      }
      return Count();
    }
    if (Kind(s) == Tok::Word || Kind(s) == Tok::Quoted) {
      int p = s;
      while (IsSymbol(p + 1, u".") && p + 2 < Count()) p += 2;
      if (IsSymbol(p + 1, u"(")) return close_[p + 1] + 1;
      return p + 1;
    }
    return s + 1;
  }

  // An operand and the texts concatenated to it (LIKE 'A' || :X).
  int OperandEnd(int s) const {
    int end = PrimaryEnd(s);
    while (IsSymbol(end, u"||")) end = PrimaryEnd(end + 1);
    return end;
  }

  // Last name of a (qualified) column reference ending at s, when it names a date column.
  bool IsDateName(int s) const {
    if (IsWord(s, u"SYSDATE") && !IsSymbol(s + 1, u"(")) return true;
    if (Kind(s) != Tok::Word && Kind(s) != Tok::Quoted) return false;
    QString name = Text(s).toString();
    if (Kind(s) == Tok::Quoted) name = Unquote(Text(s));
    return dateColumns_.contains(name.toUpper()) && !IsSymbol(s + 1, u"(");
  }

  // Whether the operand at s is a date: a date column, SYSDATE, or MAX/MIN/NVL/TRUNC… of one.
  bool IsDatePrimary(int s, int* end) const {
    *end = PrimaryEnd(s);
    if (IsSymbol(s, u"(")) return IsDateExpr(s + 1, close_[s]);
    if (Kind(s) != Tok::Word && Kind(s) != Tok::Quoted) return false;
    int last = s;
    while (IsSymbol(last + 1, u".") && last + 2 < Count()) last += 2;
    if (IsSymbol(last + 1, u"(")) {
      static const QSet<QString> kDatePreserving = {
          QStringLiteral("MAX"),      QStringLiteral("MIN"),    QStringLiteral("NVL"),
          QStringLiteral("COALESCE"), QStringLiteral("IFNULL"), QStringLiteral("TRUNC"),
          QStringLiteral("GREATEST"), QStringLiteral("LEAST")};
      if (!kDatePreserving.contains(Upper(last))) return false;
      const int open = last + 1;
      int first = open + 1;
      if (IsWord(first, u"DISTINCT")) ++first;
      return IsDateExpr(first, ArgumentEnd(first, close_[open]));
    }
    return IsDateName(last);
  }

  // A date expression: a date operand plus or minus numbers. A date minus a date is a number of
  // days. An alias after the expression ends it.
  bool IsDateExpr(int from, int to) const {
    if (from >= to) return false;
    int next = from;
    if (!IsDatePrimary(from, &next)) return false;
    while (next < to) {
      if (IsSymbol(next, u"+") || IsSymbol(next, u"-")) {
        int after = next;
        if (IsDatePrimary(next + 1, &after)) return false;
        next = after;
      } else if (Kind(next) == Tok::Word || Kind(next) == Tok::Quoted) {
        return true;  // AS alias, or a bare alias
      } else {
        return false;
      }
    }
    return true;
  }

  // A text literal at s compared with a date column or SYSDATE: col = 'text', 'text' <= col,
  // col BETWEEN 'text' AND 'text'.
  bool ComparedWithDate(int s) const {
    if (IsComparison(s - 1) && IsDateName(s - 2)) return true;
    if (IsComparison(s + 1)) {
      int p = s + 2;
      while (IsSymbol(p + 1, u".")) p += 2;
      if (IsDateName(p)) return true;
    }
    if (IsWord(s - 1, u"BETWEEN") && IsDateName(s - 2)) return true;
    if (IsWord(s - 1, u"AND") && Kind(s - 2) == Tok::String && IsWord(s - 3, u"BETWEEN") &&
        IsDateName(s - 4)) {
      return true;
    }
    return false;
  }

  // The date-valued items of the outermost select list.
  void FindDateItems(TranslatedSql* result) const {
    int s = 0;
    int depth = 0;
    for (; s < Count(); ++s) {
      if (IsSymbol(s, u"(")) ++depth;
      if (IsSymbol(s, u")")) --depth;
      if (depth == 0 && IsWord(s, u"SELECT")) break;
    }
    if (s >= Count()) return;
    ++s;
    while (IsWord(s, u"DISTINCT") || IsWord(s, u"ALL") || IsWord(s, u"UNIQUE")) ++s;
    static const QSet<QString> kListEnd = {
        QStringLiteral("FROM"),      QStringLiteral("INTO"),   QStringLiteral("UNION"),
        QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"), QStringLiteral("MINUS"),
        QStringLiteral("WHERE"),     QStringLiteral("GROUP"),  QStringLiteral("ORDER"),
        QStringLiteral("HAVING"),    QStringLiteral("LIMIT")};
    struct Item {
      int from, to;
    };
    std::vector<Item> items;
    int start = s;
    int p = s;
    for (; p < Count(); ++p) {
      if (IsSymbol(p, u"(")) {
        p = close_[p];
        continue;
      }
      if (Kind(p) == Tok::Word && kListEnd.contains(Upper(p))) break;
      if (IsSymbol(p, u",")) {
        items.push_back({start, p});
        start = p + 1;
      }
    }
    items.push_back({start, p});
    int star = -1;
    for (int i = 0; i < int(items.size()); ++i) {
      if (IsSymbol(items[i].to - 1, u"*")) {
        star = i;
        break;
      }
    }
    for (int i = 0; i < int(items.size()); ++i) {
      if (i == star || !IsDateExpr(items[i].from, items[i].to)) continue;
      if (star < 0 || i < star) {
        result->dateColumnsFromStart.push_back(i);
      } else {
        result->dateColumnsFromEnd.push_back(int(items.size()) - 1 - i);
      }
    }
  }

  const QString& sql_;
  const Engine engine_;
  const QSet<QString>& dateColumns_;
  const std::vector<Token> tokens_;
  std::vector<int> sig_;    // raw index of each significant token
  std::vector<int> sigOf_;  // significant position of each raw token, -1 for blanks and comments
  std::vector<int> close_;  // matching ")" of each "(", by significant position
  QString out_;
  QStringList params_;
};

}  // namespace

TranslatedSql TranslateSql(const QString& sql, Engine engine, const QSet<QString>& dateColumns) {
  return Translator(sql, engine, dateColumns).Run();
}

// Before day 0 the system's values keep the time of day as a positive fraction (-1.25 is
// 29 December 1899, 06:00); Julian numbers run straight on.
double JulianFromDateTime(double dateTime) {
  if (dateTime >= 0) return dateTime + kJulianOfDayZero;
  const double day = std::trunc(dateTime);
  return day + (day - dateTime) + kJulianOfDayZero;
}

double DateTimeFromJulian(double julian) {
  const double linear =
      std::round((julian - kJulianOfDayZero) * rtl::kMSecsPerDay) / rtl::kMSecsPerDay;
  if (linear >= 0) return linear;
  const double day = std::floor(linear);
  return day - (linear - day);
}

}  // namespace orvane::db
