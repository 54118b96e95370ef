/*
 * Parses the text after a leading = into a Node tree by recursive descent, prints that tree back
 * as formula text, lists the cells it reads, and evaluates it against an EvalContext. Cell
 * references are stored relative to the host cell the formula was parsed for, so one tree can be
 * printed or evaluated at another host and its relative references move with it. parseFormula runs
 * first; formulaText, collectPrecedents and evaluate each take its Formula together with a host.
 * Evaluation reduces each node to an Operand, either a value or an area.
 */
#include "platform/spreadsheet/internal/formula.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/spreadsheet/internal/precision.h"

namespace till::sheet {

// Absolute parts keep their stored number; relative parts are offsets added to the host, so a row
// offset of -1 at host row 5 gives row 4. A result outside the sheet gives no value, which
// printing shows as #REF! and evaluation turns into a #REF! error.
std::optional<CellRef> RefPart::resolve(CellRef host) const {
  int r = rowAbsolute ? row : host.row + row;
  int c = columnAbsolute ? column : host.column + column;
  if (r < 1 || r > kMaxRows || c < 1 || c > kMaxColumns) return std::nullopt;
  return CellRef{r, c};
}

namespace {

// ---------------------------------------------------------------- parsing

struct ParseFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Byte-wise ASCII uppercasing, used so that function names, TRUE/FALSE and error literals match in
// any case.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

// kUnknown is 0, the id a call node carries for any name missing from the table; evaluating such a
// call gives #NAME?.
enum Fn { kUnknown, kSum, kCount, kCountA, kMax, kMin, kAnd, kOr, kIf, kIfError, kRow, kColumn, kIsBlank,
          kNow, kToday, kNot, kAbs, kInt, kRound };

int functionId(const std::string& name) {
  static const std::pair<const char*, Fn> known[] = {
      {"SUM", kSum}, {"COUNT", kCount}, {"COUNTA", kCountA}, {"MAX", kMax}, {"MIN", kMin}, {"AND", kAnd},
      {"OR", kOr}, {"IF", kIf}, {"IFERROR", kIfError}, {"ROW", kRow}, {"COLUMN", kColumn},
      {"ISBLANK", kIsBlank}, {"NOW", kNow}, {"TODAY", kToday}, {"NOT", kNot}, {"ABS", kAbs}, {"INT", kInt},
      {"ROUND", kRound}};
  for (auto& [n, id] : known)
    if (name == n) return id;
  return kUnknown;
}

// Each parse method handles one precedence level and calls the next tighter one, from comparison
// through concat, additive, multiplicative, power and unary to postfix and primary. Every binary
// level is left-associative, so 2^3^2 is (2^3)^2, and unary minus binds tighter than ^, so -2^2
// parses as (-2)^2 and gives 4.
class Parser {
 public:
  Parser(std::string_view text, CellRef host) : text_(text), host_(host) {}

  // Text left after a complete expression, as in "1 2", fails the whole parse.
  Node parseAll() {
    Node node = comparison();
    skipSpace();
    if (pos_ != text_.size()) fail("unexpected text");
    return node;
  }

 private:
  // Throws, so parse methods need no return after a fail; only parseFormula catches it.
  [[noreturn]] void fail(const char* what) { throw ParseFailure(what); }

  void skipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool accept(std::string_view token) {
    skipSpace();
    if (text_.substr(pos_, token.size()) == token) {
      pos_ += token.size();
      return true;
    }
    return false;
  }
  static Node binary(Op op, Node left, Node right) {
    Node node;
    node.op = op;
    node.args.push_back(std::move(left));
    node.args.push_back(std::move(right));
    return node;
  }

