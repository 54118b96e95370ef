// Range values, formulas, positions, End, worksheet functions, formats and events.
#include <gtest/gtest.h>

#include <functional>

#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/internal/style.h"
#include "sheet_fixture.h"

namespace till::sheet::testing {
namespace {

using RangeTest = SheetTest;

TEST_F(RangeTest, ValuesKeepTheirKind) {
  put("A1", Variant::date(46000.25));
  put("A2", "001");
  put("A3", 2.5);
  put("A4", true);
  // Writing "" leaves the cell empty, not holding an empty text.
  put("A5", "");
  put("A6", "text");
  // An empty Variant clears the text A6 held.
  put("A6", Variant());
  EXPECT_EQ(value("A1").type(), VarType::Date);
  EXPECT_EQ(value("A1").toDate().days, 46000.25);
  EXPECT_TRUE(value("A2").sameAs(Variant("001")));  // text stays text
  EXPECT_TRUE(value("A3").sameAs(Variant(2.5)));
  EXPECT_TRUE(value("A4").sameAs(Variant(true)));
  EXPECT_TRUE(value("A5").isEmpty());                // "" empties the cell
  EXPECT_TRUE(value("A6").isEmpty());
  EXPECT_TRUE(value("Z999").isEmpty());
  // An empty cell equals both 0 and "" under equals().
  EXPECT_TRUE(equals(value("Z999"), Variant(0)));
  EXPECT_TRUE(equals(value("Z999"), Variant("")));
}

TEST_F(RangeTest, BlockValuesComeAsOneBasedArrays) {
  put("B2:C3", rows({{1, "a"}, {Variant::date(45000), Variant()}}));
  Variant v = value("B2:C3");
  ASSERT_TRUE(v.isArray());
  const VariantArray& a = v.array();
  EXPECT_EQ(a.lowerBound(1), 1);
  EXPECT_EQ(a.upperBound(1), 2);
  EXPECT_EQ(a.upperBound(2), 2);
  EXPECT_TRUE(a.at(1, 2).sameAs(Variant("a")));
  EXPECT_EQ(a.at(2, 1).type(), VarType::Date);
  EXPECT_TRUE(a.at(2, 2).isEmpty());
  // A smaller array leaves #N/A in the cells it does not reach; a scalar fills all.
  put("E1:E3", column({7, 8}));
  EXPECT_EQ(value("E3").type(), VarType::Error);
  // A scalar fills every cell of F1:G2; the integer 5 reads back as the double 5.0.
  put("F1:G2", 5);
  EXPECT_TRUE(value("G2").sameAs(Variant(5.0)));
}

TEST_F(RangeTest, FormulaBlockShiftsRowsAndFixingKeepsValues) {
  put("M8:M10", column({6, 2, 3}));
  put("N8:N10", column({12, 10, 1}));
  // The block takes the formula relative to G8, so G9 = M9*N9 = 2*10 = 20.
  at("G8:G10").setValue("=m8*n8");
  EXPECT_TRUE(value("G9").sameAs(Variant(20.0)));
  EXPECT_TRUE(at("G10").formula().sameAs(Variant("=M10*N10")));
  // A change recalculates the dependent cell only through the dependency index.
  put("M9", 4);
  // M9 = 4 gives G9 = 4*10 = 40.
  EXPECT_TRUE(value("G9").sameAs(Variant(40.0)));
  // Fixing: values read and written back.
  at("G8:G10").setValue(value("G8:G10"));
  EXPECT_FALSE(at("G9").hasFormula());
  put("M9", 100);
  EXPECT_TRUE(value("G9").sameAs(Variant(40.0)));
  // The absolute part stays put, the relative part follows the row.
  put("I2", 0.1);
  put("F8:F9", column({10, 20}));
  at("J8:J9").setFormula("=ROUND($I$2*F8+F8,1)");
  EXPECT_TRUE(at("J9").formula().sameAs(Variant("=ROUND($I$2*F9+F9,1)")));
  // J9 = 0.1*20 + 20 = 22; after I2 = 0.5, J8 = 0.5*10 + 10 = 15.
  EXPECT_TRUE(value("J9").sameAs(Variant(22.0)));
  put("I2", 0.5);
  EXPECT_TRUE(value("J8").sameAs(Variant(15.0)));
  at("B8:B12").setValue("=row()-7");
  // B12 gives 12 - 7 = 5.
  EXPECT_TRUE(value("B12").sameAs(Variant(5.0)));
}

// Each of A2:A200 adds 1 to the cell above: A200 = 1 + 199 = 200, then 10 + 199 = 209. With A1 =
// 0, row k holds k - 1, so the sum is 0 + 1 + ... + 199 = 19900.
TEST_F(RangeTest, ChainsRecalculateInOrder) {
  put("A1", 1);
  at("A2:A200").setValue("=A1+1");
  EXPECT_TRUE(value("A200").sameAs(Variant(200.0)));
  put("A1", 10);
  EXPECT_TRUE(value("A200").sameAs(Variant(209.0)));
  at("C1").setValue("=SUM(A1:A200)");
  put("A1", 0);
  EXPECT_TRUE(value("C1").sameAs(Variant(19900.0)));
}

// Totals over long columns: across the engine's storage blocks (1,024 rows),
// with gaps, text and a total standing inside the column it adds up.
TEST_F(RangeTest, TotalsOverLongColumnsCountEveryFilledCell) {
  // Rows sit on both sides of 1024 and 2048, the storage block edges. COUNTA(B1000:B2048) counts
  // 1000, 1023, 1024, 1025, the text in 1500 and 2048: 6.
  for (int row : {1000, 1023, 1024, 1025, 2048, 2049, 3000}) put(("B" + std::to_string(row)).c_str(), row);
  put("B1500", "text");
  at("B5000").setValue("=SUM(B1:B4999)");
  at("C1").setValue("=COUNTA(B1000:B2048)");
  at("C2").setValue("=MAX(B1024:B1025)");
  EXPECT_TRUE(value("B5000").sameAs(Variant(1000.0 + 1023 + 1024 + 1025 + 2048 + 2049 + 3000)));
  EXPECT_TRUE(value("C1").sameAs(Variant(6.0)));
  EXPECT_TRUE(value("C2").sameAs(Variant(1025.0)));
  // Emptying B2049 takes 2049 out of the total in B5000.
  put("B2049", Variant());
  EXPECT_TRUE(value("B5000").sameAs(Variant(1000.0 + 1023 + 1024 + 1025 + 2048 + 3000)));
}

// Formatting a column down to its end, as a sheet reset does, adds nothing to
// count; what is written there afterwards is counted.
TEST_F(RangeTest, TotalsCountWhatIsWrittenIntoFormattedRows) {
  // A colour over 4000 rows adds no value, so the sum is 0; values written later are counted, and
  // removing the colour leaves them.
  at("D1:D4000").setInteriorColorIndex(36);
  at("D4001").setValue("=SUM(D1:D4000)");
  EXPECT_TRUE(value("D4001").sameAs(Variant(0.0)));
  for (int row : {1, 64, 65, 1500, 3999}) put(("D" + std::to_string(row)).c_str(), row);
  EXPECT_TRUE(value("D4001").sameAs(Variant(1.0 + 64 + 65 + 1500 + 3999)));
  at("D1:D4000").setInteriorColorIndex(0);
  EXPECT_TRUE(value("D4001").sameAs(Variant(1.0 + 64 + 65 + 1500 + 3999)));
}

// A formula that does not parse fails with kSpreadsheetOperationFailed and leaves A1 at 5.
TEST_F(RangeTest, BadFormulaFailsWith1004AndWritesNothing) {
  put("A1", 5);
  try {
    put("A1", "=ROUND(1,");
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), err::kSpreadsheetOperationFailed);
  }
  EXPECT_TRUE(value("A1").sameAs(Variant(5.0)));
}

