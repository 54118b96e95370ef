// Formulas: parsing, printing and evaluation.
//
// A Formula is kept relative to the cell that holds it: a reference without
// "$" stores an offset from the host cell, one with "$" stores the absolute
// row or column. So one parsed Formula serves every row of a filled block
// (=m8*n8 in row 8 is =m9*n9 in row 9), and a sorted row keeps its same-row
// references. Evaluation never throws: errors are cell error values.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spreadsheet/address.h"
#include "platform/spreadsheet/internal/cell_value.h"

namespace till::sheet {

struct RefPart {
  int row = 0, column = 0;  // offsets when relative, 1-based numbers when absolute
  bool rowAbsolute = false, columnAbsolute = false;
  // The cell this part names from `host`; no value when it falls off the sheet.
  std::optional<CellRef> resolve(CellRef host) const;
};

enum class Op : std::uint8_t {
  Number, Text, Boolean, Error, Missing, CellRef, AreaRef,
  Negate, Percent, Add, Subtract, Multiply, Divide, Power, Concat,
  Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Call, Paren,
};

// How deep a formula may nest; parsing, evaluating and printing recurse
// along the nesting and must stay well within a thread's stack.
// Functions nest to 64 levels, as in the well-known spreadsheet programs;
// parentheses, signs and functions together to kMaxNesting levels; and the
// whole formula, operators included, to kMaxFormulaDepth levels (a chain
// "=A1+A2+..." read left to right is one level deeper with each operator).
inline constexpr int kMaxFunctionNesting = 64;
inline constexpr int kMaxNesting = 128;
inline constexpr int kMaxFormulaDepth = 512;

struct Node {
  Op op = Op::Number;
  std::uint16_t depth = 0;  // levels of operators, parentheses and functions, this one's included
  double number = 0;
  std::string text;      // Text literal, or the function name (uppercase) of a Call
  RefPart first, last;   // CellRef uses first; AreaRef both corners
  std::vector<Node> args;
};

struct Formula {
  Node root;
  bool usesClock = false;  // NOW or TODAY
};

// Parses "=..." (the leading "=" is required) as written in `host`. Returns
// nullptr and sets `error` when the text is not a formula this engine reads,
// also when it nests deeper than the limits above.
std::shared_ptr<const Formula> parseFormula(std::string_view text, CellRef host,
                                            std::string* error = nullptr);

// The formula's text as the cell at `host` shows it ("=ROUND($I$2*F8+F8,1)").
std::string formulaText(const Formula& formula, CellRef host);

// What a formula reads from: its cells and areas, as seen from `host`.
void collectPrecedents(const Formula& formula, CellRef host, std::vector<Area>& out);

// The engine's view of the sheet while evaluating.
class EvalContext {
 public:
  virtual ~EvalContext() = default;
  // The value in a cell (Empty for an empty cell).
  virtual const CellValue& valueAt(int row, int column) const = 0;
  // The last row in `column` that holds anything: areas stop there.
  virtual int lastUsedRow(int column) const = 0;
  // Calls visit for each cell of `column` from row `top` to `bottom` that is
  // not empty, top down. A sheet overrides it to skip empty rows without
  // looking each one up, which a total under a long, mostly empty column needs.
  virtual void forEachValueIn(int column, int top, int bottom,
                              const std::function<void(const CellValue&)>& visit) const {
    bottom = std::min(bottom, lastUsedRow(column));
    for (int row = top; row <= bottom; ++row)
      if (const CellValue& v = valueAt(row, column); !v.isEmpty()) visit(v);
  }
  // Now, in days since 1899-12-30, local time.
  virtual double now() const = 0;
};

CellValue evaluate(const Formula& formula, CellRef host, const EvalContext& context);

// The digit counts ROUND takes, either way of the point: as many as a
// double's decimal exponent reaches. Beyond them ROUND gives #NUM!.
inline constexpr int kMaxRoundDigits = 308;
// The significant digits a double holds.
inline constexpr int kDoubleSignificantDigits = 17;

// Excel's ROUND: half away from zero, on the value as 15 significant digits
// show it. `digits` lies within +-kMaxRoundDigits.
double roundHalfAwayFromZero(double value, int digits);

}  // namespace till::sheet