  Node comparison() {
    Node left = concat();
    while (true) {
      Op op;
      // Two-character operators are tried before their one-character prefixes; testing "<" first
      // would take the "<" of "<>" and leave ">" to fail as a primary.
      if (accept("<>")) op = Op::NotEqual;
      else if (accept("<=")) op = Op::LessEqual;
      else if (accept(">=")) op = Op::GreaterEqual;
      else if (accept("=")) op = Op::Equal;
      else if (accept("<")) op = Op::Less;
      else if (accept(">")) op = Op::Greater;
      else return left;
      left = binary(op, std::move(left), concat());
    }
  }
  Node concat() {
    Node left = additive();
    while (accept("&")) left = binary(Op::Concat, std::move(left), additive());
    return left;
  }
  Node additive() {
    Node left = multiplicative();
    while (true) {
      if (accept("+")) left = binary(Op::Add, std::move(left), multiplicative());
      else if (accept("-")) left = binary(Op::Subtract, std::move(left), multiplicative());
      else return left;
    }
  }
  Node multiplicative() {
    Node left = power();
    while (true) {
      if (accept("*")) left = binary(Op::Multiply, std::move(left), power());
      else if (accept("/")) left = binary(Op::Divide, std::move(left), power());
      else return left;
    }
  }
  Node power() {
    Node left = unary();
    while (accept("^")) left = binary(Op::Power, std::move(left), unary());
    return left;
  }
  Node unary() {
    if (accept("-")) {
      Node node;
      node.op = Op::Negate;
      node.args.push_back(unary());
      return node;
    }
    // A unary plus leaves no node, so "=+A1" prints back as "=A1".
    if (accept("+")) return unary();
    return postfix();
  }
  Node postfix() {
    Node node = primary();
    while (accept("%")) {
      Node wrapped;
      wrapped.op = Op::Percent;
      wrapped.args.push_back(std::move(node));
      node = std::move(wrapped);
    }
    return node;
  }

  Node primary() {
    skipSpace();
    if (pos_ >= text_.size()) fail("formula ends early");
    char ch = text_[pos_];
    // A Paren node is kept so the parentheses print back where they were written.
    if (ch == '(') {
      ++pos_;
      Node node;
      node.op = Op::Paren;
      node.args.push_back(comparison());
      if (!accept(")")) fail("missing )");
      return node;
    }
    if (ch == '"') return stringLiteral();
    if (ch == '#') return errorLiteral();
    if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '.') return numberLiteral();
    if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '$' || ch == '_') return nameOrReference();
    fail("unexpected character");
  }

