/*
 * Translates one Jet SQL statement into SQLite text, or into PostgreSQL text when
 * Dialect::Postgres is asked for. translateJet tokenizes the text, and translateTokens runs a
 * Rewriter on the tokens. The Rewriter picks the statement kind from its first significant word
 * and writes the output through exprInto, which walks the tokens and hands words and symbols to
 * word() and symbol(). Text, number and date literals outside data definition become "?"
 * parameters. Errors are thrown as Failure and turned into a TranslateError at translateTokens,
 * which also refuses any output that holds a comment opener. The free helpers parse Jet date
 * literals, quote names and texts, and read a column's kind back from its declared type.
 */
#include "platform/ado/internal/jet_translate.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/ado/ado_errors.h"
#include "platform/ado/internal/jet_tokenizer.h"
#include "platform/automation/dispatch.h"

namespace till::ado::jet {
namespace {

// Raised inside the rewrite and turned into a TranslateError at its entry.
struct Failure {
  int number;
  std::string message;
};

// Every rewrite error unwinds from here straight to translateTokens. Code after a call that can
// fail therefore needs no checks of its own.
[[noreturn]] void fail(std::string message, int number = err::kProviderErrorsInCommand) {
  throw Failure{number, std::move(message)};
}

// Only ASCII letters are folded, and non-ASCII bytes pass through unchanged. Keyword tests
// therefore match ASCII spellings only.
std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The token's value is upper-cased and the keyword is not, so keywords must be passed in upper
// case: isWord(t, "from") never matches.
bool isWord(const Token& t, std::string_view keyword) { return t.kind == TokenKind::Word && upper(t.value) == keyword; }
bool isSymbol(const Token& t, std::string_view symbol) { return t.kind == TokenKind::Symbol && t.value == symbol; }

// Words that end a table reference: after FROM (SELECT ...) one of these means "no alias".
bool isClauseKeyword(const Token& t) {
  // A word from this list met after a table name means the name has no alias.
  static constexpr std::string_view kWords[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INNER", "LEFT",
                                                "RIGHT", "JOIN",  "ON",    "FULL",   "CROSS", "OUTER", "LIMIT"};
  if (t.kind != TokenKind::Word) return false;
  std::string u = upper(t.value);
  for (auto w : kWords)
    if (u == w) return true;
  return false;
}

// Words that never name a table or field when written without brackets.
bool isReserved(const Token& t) {
  // isReserved covers the clause keywords as well as this list.
  static constexpr std::string_view kWords[] = {"SELECT", "FROM", "AND",  "OR",      "NOT",  "BY", "AS", "SET",
                                                "INTO",   "VALUES", "BETWEEN", "LIKE", "IN", "IS", "NULL"};
  if (isClauseKeyword(t)) return true;
  std::string u = upper(t.value);
  for (auto w : kWords)
    if (u == w) return true;
  return false;
}

// A bracketed token is always a name, even [Select]. A bare word is a name only when it is not
// reserved.
bool isName(const Token& t) { return t.kind == TokenKind::Bracketed || (t.kind == TokenKind::Word && !isReserved(t)); }

// A Jet type and the declared type it becomes in the store. The first word of
// the declared type keeps Jet's kind (read back by columnKindOfDeclaredType);
// the second steers SQLite's affinity (INTEGER, REAL, TEXT).
struct JetType {
  std::string_view jetName;
  std::string_view declared;
  bool counter = false;
  bool sized = false;  // TEXT(n): the size is kept
};

// findJetType searches this table in order. For example, INTEGER declares "LONG INTEGER": the
// first word, LONG, is read back as ColumnKind::Long, and the second gives SQLite INTEGER
// affinity. Only the counter rows set counter, and only the text rows set sized.
constexpr JetType kJetTypes[] = {
    {"COUNTER", "INTEGER PRIMARY KEY AUTOINCREMENT", true},
    {"AUTOINCREMENT", "INTEGER PRIMARY KEY AUTOINCREMENT", true},
    {"IDENTITY", "INTEGER PRIMARY KEY AUTOINCREMENT", true},
    {"TEXT", "TEXT", false, true},
    {"VARCHAR", "TEXT", false, true},
    {"CHAR", "TEXT", false, true},
    {"CHARACTER", "TEXT", false, true},
    {"NVARCHAR", "TEXT", false, true},
    {"NCHAR", "TEXT", false, true},
    {"STRING", "TEXT", false, true},
    {"ALPHANUMERIC", "TEXT", false, true},
    {"MEMO", "MEMO TEXT"},
    {"LONGTEXT", "MEMO TEXT"},
    {"LONGCHAR", "MEMO TEXT"},
    {"NOTE", "MEMO TEXT"},
    {"NTEXT", "MEMO TEXT"},
    {"LONG", "LONG INTEGER"},
    {"INTEGER", "LONG INTEGER"},  // Jet's INTEGER is 32-bit
    {"INT", "LONG INTEGER"},
    {"INTEGER4", "LONG INTEGER"},
    {"SHORT", "SHORT INTEGER"},
    {"SMALLINT", "SHORT INTEGER"},
    {"INTEGER2", "SHORT INTEGER"},
    {"BYTE", "BYTE INTEGER"},
    {"TINYINT", "BYTE INTEGER"},
    {"INTEGER1", "BYTE INTEGER"},
    {"SINGLE", "SINGLE REAL"},
    {"REAL", "SINGLE REAL"},  // Jet's REAL is 4 bytes
    {"FLOAT4", "SINGLE REAL"},
    {"IEEESINGLE", "SINGLE REAL"},
    {"DOUBLE", "DOUBLE REAL"},
    {"FLOAT", "DOUBLE REAL"},
    {"FLOAT8", "DOUBLE REAL"},
    {"IEEEDOUBLE", "DOUBLE REAL"},
    {"NUMBER", "DOUBLE REAL"},
    {"NUMERIC", "DECIMAL REAL"},
    {"DECIMAL", "DECIMAL REAL"},
    {"DEC", "DECIMAL REAL"},
    {"CURRENCY", "CURRENCY REAL"},
    {"MONEY", "CURRENCY REAL"},
    {"DATETIME", "DATETIME TEXT"},
    {"DATE", "DATETIME TEXT"},
    {"TIME", "DATETIME TEXT"},
    {"TIMESTAMP", "DATETIME TEXT"},
    {"YESNO", "YESNO INTEGER"},
    {"BIT", "YESNO INTEGER"},
    {"LOGICAL", "YESNO INTEGER"},
    {"LOGICAL1", "YESNO INTEGER"},
    {"BOOLEAN", "YESNO INTEGER"},
    {"GUID", "GUID TEXT"},
};

// The Jet text size when TEXT is declared without one.
constexpr int kDefaultTextSize = 255;

// The deepest nesting of parentheses a statement may have. The till's own
// statements nest three or four levels; SQLite's parser gives up not far
// beyond this.
constexpr std::size_t kMaxNesting = 100;

// The search is a linear scan on the upper-cased word. It returns nullptr for an unknown type,
// which fieldDefinition reports as an error.
const JetType* findJetType(std::string_view word) {
  std::string u = upper(word);
  for (const auto& t : kJetTypes)
    if (t.jetName == u) return &t;
  return nullptr;
}

// Holds the statement's tokens and a parallel skip_ flag per token; skipped tokens and blanks are
// invisible to next() and prev(). end_ excludes a closing ";", and partner_ pairs the parentheses.
// run() fills out_ in a single pass, and on PostgreSQL the data-definition paths also collect
// statements into before_ and after_.
class Rewriter {
 public:
  Rewriter(std::vector<Token> tokens, Dialect dialect)
      : toks_(std::move(tokens)), skip_(toks_.size(), false), dialect_(dialect) {}

