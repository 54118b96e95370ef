// xsbh: code entry, the line edits with their limits and the stock check, the
// checkout-button rule and the receipt discount check.
#include "tests/support/test_support.h"
#include "tests/sales/sales_fixture.h"

namespace till::tillkit::testing {
namespace {

using till::testing::errorOf;

class LineEntry : public SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    addProduct("P1", "牛奶", 3.5, 10, "盒");
    addProduct("P2", "面包", 2.5, 3);
    // P3 is stocked at 0 so that typing its code runs into the no-stock rule held in K10.
    addProduct("P3", "酸奶", 4, 0);
    // A stock of 40000 lies above 32,767, the largest 16-bit integer, so the stock figures of this
    // product test that larger counts are carried through.
    addProduct("BIG", "大米", 1.5, 40000, "斤");
  }
};

// Typing a code fills the name, unit and price, sets quantity 1 and amount 3.5 × 1, and puts the
// stock left in K: 10 bought less this line's 1 gives 9. The call returns the address of the
// changed cell.
TEST_F(LineEntry, ACodeIsCompletedFromTheLastPurchaseAndTheStock) {
  EXPECT_EQ(type("C20", "P1"), "$C$20");
  EXPECT_EQ(cell("D20").toText(), "牛奶");
  EXPECT_EQ(cell("E20").toText(), "盒");
  EXPECT_DOUBLE_EQ(cell("F20").toDouble(), 3.5);
  EXPECT_EQ(cell("G20").toLong(), 1);
  EXPECT_DOUBLE_EQ(cell("H20").toDouble(), 3.5);
  EXPECT_EQ(cell("K20").toLong(), 9);
  // The same code on a second line: the stock less both lines.
  type("C21", "P1");
  // The second line of P1 counts both lines: 10 − 1 − 1 = 8.
  EXPECT_EQ(cell("K21").toLong(), 8);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(pause.waits.empty());
}

// The discount in I, in tenths, is already on the row, so the new code's amount is 3.5 × 9 / 10 =
// 3.15 and not the plain price.
TEST_F(LineEntry, ALineDiscountAlreadyOnTheRowPricesTheNewCode) {
  put("I12", 9);
  type("C12", "P1");
  EXPECT_DOUBLE_EQ(cell("H12").toDouble(), 3.5 * 9 / 10);
}

// The outcome of entering a code without stock under one value of the rule cell.
struct NoStockCase {
  const char* rule;   // K10
  bool cleared;
  const char* stockLeft;  // K12 when kept
};