  Node stringLiteral() {
    ++pos_;  // opening quote
    Node node;
    node.op = Op::Text;
    while (true) {
      if (pos_ >= text_.size()) fail("unterminated text");
      char ch = text_[pos_++];
      if (ch == '"') {
        // A doubled quote inside the literal stands for one quote character; print doubles it
        // again.
        if (pos_ < text_.size() && text_[pos_] == '"') {
          node.text += '"';
          ++pos_;
          continue;
        }
        return node;
      }
      node.text += ch;
    }
  }
  Node errorLiteral() {
    // The node's text stays empty, so an error literal typed in any case prints back in canonical
    // form.
    for (std::string_view known : {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"}) {
      if (upper(text_.substr(pos_, known.size())) == known) {
        pos_ += known.size();
        Node node;
        node.op = Op::Error;
        node.number = errorCodeOf(known);
        return node;
      }
    }
    fail("unknown error value");
  }
  Node numberLiteral() {
    size_t start = pos_;
    while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.')) ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      size_t save = pos_++;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      } else {
        // An e with no digits after it is not an exponent: the position returns to before it, so
        // "2e" leaves "e" unparsed and the whole parse fails.
        pos_ = save;
      }
    }
    Node node;
    node.op = Op::Number;
    if (!parsePlainNumber(text_.substr(start, pos_ - start), node.number)) fail("bad number");
    return node;
  }

  // "$C$12" -> RefPart, or no value when `word` is not a cell reference.
  std::optional<RefPart> cellPart(std::string_view word) const {
    size_t i = 0;
    RefPart part;
    if (i < word.size() && word[i] == '$') { part.columnAbsolute = true; ++i; }
    size_t letters = i;
    while (letters < word.size() && std::isalpha(static_cast<unsigned char>(word[letters]))) ++letters;
    // When columnNumber gives no value for the letters, the word is not a cell reference and is
    // read as a name instead.
    auto column = columnNumber(word.substr(i, letters - i));
    if (!column) return std::nullopt;
    i = letters;
    if (i < word.size() && word[i] == '$') { part.rowAbsolute = true; ++i; }
    std::string_view digits = word.substr(i);
    // No digits or more than five means no reference; the limit also keeps row from overflowing
    // before the range check.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int row = 0;
    for (char d : digits) {
      if (!std::isdigit(static_cast<unsigned char>(d))) return std::nullopt;
      row = row * 10 + (d - '0');
    }
    if (row < 1 || row > kMaxRows) return std::nullopt;
    // Relative parts store offsets from the host: "A1" parsed at host C5 gives row 1-5 = -4 and
    // column 1-3 = -2, which printed at host D6 resolve to row 2, column 2, written B2.
    part.row = part.rowAbsolute ? row : row - host_.row;
    part.column = part.columnAbsolute ? *column : *column - host_.column;
    return part;
  }

  // Dots belong to the word, so "A1.B" is read whole and, failing cellPart, becomes a name.
  std::string_view word() {
    size_t start = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                   text_[pos_] == '$' || text_[pos_] == '_' || text_[pos_] == '.'))
      ++pos_;
    return text_.substr(start, pos_ - start);
  }

  Node nameOrReference() {
    std::string_view name = word();
    if (auto part = cellPart(name)) {
      Node node;
      node.op = Op::CellRef;
      node.first = *part;
      size_t save = pos_;
      if (accept(":")) {
        skipSpace();
        auto last = cellPart(word());
        if (!last) { pos_ = save; fail("bad area"); }
        node.op = Op::AreaRef;
        node.last = *last;
      }
      return node;
    }
    std::string id = upper(name);
    // A following ( makes the word a call even for TRUE or FALSE; the uppercased name is what
    // prints back.
    if (accept("(")) return call(std::move(id));
    if (id == "TRUE" || id == "FALSE") {
      Node node;
      node.op = Op::Boolean;
      node.number = id == "TRUE";
      return node;
    }
    // An unknown name evaluates to #NAME?, as a name the workbook lacks does.
    Node node;
    // The name is kept in text so the formula prints back as written rather than as #NAME?.
    node.op = Op::Error;
    node.number = cellerr::kName;
    node.text = std::string(name);
    return node;
  }

  Node call(std::string name) {
    Node node;
    node.op = Op::Call;
    node.number = functionId(name);
    node.text = std::move(name);
    // An immediate ) gives a call with no arguments; otherwise an empty argument position, as in
    // IF(A1,,2) or F(1,), becomes a Missing node that prints as nothing.
    if (accept(")")) return node;
    while (true) {
      skipSpace();
      if (pos_ < text_.size() && (text_[pos_] == ',' || text_[pos_] == ')')) {
        Node missing;
        missing.op = Op::Missing;
        node.args.push_back(missing);
      } else {
        node.args.push_back(comparison());
      }
      if (accept(",")) continue;
      if (accept(")")) return node;
      fail("missing ) after arguments");
    }
  }

  std::string_view text_;
  CellRef host_;
  size_t pos_ = 0;
};

// Call names are uppercased when parsed, so =now() is found too, at any depth of the tree.
bool usesClock(const Node& node) {
  if (node.op == Op::Call && (node.text == "NOW" || node.text == "TODAY")) return true;
  for (const Node& arg : node.args)
    if (usesClock(arg)) return true;
  return false;
}

// ---------------------------------------------------------------- printing

void printPart(std::string& out, const RefPart& part, CellRef host) {
  // A reference that resolves outside the sheet at this host prints as #REF!.
  auto cell = part.resolve(host);
  if (!cell) { out += "#REF!"; return; }
  out += formatCell(*cell, part.rowAbsolute, part.columnAbsolute);
}

const char* opText(Op op) {
  switch (op) {
    case Op::Add: return "+";
    case Op::Subtract: return "-";
    case Op::Multiply: return "*";
    case Op::Divide: return "/";
    case Op::Power: return "^";
    case Op::Concat: return "&";
    case Op::Equal: return "=";
    case Op::NotEqual: return "<>";
    case Op::Less: return "<";
    case Op::LessEqual: return "<=";
    case Op::Greater: return ">";
    case Op::GreaterEqual: return ">=";
    default: return "";
  }
}