  Translation run() {
    // trimEnd must come first: pairParentheses sizes partner_ to end_, and every later scan stops
    // at end_.
    trimEnd();
    pairParentheses();
    std::size_t first = next(0, end_);
    if (first == end_) fail("The statement is empty.");
    const Token& head = toks_[first];
    std::string kw = head.kind == TokenKind::Word ? upper(head.value) : head.value;
    // A statement that opens with "(" is taken as a parenthesised SELECT. Only one that begins
    // with the word SELECT is searched for a single source.
    if (kw == "SELECT" || kw == "(") {
      out_.kind = StatementKind::Select;
      if (kw == "SELECT") findSingleSource(first);
      out_.sql = expr(0, end_, false);
      // The single source is kept only when exprInto recorded both the top-level SELECT and FROM
      // positions in the output text.
      if (out_.source && !(selectAt_ && fromAt_)) out_.source.reset();
      if (out_.source) {
        out_.source->selectListAt = *selectAt_;
        out_.source->fromAt = *fromAt_;
        out_.source->paramsInSelectList = paramsBeforeFrom_;
      }
    } else if (kw == "INSERT") {
      insert(first);
    } else if (kw == "UPDATE") {
      out_.kind = StatementKind::Update;
      // The target is the name after UPDATE, while the whole statement, target included, is still
      // rewritten by expr.
      out_.target = nameValue(expectName(next(first + 1, end_), "UPDATE"));
      out_.sql = expr(0, end_, false);
    } else if (kw == "DELETE") {
      deleteStatement(first);
    } else if (kw == "CREATE") {
      create(first);
    } else if (kw == "DROP") {
      drop(first);
    } else if (kw == "ALTER") {
      alter(first);
    } else if (kw == "TRANSFORM" || kw == "PARAMETERS") {
      fail(kw + " statements are not supported by this store.");
    } else {
      fail("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.");
    }
    return std::move(out_);
  }

 private:
  // A name quoted for the dialect. Unquoted names fold to lower case on
  // PostgreSQL, quoted ones keep theirs: names are written in lower case
  // there (ASCII letters), so that [ID], "ID" and ID all name one field, as in Jet.
  std::string qn(std::string_view name) const {
    // On SQLite the name keeps its case: [OrderID] becomes "OrderID". On PostgreSQL the same name
    // becomes "orderid".
    if (dialect_ != Dialect::Postgres) return quoteSqlName(name);
    std::string lower(name);
    for (auto& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return quoteSqlName(lower);
  }

  // Drops one closing ";" and what follows it; any other ";" is a second statement.
  void trimEnd() {
    // For example, in "SELECT 1;  " end_ stops at the ";", while "SELECT 1; SELECT 2" fails. A ";"
    // inside a text literal or brackets is part of that token, not a Symbol, so it is never
    // counted here.
    end_ = toks_.size();
    std::size_t last = end_;
    for (std::size_t i = 0; i < end_; ++i)
      if (toks_[i].kind != TokenKind::Space) last = i;
    if (last != end_ && isSymbol(toks_[last], ";")) end_ = last;
    for (std::size_t i = 0; i < end_; ++i)
      if (isSymbol(toks_[i], ";")) fail("Characters found after end of SQL statement.");
  }

  // Returns e when no significant token is left, which is why callers compare the result with e or
  // end_.
  std::size_t next(std::size_t i, std::size_t e) const {
    while (i < e && (toks_[i].kind == TokenKind::Space || skip_[i])) ++i;
    return i;
  }
  // The significant token before i, not before b; `b` itself... returns e-like npos as `npos`.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Returns npos when every token in [b, i) is a blank or skipped.
  std::size_t prev(std::size_t i, std::size_t b) const {
    while (i > b) {
      --i;
      if (toks_[i].kind != TokenKind::Space && !skip_[i]) return i;
    }
    return npos;
  }

  // Pairs every "(" with its ")" in one pass, so that finding the end of a
  // group costs nothing however deep it nests, and refuses nesting deeper
  // than kMaxNesting: the rewrite recurses once per level.
  void pairParentheses() {
    // Entries for tokens that are not parentheses stay npos.
    partner_.assign(end_, npos);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < end_; ++i) {
      if (isSymbol(toks_[i], "(")) {
        // The size of the stack is the current depth, so the 101st nested "(" is refused.
        if (open.size() == kMaxNesting)
          fail("Query is too complex: expressions are nested more than " + std::to_string(kMaxNesting) +
               " levels deep.");
        open.push_back(i);
      } else if (isSymbol(toks_[i], ")")) {
        if (open.empty()) fail("Extra ) in statement.");
        partner_[open.back()] = i;
        partner_[i] = open.back();
        open.pop_back();
      }
    }
    if (!open.empty()) fail("Missing ) in statement.");
  }

  // The pairing covers the whole statement, so a partner at or beyond e means the range [.., e)
  // cuts through the group.
  std::size_t matching(std::size_t open, std::size_t e) const {
    const std::size_t close = partner_[open];
    if (close >= e) fail("Missing ) in statement.");
    return close;
  }

  // The token after the group that `i` opens, or i + 1: scans of one level
  // step over nested groups instead of walking through them.
  std::size_t stepOver(std::size_t i) const { return isSymbol(toks_[i], "(") ? partner_[i] + 1 : i + 1; }

  // The check i >= end_ also catches next() finding nothing.
  std::size_t expectName(std::size_t i, std::string_view after) const {
    if (i >= end_ || !isName(toks_[i])) fail("Syntax error: a name is expected after " + std::string(after) + ".");
    return i;
  }
  // The decoded value: a bracketed name without its brackets.
  std::string nameValue(std::size_t i) const { return toks_[i].value; }
  std::string quotedName(std::size_t i) const { return qn(toks_[i].value); }

  std::size_t expectWord(std::size_t i, std::string_view word) const {
    if (i >= end_ || !isWord(toks_[i], word)) fail("Syntax error: " + std::string(word) + " expected.");
    return i;
  }

  // Token `token`'s value, inline or as the next parameter.
  void literal(std::string& out, std::size_t token, SqlValue value, const std::string& inlineText,
               bool inlineLiterals) {
    // paramTokens records which token each parameter came from, in the same order as params.
    if (inlineLiterals) {
      out += inlineText;
    } else {
      out += '?';
      out_.params.push_back(std::move(value));
      out_.paramTokens.push_back(token);
    }
  }

  // A whole number that fits std::int64_t binds as an integer, for example "42". "1.5", "1e3" and
  // integers too large for from_chars bind as doubles through strtod.
  void number(std::string& out, std::size_t token, bool inlineLiterals) {
    const std::string& text = toks_[token].value;
    SqlValue value;
    std::int64_t whole = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
    if (ec == std::errc() && ptr == text.data() + text.size())
      value = whole;
    else
      value = std::strtod(text.c_str(), nullptr);
    // An inlined number is written exactly as it was typed.
    literal(out, token, std::move(value), text, inlineLiterals);
  }

  // exprInto keeps one Frame for each open parenthesis level.
  struct Frame {
    bool orderGroup = false;  // inside ORDER BY / GROUP BY: numbers keep their meaning there
    bool from = false;        // inside a FROM list
    bool order = false;       // inside ORDER BY on PostgreSQL: each key gets Jet's place for Nulls
    bool desc = false;        // the present ORDER BY key is descending
  };