// Only "否" in K10 refuses the code and empties the row. "是" and an empty K10 both keep the line,
// and K12 shows 0 − 1 = −1.
TEST_F(LineEntry, ACodeWithoutStockIsRefusedOnlyWhenTheRuleSaysNo) {
  const NoStockCase cases[] = {{"否", true, ""}, {"是", false, "-1"}, {"", false, "-1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    messages.shown.clear();
    // Clearing the row between cases keeps an earlier line from counting against the stock.
    sales().range("C12:K12").clearContents();
    put("K10", c.rule);
    type("C12", "P3");
    if (c.cleared) {
      EXPECT_EQ(shownTexts(), std::vector<std::string>{"编码为P3的酸奶无货，设定不允许出货。"});
      EXPECT_EQ(messages.shown[0].buttons, 6);
      EXPECT_EQ(messages.shown[0].title, "");
      EXPECT_TRUE(cell("C12").isEmpty());
      EXPECT_TRUE(cell("D12").isEmpty());
    } else {
      EXPECT_TRUE(messages.shown.empty());
      EXPECT_EQ(cell("K12").toText(), c.stockLeft);
      EXPECT_EQ(cell("D12").toText(), "酸奶");
    }
  }
}

// K is worked out again from the stock (10 − 1 = 9), so the −3 left on the row neither blocks the
// code nor enters the figure.
TEST_F(LineEntry, AStaleNegativeStockOnTheRowPlaysNoPart) {
  put("K13", -3);
  type("C13", "P1");
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(cell("D13").toText(), "牛奶");
  EXPECT_EQ(cell("K13").toLong(), 9);
}

TEST_F(LineEntry, AnUnknownCodeShowsTheNoticeForTwoSecondsThenGoes) {
  std::string shownDuringPause;
  bool screenOnDuringPause = false;
  // The hook runs at the moment of the pause and records what the cashier sees then.
  pause.onWait = [&] {
    shownDuringPause = cell("D15").toText();
    screenOnDuringPause = app->screenUpdating();
  };
  // A quote in a code finds nothing instead of breaking the statement.
  for (const char* code : {"NOPE", "P1\" or \"1\"=\"1", "P1' or '1'='1"}) {
    SCOPED_TRACE(code);
    pause.waits.clear();
    // G15 is filled first to show that the refused row loses its quantity as well.
    put("G15", 4);
    type("C15", code);
    // One wait of 2 per code. Screen updating is on during the wait and off again afterwards, and
    // the cursor returns to C15 (row 15, column 3).
    EXPECT_EQ(pause.waits, std::vector<double>{2});
    EXPECT_EQ(shownDuringPause, "没有此商品");
    EXPECT_TRUE(screenOnDuringPause);
    EXPECT_FALSE(app->screenUpdating());
    EXPECT_TRUE(cell("C15").isEmpty());
    EXPECT_TRUE(cell("D15").isEmpty());
    EXPECT_TRUE(cell("G15").isEmpty());
    EXPECT_EQ(sales().activeCell().row, 15);
    EXPECT_EQ(sales().activeCell().column, 3);
  }
  EXPECT_TRUE(messages.shown.empty());
  // The shared connection was closed on the way.
  std::string sql = "SELECT * FROM 操作员";
  // Reopening the shared connection succeeds here only if the lookups closed it.
  // FailuresEndTheCall shows that an open one makes the next open fail.
  dy3->A_Open(sql, Pth);
  dy3->A_Close();
}

TEST_F(LineEntry, APastedBlockIsTakenRowByRow) {
  // A code with no product in the middle: that row alone goes.
  put("C12", "P1");
  put("C13", "NOPE");
  put("C14", "P2");
  // A block change reports its first cell. Each row is looked up in turn, and only the unknown row
  // is cleared.
  EXPECT_EQ(changed("$C$12:$C$14"), "$C$12");
  EXPECT_EQ(cell("D12").toText(), "牛奶");
  EXPECT_TRUE(cell("C13").isEmpty());
  EXPECT_EQ(cell("D14").toText(), "面包");
  // One pause in all: only the row with NOPE showed the notice.
  EXPECT_EQ(pause.waits.size(), 1u);

  // An empty cell in the middle ends the entry there: row 14 is not looked up.
  sales().range("C12:K14").clearContents();
  put("C12", "P1");
  put("C14", "P2");
  put("D13", "left over");
  // The empty C13 stops the loop. Row 13's stray D is cleared, and row 14 keeps its code but gets
  // nothing filled.
  changed("$C$12:$C$14");
  EXPECT_EQ(cell("D12").toText(), "牛奶");
  EXPECT_TRUE(cell("D13").isEmpty());
  EXPECT_EQ(cell("C14").toText(), "P2");
  EXPECT_TRUE(cell("D14").isEmpty());

  // Only the first column counts: a block over C:D is a code entry. Each
  // row's stock counts the lines completed so far.
  sales().range("C12:K14").clearContents();
  // Both columns hold P2, but only column C is read as codes. Stock 3 less one line is 2 on row
  // 12, and less two lines is 1 on row 13.
  put("C12:D13", "P2");
  changed("$C$12:$D$13");
  EXPECT_EQ(cell("D12").toText(), "面包");
  EXPECT_EQ(cell("K12").toLong(), 2);
  EXPECT_EQ(cell("K13").toLong(), 1);
}

struct EditCase {
  const char* name;
  const char* g8;
  const char* h8;
  const char* column;  // G, H or I
  double typed;
  std::vector<std::string> shown;
  double g, h, i;  // after the edit (i < 0: I stays empty)
};

TEST_F(LineEntry, LineEditsAreHeldAgainstTheLimitsUnlessTheAdministratorIsAtTheTill) {
  // Price 3.5, stock 10, limit 8 折.
  const EditCase cases[] = {
      {"discount below the limit", "ann", "", "I", 7, {"输入的数据超出8折的设定,请重新输入。"}, 2, 5.6, 8},
      {"discount by the administrator", "boss", "", "I", 7, {}, 2, 4.9, 7},
      {"discount with his code in H8", "ann", "boss", "I", 7, {}, 2, 4.9, 7},
      {"another code in H8", "ann", "carl", "I", 7, {"输入的数据超出8折的设定,请重新输入。"}, 2, 5.6, 8},
      {"discount within the limit", "ann", "", "I", 9, {}, 2, 6.3, 9},
      {"amount below the lowest", "ann", "", "H", 5, {"输入的数据超出5.6元的设定,请重新输入。"}, 2, 5.6, 7.1},
      {"amount by the administrator", "boss", "", "H", 5, {}, 2, 5, 7.1},
      {"amount above the lowest", "ann", "", "H", 6.3, {}, 2, 6.3, 9},
      {"quantity 0", "ann", "", "G", 0, {"输入的数量不能为0,请重新输入。"}, 1, 3.5, -1},
      {"negative quantity", "ann", "", "G", -2, {"输入的数量不能为0,请重新输入。"}, 1, 3.5, -1},
      {"quantity 0 with his code in H8", "ann", "boss", "G", 0, {}, 0, 0, -1},
      {"quantity 4", "ann", "", "G", 4, {}, 4, 14, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    // Each case starts from an empty row so that the stock and the discount are not carried over.
    sales().range("C12:K12").clearContents();
    put("G8", c.g8);
    put("H8", c.h8);
    type("C12", "P1");
    put("G12", 2);
    const std::string address = std::string(c.column) + "12";
    type(address, c.typed);
    EXPECT_EQ(shownTexts(), c.shown);
    EXPECT_DOUBLE_EQ(cell("G12").toDouble(), c.g);
    EXPECT_DOUBLE_EQ(cell("H12").toDouble(), c.h);
    if (c.i < 0) EXPECT_TRUE(cell("I12").isEmpty());
    else EXPECT_DOUBLE_EQ(cell("I12").toDouble(), c.i);
    // After a refusal the cursor is left in the column that was edited.
    if (!c.shown.empty()) {
      EXPECT_EQ(sales().activeCell().column, sales().range(address).column());
    }
  }
}

// A figure typed exactly at its limit passes; one just under it does not.
// Singles such as 2.8 lie just below the decimal the cashier typed.
TEST_F(LineEntry, AFigureAtItsLimitPassesAndJustUnderIsRefused) {
  struct Case {
    const char* name;
    double limit;  // I10
    double quantity;
    const char* column;  // H or I
    double typed;
    const char* refusal;  // "" when the figure passes
  };
  // Price 3.5.
  const Case cases[] = {
      {"amount at the lowest", 8, 1, "H", 2.8, ""},
      {"amount just under the lowest", 8, 1, "H", 2.79, "输入的数据超出2.8元的设定,请重新输入。"},
      {"amount at the lowest, three", 8, 3, "H", 8.4, ""},
      {"amount just under, three", 8, 3, "H", 8.3, "输入的数据超出8.4元的设定,请重新输入。"},
      {"amount at a fractional limit", 7.3, 1, "H", 2.6, ""},
      {"discount at the limit", 8, 1, "I", 8, ""},
      {"discount at a fractional limit", 7.3, 1, "I", 7.3, ""},
      {"discount just under a fractional limit", 7.3, 1, "I", 7.2, "输入的数据超出7.3折的设定,请重新输入。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    sales().range("C12:K12").clearContents();
    // The limit in I10 changes per case. At 8 the lowest amount for one unit is 3.5 × 0.8 = 2.8,
    // and for three units it is 8.4. At 7.3 it is 3.5 × 0.73 = 2.555, so 2.6 passes.
    put("I10", c.limit);
    type("C12", "P1");
    put("G12", c.quantity);
    type(std::string(c.column) + "12", c.typed);
    if (*c.refusal) {
      EXPECT_EQ(shownTexts(), std::vector<std::string>{c.refusal});
    } else {
      // The streamed text is only evaluated when the expectation fails, so index 0 is read only
      // when a message exists.
      EXPECT_TRUE(messages.shown.empty()) << shownTexts()[0];
      EXPECT_DOUBLE_EQ(cell(std::string(c.column) + "12").toDouble(), c.typed);
    }
  }
}

TEST_F(LineEntry, AmountsAreRoundedHalfToEvenToOneDecimal) {
  struct Case {
    double price, quantity, discount, amount;
  };
  // 2.25 -> 2.2, 3.15 -> 3.2, 0.45 -> 0.4, 0.55 -> 0.6, 2.26 -> 2.3
  const Case cases[] = {{2.5, 1, 9, 2.2}, {3.5, 1, 9, 3.2}, {0.5, 1, 9, 0.4}, {5.5, 1, 1, 0.6}, {2.26, 1, 10, 2.3}};
  // The administrator is at the till so that discounts of 9 and 1, below the limit of 8, are not
  // refused and only the rounding is tested.
  put("G8", "boss");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price);
    // F and G are put without a code, so only the typed discount computes H.
    put("F12", c.price);
    put("G12", c.quantity);
    type("I12", c.discount);
    EXPECT_DOUBLE_EQ(cell("H12").toDouble(), c.amount);
  }
}

// A quantity edit against the stock: another line of the same code on row 13, the rule in K10 at
// the time of the edit, and the expected G, K and H.
struct StockCase {
  const char* name;
  const char* code;
  double otherLine;  // quantity of the same code on row 13 (0: none)
  double typed;
  const char* rule;
  std::vector<std::string> shown;
  bool cleared;
  double g, k, h;
};

// K10 says "是" while the code is typed so that entry is never refused. The case's rule applies
// only to the quantity edit. For P2, stock 3: typing 5 is cut to 3, or to 3 − 1 = 2 beside a line
// of 1. With allowed selling, K becomes 3 − 5 = −2.
TEST_F(LineEntry, AQuantityEditChecksTheStock) {
  const StockCase cases[] = {
      {"within the stock", "P2", 0, 2, "否", {}, false, 2, 1, 5},
      {"beyond the stock", "P2", 0, 5, "否", {"编码为P2的面包库存量不足，数量被修改为3"}, false, 3, 0, 12.5},
      {"beyond, with another line", "P2", 1, 5, "否", {"编码为P2的面包库存量不足，数量被修改为2"}, false, 2, 0, 12.5},
      {"other lines use it all", "P2", 4, 1, "否", {"编码为P2的面包无货，设定不允许出货。"}, true, 0, 0, 0},
      {"beyond, selling allowed", "P2", 0, 5, "是", {}, false, 5, -2, 12.5},
      {"a stock above 32,767", "BIG", 0, 2, "否", {}, false, 2, 39998, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    sales().range("C12:K13").clearContents();
    put("K10", "是");
    type("C12", c.code);
    if (c.otherLine > 0) {
      // Row 13 is put rather than typed, so it runs no handler and only counts as another line of
      // the code.
      put("C13", c.code);
      put("G13", c.otherLine);
    }
    put("K10", c.rule);
    type("G12", c.typed);
    EXPECT_EQ(shownTexts(), c.shown);
    if (c.cleared) {
      EXPECT_TRUE(cell("C12").isEmpty());
      EXPECT_TRUE(cell("G12").isEmpty());
    } else {
      EXPECT_DOUBLE_EQ(cell("G12").toDouble(), c.g);
      EXPECT_DOUBLE_EQ(cell("K12").toDouble(), c.k);
      EXPECT_DOUBLE_EQ(cell("H12").toDouble(), c.h);  // the amount for the quantity typed
    }
  }
}

TEST_F(LineEntry, FailuresEndTheCall) {
  // An amount edit on a line without a price divides by zero.
  put("G12", 1);
  EXPECT_EQ(errorOf([&] { type("H12", 3); }), err::kDivisionByZero);
  // A quantity edit on a line without a code finds no stock row; the
  // connection of that lookup stays open until A_Close.
  EXPECT_EQ(errorOf([&] { type("G13", 2); }), err::kNoCurrentRecord);
  // The lookup left open by the failed quantity edit makes the next code entry fail, until A_Close
  // lets it through.
  EXPECT_EQ(errorOf([&] { type("C14", "P1"); }), err::kObjectAlreadyOpen);
  dy3->A_Close();
  type("C14", "P1");
  EXPECT_EQ(cell("D14").toText(), "牛奶");
  // Text where a number is expected.
  put("I10", "eight");
  EXPECT_EQ(errorOf([&] { type("I14", 7); }), err::kTypeMismatch);
}

// The state of a sale and whether the checkout button should end up enabled. A non-empty I8 marks
// a recalled receipt.
struct ButtonCase {
  const char* name;
  const char* g8;
  const char* h8;
  bool paid;
  std::vector<double> quantities;  // G12, G13, ...
  const char* i8;
  bool enabled;
};

// The button needs a paid F9 and some quantity. A negative total, or a receipt recalled into I8,
// is allowed only when the administrator is at the till or his code is in H8.
TEST_F(LineEntry, TheCheckoutButtonIsEnabledForAPaidValidSale) {
  const ButtonCase cases[] = {
      {"paid sale", "ann", "", true, {2}, "", true},
      {"not paid", "ann", "", false, {2}, "", false},
      {"no quantity", "ann", "", true, {}, "", false},
      {"recalled receipt", "ann", "", true, {2}, "boss", false},
      {"negative total", "ann", "", true, {-2}, "", false},
      {"administrator, negative total", "boss", "", true, {-2}, "", true},
      {"administrator's code in H8, recalled", "ann", "boss", true, {1}, "boss", true},
      {"administrator, not paid", "boss", "", false, {1}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sales().range("G12:G20").clearContents();
    put("G8", c.g8);
    put("H8", c.h8);
    put("I8", c.i8);
    put("F9", c.paid ? Variant(50) : Variant());
    for (std::size_t i = 0; i < c.quantities.size(); ++i) put("G" + std::to_string(12 + i), c.quantities[i]);
    // The button starts in the opposite state, so the check proves that the handler set it.
    sales().control("CommandButton1").enabled = !c.enabled;
    changed("$F$9");
    EXPECT_EQ(checkoutEnabled(), c.enabled);
  }
  // A line edit applies the rule too.
  put("G8", "ann");
  put("H8", "");
  put("I8", "");
  put("F9", 20);
  type("C12", "P1");
  // Typing a code sets quantity 1 but does not apply the button rule, while the quantity edit
  // below does.
  EXPECT_FALSE(checkoutEnabled());  // code entry alone does not
  type("G12", 2);
  EXPECT_TRUE(checkoutEnabled());
}

// Below 8 the receipt discount is corrected to 8 with a message, unless the administrator is at
// the till. 8, 9.5 and an empty cell pass unchanged.
TEST_F(LineEntry, TheReceiptDiscountIsHeldAgainstTheLimit) {
  struct Case {
    const char* g8;
    Variant typed;
    bool corrected;
  };
  const Case cases[] = {{"ann", 7, true}, {"ann", 8, false}, {"ann", 9.5, false}, {"boss", 7, false}, {"ann", Variant(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toText() + c.g8);
    messages.shown.clear();
    put("G8", c.g8);
    type("I9", c.typed);
    if (c.corrected) {
      EXPECT_EQ(shownTexts(), std::vector<std::string>{"输入的数据超出8折的规定,请重新输入。"});
      EXPECT_EQ(cell("I9").toLong(), 8);
    } else {
      EXPECT_TRUE(messages.shown.empty());
      // A kept discount is expected back as a number, or empty when nothing was typed.
      EXPECT_TRUE(cell("I9").sameAs(c.typed.isEmpty() ? Variant() : Variant(c.typed.toDouble())));
    }
  }
}

TEST_F(LineEntry, OtherCellsChangeNothing) {
  put("C508", "P1");
  put("G12", 3);
  // Each of these changes returns its own address and does nothing, including row 508 and the line
  // columns D, J and K.
  for (const char* dz : {"$D$12", "$F$30", "$C$508", "$G$508", "$C$11", "$A$1", "$K$12", "$J$12"}) {
    SCOPED_TRACE(dz);
    EXPECT_EQ(changed(dz), dz);
  }
  EXPECT_TRUE(cell("D508").isEmpty());
  EXPECT_TRUE(cell("H12").isEmpty());
  EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace till::tillkit::testing
