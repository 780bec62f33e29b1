/*
 * Turns a filter text into a tree and evaluates that tree for a record. Tokenize cuts the text
 * into tokens, Parser builds FilterNode objects by recursive descent with one method for each
 * level of precedence, and BindNode then attaches the dataset's fields to the nodes that name
 * them. Evaluation walks the tree with two functions that call each other: Value computes what a
 * node yields and Truth decides whether it holds. Parse comes first, then Bind, then Evaluate as
 * often as needed, since the tree keeps no state between records.
 */
#include "platform/data/filter_expression.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "platform/variant/variant.h"

namespace orvane::data::detail {

enum class NodeKind {
  Constant,
  FieldRef,
  Function,
  Arithmetic,  // name holds the operator: + - * /
  Compare,
  IsNull,
  Like,
  In,
  And,
  Or,
  Not
};
enum class CompareOp { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

// One node of the tree, with children whose number depends on the kind. Constants and field
// references have none; NOT, IS NULL and functions have one; arithmetic, comparisons, LIKE, AND
// and OR have two. IN keeps the tested value first and the list elements after it.
struct FilterNode {
  NodeKind kind;
  Variant constant;
  QString name;                  // field name, or function name in upper case
  const Field* field = nullptr;  // bound field
  CompareOp op = CompareOp::Equal;
  // Set for IS NOT NULL, NOT LIKE and NOT IN; a NOT in front of a whole condition becomes a node
  // of its own.
  bool negated = false;
  std::vector<std::unique_ptr<FilterNode>> children;
};

namespace {

// --- tokens ------------------------------------------------------------------------------------

enum class Tok { End, Name, Text, Number, LParen, RParen, Comma, Op, Arith };

struct Token {
  Tok kind = Tok::End;
  QString text;  // names as written, texts without quotes, operators
  // Counted from 1, as shown in error messages.
  int position = 0;
};

[[noreturn]] void SyntaxError(const QString& detail) {
  throw DatabaseError(QStringLiteral("Error in filter expression: %1").arg(detail));
}

bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// A dot belongs to the name, so "Orders.ID" is one token and is looked up as one field name.
bool IsNamePart(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
         c == QLatin1Char('#') || c == QLatin1Char('.');
}

std::vector<Token> Tokenize(const QString& s) {
  std::vector<Token> tokens;
  int i = 0;
  const int n = static_cast<int>(s.size());
  while (i < n) {
    const QChar c = s[i];
    if (c.isSpace()) {
      ++i;
      continue;
    }
    Token t;
    t.position = i + 1;
    if (c == QLatin1Char('\'')) {
      ++i;
      for (;;) {
        if (i >= n) SyntaxError(QStringLiteral("unterminated text at position %1").arg(t.position));
        if (s[i] == QLatin1Char('\'')) {
          // Two quotes in a row stand for one quote within the text: 'it''s' gives it's. A single
          // quote ends the text.
          if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
            t.text += QLatin1Char('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.text += s[i++];
      }
      t.kind = Tok::Text;
    } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
      // A name in brackets or double quotes runs to the first closing mark and may hold spaces, as
      // in [Unit Price]; there is no way to write the closing mark inside it.
      const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
      const int end = s.indexOf(close, i + 1);
      if (end < 0) SyntaxError(QStringLiteral("unterminated name at position %1").arg(t.position));
      t.kind = Tok::Name;
      t.text = s.mid(i + 1, end - i - 1);
      i = end + 1;
    } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
      // The scan takes digits and points without checking their arrangement. "1.2.3" becomes one
      // token, which ParseTerm then refuses as a bad number.
      const int start = i;
      while (i < n && (s[i].isDigit() || s[i] == QLatin1Char('.'))) ++i;
      if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
        while (i < n && s[i].isDigit()) ++i;
      }
      t.kind = Tok::Number;
      t.text = s.mid(start, i - start);
    } else if (IsNameStart(c)) {
      const int start = i;
      while (i < n && IsNamePart(s[i])) ++i;
      t.kind = Tok::Name;
      t.text = s.mid(start, i - start);
    } else if (c == QLatin1Char('(')) {
      t.kind = Tok::LParen;
      ++i;
    } else if (c == QLatin1Char(')')) {
      t.kind = Tok::RParen;
      ++i;
    } else if (c == QLatin1Char(',')) {
      t.kind = Tok::Comma;
      ++i;
    } else if (QStringLiteral("+-*/").contains(c)) {
      // A sign is never made part of a number here, so "A-1" gives a name, a minus and a number
      // and can be read as a subtraction.
      t.kind = Tok::Arith;
      t.text = c;
      ++i;
    } else if (QStringLiteral("=<>!").contains(c)) {
      t.kind = Tok::Op;
      t.text = c;
      ++i;
      // A following "=" joins whichever operator character came first, so "==" arrives as one
      // token and ParseComparison refuses it as an unknown operator.
      if (i < n &&
          (s[i] == QLatin1Char('=') || (c == QLatin1Char('<') && s[i] == QLatin1Char('>')))) {
        t.text += s[i++];
      }
      if (t.text == QLatin1String("!"))
        SyntaxError(QStringLiteral("'!' at position %1").arg(t.position));
    } else {
      SyntaxError(QStringLiteral("unexpected '%1' at position %2").arg(c).arg(t.position));
    }
    tokens.push_back(std::move(t));
  }
  // The closing End token lets the parser look at the current token without a bounds check. The
  // parser steps forward only after seeing a token of another kind, so it cannot pass this one.
  tokens.push_back(Token{Tok::End, QString(), n + 1});
  return tokens;
}

// --- parser ------------------------------------------------------------------------------------

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // ParseOr stops at the first token it cannot use. Without the check for End, the rest of a text
  // such as "A = 1 B" would be dropped silently.
  std::unique_ptr<FilterNode> Parse() {
    auto node = ParseOr();
    if (Peek().kind != Tok::End) Unexpected();
    return node;
  }