  // Jet sorts Nulls first in ascending order and last in descending order,
  // as SQLite does; PostgreSQL the other way round unless told.
  static void closeOrderKey(std::string& out, Frame& frame) {
    // For example, on PostgreSQL "ORDER BY a DESC, b" becomes "ORDER BY a DESC NULLS LAST , b
    // NULLS FIRST ".
    if (!frame.order) return;
    out += frame.desc ? " NULLS LAST " : " NULLS FIRST ";
    frame.desc = false;
  }

  // Rewrites tokens [b, e) into SQLite text.
  std::string expr(std::size_t b, std::size_t e, bool inlineLiterals) {
    std::string out;
    exprInto(out, b, e, inlineLiterals);
    return out;
  }

  // The same, appended to `out`: nested groups write into their caller's
  // text, so a statement is written once however deep it nests.
  void exprInto(std::string& out, std::size_t b, std::size_t e, bool inlineLiterals) {
    // exprDepth_ is 1 only in the outermost call, so only the top-level SELECT and FROM positions
    // are recorded, never a subquery's. The destructor restores the depth even when a Failure
    // unwinds the call.
    struct Depth {
      int& d;
      explicit Depth(int& v) : d(v) { ++d; }
      ~Depth() { --d; }
    } depth(exprDepth_);
    std::vector<Frame> frames{Frame{}};
    for (std::size_t i = b; i < e; ++i) {
      if (skip_[i]) continue;
      const Token& t = toks_[i];
      // Inside ORDER BY or GROUP BY, numbers are written inline, so ORDER BY 2 still names the
      // second column instead of binding a value.
      bool inl = inlineLiterals || frames.back().orderGroup;
      // joint is where this token's output begins; keepApart checks the seam there.
      const std::size_t joint = out.size();
      switch (t.kind) {
        case TokenKind::Space:
          out += t.text;
          break;
        case TokenKind::Bracketed:
          // external() consumes the tokens up to the sheet name, and the range is read from the
          // import table.
          if (isExternalSpec(t.value)) {
            i = external(i, e);
            out += std::string(dialect_ == Dialect::Postgres ? "pg_temp." : "temp.") + qn(kImportTable);
          } else {
            if (t.value.empty()) fail("Invalid bracketing of name '[]'.");
            out += qn(t.value);
          }
          break;
        case TokenKind::Bang: {
          // a!b is written as a.b, and both neighbours must be names.
          std::size_t p = prev(i, b), n = next(i + 1, e);
          if (p == npos || n >= e || !isName(toks_[p]) || !isName(toks_[n]))
            fail("Syntax error (missing operator) near '!'.");
          out += '.';
          break;
        }
        case TokenKind::Text:
          // The parameter carries the decoded text; the inline form quotes it again with
          // quoteSqlText.
          literal(out, i, t.value, quoteSqlText(t.value), inl);
          break;
        case TokenKind::Number:
          number(out, i, inl);
          break;
        case TokenKind::Date: {
          // The date passes on as ISO text, for example #10:15# becomes '1899-12-30 10:15:00'.
          auto iso = isoFromJetDate(t.value);
          if (!iso) fail("Syntax error in date in query expression '" + t.text + "'.");
          literal(out, i, *iso, quoteSqlText(*iso), inl);
          break;
        }
        case TokenKind::Word:
          // word() and symbol() may consume further tokens. They return the index of the last
          // token they used, and the loop's ++i moves past it.
          i = word(out, i, b, e, inlineLiterals, frames);
          break;
        case TokenKind::Symbol:
          i = symbol(out, i, b, e, inlineLiterals, frames);
          break;
      }
      keepApart(out, joint);
    }
    // More than one frame at the end means a "(" of this range never closed within it.
    if (frames.size() != 1) fail("Missing ) in statement.");
    closeOrderKey(out, frames.back());
  }

  // Jet has no comments: its x--y is x minus minus y, a/*b is a divided by
  // *b. Two tokens written side by side must not fuse into one of SQLite's
  // comment openers; a blank between them keeps them two tokens.
  static void keepApart(std::string& out, std::size_t joint) {
    if (joint == 0 || joint >= out.size()) return;
    const char before = out[joint - 1], after = out[joint];
    if ((before == '-' && after == '-') || (before == '/' && after == '*')) out.insert(joint, 1, ' ');
  }

  std::size_t word(std::string& out, std::size_t i, std::size_t b, std::size_t e, bool inl, std::vector<Frame>& frames) {
    const Token& t = toks_[i];
    std::string u = upper(t.value);
    // ISNULL(x) becomes ((x) IS NULL), and a second argument is refused. ISNULL not followed by
    // "(" falls through as a plain word.
    if (u == "ISNULL") {
      std::size_t open = next(i + 1, e);
      if (open < e && isSymbol(toks_[open], "(")) {
        std::size_t close = matching(open, e);
        if (hasTopLevelComma(open + 1, close)) fail("Wrong number of arguments used with function ISNULL.");
        out += "((";
        exprInto(out, open + 1, close, inl);
        out += ") IS NULL)";
        return close;
      }
    }
    // The constant is replaced only when it is followed by the end of the range or by a clause
    // keyword. "WHERE 0" becomes "WHERE FALSE" and "WHERE 1 ORDER BY x" becomes "WHERE TRUE ORDER
    // BY x", while "WHERE 1 = 1" is left as it is.
    if (dialect_ == Dialect::Postgres && u == "WHERE") {
      // WHERE 0 / WHERE 1 / WHERE True: Jet takes a number as a condition,
      // the server wants a truth value.
      const std::size_t n = next(i + 1, e);
      const std::size_t after = n < e ? next(n + 1, e) : e;
      const bool constant = n < e && (toks_[n].kind == TokenKind::Number || isWord(toks_[n], "TRUE") ||
                                      isWord(toks_[n], "FALSE"));
      if (constant && (after == e || isClauseKeyword(toks_[after]))) {
        const bool isFalse = isWord(toks_[n], "FALSE") ||
                             (toks_[n].kind == TokenKind::Number && std::strtod(toks_[n].value.c_str(), nullptr) == 0);
        out += t.text + (isFalse ? " FALSE" : " TRUE");
        frames.back() = Frame{};
        // Returning n makes the loop step past the constant, which has already been written.
        return n;
      }
    }
    if (u == "TRUE") {
      out += "(-1)";  // Jet's True is -1
    } else if (u == "FALSE") {
      out += "0";
    } else if (u == "MOD") {
      out += "%";
    } else if (u == "DISTINCTROW") {
      out += "DISTINCT";
    } else if (u == "TOP") {
      fail("SELECT TOP is not supported by this store.");
    } else {
      // ORDER and GROUP open a key list only when BY follows them. The order flag, which adds
      // Nulls placement, is set only for ORDER on PostgreSQL.
      if (u == "ORDER" || u == "GROUP") {
        closeOrderKey(out, frames.back());
        std::size_t n = next(i + 1, e);
        if (n < e && isWord(toks_[n], "BY"))
          frames.back() = Frame{true, false, u == "ORDER" && dialect_ == Dialect::Postgres};
      } else if (u == "DESC") {
        // DESC is remembered only inside an ORDER BY on PostgreSQL; elsewhere it just passes
        // through.
        frames.back().desc = frames.back().order;
      } else if (u == "FROM") {
        closeOrderKey(out, frames.back());
        frames.back() = Frame{false, true};
        // fromAt_ is the output offset where FROM begins, and paramsBeforeFrom_ is the number of
        // parameters the select list emitted.
        if (exprDepth_ == 1 && frames.size() == 1 && !fromAt_) {
          fromAt_ = out.size();
          paramsBeforeFrom_ = out_.params.size();
        }
      } else if (u == "SELECT" || u == "WHERE" || u == "HAVING" || u == "UNION" || u == "LIMIT") {
        closeOrderKey(out, frames.back());
        frames.back() = Frame{};
      }
      out += t.text;
      // selectAt_ is the output offset just past the word SELECT.
      if (u == "SELECT" && exprDepth_ == 1 && frames.size() == 1 && !selectAt_) selectAt_ = out.size();
    }
    return i;
  }