// Operators print with no spaces and numbers through generalNumberText, so "= 1.50 + A1" prints as
// "=1.5+A1". The default case covers the binary operators.
void print(std::string& out, const Node& node, CellRef host) {
  switch (node.op) {
    case Op::Number: out += generalNumberText(node.number); return;
    case Op::Text: {
      out += '"';
      for (char ch : node.text) {
        if (ch == '"') out += '"';
        out += ch;
      }
      out += '"';
      return;
    }
    case Op::Boolean: out += node.number != 0 ? "TRUE" : "FALSE"; return;
    case Op::Error: out += node.text.empty() ? std::string(errorText(int(node.number))) : node.text; return;
    case Op::Missing: return;
    case Op::CellRef: printPart(out, node.first, host); return;
    case Op::AreaRef:
      printPart(out, node.first, host);
      out += ':';
      printPart(out, node.last, host);
      return;
    case Op::Negate: out += '-'; print(out, node.args[0], host); return;
    case Op::Percent: print(out, node.args[0], host); out += '%'; return;
    case Op::Paren: out += '('; print(out, node.args[0], host); out += ')'; return;
    case Op::Call:
      out += node.text;
      out += '(';
      for (size_t i = 0; i < node.args.size(); ++i) {
        if (i) out += ',';
        print(out, node.args[i], host);
      }
      out += ')';
      return;
    default:
      print(out, node.args[0], host);
      out += opText(node.op);
      print(out, node.args[1], host);
  }
}

// Appends one Area per reference that resolves at host, in tree order, skipping those outside the
// sheet; repeated references are appended each time.
void precedents(const Node& node, CellRef host, std::vector<Area>& out) {
  if (node.op == Op::CellRef) {
    if (auto cell = node.first.resolve(host)) out.push_back(Area::cell(cell->row, cell->column));
  } else if (node.op == Op::AreaRef) {
    auto a = node.first.resolve(host);
    auto b = node.last.resolve(host);
    if (a && b) out.push_back(Area::spanning(*a, *b));
  }
  for (const Node& arg : node.args) precedents(arg, host, out);
}

// ---------------------------------------------------------------- evaluation

// An operand: a value, or a reference that a function may walk.
struct Operand {
  CellValue value;
  bool isArea = false;
  Area area;
};

class Evaluator {
 public:
  Evaluator(CellRef host, const EvalContext& context) : host_(host), ctx_(context) {}

  CellValue scalar(const Node& node) { return toScalar(operand(node)); }

 private:
  // A one-cell area gives that cell's value. A one-column area gives the cell in the host's row,
  // so A1:A10 evaluated at host row 5 gives A5; a one-row area gives the cell in the host's
  // column; any other area is #VALUE!.
  CellValue toScalar(const Operand& op) {
    if (!op.isArea) return op.value;
    const Area& a = op.area;
    if (a.count() == 1) return ctx_.valueAt(a.top, a.left);
    // Implicit intersection with the host's row or column.
    if (a.left == a.right && host_.row >= a.top && host_.row <= a.bottom) return ctx_.valueAt(host_.row, a.left);
    if (a.top == a.bottom && host_.column >= a.left && host_.column <= a.right) return ctx_.valueAt(a.top, host_.column);
    return CellValue::error(cellerr::kValue);
  }

  Operand value(CellValue v) {
    Operand op;
    op.value = std::move(v);
    return op;
  }

  Operand reference(const RefPart& first, const RefPart& last) {
    auto a = first.resolve(host_);
    auto b = last.resolve(host_);
    // A reference that leaves the sheet at this host becomes a #REF! value rather than an area.
    if (!a || !b) return value(CellValue::error(cellerr::kRef));
    Operand op;
    op.isArea = true;
    op.area = Area::spanning(*a, *b);
    return op;
  }

  // Number for arithmetic; an error value when the operand is not one.
  static bool toNumber(const CellValue& v, double& out, CellValue& error) {
    // Empty counts as 0 and booleans as 0 or 1; text must be a whole plain number, such as " 7 ",
    // else #VALUE!; an error passes through unchanged.
    switch (v.kind) {
      case ValueKind::Empty: out = 0; return true;
      case ValueKind::Number:
      case ValueKind::Date:
      case ValueKind::Boolean: out = v.n; return true;
      case ValueKind::Text:
        if (parsePlainNumber(v.s, out)) return true;
        error = CellValue::error(cellerr::kValue);
        return false;
      case ValueKind::Error: error = v; return false;
    }
    return false;
  }