 private:
  const Token& Peek() const { return tokens_[pos_]; }
  Token Take() { return tokens_[pos_++]; }
  bool IsWord(const char* word) const {
    return Peek().kind == Tok::Name &&
           Peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  }
  // Moves on only when the word matches, so callers can try one keyword after another without
  // having to step back.
  bool TakeWord(const char* word) {
    if (!IsWord(word)) return false;
    ++pos_;
    return true;
  }
  // Reports the current token, so it has to be called before that token is taken. It must not
  // return, because ParseTerm calls it where it has no node to give back.
  [[noreturn]] void Unexpected() const {
    if (Peek().kind == Tok::End) SyntaxError(QStringLiteral("unexpected end"));
    SyntaxError(QStringLiteral("unexpected '%1' at position %2")
                    .arg(Peek().kind == Tok::Text
                             ? QLatin1Char('\'') + Peek().text + QLatin1Char('\'')
                             : Peek().text)
                    .arg(Peek().position));
  }
  void Expect(Tok kind) {
    if (Peek().kind != kind) Unexpected();
    ++pos_;
  }

  // The kind has no default value in FilterNode, so nodes are created through this method.
  static std::unique_ptr<FilterNode> Make(NodeKind kind) {
    auto node = std::make_unique<FilterNode>();
    node->kind = kind;
    return node;
  }

  // OR binds loosest: each side is a whole AND chain, so "A or B and C" is read as "A or (B and
  // C)".
  std::unique_ptr<FilterNode> ParseOr() {
    auto left = ParseAnd();
    while (TakeWord("or")) {
      auto node = Make(NodeKind::Or);
      node->children.push_back(std::move(left));
      node->children.push_back(ParseAnd());
      left = std::move(node);
    }
    return left;
  }

  std::unique_ptr<FilterNode> ParseAnd() {
    auto left = ParseNot();
    while (TakeWord("and")) {
      auto node = Make(NodeKind::And);
      node->children.push_back(std::move(left));
      node->children.push_back(ParseNot());
      left = std::move(node);
    }
    return left;
  }

  // NOT covers the complete comparison after it: "not A = 1" means "not (A = 1)". The call to
  // itself allows NOT to be repeated.
  std::unique_ptr<FilterNode> ParseNot() {
    if (TakeWord("not")) {
      auto node = Make(NodeKind::Not);
      node->children.push_back(ParseNot());
      return node;
    }
    return ParseComparison();
  }