  // SELECT [list] FROM name [[AS] alias] [WHERE ...] [ORDER BY ...], with no
  // DISTINCT, GROUP BY, HAVING, UNION or join at the top level.
  void findSingleSource(std::size_t select) {
    // Leaves out_.source unset on every early return. A source is set only for SELECT [list] FROM
    // one name [alias] followed by nothing, WHERE or ORDER.
    std::size_t afterSelect = next(select + 1, end_);
    if (afterSelect < end_ && (isWord(toks_[afterSelect], "DISTINCT") || isWord(toks_[afterSelect], "DISTINCTROW")))
      return;
    int depth = 0;
    std::size_t from = end_;
    // The depth count restricts every test below to tokens outside parentheses.
    for (std::size_t i = select; i < end_; ++i) {
      if (isSymbol(toks_[i], "(")) ++depth;
      if (isSymbol(toks_[i], ")")) --depth;
      if (depth != 0) continue;
      for (auto w : {"GROUP", "HAVING", "UNION", "JOIN"})
        if (isWord(toks_[i], w)) return;
      if (from == end_ && isWord(toks_[i], "FROM")) from = i;
      // An aggregate in the select list folds the rows into one that no key names.
      static constexpr std::string_view kAggregates[] = {"MAX", "MIN", "SUM", "COUNT", "AVG", "FIRST", "LAST",
                                                         "STDEV", "STDEVP", "VAR", "VARP"};
      // Aggregates are looked for only before FROM, as a name followed by "(".
      if (from == end_ && toks_[i].kind == TokenKind::Word) {
        std::size_t open = next(i + 1, end_);
        std::string u = upper(toks_[i].value);
        for (auto a : kAggregates)
          if (u == a && open < end_ && isSymbol(toks_[open], "(")) return;
      }
    }
    std::size_t name = next(from + 1, end_);
    if (name >= end_ || !isName(toks_[name]) || isExternalSpec(toks_[name].value)) return;
    SingleSource source{toks_[name].value, toks_[name].value, 0, 0, 0};
    std::size_t after = next(name + 1, end_);
    if (after < end_ && isWord(toks_[after], "AS")) after = next(after + 1, end_);
    if (after < end_ && isName(toks_[after])) {
      source.alias = toks_[after].value;
      after = next(after + 1, end_);
    }
    // Anything else after the name or alias, such as ", b", leaves no single source.
    if (after < end_ && !(isWord(toks_[after], "WHERE") || isWord(toks_[after], "ORDER"))) return;
    out_.source = std::move(source);
  }

  std::size_t symbol(std::string& out, std::size_t i, std::size_t b, std::size_t e, bool inl, std::vector<Frame>& frames) {
    const std::string& s = toks_[i].value;
    // A "(" right after FROM, JOIN or a FROM-list comma that opens a SELECT is a derived table.
    // Any other "(" starts a new frame.
    if (s == "(") {
      if (startsDerivedTable(i, b, e, frames.back())) return derivedTable(out, i, e, inl);
      frames.push_back(Frame{});
      out += '(';
    } else if (s == ")") {
      // A ")" with only the base frame open has no "(" within this range.
      if (frames.size() == 1) fail("Extra ) in statement.");
      closeOrderKey(out, frames.back());
      frames.pop_back();
      out += ')';
    } else if (s == "," && frames.back().order) {
      closeOrderKey(out, frames.back());
      out += ',';
    } else if (s == "&") {
      // Jet's "&" concatenates and is written as "||".
      out += "||";
    } else if (s == "\\") {
      fail("Integer division (\\) is not supported by this store.");
    } else if (s == "?") {
      fail("Parameters (?) are not supported: the statement must hold its values.");
    } else if (s == ":" || s == "!=") {
      fail("Syntax error near '" + s + "'.");
    } else {
      out += toks_[i].text;
    }
    return i;
  }

  // stepOver skips nested groups, so ISNULL(f(a, b)) has no top-level comma.
  bool hasTopLevelComma(std::size_t b, std::size_t e) const {
    for (std::size_t i = b; i < e; i = stepOver(i))
      if (isSymbol(toks_[i], ",")) return true;
    return false;
  }

  // "(" right after FROM, JOIN or a comma of a FROM list, opening a SELECT.
  bool startsDerivedTable(std::size_t i, std::size_t b, std::size_t e, const Frame& frame) const {
    std::size_t p = prev(i, b);
    if (p == npos) return false;
    bool afterFrom = isWord(toks_[p], "FROM") || isWord(toks_[p], "JOIN") || (isSymbol(toks_[p], ",") && frame.from);
    std::size_t n = next(i + 1, e);
    return afterFrom && n < e && isWord(toks_[n], "SELECT");
  }

  // When the group has no alias, one is added: "FROM (SELECT * FROM t)" gets AS "t", so t.c
  // outside still resolves.
  std::size_t derivedTable(std::string& out, std::size_t open, std::size_t e, bool inl) {
    std::size_t close = matching(open, e);
    out += '(';
    exprInto(out, open + 1, close, inl);
    out += ')';
    std::size_t after = next(close + 1, e);
    bool hasAlias = after < e && (isWord(toks_[after], "AS") || isName(toks_[after]));
    if (!hasAlias) out += " AS " + qn(derivedAlias(open + 1, close));
    return close;
  }

  // The name a derived table answers to: the one source of its own FROM, so
  // that t.c outside still reaches column c; derivedN when there is no single one.
  std::string derivedAlias(std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; i = stepOver(i)) {
      if (!isWord(toks_[i], "FROM")) continue;
      std::size_t name = next(i + 1, e);
      if (name >= e || !isName(toks_[name])) break;
      std::size_t after = next(name + 1, e);
      if (after >= e || isClauseKeyword(toks_[after])) return toks_[name].value;
      if (isWord(toks_[after], "AS")) after = next(after + 1, e);
      if (after < e && isName(toks_[after])) {
        std::size_t then = next(after + 1, e);
        if (then >= e || isClauseKeyword(toks_[then])) return toks_[after].value;
      }
      break;
    }
    return "derived" + std::to_string(++derivedCount_);
  }

  // A bracketed name counts as a worksheet source when it starts with "EXCEL " or holds
  // ";DATABASE=".
  static bool isExternalSpec(const std::string& name) {
    std::string u = upper(name);
    return u.starts_with("EXCEL ") || u.find(";DATABASE=") != std::string::npos;
  }