// A formula nested deeper than the limits is refused with 1004 and says why,
// whichever way it is written; the cell keeps what it held.
TEST_F(RangeTest, TooDeepFormulaFailsWith1004AndSaysWhy) {
  // Builds "=" plus the opener repeated, then 1, then as many ")"; for example nested("ABS(", 2)
  // is "=ABS(ABS(1))".
  auto nested = [](const char* open, int levels) {
    std::string text = "=";
    for (int i = 0; i < levels; ++i) text += open;
    text += "1";
    return text + std::string(levels, ')');
  };
  // Four ways of writing a formula; each must fail with a description naming the limit, shorter
  // than 300 characters.
  struct Case {
    const char* how;
    std::function<void(const std::string&)> write;
    std::string text;
    const char* why;
  } cases[] = {
      {"Value", [&](const std::string& t) { put("A1", t); }, nested("(", 5000), "levels of parentheses, signs and functions"},
      {"Formula", [&](const std::string& t) { at("A1").setFormula(t); }, nested("ABS(", 65), "64 levels of nested functions"},
      {"block", [&](const std::string& t) { at("A1:A3").setValue(t); }, nested("SUM(", 200), "64 levels of nested functions"},
      {"typed", [&](const std::string& t) { sheet->userEdit(1, 1, t); }, nested("(", 5000), "levels of parentheses, signs and functions"},
  };
  for (const Case& c : cases) {
    // A1 is set to 5 before each case, so the check after it sees whether the failed write changed
    // the cell.
    put("A1", 5);
    try {
      c.write(c.text);
      ADD_FAILURE() << c.how << ": no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), err::kSpreadsheetOperationFailed) << c.how;
      EXPECT_NE(e.description().find(c.why), std::string::npos) << c.how << ": " << e.description();
      EXPECT_LT(e.description().size(), 300u) << c.how;
    }
    EXPECT_TRUE(value("A1").sameAs(Variant(5.0))) << c.how;
  }
}