  // Reads one value and at most one test on it. Comparisons do not chain: in "A = B = C" the
  // second "=" is left over and ends as a syntax error.
  std::unique_ptr<FilterNode> ParseComparison() {
    auto left = ParseAdditive();
    if (Peek().kind == Tok::Op) {
      const QString op = Take().text;
      auto node = Make(NodeKind::Compare);
      if (op == QLatin1String("="))
        node->op = CompareOp::Equal;
      else if (op == QLatin1String("<>") || op == QLatin1String("!="))
        node->op = CompareOp::NotEqual;
      else if (op == QLatin1String("<"))
        node->op = CompareOp::Less;
      else if (op == QLatin1String(">"))
        node->op = CompareOp::Greater;
      else if (op == QLatin1String("<="))
        node->op = CompareOp::LessEqual;
      else if (op == QLatin1String(">="))
        node->op = CompareOp::GreaterEqual;
      else
        SyntaxError(QStringLiteral("unknown operator '%1'").arg(op));
      node->children.push_back(std::move(left));
      node->children.push_back(ParseAdditive());
      return node;
    }
    if (TakeWord("is")) {
      auto node = Make(NodeKind::IsNull);
      node->negated = TakeWord("not");
      if (!TakeWord("null")) Unexpected();
      node->children.push_back(std::move(left));
      return node;
    }
    // After a value, NOT can only introduce LIKE or IN. It is taken before knowing which one
    // follows, and the check at the end rejects it when neither does.
    const bool negated = TakeWord("not");
    if (TakeWord("like")) {
      auto node = Make(NodeKind::Like);
      node->negated = negated;
      node->children.push_back(std::move(left));
      node->children.push_back(ParseAdditive());
      return node;
    }
    if (TakeWord("in")) {
      auto node = Make(NodeKind::In);
      node->negated = negated;
      node->children.push_back(std::move(left));
      Expect(Tok::LParen);
      // The first element is read unconditionally, so an empty list "IN ()" is an error.
      node->children.push_back(ParseAdditive());
      while (Peek().kind == Tok::Comma) {
        ++pos_;
        node->children.push_back(ParseAdditive());
      }
      Expect(Tok::RParen);
      return node;
    }
    if (negated) Unexpected();
    return left;
  }

  bool IsArith(char op) const {
    return Peek().kind == Tok::Arith && Peek().text == QLatin1Char(op);
  }

  std::unique_ptr<FilterNode> Binary(const QString& op, std::unique_ptr<FilterNode> left,
                                     std::unique_ptr<FilterNode> right) {
    auto node = Make(NodeKind::Arithmetic);
    node->name = op;
    node->children.push_back(std::move(left));
    node->children.push_back(std::move(right));
    return node;
  }

  // The loop makes the result so far the left operand of the next operator, so "10 - 4 - 3" is (10
  // - 4) - 3 = 3. Recursion on the right side would give 9.
  std::unique_ptr<FilterNode> ParseAdditive() {
    auto left = ParseMultiplicative();
    while (IsArith('+') || IsArith('-')) {
      const QString op = Take().text;
      left = Binary(op, std::move(left), ParseMultiplicative());
    }
    return left;
  }

  // Works from left to right like ParseAdditive, one level tighter: "8 / 4 * 2" is (8 / 4) * 2 =
  // 4.
  std::unique_ptr<FilterNode> ParseMultiplicative() {
    auto left = ParseUnary();
    while (IsArith('*') || IsArith('/')) {
      const QString op = Take().text;
      left = Binary(op, std::move(left), ParseUnary());
    }
    return left;
  }