  // [Excel 8.0;Database=...;HDR=YES].[sheet$B7:J12]: returns the index of the second name.
  std::size_t external(std::size_t i, std::size_t e) {
    // Only one worksheet source is allowed per statement, because out_.external holds one range.
    if (out_.external) fail("A statement may read one worksheet range only.");
    ExternalRange range;
    std::string spec = toks_[i].value;
    std::size_t start = 0;
    // Splits the spec at each ";"; the last part runs to the end.
    while (start <= spec.size()) {
      std::size_t semi = spec.find(';', start);
      std::string part = spec.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      std::size_t eq = part.find('=');
      if (eq != std::string::npos) {
        std::string key = upper(part.substr(0, eq));
        std::string value = part.substr(eq + 1);
        if (key == "DATABASE") {
          for (auto& c : value)
            if (c == '\\') c = '/';
          range.database = value;
        } else if (key == "HDR") {
          // Any HDR value other than NO means the first row holds headers.
          range.header = upper(value) != "NO";
        }
      } else if (!part.empty() && !upper(part).starts_with("EXCEL")) {
        fail("Could not find installable ISAM for '" + part + "'.");
      }
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    if (range.database.empty()) fail("The worksheet source names no Database: [" + spec + "].");
    std::size_t dot = next(i + 1, e);
    std::size_t sheet = dot < e ? next(dot + 1, e) : e;
    if (dot >= e || !isSymbol(toks_[dot], ".") || sheet >= e || toks_[sheet].kind != TokenKind::Bracketed)
      fail("The worksheet source must be followed by .[sheet$range].");
    const std::string& where = toks_[sheet].value;
    // For example, "Sheet1$B7:J12" gives sheet Sheet1 and range B7:J12. With no "$", the range
    // stays empty.
    std::size_t dollar = where.find('$');
    range.sheet = where.substr(0, dollar);
    if (dollar != std::string::npos) range.range = where.substr(dollar + 1);
    if (range.sheet.empty()) fail("The worksheet source names no sheet: [" + where + "].");
    out_.external = std::move(range);
    return sheet;
  }

  void insert(std::size_t first) {
    out_.kind = StatementKind::Insert;
    std::size_t into = expectWord(next(first + 1, end_), "INTO");
    std::size_t target = expectName(next(into + 1, end_), "INSERT INTO");
    out_.target = nameValue(target);
    out_.sql = expr(0, end_, false);
    // INSERT INTO t SELECT * FROM <worksheet range> [nothing else]: matched by name.
    std::size_t sel = next(target + 1, end_);
    // appendByName is set only for INSERT INTO t SELECT * FROM [spec].[sheet] with nothing after
    // the sheet.
    if (out_.external && sel < end_ && isWord(toks_[sel], "SELECT")) {
      std::size_t star = next(sel + 1, end_);
      std::size_t from = next(star + 1, end_);
      std::size_t src = next(from + 1, end_);
      if (star < end_ && isSymbol(toks_[star], "*") && from < end_ && isWord(toks_[from], "FROM") && src < end_ &&
          toks_[src].kind == TokenKind::Bracketed) {
        std::size_t dot = next(src + 1, end_);
        std::size_t sheet = next(dot + 1, end_);
        out_.appendByName = next(sheet + 1, end_) == end_;
      }
    }
  }

  // DELETE * FROM t, DELETE t.* FROM t, DELETE FROM t.
  void deleteStatement(std::size_t first) {
    // Tokens between DELETE and FROM, such as "*" or "t.*", are skipped, and a blank is added
    // before FROM so the two words stay apart. For example, "DELETE * FROM t" is written as
    // "DELETE FROM t".
    out_.kind = StatementKind::Delete;
    std::size_t from = next(first + 1, end_);
    while (from < end_ && !isWord(toks_[from], "FROM")) from = next(from + 1, end_);
    expectWord(from, "FROM");
    if (next(first + 1, end_) != from) {
      for (std::size_t i = first + 1; i < from; ++i) skip_[i] = true;
      toks_[from].text = " " + toks_[from].text;
    }
    out_.target = nameValue(expectName(next(from + 1, end_), "DELETE FROM"));
    out_.sql = expr(0, end_, false);
  }

  void create(std::size_t first) {
    std::size_t what = next(first + 1, end_);
    if (what >= end_) fail("Syntax error in CREATE statement.");
    std::string kw = upper(toks_[what].value);
    if (kw == "TABLE") {
      createTable(what);
    } else if (kw == "UNIQUE" || kw == "INDEX") {
      createIndex(first, what);
    } else if (kw == "VIEW" || kw == "PROCEDURE" || kw == "PROC") {
      // PROCEDURE and PROC are passed to createView as a procedure.
      createView(what, kw != "VIEW");
    } else {
      fail("Syntax error in CREATE statement: TABLE, INDEX, VIEW or PROCEDURE expected.");
    }
  }

  void createTable(std::size_t tableWord) {
    out_.kind = StatementKind::CreateTable;
    std::size_t name = expectName(next(tableWord + 1, end_), "CREATE TABLE");
    std::size_t open = next(name + 1, end_);
    if (open >= end_ || !isSymbol(toks_[open], "(")) fail("Syntax error in CREATE TABLE statement: ( expected.");
    std::size_t close = matching(open, end_);
    // Nothing may follow the closing ")" of the field list.
    if (next(close + 1, end_) != end_) fail("Syntax error in CREATE TABLE statement after ).");
    std::string sql = "CREATE TABLE " + quotedName(name) + " (";
    bool firstDef = true;
    forEachListItem(open + 1, close, [&](std::size_t b, std::size_t e) {
      sql += firstDef ? "" : ", ";
      firstDef = false;
      sql += definition(b, e, nameValue(name));
    });
    // On PostgreSQL, before_ and after_ hold the sequence, comment and trigger statements that
    // postgresField collected; on SQLite both are empty.
    out_.sql = before_ + sql + ")" + after_;
  }

  template <typename Fn>
  void forEachListItem(std::size_t b, std::size_t e, Fn fn) {
    int depth = 0;
    std::size_t start = b;
    for (std::size_t i = b; i <= e; ++i) {
      if (i < e && isSymbol(toks_[i], "(")) ++depth;
      if (i < e && isSymbol(toks_[i], ")")) --depth;
      if (i == e || (depth == 0 && isSymbol(toks_[i], ","))) {
        if (next(start, i) == i) fail("Syntax error in field definition: an empty entry.");
        fn(start, i);
        start = i + 1;
      }
    }
  }

  // One entry of a CREATE TABLE list: a table constraint or a field.
  std::string definition(std::size_t b, std::size_t e, const std::string& table) {
    // A table constraint is rewritten as written, with its names quoted and literals inline.
    std::size_t first = next(b, e);
    static constexpr std::string_view kConstraintWords[] = {"CONSTRAINT", "PRIMARY", "UNIQUE", "FOREIGN", "CHECK"};
    for (auto w : kConstraintWords)
      if (isWord(toks_[first], w)) return trim(expr(first, e, true));
    return fieldDefinition(first, e, table);
  }

  // For example, on SQLite "Name TEXT(50) WITH COMP NOT NULL" becomes "Name" TEXT(50) NOT NULL,
  // followed by the text collation rule and a check that length("Name") <= 50.
  std::string fieldDefinition(std::size_t first, std::size_t e, const std::string& table) {
    if (!isName(toks_[first])) fail("Syntax error in field definition.");
    std::size_t typeAt = next(first + 1, e);
    if (typeAt >= e || toks_[typeAt].kind != TokenKind::Word)
      fail("Syntax error in field definition: field '" + toks_[first].value + "' has no type.");
    const JetType* type = findJetType(toks_[typeAt].value);
    if (!type) fail("Syntax error in field definition: unknown field type '" + toks_[typeAt].value + "'.");
    std::size_t rest = typeAt + 1;
    std::string size;
    std::size_t open = next(rest, e);
    if (open < e && isSymbol(toks_[open], "(")) {
      std::size_t close = matching(open, e);
      std::size_t n = next(open + 1, close);
      // A size is kept only for sized types, so DOUBLE(8) loses its number. TEXT without a size
      // gets kDefaultTextSize.
      if (type->sized && n < close && toks_[n].kind == TokenKind::Number) size = toks_[n].value;
      rest = close + 1;
    }
    std::string declared(type->declared);
    if (type->sized) declared += "(" + (size.empty() ? std::to_string(kDefaultTextSize) : size) + ")";
    skipFieldOptions(rest, e, type->counter);
    // Data definition takes no parameters, so defaults and checks are written inline.
    std::string options = trim(expr(rest, e, true));
    // TEXT, MEMO TEXT and GUID TEXT read as Text; DATETIME TEXT reads as Date.
    const bool isText = columnKindOfDeclaredType(declared) == ColumnKind::Text;
    if (dialect_ == Dialect::Postgres) return postgresField(table, toks_[first].value, *type, declared, options, isText);
    std::string text;
    if (isText) text = textFieldRules(toks_[first].value, textSizeOfDeclaredType(declared));
    return quotedName(first) + " " + declared + (options.empty() ? "" : " " + options) + text;
  }

  // A field on PostgreSQL: the server's type for the Jet type, the Jet type
  // kept as the column's comment (the store reads the field's kind back from
  // it), text as citext (compared without regard to case) with the size
  // rule. A counter draws from a sequence of its own and, as Jet's, takes a
  // value given to it, the sequence then continuing after it.
  std::string postgresField(const std::string& table, const std::string& field, const JetType& type,
                            const std::string& declared, const std::string& options, bool isText) {
    // Every PostgreSQL field gets a column comment that holds its declared type.
    const std::string column = qn(field);
    const std::string qualified = qn(table) + "." + column;
    after_ += "; COMMENT ON COLUMN " + qualified + " IS " + quoteSqlText(declared);
    std::string serverType;
    // The sequence is named table$field and is created before the table. A row with a Null counter
    // takes nextval. A given value at or above the next value moves the sequence to it: with last
    // value 5 already used, inserting 10 makes the next row 11, while inserting 3 leaves the
    // sequence unchanged.
    if (type.counter) {
      const std::string sequence = qn(table + "$" + field);
      const std::string sequenceText = quoteSqlText(sequence);
      before_ += "CREATE SEQUENCE " + sequence + "; ";
      after_ += "; ALTER SEQUENCE " + sequence + " OWNED BY " + qualified + "; CREATE FUNCTION " + sequence +
                "() RETURNS trigger LANGUAGE plpgsql AS $counter$ BEGIN IF NEW." + column +
                " IS NULL THEN NEW." + column + " := nextval(" + sequenceText + "); ELSIF NEW." + column +
                " >= (SELECT CASE WHEN is_called THEN last_value + 1 ELSE last_value END FROM " + sequence +
                ") THEN PERFORM setval(" + sequenceText + ", NEW." + column +
                "); END IF; RETURN NEW; END $counter$; CREATE TRIGGER " + sequence + " BEFORE INSERT ON " +
                qn(table) + " FOR EACH ROW EXECUTE FUNCTION " + sequence + "()";
      return column + " integer NOT NULL DEFAULT nextval(" + sequenceText + ") PRIMARY KEY" +
             (options.empty() ? "" : " " + options);
    }
    // affinity is the second word of the declared type, for example INTEGER for SHORT INTEGER.
    const std::string_view affinity = type.declared.substr(type.declared.find(' ') + 1);
    // LONG becomes integer; the other INTEGER-affinity types, SHORT, BYTE and YESNO, become
    // smallint; SINGLE becomes real; DOUBLE, DECIMAL and CURRENCY fall through to double
    // precision.
    if (isText) serverType = "citext";
    else if (declared.starts_with("DATETIME")) serverType = "timestamp(0)";
    else if (declared.starts_with("LONG")) serverType = "integer";
    else if (affinity == "INTEGER") serverType = "smallint";
    else if (declared.starts_with("SINGLE")) serverType = "real";
    else serverType = "double precision";
    return column + " " + serverType + (options.empty() ? "" : " " + options) +
           (isText ? fieldSizeRule(field, textSizeOfDeclaredType(declared)) : std::string());
  }

  // Jet options SQLite has no use for: WITH COMPRESSION / WITH COMP; and, on a
  // counter (already the primary key), its own [CONSTRAINT x] PRIMARY KEY.
  void skipFieldOptions(std::size_t b, std::size_t e, bool counter) {
    // Marks tokens in skip_, so the expr call that follows leaves them out.
    for (std::size_t i = next(b, e); i < e; i = next(i + 1, e)) {
      if (isWord(toks_[i], "WITH")) {
        std::size_t n = next(i + 1, e);
        if (n < e && (isWord(toks_[n], "COMPRESSION") || isWord(toks_[n], "COMP"))) {
          skip_[i] = skip_[n] = true;
          i = n;
        }
      } else if (counter && isWord(toks_[i], "CONSTRAINT")) {
        std::size_t name = next(i + 1, e), primary = next(name + 1, e);
        // Only CONSTRAINT and its name are skipped here. The loop then reaches PRIMARY, and the
        // branch below skips PRIMARY KEY.
        if (primary < e && isWord(toks_[primary], "PRIMARY")) skip_[i] = skip_[name] = true;
      } else if (counter && isWord(toks_[i], "PRIMARY")) {
        std::size_t key = next(i + 1, e);
        skip_[i] = true;
        if (key < e && isWord(toks_[key], "KEY")) skip_[key] = true;
      }
    }
  }

  static std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e + 1 - b);
  }