TEST_F(RangeTest, AddressesAndPositions) {
  EXPECT_EQ(at("c12").address(), "$C$12");
  EXPECT_EQ(at("c12:c15").address(), "$C$12:$C$15");
  EXPECT_EQ(at("f8").address(false, false), "F8");
  EXPECT_EQ(at("c12:k508,f9").address(), "$C$12:$K$508,$F$9");
  // C12:K508 is 497 rows by 9 columns, plus F9: 4474 cells.
  EXPECT_EQ(at("c12:k508,f9").count(), 497 * 9 + 1);
  EXPECT_EQ(at("F8:F10").rowCount(), 3);
  EXPECT_EQ(at("D7:F9").row(), 7);
  EXPECT_EQ(at("D7:F9").column(), 4);
  EXPECT_EQ(at("C12").offset(-1, 0).address(), "$C$11");
  EXPECT_EQ(at("C12").offset(1, 2).address(), "$E$13");
  // A range from two cells covers everything between them.
  EXPECT_EQ(sheet->range(sheet->cells(7, 3), sheet->cells(65536, 3)).address(), "$C$7:$C$65536");
  EXPECT_EQ(at("C2").entireColumn().address(), "$C:$C");
  EXPECT_EQ(at("B12:C14").entireRow().address(), "$12:$14");
  // Moving above row 1, an address with no end cell and row 0 each throw.
  EXPECT_THROW(at("A1").offset(-1, 0), AutomationError);
  EXPECT_THROW(sheet->range("c12:"), AutomationError);
  EXPECT_THROW(sheet->cells(0, 1), AutomationError);
}