  // A sign applies to the next operand only, before any multiplication. Signs may be repeated, and
  // a plus is simply skipped.
  std::unique_ptr<FilterNode> ParseUnary() {
    if (IsArith('+')) {
      ++pos_;
      return ParseUnary();
    }
    if (!IsArith('-')) return ParseTerm();
    ++pos_;
    auto operand = ParseUnary();
    // A negative number stays a constant ("ID > -1").
    if (operand->kind == NodeKind::Constant && operand->constant.IsNumeric()) {
      // The smallest 64-bit integer has no positive counterpart, so negating it as an integer
      // would overflow; it goes through a double instead.
      if (operand->constant.Type() == VarType::Int64 &&
          operand->constant.ToInt64() != std::numeric_limits<int64_t>::min()) {
        operand->constant = Variant::FromInt64(-operand->constant.ToInt64());
      } else {
        operand->constant = Variant::FromDouble(-operand->constant.ToDouble());
      }
      return operand;
    }
    // The minus of anything but a numeric constant becomes a subtraction from zero, so "-Price" is
    // 0 - Price and follows the null rules of Arithmetic.
    auto zero = Make(NodeKind::Constant);
    zero->constant = Variant::FromInt64(0);
    return Binary(QStringLiteral("-"), std::move(zero), std::move(operand));
  }

