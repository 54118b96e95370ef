// zl: the purchase sheet tidied and checked before saving, over the real template.
#include "library/purchasing/purchase_call.h"
#include "tests/purchasing/purchase_fixture.h"

namespace till::tillkit::testing {
namespace {

using TidyChecks = PurchaseFixture;

constexpr const char* kNotANumber = "所选择的单元格数据必须是数值型，现在的不是数值型数据，请检查重新输入数值型数据。";
constexpr const char* kEmptyCell = "所选择的单元格数据不能是空的，请检查重新输入。";

// A complete retail line in `row`: code, name, unit, cost, quantity, price, time.
void fillLine(sheet::Worksheet& ws, int row, const std::string& code, double cost = 2, double quantity = 5) {
  ws.cells(row, 3).setValue(code);
  ws.cells(row, 4).setValue("名" + code);
  ws.cells(row, 5).setValue("个");
  ws.cells(row, 6).setValue(cost);
  ws.cells(row, 7).setValue(quantity);
  ws.cells(row, 10).setValue(cost * 1.5);
  ws.cells(row, 15).setValue(Variant::date(46368 + row / 100.0));
}

// Lines A, nothing, B: after the tidy A and B stand in rows 8 and 9 in that
// order, numbered 1 and 2, with the next batch number; row 10 is empty.
TEST_F(TidyChecks, TheTidyDropsLinesWithoutACodeKeepingTheOrder) {
  fillLine(purchases(), 8, "Z");  // sorts after A and B: the order of entry must come back
  fillLine(purchases(), 10, "B");
  put("D9", "no code");
  put("G9", 4.0);
  fillLine(purchases(), 11, "A");
  EXPECT_FALSE(zl(0));
  EXPECT_EQ(cell("C8").toText(), "Z");
  EXPECT_EQ(cell("C9").toText(), "B");
  EXPECT_EQ(cell("C10").toText(), "A");
  for (const char* row : {"8", "9", "10"}) EXPECT_EQ(cell(std::string("V") + row).toLong(), 1) << row;
  EXPECT_EQ(cell("B8").toLong(), 1);
  EXPECT_EQ(cell("B10").toLong(), 3);
  EXPECT_TRUE(cell("D11").isEmpty());
  EXPECT_TRUE(cell("B11").isEmpty());
  EXPECT_EQ(cell("H9").toDouble(), 10);  // the amount, derived and fixed
  EXPECT_FALSE(hasFormula("H9"));
  EXPECT_TRUE(purchases().protectContents());
}

// The batch number follows the largest stored one: 1 on an empty store, 42 after 41.
TEST_F(TidyChecks, EveryLineGetsTheNextBatchNumber) {
  struct Case {
    std::optional<std::int32_t> stored;
    std::int32_t expected;
  } cases[] = {{std::nullopt, 1}, {41, 42}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    if (c.stored) {
      Purchase p;
      p.code = "OLD";
      p.batch = *c.stored;
      addPurchase(p);
    }
    put("V8", 7);
    fillLine(purchases(), 8, "A");
    fillLine(purchases(), 9, "B");
    EXPECT_FALSE(zl(0));
    EXPECT_EQ(cell("V8").toLong(), c.expected);
    EXPECT_EQ(cell("V9").toLong(), c.expected);
  }
}

// In amendment mode the lines keep their record numbers and batch numbers.
TEST_F(TidyChecks, AmendmentKeepsRecordAndBatchNumbers) {
  fillLine(purchases(), 8, "B");
  fillLine(purchases(), 9, "A");
  put("B8", 17.0);
  put("B9", 4.0);
  put("V8:V9", 3.0);
  EXPECT_FALSE(zl(2));
  EXPECT_EQ(cell("B8").toLong(), 17);
  EXPECT_EQ(cell("C8").toText(), "B");
  EXPECT_EQ(cell("V9").toLong(), 3);
  // The batch number is required while amending.
  put("V9", Variant());
  EXPECT_TRUE(zl(2));
  EXPECT_EQ(shownTexts().back(), kEmptyCell);
}

// The first cell that is not a number is found by halving, selected and reported.
TEST_F(TidyChecks, TheFirstCellThatIsNoNumberIsReported) {
  struct Case {
    int lines;
    const char* culprit;
    int row, column;
    std::int32_t Jicount;  // the batch number is only kept while amending
  } cases[] = {{3, "G9", 9, 7, 0},
               {2000, "G1234", 1234, 7, 0},
               {2000, "F2007", 2007, 6, 0},
               {2000, "V8", 8, 22, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.culprit);
    put("B8:W3000", Variant());
    messages.shown.clear();
    for (int row = 8; row < 8 + c.lines; ++row) fillLine(purchases(), row, "P" + std::to_string(row));
    purchases().cells(c.row, c.column).setValue("abc");
    EXPECT_TRUE(zl(c.Jicount));
    EXPECT_EQ(shownTexts(), std::vector<std::string>{kNotANumber});
    EXPECT_EQ(purchases().activeCell(), (sheet::CellRef{c.row, c.column}));
    EXPECT_TRUE(app->screenUpdating());
    EXPECT_TRUE(cell("H8").isEmpty());  // no later step ran
  }
}

TEST_F(TidyChecks, ANegativeQuantityIsClearedAndReported) {
  fillLine(purchases(), 8, "A");
  fillLine(purchases(), 9, "B", 2, -2);
  EXPECT_TRUE(zl(0));
  EXPECT_TRUE(cell("G9").isEmpty());
  EXPECT_EQ(cell("G8").toDouble(), 5);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0].text.find("有1个数据是负数"), std::string::npos);
}