// Per the cases, the sheet has 65536 rows and its last column is IV; with nothing filled in the
// direction, End goes to the edge.
TEST_F(RangeTest, EndMovesAsCtrlArrow) {
  put("B1", "top");
  put("C7", "title");
  put("C8:C10", column({1, 2, 3}));
  put("C14", 4);
  put("E5", 1);
  put("F5", 1);
  put("H5", 1);
  struct Case {
    const char* from;
    int direction;
    const char* to;
  } cases[] = {
      {"C65536", xl::kUp, "$C$14"},    // last filled cell above
      {"C14", xl::kUp, "$C$10"},       // from a filled cell over a gap
      {"C10", xl::kUp, "$C$7"},        // inside a run: to its end
      {"C7", xl::kUp, "$C$7"},         // nothing filled above: the cell itself
      {"D65536", xl::kUp, "$D$65536"}, // an empty column: the cell itself
      {"C1", xl::kUp, "$C$1"},         // already at the edge
      {"B9", xl::kUp, "$B$1"},         // a filled top row is reached
      {"C8", xl::kDown, "$C$10"},
      {"C10", xl::kDown, "$C$14"},
      {"C14", xl::kDown, "$C$65536"},
      {"A5", xl::kToRight, "$E$5"},
      {"E5", xl::kToRight, "$F$5"},
      {"F5", xl::kToRight, "$H$5"},
      {"H5", xl::kToRight, "$IV$5"},
      {"H5", xl::kToLeft, "$F$5"},
      {"E5", xl::kToLeft, "$A$5"},
  };
  for (const Case& c : cases) EXPECT_EQ(at(c.from).end(c.direction).address(), c.to) << c.from << " " << c.direction;
  // 3 is not one of the four directions and throws.
  EXPECT_THROW(at("A1").end(3), AutomationError);
}

TEST_F(RangeTest, WorksheetFunctionsCountAndMax) {
  // The column holds a number, a text, a date, a boolean, an empty cell, a negative number and an
  // error value.
  put("G8:G14", column({3, "abc", Variant::date(45000), true, Variant(), -7, Variant::error(2007)}));
  at("G15").setValue("=\"\"");  // a formula showing nothing still counts for CountA
  struct Case {
    const char* range;
    double count, countA, max;
  } cases[] = {
      {"G8:G15", 3, 7, 45000},
      {"G8:G8", 1, 1, 3},
      {"G9:G9", 0, 1, 0},
      {"G12:G12", 0, 0, 0},      // empty: Max of no numbers is 0
      {"G13:G13", 1, 1, -7},
      {"G100:G65536", 0, 0, 0},
      {"g:g", 3, 7, 45000},
  };
  for (const Case& c : cases) {
    Range r = at(c.range);
    // Each worksheet function takes a list of ranges; one range is passed here.
    EXPECT_EQ(app->count({r}), c.count) << c.range;
    EXPECT_EQ(app->countA({r}), c.countA) << c.range;
    EXPECT_EQ(app->max({r}), c.max) << c.range;
  }
}

TEST_F(RangeTest, ChangeEventCarriesTheWrittenAddressUnlessEventsAreOff) {
  std::vector<std::string> seen;
  // Records each Change as sheet name, "!" and the address of the written range.
  book->setChangeHandler([&](Worksheet& ws, const Range& target) { seen.push_back(ws.name() + "!" + target.address()); });
  put("C12", "x");
  at("F8:F10").setValue("=1");
  at("c12:k508,f9").clearContents();
  // A typed edit at row 3, column 3 raises a Change for C3.
  sheet->userEdit(3, 3, "12");
  // With events off, the write to C13 raises nothing.
  app->setEnableEvents(false);
  put("C13", "quiet");
  app->setEnableEvents(true);
  at("B2").setInteriorColorIndex(3);  // a format change is no Change
  EXPECT_EQ(seen, (std::vector<std::string>{"Sheet1!$C$12", "Sheet1!$F$8:$F$10", "Sheet1!$C$12:$K$508,$F$9", "Sheet1!$C$3"}));
  EXPECT_TRUE(value("C3").sameAs(Variant(12.0)));  // typed digits become a number
}