  std::unique_ptr<FilterNode> ParseTerm() {
    const Token& t = Peek();
    switch (t.kind) {
      case Tok::LParen: {
        ++pos_;
        // Parentheses start again at the loosest level and leave no node behind, so a constant in
        // parentheses still counts as a constant in a comparison.
        auto node = ParseOr();
        Expect(Tok::RParen);
        return node;
      }
      case Tok::Text: {
        auto node = Make(NodeKind::Constant);
        node->constant = Variant(Take().text);
        return node;
      }
      case Tok::Number: {
        const QString text = Take().text;
        auto node = Make(NodeKind::Constant);
        bool ok = false;
        // Integers are tried first to keep all their digits. 9223372036854775807 stays an integer,
        // while 9223372036854775808 no longer fits and becomes a double.
        const qlonglong i = text.toLongLong(&ok);
        if (ok) {
          node->constant = Variant(i);
        } else {
          const double d = text.toDouble(&ok);  // constants are written with a point
          if (!ok) SyntaxError(QStringLiteral("bad number '%1'").arg(text));
          node->constant = Variant(d);
        }
        return node;
      }
      case Tok::Name: {
        if (IsWord("null")) {
          ++pos_;
          auto node = Make(NodeKind::Constant);
          node->constant = Variant::Null();
          return node;
        }
        if (IsWord("true") || IsWord("false")) {
          auto node = Make(NodeKind::Constant);
          // The word is tested again here, so the position may move only after this line.
          node->constant = Variant::FromBool(IsWord("true"));
          ++pos_;
          return node;
        }
        const Token name = Take();
        // Only a parenthesis after the name makes it a function; without one, "Upper" is read as a
        // field.
        if (Peek().kind == Tok::LParen) {
          const QString function = name.text.toUpper();
          if (function != QLatin1String("UPPER") && function != QLatin1String("LOWER") &&
              function != QLatin1String("TRIM")) {
            SyntaxError(QStringLiteral("unknown function '%1'").arg(name.text));
          }
          ++pos_;
          auto node = Make(NodeKind::Function);
          node->name = function;
          node->children.push_back(ParseOr());
          Expect(Tok::RParen);
          return node;
        }
        auto node = Make(NodeKind::FieldRef);
        // Only the name is kept at this point. BindNode finds the field later, so parsing needs no
        // dataset.
        node->name = name.text;
        return node;
      }
      default: Unexpected();
    }
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

// --- evaluation --------------------------------------------------------------------------------

Variant Value(const FilterNode& node, FilterOptions options);
bool Truth(const FilterNode& node, FilterOptions options);

// Matches without recursion by remembering the last % and retrying from there with one more
// character given to it. For "abcbd" and "a%bd", the % first takes nothing and "b" matches, but
// "c" fails against "d"; after the % has taken "bc", the rest "bd" fits. An earlier % never needs
// another try, because the later one can absorb whatever follows.
bool LikeMatch(QStringView text, QStringView pattern, Qt::CaseSensitivity cs) {
  // % any run of characters, _ one character.
  qsizetype t = 0, p = 0, star = -1, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == QLatin1Char('%')) {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && (pattern[p] == QLatin1Char('_') ||
                                      pattern.mid(p, 1).compare(text.mid(t, 1), cs) == 0)) {
      ++p;
      ++t;
    } else if (star >= 0) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('%')) ++p;
  return p == pattern.size();
}

// The parameter rightIsConstant turns on two readings meant for a constant written on the right: a
// null as a test for null, and a trailing "*" as a prefix. Values from fields or calculations are
// compared as they are, so "NULL = X" matches nothing.
bool CompareValues(const Variant& a, const Variant& b, CompareOp op, FilterOptions options,
                   bool rightIsConstant) {
  if (b.IsBlank() && rightIsConstant && (op == CompareOp::Equal || op == CompareOp::NotEqual)) {
    return a.IsBlank() == (op == CompareOp::Equal);  // "X = NULL" reads as "X IS NULL"
  }
  // A null on either side fails under each remaining operator, even "<>" between two null fields.
  if (a.IsBlank() || b.IsBlank()) return false;
  const bool ci = options.testFlag(FilterOption::CaseInsensitive);
  const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
  // A text constant ending in "*" matches by prefix.
  if (rightIsConstant && b.IsString() && a.IsString() && b.StringRef().endsWith(QLatin1Char('*')) &&
      !options.testFlag(FilterOption::NoPartialCompare) &&
      (op == CompareOp::Equal || op == CompareOp::NotEqual)) {
    // "Name = 'Sm*'" accepts "Smith", and "Name <> 'Sm*'" rejects it. A lone "*" leaves an empty
    // prefix, which fits any text that is not blank.
    const QString prefix = b.StringRef().chopped(1);
    return a.StringRef().startsWith(prefix, cs) == (op == CompareOp::Equal);
  }
  int c = 0;
  try {
    c = Variant::CompareText(a, b, ci);
  } catch (const ConvertError&) {
    return false;  // values that do not compare do not match
  }
  switch (op) {
    case CompareOp::Equal: return c == 0;
    case CompareOp::NotEqual: return c != 0;
    case CompareOp::Less: return c < 0;
    case CompareOp::Greater: return c > 0;
    case CompareOp::LessEqual: return c <= 0;
    case CompareOp::GreaterEqual: return c >= 0;
  }
  return false;
}

// Numbers add, subtract, multiply and divide; "+" joins texts; a date moved by a number of days
// stays a date. A null, a value that is no number, or a division by zero give null, which matches
// nothing.
Variant Arithmetic(QChar op, const Variant& a, const Variant& b) {
  if (a.IsBlank() || b.IsBlank()) return Variant::Null();
  // One text is enough to make "+" join, so 'N' + 5 gives "N5" and '1' + 2 gives "12".
  if (op == QLatin1Char('+') && (a.IsString() || b.IsString())) {
    return Variant(a.ToString() + b.ToString());
  }
  // Whole numbers are calculated as 64-bit integers, which avoids the rounding of doubles above
  // 2^53. Division is left out so that 7 / 2 gives 3.5, and a result that overflows is calculated
  // again as a double below.
  if (a.IsOrdinal() && b.IsOrdinal() && !a.IsBoolean() && !b.IsBoolean() &&
      op != QLatin1Char('/')) {
    int64_t x = 0, y = 0, r = 0;
    if (a.TryToInt64(&x) && b.TryToInt64(&y)) {
      const bool overflow = op == QLatin1Char('+')   ? __builtin_add_overflow(x, y, &r)
                            : op == QLatin1Char('-') ? __builtin_sub_overflow(x, y, &r)
                                                     : __builtin_mul_overflow(x, y, &r);
      if (!overflow) return Variant::FromInt64(r);
    }
  }
  double x = 0, y = 0;
  if (!a.TryToDouble(&x) || !b.TryToDouble(&y)) return Variant::Null();
  double r = 0;
  switch (op.unicode()) {
    case '+': r = x + y; break;
    case '-': r = x - y; break;
    case '*': r = x * y; break;
    default:
      if (y == 0) return Variant::Null();
      r = x / y;
  }
  // A result too large for a double, such as 1e308 * 10, becomes null instead of an infinity that
  // would still compare.
  if (!std::isfinite(r)) return Variant::Null();
  // Exactly one date in a sum, or a date minus a number, gives a date. The difference of two dates
  // is a plain number of days.
  const bool movesADate = (op == QLatin1Char('+') && a.IsDate() != b.IsDate()) ||
                          (op == QLatin1Char('-') && a.IsDate() && !b.IsDate());
  return movesADate ? Variant::FromDate(r) : Variant::FromDouble(r);
}

Variant Value(const FilterNode& node, FilterOptions options) {
  switch (node.kind) {
    case NodeKind::Arithmetic:
      return Arithmetic(node.name.at(0), Value(*node.children[0], options),
                        Value(*node.children[1], options));
    case NodeKind::Constant: return node.constant;
    // An unbound reference reads as null. The pointer is not owned, so the dataset's field has to
    // outlive its use here.
    case NodeKind::FieldRef: return node.field ? node.field->Value() : Variant::Null();
    case NodeKind::Function: {
      const Variant v = Value(*node.children[0], options);
      if (v.IsBlank()) return v;
      const QString s = v.ToString();
      if (node.name == QLatin1String("UPPER")) return Variant(s.toUpper());
      if (node.name == QLatin1String("LOWER")) return Variant(s.toLower());
      return Variant(s.trimmed());
    }
    // The remaining kinds are conditions used as values, as in "(A = 1) = TRUE". Truth passes the
    // kinds handled above back to this function, so a new kind needs a case in one of the two;
    // otherwise they would call each other without end.
    default: return Variant::FromBool(Truth(node, options));
  }
}

bool Truth(const FilterNode& node, FilterOptions options) {
  switch (node.kind) {
    case NodeKind::And:
      return Truth(*node.children[0], options) && Truth(*node.children[1], options);
    case NodeKind::Or:
      return Truth(*node.children[0], options) || Truth(*node.children[1], options);
    // There is no third state for unknown, so NOT turns a comparison that failed on a null into a
    // match: with a null Price, "not (Price > 5)" holds although "Price <= 5" does not.
    case NodeKind::Not: return !Truth(*node.children[0], options);
    case NodeKind::IsNull: return Value(*node.children[0], options).IsBlank() != node.negated;
    case NodeKind::Compare:
      return CompareValues(Value(*node.children[0], options), Value(*node.children[1], options),
                           node.op, options, node.children[1]->kind == NodeKind::Constant);
    case NodeKind::Like: {
      const Variant text = Value(*node.children[0], options);
      const Variant pattern = Value(*node.children[1], options);
      // A null fails both LIKE and NOT LIKE, because this return comes before the negation is
      // applied.
      if (text.IsBlank() || pattern.IsBlank()) return false;
      const Qt::CaseSensitivity cs =
          options.testFlag(FilterOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
      return LikeMatch(text.ToString(), pattern.ToString(), cs) != node.negated;
    }
    case NodeKind::In: {
      const Variant v = Value(*node.children[0], options);
      for (size_t i = 1; i < node.children.size(); ++i) {
        // Elements are compared without the constant rules, so a NULL in the list matches nothing
        // and 'A*' is taken literally. A null tested value equals no element, which makes NOT IN
        // true for it.
        if (CompareValues(v, Value(*node.children[i], options), CompareOp::Equal, options, false)) {
          return !node.negated;
        }
      }
      return node.negated;
    }
    default: {
      // A bare value can serve as a condition, for example a Boolean field on its own; one that
      // does not convert to a Boolean counts as false.
      const Variant v = Value(node, options);
      bool b = false;
      return v.TryToBool(&b) && b;
    }
  }
}

// Replaces any earlier pointer, so a tree can be bound again, which it must be once the fields it
// points to are gone.
void BindNode(FilterNode& node, const DataSet& dataSet) {
  if (node.kind == NodeKind::FieldRef) node.field = dataSet.FieldByName(node.name);
  for (auto& child : node.children) BindNode(*child, dataSet);
}

}  // namespace

// Defined here because deleting the root needs the complete FilterNode, which the header only
// declares.
FilterExpression::~FilterExpression() = default;

// An empty text is an error too, since the parser meets the End token where it needs a value.
std::unique_ptr<FilterExpression> FilterExpression::Parse(const QString& text) {
  std::unique_ptr<FilterExpression> expression(new FilterExpression);
  expression->root_ = Parser(Tokenize(text)).Parse();
  return expression;
}

void FilterExpression::Bind(const DataSet& dataSet) { BindNode(*root_, dataSet); }

bool FilterExpression::Evaluate(FilterOptions options) const { return Truth(*root_, options); }

}  // namespace orvane::data::detail