  // Index names are made per table, for example ix on Orders becomes Orders$ix. DROP INDEX builds
  // the same name.
  static std::string indexName(const std::string& table, const std::string& index) { return table + "$" + index; }

  // CREATE [UNIQUE] INDEX i ON t (fields) [WITH PRIMARY | DISALLOW NULL | IGNORE NULL]
  void createIndex(std::size_t first, std::size_t what) {
    out_.kind = StatementKind::CreateIndex;
    bool unique = isWord(toks_[what], "UNIQUE");
    std::size_t indexWord = unique ? expectWord(next(what + 1, end_), "INDEX") : what;
    std::size_t name = expectName(next(indexWord + 1, end_), "CREATE INDEX");
    std::size_t on = expectWord(next(name + 1, end_), "ON");
    std::size_t table = expectName(next(on + 1, end_), "ON");
    std::size_t open = next(table + 1, end_);
    if (open >= end_ || !isSymbol(toks_[open], "(")) fail("Syntax error in CREATE INDEX statement: ( expected.");
    std::size_t close = matching(open, end_);
    std::size_t with = next(close + 1, end_);
    if (with < end_) {
      expectWord(with, "WITH");
      std::size_t option = next(with + 1, end_);
      // WITH PRIMARY makes the index unique. DISALLOW and IGNORE are accepted but not written, and
      // only the option's first word is checked.
      if (option < end_ && isWord(toks_[option], "PRIMARY")) unique = true;
      else if (option >= end_ || !(isWord(toks_[option], "DISALLOW") || isWord(toks_[option], "IGNORE")))
        fail("Syntax error in CREATE INDEX statement: unknown WITH option.");
    }
    // The field list is written inline, so sort words such as DESC pass through.
    out_.sql = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
               qn(indexName(nameValue(table), nameValue(name))) + " ON " + quotedName(table) + " (" +
               expr(open + 1, close, true) + ")";
  }

