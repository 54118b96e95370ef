// The evaluator on its own: formula texts the workbook writes, errors as values,
// printing relative to the host cell.
#include "platform/spreadsheet/internal/formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "platform/spreadsheet/internal/precision.h"

namespace till::sheet {

// Lets gtest print a CellValue in failure messages as its kind number, a colon and its value text;
// it sits in the same namespace as CellValue so gtest finds it by argument-dependent lookup.
void PrintTo(const CellValue& v, std::ostream* os) { *os << int(v.kind) << ":" << valueText(v); }

namespace {

// Evaluation context held in memory: a map keyed by (row, column), where any cell not in the map
// reads as empty.
class Cells : public EvalContext {
 public:
  std::map<std::pair<int, int>, CellValue> values;
  // Dereferences the parsed address without checking it, so callers must pass a valid A1 text.
  void set(const char* a1, CellValue v) {
    auto cell = *parseCell(a1);
    values[{cell.row, cell.column}] = std::move(v);
  }
  // A cell not in the map gets a reference to one function-local static empty value, so the
  // reference stays valid after the call returns.
  const CellValue& valueAt(int row, int column) const override {
    static const CellValue empty;
    auto it = values.find({row, column});
    return it == values.end() ? empty : it->second;
  }
  // Scans every stored cell and keeps the highest row in the column; a column with no stored cells
  // gives 0.
  int lastUsedRow(int column) const override {
    int last = 0;
    for (auto& [key, v] : values)
      if (key.second == column) last = std::max(last, key.first);
    return last;
  }
  // A fixed clock keeps TODAY() stable: the TODAY case expects date 46000, the whole-day part of
  // 46000.75.
  double now() const override { return 46000.75; }
};

// Parses the text relative to the host cell and evaluates it at that same host. A text that does
// not parse records a failure and yields a default CellValue, so the table loop goes on to the
// next case.
CellValue eval(const Cells& cells, const char* text, const char* host = "A1") {
  auto formula = parseFormula(text, *parseCell(host));
  EXPECT_TRUE(formula) << text;
  if (!formula) return {};
  return evaluate(*formula, *parseCell(host), cells);
}

// The cells below feed the table; any cell not set, such as G9, I8 or A100:A200, reads as empty.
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
  // Q8 is a date, yet "=q8+r8" expects the plain number 46030, so adding a number to a date gives
  // a number here.
  cells.set("Q8", CellValue::date(46000));
  cells.set("R8", CellValue::number(30));
  // K8 is the only text in F8:Z8. COUNT finds the nine numbers and the date (F8, G8, H8, J8, L8,
  // M8, N8, Q8, R8), and COUNTA adds K8 to make 10.
  cells.set("K8", CellValue::text("盒"));
  // Each case gives the formula text, the host cell it is parsed and evaluated at, and the exact
  // CellValue expected. For example "=row()-7" at B120 gives 120 - 7 = 113, and "=-2^2" gives 4
  // because the sign binds before the power.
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
  // Compares by CellValue equality, so kind and value must both match; the text and host are
  // streamed so a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(eval(cells, c.text, c.host), c.expected) << c.text << " in " << c.host;
}

// Money as a spreadsheet's users read it: results to 15 significant digits,
// sums and comparisons without the noise below that.
TEST(Formula, KeepsFifteenSignificantDigits) {
  Cells cells;
  // Ten cells of 0.1 whose binary sum is not exactly 1; the SUM cases below expect 1 and equality
  // with 1, so results are cut to 15 significant digits before they are shown or compared.
  for (int row = 1; row <= 10; ++row) cells.set(("A" + std::to_string(row)).c_str(), CellValue::number(0.1));
  cells.set("B1", CellValue::number(0.1 + 0.2));  // written by a program: 0.30000000000000004
  cells.set("B2", CellValue::number(1.1 * 3));    // 3.3000000000000003
  // Each of these cases is evaluated at the default host A1.
  struct Case {
    const char* text;
    CellValue expected;
  } cases[] = {
      {"=SUM(A1:A10)", CellValue::number(1)},
      {"=SUM(A1:A10)>=1", CellValue::boolean(true)},
      {"=SUM(A1:A10)=1", CellValue::boolean(true)},
      {"=SUM(A1:A10)-1", CellValue::number(0)},
      {"=A1+A2+A3+A4+A5+A6+A7+A8+A9+A10", CellValue::number(1)},
      {"=0.1+0.2=0.3", CellValue::boolean(true)},
      {"=0.1+0.2", CellValue::number(0.3)},
      {"=0.1+0.2-0.3", CellValue::number(0)},
      {"=0.3-0.1-0.2", CellValue::number(0)},
      {"=B1=0.3", CellValue::boolean(true)},
      {"=B1<>0.3", CellValue::boolean(false)},
      {"=B2<=3.3", CellValue::boolean(true)},
      {"=B2", CellValue::number(3.3)},
      {"=SUM(B1,-0.3)", CellValue::number(0)},
      {"=1/3*3", CellValue::number(1)},
      {"=1/3", CellValue::number(0.333333333333333)},
      {"=0.1+0.2>0.3", CellValue::boolean(false)},
      {"=1.00000000000001>1", CellValue::boolean(true)},  // the 15th digit still counts
      {"=1E+308*10", CellValue::error(cellerr::kNum)},
  };
  // "=1/3" shows the cut: 0.3333... keeps 15 significant digits, 0.333333333333333. "=1E+308*10"
  // exceeds the largest double and is expected as the #NUM! error value.
  for (const Case& c : cases) EXPECT_EQ(eval(cells, c.text), c.expected) << c.text;
}

// The quick reading agrees with printing 15 digits and reading them back.
TEST(Formula, ReadsNumbersAsFifteenDigitTextWould) {
  // The reference reading: print with "%.15g", then parse the text back with strtod.
  // toSignificantDigits must give the same double bit for bit, since EXPECT_EQ compares doubles
  // exactly.
  auto throughText = [](double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return std::strtod(text, nullptr);
  };
  // Values picked by hand around the hard spots: binary noise from adding and multiplying, halfway
  // digits, values just below 1 and near 1e14 and 1e15, the smallest subnormal and the largest
  // double.
  std::vector<double> values = {0.1 + 0.2, 1.1 * 3, 2.675 * 100, 0.99999999999999989, 999999999999999.6,
                                99999999999999.95, 1e-9 / 3, 123456789012345678.0, -0.30000000000000004,
                                5e-324, 1.7976931348623157e308, 0.5, 12.345, 1e14, 1e15 - 0.5};
  // A fixed seed of 11 draws the same 20000 values on every run, so a failure can be reproduced.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  // Mantissas in (-10, 10) times powers of ten from 1e-12 to 1e16 spread the values over about 29
  // decades.
  std::uniform_int_distribution<int> exponent(-12, 16);
  for (int i = 0; i < 20000; ++i) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
  // Money-like values: each cent amount from 0.00 to 29.99 times 3, which often leaves noise in
  // the last binary digits.
  for (int cents = 0; cents < 3000; ++cents) values.push_back(cents / 100.0 * 3);
  // Printed in hexfloat, a failing value shows its exact bits, which decimal printing could hide.
  for (double v : values) EXPECT_EQ(toSignificantDigits(v), throughText(v)) << std::hexfloat << v;
}

// Each text must give nullptr: the empty formula, a trailing operator or comma, an unclosed
// bracket or quote, an extra ")", a missing leading "=" and a range with no end cell.
TEST(Formula, RejectsBrokenTexts) {
  for (const char* text : {"=", "=1+", "=(1", "=\"abc", "=SUM(1,", "=1)", "A1+1", "=A1:"})
    EXPECT_EQ(parseFormula(text, {1, 1}), nullptr) << text;
}

TEST(Formula, KeepsReferencesRelativeToTheHost) {
  // Host {8, 10} is row 8, column 10 (J8). Relative references are stored as offsets from the
  // host, so printing at {9, 10} moves F8 to F9 while $I$2 stays put; the lower-case f8 prints in
  // capitals.
  auto formula = parseFormula("=ROUND($I$2*f8+F8,1)", {8, 10});
  ASSERT_TRUE(formula);
  EXPECT_EQ(formulaText(*formula, {8, 10}), "=ROUND($I$2*F8+F8,1)");
  EXPECT_EQ(formulaText(*formula, {9, 10}), "=ROUND($I$2*F9+F9,1)");
  // A1 parsed at B2 is one row up and one column left. Printed from B1 ({1, 2}) it would point to
  // row 0, so the text becomes "=#REF!"; evaluated at A1 it points off the sheet and gives the
  // #REF! error value.
  auto up = parseFormula("=A1", {2, 2});
  EXPECT_EQ(formulaText(*up, {1, 2}), "=#REF!");
  Cells cells;
  EXPECT_EQ(evaluate(*up, {1, 1}, cells), CellValue::error(cellerr::kRef));
}

}  // namespace
}  // namespace till::sheet