  static CellValue numberResult(double v) {
    // Infinity and NaN, as from (-8)^(1/3) or an overflowing product, become #NUM!.
    if (!std::isfinite(v)) return CellValue::error(cellerr::kNum);
    return CellValue::number(v);
  }

  // x + y with the noise of cancelling terms dropped: 0.1+0.2-0.3 is 0.
  static CellValue sumResult(double x, double y) {
    const double total = x + y;
    // isCancellationNoise judges the total against the larger operand's magnitude; Subtract reuses
    // this path by adding -y.
    if (isCancellationNoise(total, std::fmax(std::fabs(x), std::fabs(y)))) return CellValue::number(0);
    return numberResult(total);
  }

  CellValue arithmetic(const Node& node) {
    CellValue a = scalar(node.args[0]);
    CellValue b = scalar(node.args[1]);
    double x, y;
    CellValue err;
    if (!toNumber(a, x, err)) return err;
    if (!toNumber(b, y, err)) return err;
    switch (node.op) {
      case Op::Add: return sumResult(x, y);
      case Op::Subtract: return sumResult(x, -y);
      case Op::Multiply: return numberResult(x * y);
      case Op::Divide:
        // Zero is caught before dividing; an empty divisor counts as 0 and also gives #DIV/0!.
        if (y == 0) return CellValue::error(cellerr::kDiv0);
        return numberResult(x / y);
      case Op::Power: return numberResult(std::pow(x, y));
      default: return CellValue::error(cellerr::kValue);
    }
  }

  // Order of kinds when compared: numbers, text, logical values.
  static int kindRank(const CellValue& v) {
    // Empty values are replaced before ranking and errors return earlier, so rank 0 means a number
    // or date. Any text ranks above any number, so "1"=1 is FALSE, and logical values rank above
    // any text.
    switch (v.kind) {
      case ValueKind::Text: return 1;
      case ValueKind::Boolean: return 2;
      default: return 0;
    }
  }

  // Case-insensitive byte comparison via tolower; when one text is a prefix of the other the
  // shorter sorts first, so "ab" < "ABC".
  static int compareText(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      int x = std::tolower(static_cast<unsigned char>(a[i]));
      int y = std::tolower(static_cast<unsigned char>(b[i]));
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }

  CellValue comparison(const Node& node) {
    CellValue a = scalar(node.args[0]);
    CellValue b = scalar(node.args[1]);
    if (a.isError()) return a;
    if (b.isError()) return b;
    // An empty cell takes the kind of the other side: 0, "" or FALSE.
    if (a.isEmpty()) a = b.kind == ValueKind::Text ? CellValue::text("") : b.kind == ValueKind::Boolean ? CellValue::boolean(false) : CellValue::number(0);
    // When both sides are empty, a becomes 0 first and then b takes a's number kind, so two empty
    // cells compare equal.
    if (b.isEmpty()) b = a.kind == ValueKind::Text ? CellValue::text("") : a.kind == ValueKind::Boolean ? CellValue::boolean(false) : CellValue::number(0);
    int order;
    if (kindRank(a) != kindRank(b)) order = kindRank(a) < kindRank(b) ? -1 : 1;
    else if (a.kind == ValueKind::Text) order = compareText(a.s, b.s);
    else order = compareNumbers(a.n, b.n);
    switch (node.op) {
      case Op::Equal: return CellValue::boolean(order == 0);
      case Op::NotEqual: return CellValue::boolean(order != 0);
      case Op::Less: return CellValue::boolean(order < 0);
      case Op::LessEqual: return CellValue::boolean(order <= 0);
      case Op::Greater: return CellValue::boolean(order > 0);
      default: return CellValue::boolean(order >= 0);
    }
  }