// clearContents keeps the number format and the comment; clearComments removes comments only;
// clear also sets the format back to the default text.
TEST_F(RangeTest, ClearKeepsOrDropsFormatsAndComments) {
  put("B2:B3", column({1, 2}));
  at("B2:B3").setNumberFormatLocal("0.00");
  at("B2").setComment("note");
  at("B2").clearContents();
  EXPECT_TRUE(value("B2").isEmpty());
  EXPECT_TRUE(at("B2").numberFormatLocal().sameAs(Variant("0.00")));
  EXPECT_EQ(at("B2").comment(), "note");
  at("B2:B3").clearComments();
  EXPECT_EQ(at("B2").comment(), "");
  at("B3").clear();
  EXPECT_TRUE(value("B3").isEmpty());
  EXPECT_TRUE(at("B3").numberFormatLocal().sameAs(Variant("G/通用格式")));
}

// A long column cleared from the middle gives back its tail; written again
// further down, the rows in between read as never written, in value and format.
TEST_F(RangeTest, AColumnClearedAndGrownAgainHoldsNothingInBetween) {
  // 3000 rows of 7 with a format, cleared from row 1000 down, then D2500 written again.
  constexpr int kRows = 3000;
  Variant numbers = column(std::vector<Variant>(kRows, Variant(7)));
  put("D1:D3000", numbers);
  at("D1:D3000").setNumberFormatLocal("0.00");
  at("D1000:D3000").clear();
  put("D2500", 1);
  EXPECT_EQ(value("D999").toLong(), 7);
  for (const char* empty : {"D1000", "D1024", "D2048", "D2499", "D2501"}) {
    SCOPED_TRACE(empty);
    EXPECT_TRUE(value(empty).isEmpty());
    EXPECT_TRUE(at(empty).numberFormatLocal().sameAs(Variant("G/通用格式")));
  }
  // End up from D3000 stops at D2500, the first filled cell above it.
  EXPECT_EQ(at("D3000").end(xl::kUp).row(), 2500);
}

TEST_F(RangeTest, InteriorBordersAndHidden) {
  // A colour given as three equal bytes packed in steps of 256.
  at("B9:K509").setInteriorColor(234 + 234 * 256 + 234 * 65536);
  at("c12:c508,g12:j508,i9,f10").setInteriorColorIndex(xl::kNone);
  at("d9,h9").setInteriorColorIndex(40);
  EXPECT_TRUE(at("D9").interiorColorIndex().sameAs(Variant(std::int32_t(40))));
  EXPECT_TRUE(at("C12").interiorColorIndex().sameAs(Variant(std::int32_t(xl::kNone))));
  // A cell with no fill reads its colour as xl::kWhiteRgb.
  EXPECT_TRUE(at("C12").interiorColor().sameAs(Variant(double(xl::kWhiteRgb))));
  EXPECT_TRUE(at("B9").interiorColor().sameAs(Variant(double(234 + 234 * 256 + 234 * 65536))));
  // Cells with different indexes read as Null.
  EXPECT_TRUE(at("C9:D9").interiorColorIndex().isNull());  // mixed
  // Index 57 is refused.
  EXPECT_THROW(at("A1").setInteriorColorIndex(57), AutomationError);

  // Loops over each border index from kEdgeLeft to kInsideHorizontal, which relies on those
  // constants being consecutive.
  for (int index = xl::kEdgeLeft; index <= xl::kInsideHorizontal; ++index) {
    at("B9:K509").setBorderLineStyle(index, xl::kContinuous);
    at("B9:K509").setBorderWeight(index, xl::kThin);
    at("B9:K509").setBorderColorIndex(index, xl::kAutomatic);
  }
  EXPECT_TRUE(at("B9:K509").borderLineStyle(xl::kInsideHorizontal).sameAs(Variant(std::int32_t(xl::kContinuous))));
  at("B9:K509").setBorderLineStyle(xl::kEdgeTop, xl::kNone);
  EXPECT_TRUE(at("B9:K509").borderLineStyle(xl::kEdgeTop).sameAs(Variant(std::int32_t(xl::kNone))));
  EXPECT_TRUE(at("B9:K509").borderLineStyle(xl::kEdgeBottom).sameAs(Variant(std::int32_t(xl::kContinuous))));
  // C10's top edge comes from the inside horizontal line, which removing the block's top edge did
  // not touch.
  EXPECT_TRUE(at("C10").borderLineStyle(xl::kEdgeTop).sameAs(Variant(std::int32_t(xl::kContinuous))));  // inside line
  // Border index 4 is refused.
  EXPECT_THROW(at("A1").borderLineStyle(4), AutomationError);

  at("C2").entireColumn().setHidden(true);
  at("B12:B508").entireRow().setHidden(true);
  EXPECT_TRUE(at("C1").entireColumn().hidden());
  EXPECT_TRUE(sheet->rowHidden(300));
  EXPECT_FALSE(sheet->rowHidden(509));
  at("B12:B508").entireRow().setHidden(false);
  EXPECT_FALSE(at("B100").entireRow().hidden());
  // Hiding only works on whole rows or columns; hiding a single cell throws.
  EXPECT_THROW(at("B2").setHidden(true), AutomationError);
}

