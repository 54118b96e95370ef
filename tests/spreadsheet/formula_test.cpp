// The evaluator on its own: formula texts the workbook writes, errors as values,
// printing relative to the host cell.
#include "platform/spreadsheet/internal/formula.h"

#include <gtest/gtest.h>

#include <map>

namespace till::sheet {

void PrintTo(const CellValue& v, std::ostream* os) { *os << int(v.kind) << ":" << valueText(v); }

namespace {

class Cells : public EvalContext {
 public:
  std::map<std::pair<int, int>, CellValue> values;
  void set(const char* a1, CellValue v) {
    auto cell = *parseCell(a1);
    values[{cell.row, cell.column}] = std::move(v);
  }
  const CellValue& valueAt(int row, int column) const override {
    static const CellValue empty;
    auto it = values.find({row, column});
    return it == values.end() ? empty : it->second;
  }
  int lastUsedRow(int column) const override {
    int last = 0;
    for (auto& [key, v] : values)
      if (key.second == column) last = std::max(last, key.first);
    return last;
  }
  double now() const override { return 46000.75; }
};

CellValue eval(const Cells& cells, const char* text, const char* host = "A1") {
  auto formula = parseFormula(text, *parseCell(host));
  EXPECT_TRUE(formula) << text;
  if (!formula) return {};
  return evaluate(*formula, *parseCell(host), cells);
}

TEST(Formula, EvaluatesTheWorkbookTexts) {
  Cells cells;
  cells.set("F8", CellValue::number(2.5));
  cells.set("G8", CellValue::number(4));
  cells.set("H8", CellValue::number(10.01));
  cells.set("I2", CellValue::number(0.25));
  cells.set("J8", CellValue::number(3));
  cells.set("M8", CellValue::number(6));
  cells.set("N8", CellValue::number(12));
  cells.set("L8", CellValue::number(1.005));
  cells.set("Q8", CellValue::date(46000));
  cells.set("R8", CellValue::number(30));
  cells.set("K8", CellValue::text("盒"));
  struct Case {
    const char* text;
    const char* host;
    CellValue expected;
  } cases[] = {
      {"=if(g8>0, ROUND(h8/g8,2),\"\")", "F8", CellValue::number(2.5)},      // 2.5025 -> 2.5
      {"=if(g9>0, ROUND(h9/g9,2),\"\")", "F9", CellValue::text("")},         // empty G9
      {"=ROUND($I$2*F8+F8,1)", "J8", CellValue::number(3.1)},                // 3.125 -> 3.1
      {"=ROUND(F8*I8+F8,2)", "J8", CellValue::number(2.5)},                  // empty I8 is 0
      {"=if(f8<>\"\",ROUND((j8-f8)/f8,2),\"\")", "I8", CellValue::number(0.2)},
      {"=ROUND((J8-F8)/F8,2)", "I8", CellValue::number(0.2)},
      {"=m8*n8", "G8", CellValue::number(72)},
      {"=ROUND(m8*L8,2)", "H8", CellValue::number(6.03)},
      {"=q8+r8", "S8", CellValue::number(46030)},
      {"=row()-7", "B8", CellValue::number(1)},
      {"=row()-7", "B120", CellValue::number(113)},
      {"=ROUND(2.675,2)", "A1", CellValue::number(2.68)},                    // half away, as shown
      {"=ROUND(-2.5,0)", "A1", CellValue::number(-3)},
      {"=1/0", "A1", CellValue::error(cellerr::kDiv0)},
      {"=\"a\"+1", "A1", CellValue::error(cellerr::kValue)},
      {"=NOSUCH(1)", "A1", CellValue::error(cellerr::kName)},
      {"=IFERROR(1/0,\"x\")", "A1", CellValue::text("x")},
      {"=ROUND(SUM(F8:H8),2)", "A1", CellValue::number(16.51)},
      {"=COUNT(F8:Z8)", "A1", CellValue::number(9)},             // K8 is text
      {"=COUNTA(F8:Z8)", "A1", CellValue::number(10)},
      {"=MAX(A100:A200)", "A1", CellValue::number(0)},
      {"=MIN(F8,G8,-1)", "A1", CellValue::number(-1)},
      {"=AND(G8>1,OR(F8>100,TRUE))", "A1", CellValue::boolean(true)},
      {"=NOT(ISBLANK(F8))", "A1", CellValue::boolean(true)},
      {"=\"x\"&F8&TRUE", "A1", CellValue::text("x2.5TRUE")},
      {"=ABS(-3)+INT(-2.5)", "A1", CellValue::number(0)},
      {"=-2^2", "A1", CellValue::number(4)},
      {"=2+3*4", "A1", CellValue::number(14)},
      {"=\"abc\"=\"ABC\"", "A1", CellValue::boolean(true)},
      {"=\"b\">5", "A1", CellValue::boolean(true)},                          // text after numbers
      {"=TODAY()", "A1", CellValue::date(46000)},
      {"=50%", "A1", CellValue::number(0.5)},
      {"=A1", "A2", CellValue::number(0)},                                    // empty cell shows 0
      {"=A1", "A1", CellValue::number(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(cells, c.text, c.host), c.expected) << c.text << " in " << c.host;
}

TEST(Formula, RejectsBrokenTexts) {
  for (const char* text : {"=", "=1+", "=(1", "=\"abc", "=SUM(1,", "=1)", "A1+1", "=A1:"})
    EXPECT_EQ(parseFormula(text, {1, 1}), nullptr) << text;
}

TEST(Formula, KeepsReferencesRelativeToTheHost) {
  auto formula = parseFormula("=ROUND($I$2*f8+F8,1)", {8, 10});
  ASSERT_TRUE(formula);
  EXPECT_EQ(formulaText(*formula, {8, 10}), "=ROUND($I$2*F8+F8,1)");
  EXPECT_EQ(formulaText(*formula, {9, 10}), "=ROUND($I$2*F9+F9,1)");
  auto up = parseFormula("=A1", {2, 2});
  EXPECT_EQ(formulaText(*up, {1, 2}), "=#REF!");
  Cells cells;
  EXPECT_EQ(evaluate(*up, {1, 1}, cells), CellValue::error(cellerr::kRef));
}

}  // namespace
}  // namespace till::sheet