  // Numbers are true when nonzero and empty is false; text counts only as TRUE or FALSE in any
  // case, other text gives #VALUE!, and an error passes through.
  static bool truth(const CellValue& v, bool& out, CellValue& error) {
    switch (v.kind) {
      case ValueKind::Empty: out = false; return true;
      case ValueKind::Number:
      case ValueKind::Date:
      case ValueKind::Boolean: out = v.n != 0; return true;
      case ValueKind::Text:
        if (compareText(v.s, "TRUE") == 0) { out = true; return true; }
        if (compareText(v.s, "FALSE") == 0) { out = false; return true; }
        error = CellValue::error(cellerr::kValue);
        return false;
      case ValueKind::Error: error = v; return false;
    }
    return false;
  }

  // Walks the values an aggregate function sees: the non-empty cells of
  // references (every function here passes over an empty cell of a
  // reference), plain values of other arguments.
  template <typename Visit>
  void forEachArgValue(const Node& call, Visit visit) {
    // References are walked column by column from left to right, each value passed with fromRef
    // true; Missing arguments contribute nothing.
    const std::function<void(const CellValue&)> fromReference = [&](const CellValue& v) { visit(v, true); };
    for (const Node& arg : call.args) {
      if (arg.op == Op::Missing) continue;
      Operand op = operand(arg);
      if (!op.isArea) {
        visit(op.value, false);
        continue;
      }
      for (int c = op.area.left; c <= op.area.right; ++c) ctx_.forEachValueIn(c, op.area.top, op.area.bottom, fromReference);
    }
  }

  // COUNTA counts every non-empty value, errors included. The others take numbers and dates from
  // anywhere, skip text and logical cells of references, and from direct arguments also take
  // booleans and number texts. An error, or other text given directly, stops SUM, MAX and MIN with
  // that error or #VALUE!, while COUNT passes over it; the first failure wins. With A1=1, A2="x"
  // and A3 empty, SUM(A1:A3,"2",TRUE) is 1+2+1 = 4 and COUNT of the same arguments is 3.
  CellValue aggregate(const Node& node) {
    const int fn = int(node.number);
    SheetSum sum;
    double best = 0;
    bool any = false;
    long count = 0;
    CellValue error;
    bool failed = false;
    forEachArgValue(node, [&](const CellValue& v, bool fromRef) {
      if (failed) return;
      if (fn == kCountA) {
        if (!v.isEmpty()) ++count;
        return;
      }
      double x;
      if (v.isNumeric()) x = v.n;
      else if (fromRef) {
        if (v.isError() && fn != kCount) { error = v; failed = true; }
        return;  // text, logical and empty cells in references are skipped
      } else if (v.kind == ValueKind::Boolean) x = v.n;
      else if (v.kind == ValueKind::Text && parsePlainNumber(v.s, x)) {
      } else {
        if (fn != kCount) { error = v.isError() ? v : CellValue::error(cellerr::kValue); failed = true; }
        return;
      }
      ++count;
      sum.add(x);
      // best tracks the maximum for MAX and the minimum otherwise; only MAX and MIN read it.
      if (!any || (fn == kMax ? x > best : x < best)) best = x;
      any = true;
    });
    if (fn == kCount || fn == kCountA) return CellValue::number(double(count));
    if (failed) return error;
    if (fn == kSum) return numberResult(sum.total());
    return CellValue::number(any ? best : 0);  // MAX and MIN of no numbers are 0
  }

  // References give only booleans and numbers, skipping text and empty cells; direct arguments
  // must pass truth. With nothing seen at all, as in AND() or AND(A1) with A1 empty, the result is
  // #VALUE!.
  CellValue logical(const Node& node) {
    bool isAnd = int(node.number) == kAnd;
    bool result = isAnd, seen = false;
    CellValue error;
    bool failed = false;
    forEachArgValue(node, [&](const CellValue& v, bool fromRef) {
      if (failed) return;
      bool b;
      if (fromRef && (v.kind == ValueKind::Text || v.isEmpty())) return;
      if (!truth(v, b, error)) { failed = true; return; }
      seen = true;
      result = isAnd ? (result && b) : (result || b);
    });
    if (failed) return error;
    if (!seen) return CellValue::error(cellerr::kValue);
    return CellValue::boolean(result);
  }