// Each value is shown through its format; 12.25 with "0.0" shows "12.3" and 0.125 with "0%" shows
// "13%", both rounding half away from zero.
TEST_F(RangeTest, NumberFormatsShowTheirTexts) {
  struct Case {
    const char* format;
    Variant value;
    const char* shown;
  } cases[] = {
      {"G/通用格式", 2.5, "2.5"},
      {"G/通用格式", Variant::date(46000), "2025-12-9"},
      {"0.00;[红色]0.00", 3.14159, "3.14"},
      {"0.00;[红色]0.00", -2.5, "2.50"},
      {"0.0;[红色]0.0", 12.25, "12.3"},
      {"yyyy-m-d h:mm;@", Variant::date(46000.5), "2025-12-9 12:00"},
      {"yyyy-m-d", Variant::date(46000.75), "2025-12-9"},
      {"@", "001", "001"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"0%", 0.125, "13%"},
      {"G/通用格式", "文本", "文本"},
  };
  for (const Case& c : cases) {
    put("A1", c.value);
    at("A1").setNumberFormatLocal(c.format);
    EXPECT_EQ(at("A1").text(), c.shown) << c.format;
    EXPECT_TRUE(at("A1").numberFormatLocal().sameAs(Variant(c.format))) << c.format;
  }
  // Whole columns and several areas at once, as the column check lays them.
  at("q:q,s:s").setNumberFormatLocal("yyyy-m-d");
  EXPECT_TRUE(at("S40000").numberFormatLocal().sameAs(Variant("yyyy-m-d")));
  EXPECT_TRUE(at("R40000").numberFormatLocal().sameAs(Variant("G/通用格式")));
  EXPECT_TRUE(at("S1").numberFormat().sameAs(Variant("yyyy-m-d")));
}

// A record source over rows held in memory; current is the row being read, fieldCount comes from
// the first row, and value() uses at(), so reading past the end throws std::out_of_range.
class Rows : public RecordSource {
 public:
  std::vector<std::vector<Variant>> rows;
  size_t current = 0;
  int fieldCount() const override { return int(rows.empty() ? 0 : rows[0].size()); }
  bool atEnd() const override { return current >= rows.size(); }
  Variant value(int field) const override { return rows.at(current).at(field); }
  void moveNext() override { ++current; }
};

// A day number outside the years 100 to 9999 shows no date; a Date value
// that far out is refused as the value conversion refuses it.
TEST_F(RangeTest, DatesOutOfRangeShowNoYear) {
  // 2958465 is the last day shown, 9999-12-31, and -657434 the first, 100-1-1; numbers beyond
  // either end show "########".
  struct Case {
    const char* format;
    double value;
    const char* shown;
  } cases[] = {
      {"yyyy-m-d", 3000000, "########"},
      {"yyyy-m-d h:mm", 1e300, "########"},
      {"yyyy-m-d", -700000, "########"},
      {"yyyy-m-d", 2958465, "9999-12-31"},
      {"yyyy-m-d", -657434, "100-1-1"},
  };
  for (const Case& c : cases) {
    at("A1").setNumberFormatLocal(c.format);
    put("A1", c.value);
    EXPECT_EQ(at("A1").text(), c.shown) << c.value;
  }
  // Writing the same far-out value as a Date fails with kOverflow and leaves A2 empty.
  try {
    put("A2", Variant::date(1e300));
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), err::kOverflow);
  }
  EXPECT_TRUE(value("A2").isEmpty());
}