TEST_F(TidyChecks, TheFirstEmptyRequiredCellIsReported) {
  struct Case {
    std::int32_t Jicount;
    bool reported;
  } cases[] = {{0, true}, {2, true}, {-1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Jicount);
    messages.shown.clear();
    put("B8:W20", Variant());
    for (int row = 8; row <= 10; ++row) fillLine(purchases(), row, "P" + std::to_string(row));
    put("B8:B10", 1.0);
    put("V8:V10", 1.0);
    put("D10", Variant());
    EXPECT_EQ(zl(c.Jicount), c.reported);
    if (c.reported) {
      EXPECT_EQ(shownTexts(), std::vector<std::string>{kEmptyCell});
      EXPECT_EQ(purchases().activeCell(), (sheet::CellRef{10, 4}));
    } else {
      EXPECT_TRUE(messages.shown.empty());
    }
  }
}

// Pack entry: quantity, amount and unit cost follow the packs.
TEST_F(TidyChecks, PackEntryDerivesQuantityAmountAndCost) {
  choose("OptionButton3", false);
  choose("OptionButton4", true);
  fillLine(purchases(), 8, "A");
  put("L8", 24.0);
  put("M8", 2.0);
  put("N8", 12.0);
  EXPECT_FALSE(zl(0));
  EXPECT_EQ(cell("G8").toDouble(), 24);
  EXPECT_EQ(cell("H8").toDouble(), 48);
  EXPECT_EQ(cell("F8").toDouble(), 2);
  for (const char* c : {"F8", "G8", "H8"}) EXPECT_FALSE(hasFormula(c)) << c;
}

// Lines without a time of entry get the current one; the others keep
// theirs. (With Jicount 0 the empty check reports a missing time first.)
TEST_F(TidyChecks, MissingTimesAreFilled) {
  for (int row = 8; row <= 10; ++row) fillLine(purchases(), row, "P" + std::to_string(row));
  put("O8", Variant::date(46000.25));
  put("O9", Variant());
  put("O10", Variant::date(45000.5));
  EXPECT_FALSE(zl(-1));
  EXPECT_EQ(cell("O8").toDouble(), 46000.25);
  EXPECT_EQ(cell("O9").toDouble(), clock.days);
  EXPECT_EQ(cell("O10").toDouble(), 45000.5);
  EXPECT_TRUE(purchases().protectContents());
}

// No line, or no line with a code after the tidy: false, and the titles untouched.
TEST_F(TidyChecks, ASheetWithoutLinesIsLeftAsItIs) {
  const Variant titles = cell("B7:W7");
  EXPECT_FALSE(zl(0));
  put("G8", 3.0);
  put("D9", "no code");
  EXPECT_FALSE(zl(0));
  EXPECT_TRUE(cell("G8").isEmpty());
  EXPECT_TRUE(cell("D9").isEmpty());
  EXPECT_TRUE(cell("B7:W7").sameAs(titles));
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(purchases().protectContents());
}

// A failure between lifting the protection and setting it again leaves the
// sheet protected, and the failure goes on to the caller.
TEST_F(TidyChecks, AFailureWhileUnprotectedLeavesTheSheetProtected) {
  purchasing::PurchaseCall purchase(*dy3, Pth, *app, book->worksheet("进货"));
  bool ranUnprotected = false;
  EXPECT_THROW(purchase.unprotected([&] {
    ranUnprotected = !purchases().protectContents();
    throw AutomationError(err::kSpreadsheetOperationFailed, "test", "the sort failed");
  }),
               AutomationError);
  EXPECT_TRUE(ranUnprotected);
  EXPECT_TRUE(purchases().protectContents());
}

}  // namespace
}  // namespace till::tillkit::testing