  const Node* argAt(const Node& node, size_t i) {
    return i < node.args.size() && node.args[i].op != Op::Missing ? &node.args[i] : nullptr;
  }

  CellValue callFunction(const Node& node) {
    const int fn = int(node.number);
    size_t argc = node.args.size();
    // Counts include Missing positions: IF(A1,,) has three arguments.
    auto needArgs = [&](size_t lo, size_t hi) { return argc >= lo && argc <= hi; };
    if (fn == kSum || fn == kCount || fn == kCountA || fn == kMax || fn == kMin) {
      // SUM() and the other aggregates with no arguments give #VALUE!, while COUNT(,) has two
      // Missing arguments and gives 0.
      if (argc == 0) return CellValue::error(cellerr::kValue);
      return aggregate(node);
    }
    if (fn == kAnd || fn == kOr) return logical(node);
    if (fn == kIf) {
      if (!needArgs(2, 3)) return CellValue::error(cellerr::kValue);
      CellValue cond = scalar(node.args[0]);
      bool b;
      CellValue error;
      if (!truth(cond, b, error)) return error;
      // Only the chosen branch is evaluated, so an error in the other does not matter. A chosen
      // branch that is absent or empty gives 0 when true and FALSE when false: IF(FALSE,1) is
      // FALSE, IF(TRUE,,2) is 0.
      const Node* branch = argAt(node, b ? 1 : 2);
      if (!branch) return b ? CellValue::number(0) : CellValue::boolean(false);
      return scalar(*branch);
    }
    if (fn == kIfError) {
      if (!needArgs(2, 2)) return CellValue::error(cellerr::kValue);
      CellValue v = scalar(node.args[0]);
      // The fallback is evaluated only when the first value is an error.
      return v.isError() ? scalar(node.args[1]) : v;
    }
    if (fn == kRow || fn == kColumn) {
      bool row = fn == kRow;
      // With no argument, the host's own row or column; with one, the top row or left column of
      // its reference, so ROW(B3:D9) is 3. A non-reference argument gives its error or #VALUE!.
      if (argc == 0) return CellValue::number(row ? host_.row : host_.column);
      Operand op = operand(node.args[0]);
      if (!op.isArea) return op.value.isError() ? op.value : CellValue::error(cellerr::kValue);
      return CellValue::number(row ? op.area.top : op.area.left);
    }
    if (fn == kIsBlank) {
      if (!needArgs(1, 1)) return CellValue::error(cellerr::kValue);
      // Only an empty value is blank; ISBLANK("") is FALSE because "" is text.
      return CellValue::boolean(scalar(node.args[0]).isEmpty());
    }
    if (fn == kNow || fn == kToday) {
      double now = ctx_.now();
      // ctx_.now() is a date serial; TODAY floors it, dropping the fraction that holds the time of
      // day.
      return CellValue::date(fn == kNow ? now : std::floor(now));
    }
    if (fn == kNot || fn == kAbs || fn == kInt) {
      if (!needArgs(1, 1)) return CellValue::error(cellerr::kValue);
      CellValue v = scalar(node.args[0]);
      CellValue error;
      if (fn == kNot) {
        bool b;
        if (!truth(v, b, error)) return error;
        return CellValue::boolean(!b);
      }
      double x;
      if (!toNumber(v, x, error)) return error;
      // INT floors toward minus infinity, so INT(-2.5) is -3.
      return CellValue::number(fn == kAbs ? std::fabs(x) : std::floor(x));
    }
    if (fn == kRound) {
      if (!needArgs(2, 2)) return CellValue::error(cellerr::kValue);
      double x, digits;
      CellValue error;
      if (!toNumber(scalar(node.args[0]), x, error)) return error;
      if (!toNumber(scalar(node.args[1]), digits, error)) return error;
      // The digit count is truncated toward zero, so ROUND(x,1.9) rounds to one place and
      // ROUND(x,-1.5) to tens.
      return numberResult(roundHalfAwayFromZero(x, int(std::trunc(digits))));
    }
    // Every id that matched no branch, kUnknown included, gives #NAME?.
    return CellValue::error(cellerr::kName);
  }