  // CREATE VIEW v AS SELECT ..., CREATE PROCEDURE p AS SELECT ...: a saved query.
  void createView(std::size_t what, bool procedure) {
    out_.kind = StatementKind::CreateView;
    std::size_t name = expectName(next(what + 1, end_), "CREATE VIEW");
    std::size_t as = next(name + 1, end_);
    // A "(" after a procedure's name opens a parameter list, which is refused.
    if (procedure && as < end_ && isSymbol(toks_[as], "("))
      fail("Procedures with parameters are not supported by this store.");
    expectWord(as, "AS");
    std::size_t body = next(as + 1, end_);
    if (body >= end_ || !(isWord(toks_[body], "SELECT") || isSymbol(toks_[body], "(")))
      fail("Only a SELECT can be saved as a query.");
    // A view cannot hold bound parameters, so its body is written with literals inline.
    out_.sql = "CREATE VIEW " + quotedName(name) + " AS " + expr(body, end_, true);
  }

  void drop(std::size_t first) {
    out_.kind = StatementKind::Drop;
    std::size_t what = next(first + 1, end_);
    if (what >= end_) fail("Syntax error in DROP statement.");
    std::string kw = upper(toks_[what].value);
    // A name is required before the kind is checked, so "DROP FOO x" fails at the last branch.
    std::size_t name = expectName(next(what + 1, end_), "DROP " + kw);
    std::size_t after = next(name + 1, end_);
    if (kw == "INDEX") {
      expectWord(after, "ON");
      std::size_t table = expectName(next(after + 1, end_), "ON");
      if (next(table + 1, end_) != end_) fail("Syntax error in DROP INDEX statement.");
      out_.sql = "DROP INDEX " + qn(indexName(nameValue(table), nameValue(name)));
      return;
    }
    if (after != end_) fail("Syntax error in DROP statement.");
    if (kw == "TABLE")
      out_.sql = "DROP TABLE " + quotedName(name);
    else if (kw == "VIEW" || kw == "PROCEDURE" || kw == "PROC")
      out_.sql = "DROP VIEW " + quotedName(name);
    else
      fail("Syntax error in DROP statement: TABLE, INDEX, VIEW or PROCEDURE expected.");
  }

  // ALTER TABLE t ADD [COLUMN] field type ... | DROP [COLUMN] field
  void alter(std::size_t first) {
    out_.kind = StatementKind::AlterTable;
    std::size_t tableWord = expectWord(next(first + 1, end_), "TABLE");
    std::size_t table = expectName(next(tableWord + 1, end_), "ALTER TABLE");
    std::size_t action = next(table + 1, end_);
    std::size_t field = action < end_ ? next(action + 1, end_) : end_;
    if (field < end_ && isWord(toks_[field], "COLUMN")) field = next(field + 1, end_);
    // ADD CONSTRAINT, a missing field and any other action all reach the final failure.
    if (action < end_ && isWord(toks_[action], "ADD") && field < end_ && !isWord(toks_[field], "CONSTRAINT")) {
      // fieldDefinition fills before_ and after_ on PostgreSQL, so it must be called before they
      // are read. The concatenation's evaluation order is unspecified, which is why this order
      // matters.
      out_.sql = before_ + "ALTER TABLE " + quotedName(table) + " ADD COLUMN " +
                 trim(fieldDefinition(field, end_, nameValue(table))) + after_;
    } else if (action < end_ && isWord(toks_[action], "DROP") && field < end_ && isName(toks_[field]) &&
               next(field + 1, end_) == end_) {
      out_.sql = "ALTER TABLE " + quotedName(table) + " DROP COLUMN " + quotedName(field);
    } else {
      fail("ALTER TABLE supports ADD [COLUMN] and DROP [COLUMN] only.");
    }
  }

  std::vector<Token> toks_;
  // skip_ runs parallel to toks_; a true entry drops that token from the output.
  std::vector<bool> skip_;
  // end_ is one past the last token rewritten; a closing ";" lies outside it.
  std::size_t end_ = 0;
  std::vector<std::size_t> partner_;  // for each parenthesis, the index of its partner
  int derivedCount_ = 0;
  // exprDepth_ is the current nesting of exprInto calls; 1 means the outermost.
  int exprDepth_ = 0;
  // These are output offsets recorded by word() for the top-level SELECT and FROM.
  std::optional<std::size_t> selectAt_, fromAt_;
  std::size_t paramsBeforeFrom_ = 0;
  Translation out_;
  Dialect dialect_;
  // Data definition on PostgreSQL: statements that go before and after the
  // one translated (sequences, comments, triggers), each joined with "; ".
  std::string before_, after_;
};

// Splits "a<sep>b<sep>c" of digits into numbers; false on anything else.
bool splitNumbers(std::string_view text, std::string_view seps, std::vector<int>& out, std::vector<int>& widths) {
  // For example, "12/13/2026" with separators "-/" gives numbers {12, 13, 2026} and widths {2, 2,
  // 4}. An empty group, as in "12//2026", or a trailing separator makes it return false. Groups
  // above 1000000 are refused before int can overflow.
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      if (value > 1000000) return false;
      ++i;
    }
    if (i == start) return false;
    out.push_back(value);
    widths.push_back(static_cast<int>(i - start));
    if (i == text.size()) return true;
    if (seps.find(text[i]) == std::string_view::npos) return false;
    ++i;
  }
}

// Two-digit years as Jet reads them: 00-29 in this century, 30-99 in the last.
constexpr int kTwoDigitYearPivot = 30;

// The width of the first group decides the order: three or more digits mean year first, otherwise
// month, day, year.
bool parseDatePart(std::string_view text, int& y, int& m, int& d) {
  std::vector<int> n, w;
  if (!splitNumbers(text, "-/", n, w) || n.size() != 3) return false;
  if (w[0] >= 3) {  // year first: 2026-12-13
    y = n[0], m = n[1], d = n[2];
  } else {  // month first, as Jet reads #12/13/2026#
    m = n[0], d = n[1], y = n[2];
    // Only a year written with one or two digits is shifted: 29 becomes 2029 and 30 becomes 1930.
    if (w[2] <= 2) y += y < kTwoDigitYearPivot ? 2000 : 1900;
  }
  // The month is checked before daysInMonth is called, so the call always gets 1 to 12. A February
  // 29 in a year that is not a leap year is refused.
  return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

// For example, "1:30 PM" gives 13:30:00, "12 AM" gives hour 0 and "12 PM" gives hour 12. A bare
// hour such as "13" is refused.
bool parseTimePart(std::string_view text, int& h, int& mi, int& s) {
  std::string t(text);
  std::string u = upper(t);
  int shift = -1;  // -1 no AM/PM, 0 AM, 12 PM
  for (auto [suffix, value] : {std::pair{"AM", 0}, std::pair{"PM", 12}}) {
    if (u.size() >= 2 && u.ends_with(suffix)) {
      shift = value;
      t = t.substr(0, t.size() - 2);
      while (!t.empty() && t.back() == ' ') t.pop_back();
    }
  }
  std::vector<int> n, w;
  // An hour alone is accepted only with AM or PM.
  if (!splitNumbers(t, ":", n, w) || n.size() > 3 || (n.size() == 1 && shift < 0)) return false;
  h = n[0], mi = n.size() > 1 ? n[1] : 0, s = n.size() > 2 ? n[2] : 0;
  if (shift >= 0) {
    if (h < 1 || h > 12) return false;
    h = h % 12 + shift;
  }
  return h < 24 && mi < 60 && s < 60;
}

}  // namespace