TEST_F(RangeTest, CopyFromRecordsetWritesFromTheCurrentRowAndEndsAtTheEnd) {
  Rows source;
  source.rows = {{1, "甲", Variant::date(45000)}, {2, "乙", Variant::null()}, {3, "丙", Variant::date(45001)}};
  // Starting at index 1 skips the first record, so two rows are copied into B8:D9 and the source
  // ends at its end.
  source.current = 1;
  put("B10", "old");
  EXPECT_EQ(at("B8").copyFromRecordset(source), 2);
  EXPECT_TRUE(source.atEnd());
  EXPECT_TRUE(value("B8").sameAs(Variant(2.0)));
  EXPECT_TRUE(value("C9").sameAs(Variant("丙")));
  EXPECT_TRUE(value("D8").isEmpty());  // Null arrives as an empty cell
  EXPECT_EQ(value("D9").type(), VarType::Date);
  EXPECT_TRUE(value("B10").sameAs(Variant("old")));  // what was below is not cleared
  Rows none;
  // An empty source copies nothing and returns 0.
  EXPECT_EQ(at("B20").copyFromRecordset(none), 0);
}

// A long copy from a source that knows its size reports its progress every
// kProgressStep rows and at the end; a short one, or one from a source that
// does not know its size, reports nothing.
TEST_F(RangeTest, CopyFromRecordsetReportsProgressOfLongCopies) {
  // Adds rowCount to Rows; -1 means the size is unknown.
  class Counted : public Rows {
   public:
    long known = -1;
    long rowCount() override { return known; }
  };
  // Records every progress call as (done, total).
  class Heard : public ProgressService {
   public:
    std::vector<std::pair<long, long>> calls;
    void progress(long done, long total) override { calls.emplace_back(done, total); }
  } heard;
  app->setProgressService(&heard);
  struct Case {
    long rows, known, maxRows;
    std::vector<std::pair<long, long>> expected;
  };
  const long step = kProgressStep;
  // With 2*step + 5 known rows, reports come at step, 2*step and the end. A maxRows of 2*step + 1
  // stops the copy there, and every report uses that cap as the total.
  const std::vector<Case> cases = {
      {2 * step + 5, 2 * step + 5, 0, {{step, 2 * step + 5}, {2 * step, 2 * step + 5}, {2 * step + 5, 2 * step + 5}}},
      {2 * step + 5, -1, 0, {}},                                   // size unknown
      {step, step, 0, {}},                                         // short
      {3 * step, 3 * step, 2 * step + 1, {{step, 2 * step + 1}, {2 * step, 2 * step + 1}, {2 * step + 1, 2 * step + 1}}},
  };
  for (const Case& c : cases) {
    Counted source;
    source.rows.assign(std::size_t(c.rows), {1});
    source.known = c.known;
    heard.calls.clear();
    at("A1").copyFromRecordset(source, c.maxRows);
    EXPECT_EQ(heard.calls, c.expected) << c.rows << " rows, " << c.known << " known";
  }
  // heard is a local of this test, so it is unset before it goes out of scope.
  app->setProgressService(nullptr);
}

// A defined name can be used as a range text; an unknown name throws, and a name pointing to a
// sheet that does not exist is refused.
TEST_F(RangeTest, DefinedNamesServeAsRangeTexts) {
  book->defineName("jkyw", "=Sheet1!$I$8:$J$65536");
  sheet->range("jkyw").setNumberFormatLocal("0.0;[红色]0.0");
  EXPECT_TRUE(at("J100").numberFormatLocal().sameAs(Variant("0.0;[红色]0.0")));
  EXPECT_THROW(sheet->range("jkty"), AutomationError);
  EXPECT_THROW(book->defineName("x", "=Nope!$A$1"), AutomationError);
}

}  // namespace
}  // namespace till::sheet::testing