  // Literals and operators yield values; only CellRef, AreaRef and a Paren around one of them
  // yield an area, which callers reduce with toScalar or walk cell by cell.
  Operand operand(const Node& node) {
    switch (node.op) {
      case Op::Number: return value(CellValue::number(node.number));
      case Op::Text: return value(CellValue::text(node.text));
      case Op::Boolean: return value(CellValue::boolean(node.number != 0));
      case Op::Error: return value(CellValue::error(int(node.number)));
      case Op::Missing: return value(CellValue{});
      case Op::CellRef: return reference(node.first, node.first);
      case Op::AreaRef: return reference(node.first, node.last);
      case Op::Paren: return operand(node.args[0]);
      case Op::Negate:
      case Op::Percent: {
        double x;
        CellValue error;
        if (!toNumber(scalar(node.args[0]), x, error)) return value(error);
        // Percent divides by 100, so 50% is 0.5; like negation it works on the operand's scalar
        // value.
        return value(CellValue::number(node.op == Op::Negate ? -x : x / 100));
      }
      case Op::Concat: {
        CellValue a = scalar(node.args[0]), b = scalar(node.args[1]);
        if (a.isError()) return value(a);
        if (b.isError()) return value(b);
        // Both sides join as valueText gives them: 1&TRUE is "1TRUE", an empty cell adds nothing
        // and a date adds its serial number.
        return value(CellValue::text(valueText(a) + valueText(b)));
      }
      case Op::Call: return value(callFunction(node));
      case Op::Equal:
      case Op::NotEqual:
      case Op::Less:
      case Op::LessEqual:
      case Op::Greater:
      case Op::GreaterEqual: return value(comparison(node));
      default: return value(arithmetic(node));
    }
  }

  CellRef host_;
  const EvalContext& ctx_;
};

}  // namespace

// Text without a leading = is refused before parsing; a ParseFailure becomes a null result, with
// its message in *error when error is given. usesClock is computed once here from the finished
// tree.
std::shared_ptr<const Formula> parseFormula(std::string_view text, CellRef host, std::string* error) {
  if (text.empty() || text.front() != '=') {
    if (error) *error = "a formula begins with =";
    return nullptr;
  }
  try {
    auto formula = std::make_shared<Formula>();
    formula->root = Parser(text.substr(1), host).parseAll();
    formula->usesClock = usesClock(formula->root);
    return formula;
  } catch (const ParseFailure& failure) {
    if (error) *error = failure.what();
    return nullptr;
  }
}

// The text is rebuilt from the tree for host each time, so relative references print as seen from
// that host.
std::string formulaText(const Formula& formula, CellRef host) {
  std::string out = "=";
  print(out, formula.root, host);
  return out;
}

void collectPrecedents(const Formula& formula, CellRef host, std::vector<Area>& out) {
  precedents(formula.root, host, out);
}

CellValue evaluate(const Formula& formula, CellRef host, const EvalContext& context) {
  CellValue result = Evaluator(host, context).scalar(formula.root);
  // A formula that names an empty cell shows 0.
  if (result.isEmpty()) return CellValue::number(0);
  // What a formula leaves in its cell is read to 15 significant digits.
  if (result.kind == ValueKind::Number) result.n = toSignificantDigits(result.n);
  return result;
}

// Scales by 10^digits: 0.125 with digits 2 scales to 12.5, whose fraction is a half, so it goes
// through the 15-digit path and rounds to 13, giving 0.13. Negative digits give a scale below 1
// and round to tens, hundreds and so on.
double roundHalfAwayFromZero(double value, int digits) {
  double scale = std::pow(10.0, digits);
  double scaled = value * scale;
  double fraction = std::fabs(scaled - std::trunc(scaled));
  // Only a value near a half can be tipped by binary representation.
  if (std::fabs(fraction - 0.5) > 1e-6) return std::round(scaled) / scale;
  // Read the scaled value back through 15 significant digits so that 2.675*100
  // (267.49999999999997) rounds as the 267.5 the user sees.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", scaled);
  double clean = std::strtod(buf, nullptr);
  double rounded = std::round(clean);  // std::round is half away from zero
  return rounded / scale;
}

}  // namespace till::sheet