// A year divisible by 100 is a leap year only when it is also divisible by 400, so 1900 has 28
// days in February and 2000 has 29.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<std::string> isoFromJetDate(std::string_view literal) {
  std::string_view text = literal;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // The Jet day zero: a time alone is a time on 1899-12-30.
  int y = 1899, m = 12, d = 30, h = 0, mi = 0, s = 0;
  std::size_t blank = text.find(' ');
  std::string_view first = text.substr(0, blank);
  // Text whose first word holds no "-" or "/" is read as a time alone on Jet's day zero.
  bool timeOnly = first.find_first_of("-/") == std::string_view::npos;
  if (timeOnly) {
    if (!parseTimePart(text, h, mi, s)) return std::nullopt;
  } else {
    if (!parseDatePart(first, y, m, d)) return std::nullopt;
    if (blank != std::string_view::npos) {
      std::string_view rest = text.substr(blank + 1);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      if (!parseTimePart(rest, h, mi, s)) return std::nullopt;
    }
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, s);
  return std::string(buf);
}

// For example, "TEXT(50)" gives 50. "MEMO TEXT", "TEXT(0)" and "TEXT(5x)" give no value.
std::optional<int> textSizeOfDeclaredType(std::string_view declaredType) {
  const std::size_t open = declaredType.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  int size = 0;
  const char* begin = declaredType.data() + open + 1;
  const char* end = declaredType.data() + declaredType.size();
  auto [ptr, ec] = std::from_chars(begin, end, size);
  if (ec != std::errc() || ptr == end || *ptr != ')' || size <= 0) return std::nullopt;
  return size;
}

std::string fieldSizeConstraintName(std::string_view field) { return std::string(kFieldSizePrefix) + std::string(field); }

// With no size there is no rule; otherwise the named CHECK limits length(field) to the size.
std::string fieldSizeRule(std::string_view field, std::optional<int> size) {
  if (!size) return {};
  return " CONSTRAINT " + quoteSqlName(fieldSizeConstraintName(field)) + " CHECK (length(" + quoteSqlName(field) +
         ") <= " + std::to_string(*size) + ")";
}

std::string textFieldRules(std::string_view field, std::optional<int> size) {
  return kTextCollationRule + fieldSizeRule(field, size);
}

// Each quote inside is doubled, so it's becomes 'it''s'.
std::string quoteSqlText(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Each double quote inside the name is doubled.
std::string quoteSqlName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Only the first word, up to a blank or "(", is compared with the table, so "TEXT(50)" matches
// TEXT. An empty type is Untyped.
ColumnKind columnKindOfDeclaredType(std::string_view declaredType) {
  // Asked for every column of every recordset opened: the first word is
  // matched in place, and only an unknown type is copied for the affinity rules.
  std::size_t end = 0;
  while (end < declaredType.size() && declaredType[end] != ' ' && declaredType[end] != '(') ++end;
  const std::string_view first = declaredType.substr(0, end);
  if (first.empty()) return ColumnKind::Untyped;
  struct Entry {
    std::string_view word;
    ColumnKind kind;
  };
  static constexpr Entry kKinds[] = {
      {"YESNO", ColumnKind::Boolean},    {"BIT", ColumnKind::Boolean},      {"BOOLEAN", ColumnKind::Boolean},
      {"LOGICAL", ColumnKind::Boolean},  {"SHORT", ColumnKind::Integer},    {"SMALLINT", ColumnKind::Integer},
      {"BYTE", ColumnKind::Integer},     {"TINYINT", ColumnKind::Integer},  {"LONG", ColumnKind::Long},
      {"INTEGER", ColumnKind::Long},     {"INT", ColumnKind::Long},         {"COUNTER", ColumnKind::Long},
      {"SINGLE", ColumnKind::Single},    {"FLOAT4", ColumnKind::Single},    {"DOUBLE", ColumnKind::Double},
      {"FLOAT", ColumnKind::Double},     {"REAL", ColumnKind::Double},      {"NUMBER", ColumnKind::Double},
      {"NUMERIC", ColumnKind::Double},   {"DECIMAL", ColumnKind::Double},   {"CURRENCY", ColumnKind::Double},
      {"MONEY", ColumnKind::Double},     {"DATETIME", ColumnKind::Date},    {"DATE", ColumnKind::Date},
      {"TIME", ColumnKind::Date},        {"TIMESTAMP", ColumnKind::Date},   {"TEXT", ColumnKind::Text},
      {"MEMO", ColumnKind::Text},        {"VARCHAR", ColumnKind::Text},     {"CHAR", ColumnKind::Text},
      {"GUID", ColumnKind::Text},        {"CLOB", ColumnKind::Text},
  };
  for (const auto& e : kKinds)
    if (namesEqual(e.word, first)) return e.kind;
  // Anything else by SQLite's own affinity rules.
  const std::string u = upper(declaredType);
  // For example, BIGINT reads as Long, NVARCHAR2 as Text and BLOB as Untyped.
  if (u.find("INT") != std::string::npos) return ColumnKind::Long;
  if (u.find("CHAR") != std::string::npos || u.find("CLOB") != std::string::npos || u.find("TEXT") != std::string::npos)
    return ColumnKind::Text;
  if (u.find("REAL") != std::string::npos || u.find("FLOA") != std::string::npos || u.find("DOUB") != std::string::npos)
    return ColumnKind::Double;
  return ColumnKind::Untyped;
}

TranslateResult translateJet(std::string_view text, Dialect dialect) {
  auto tokens = tokenizeJet(text);
  // Tokenizer errors keep their message and take the number for provider errors in a command.
  if (auto* error = std::get_if<TokenizeError>(&tokens)) return TranslateError{err::kProviderErrorsInCommand, error->message};
  return translateTokens(std::get<std::vector<Token>>(std::move(tokens)), dialect);
}

TranslateResult translateTokens(std::vector<Token> tokens, Dialect dialect) {
  try {
    Translation t = Rewriter(std::move(tokens), dialect).run();
    // The rewrite keeps operators apart (keepApart); this is the last word
    // on it, whatever the input: no statement leaves here with a comment.
    if (commentOpenerAt(t.sql)) fail("Syntax error: the statement would hold a comment.");
    return t;
  } catch (const Failure& f) {
    return TranslateError{f.number, f.message};
  }
}

// Quoted spans are skipped, so 'a--b' is not flagged, while x--1 is flagged at index 1. An
// unterminated quote gives no value.
std::optional<std::size_t> commentOpenerAt(std::string_view sql) {
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      // A literal or quoted name runs to its closing character; a doubled
      // quote inside it is two closings in a row, which this reads alike.
      const char close = c == '[' ? ']' : c;
      const std::size_t end = sql.find(close, i + 1);
      if (end == std::string_view::npos) return std::nullopt;  // SQLite refuses it as unterminated
      i = end;
    } else if (i + 1 < sql.size() && ((c == '-' && sql[i + 1] == '-') || (c == '/' && sql[i + 1] == '*'))) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace till::ado::jet
