// xsbh's recall of a saved receipt (J9), of a parked sale (K9), and the
// product search (P11, Q11).
#include <algorithm>

#include "tests/sales/sales_fixture.h"

namespace till::tillkit::testing {
namespace {

class Recall : public SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    addProduct("P1", "牛奶", 3.5, 10, "盒");
    addProduct("P2", "面包", 2.5, 3);
    storeReceipt(56, {{"P2", 1, 2.5}});
    storeReceipt(57, {{"P1", 2, 3.5}, {"", 0, 0}, {"P2", 1, 2.5}});
    reset();
  }
};

TEST_F(Recall, ASavedReceiptComesBackWithItsFigures) {
  sales().control("CommandButton1").enabled = true;
  type("J9", 57);
  EXPECT_EQ(cell("J9").toLong(), 57);
  EXPECT_EQ(cell("T9").toLong(), 3);
  EXPECT_EQ(cell("C12").toText(), "P1");
  EXPECT_EQ(cell("D12").toText(), "品P1");
  EXPECT_DOUBLE_EQ(cell("G12").toDouble(), 2);
  EXPECT_DOUBLE_EQ(cell("H12").toDouble(), 7);
  EXPECT_TRUE(cell("C13").isEmpty());
  EXPECT_EQ(cell("C14").toText(), "P2");
  // The receipt's figures, from its last line.
  EXPECT_DOUBLE_EQ(cell("F9").toDouble(), 20);
  EXPECT_DOUBLE_EQ(cell("I9").toDouble(), 9.5);
  EXPECT_EQ(cell("C10").toText(), "2026-12-12 6:00:00");
  EXPECT_EQ(cell("H10").toLong(), 57);
  EXPECT_EQ(cell("I8").toText(), "ann");
  EXPECT_DOUBLE_EQ(cell("F10").toDouble(), 1001);
  EXPECT_EQ(cell("D15").toText(), "本单号57有3条记录");
  // No line may be added below the recalled ones; the recalled ones stay editable as qk left them.
  EXPECT_TRUE(sales().range("C15").locked());
  EXPECT_TRUE(sales().range("G508").locked());
  EXPECT_FALSE(sales().range("C14").locked());
  EXPECT_FALSE(sales().range("G12").locked());
  EXPECT_TRUE(sales().range("D12").locked());
  EXPECT_FALSE(checkoutEnabled());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Recall, AMissingReceiptLeavesAResetSheet) {
  put("C12", "P1");
  put("C20", "P2");
  type("J9", 99);
  EXPECT_EQ(shownTexts(), std::vector<std::string>{"该单号不存在，请检查重新输入。"});
  EXPECT_EQ(messages.shown[0].buttons, 6);
  EXPECT_TRUE(cell("J9").isEmpty());
  EXPECT_EQ(sales().activeCell().row, 9);
  EXPECT_EQ(sales().activeCell().column, 10);
  EXPECT_TRUE(cell("C12").isEmpty());
  EXPECT_TRUE(cell("C20").isEmpty());
  EXPECT_EQ(cell("H10").toLong(), 58);
  EXPECT_FALSE(sales().range("C30").locked());
  EXPECT_TRUE(sales().range("K30").locked());
}

TEST_F(Recall, OnlyAPositiveNumberInJ9Recalls) {
  for (Variant typed : {Variant(0), Variant(-57), Variant("57"), Variant("57 or 1=1"), Variant(true), Variant()}) {
    SCOPED_TRACE(typed.toText());
    put("C12", "kept");
    type("J9", typed);
    EXPECT_EQ(cell("C12").toText(), "kept");
    EXPECT_TRUE(cell("T9").isEmpty());
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Recall, AParkedSaleComesBackWithItsStock) {
  put("AB11", 7);
  put("AI11", 8);
  // Block 7: two lines in AB:AH.
  put("AB12", "P1");
  put("AC12", "牛奶");
  put("AD12", "盒");
  put("AE12", 3.5);
  put("AF12", 2);
  put("AG12", 7);
  put("AB13", "P2");
  put("AC13", "面包");
  put("AE13", 2.5);
  put("AF13", 1);
  put("AG13", 2.5);
  put("AH13", 9);
  put("AI12", "P2");  // block 8, not to be taken
  put("C30", "left over");
  put("K30", 4);
  type("K9", 7);
  EXPECT_EQ(cell("K9").toLong(), 7);
  EXPECT_EQ(cell("C12").toText(), "P1");
  EXPECT_EQ(cell("D13").toText(), "面包");
  EXPECT_DOUBLE_EQ(cell("I13").toDouble(), 9);
  EXPECT_TRUE(cell("I12").isEmpty());
  EXPECT_TRUE(cell("C14").isEmpty());
  EXPECT_TRUE(cell("C30").isEmpty());
  // Stock (10 and 3 bought, 2 and 2 sold on the stored receipts) less the block's lines.
  EXPECT_DOUBLE_EQ(cell("K12").toDouble(), 6);
  EXPECT_DOUBLE_EQ(cell("K13").toDouble(), 0);
  EXPECT_TRUE(cell("K14").isEmpty());
  EXPECT_TRUE(cell("J9").isEmpty());
  EXPECT_TRUE(checkoutEnabled());

  // An identifier that is not parked: the sheet is reset and the button enabled.
  type("K9", 9);
  EXPECT_TRUE(cell("C12").isEmpty());
  EXPECT_TRUE(checkoutEnabled());
  EXPECT_TRUE(messages.shown.empty());
}

class Search : public SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    addProduct("P1", "牛奶", 3.5, 10);
    addProduct("P2", "面包", 2.5, 3);
    addProduct("P3", "酸奶", 4, 0);
    addProduct("Q_1", "满100%券", 0, 5);
    addProduct("R'1", "奶'糖", 1, 5);
  }
  // The listed rows as "code name price", sorted, and the first empty row of the list.
  std::vector<std::string> listed() {
    std::vector<std::string> rows;
    for (int r = 13; r <= 508; ++r) {
      Variant code = cell("P" + std::to_string(r));
      if (code.isEmpty()) break;
      rows.push_back(code.toText() + " " + cell("Q" + std::to_string(r)).toText() + " " +
                     cell("R" + std::to_string(r)).toText());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

struct SearchCase {
  const char* cell;
  bool byCode;
  Variant typed;
  std::vector<std::string> listed;
};

TEST_F(Search, ListsTheMatchingProducts) {
  const SearchCase cases[] = {
      {"P11", false, "奶", {"P1 牛奶 3.5", "P3 酸奶 4", "R'1 奶'糖 1"}},
      {"P11", false, Variant(), {"P1 牛奶 3.5", "P2 面包 2.5", "P3 酸奶 4", "Q_1 满100%券 0", "R'1 奶'糖 1"}},
      {"P11", true, "P", {"P1 牛奶 3.5", "P2 面包 2.5", "P3 酸奶 4"}},
      {"P11", true, "_", {"Q_1 满100%券 0"}},       // taken as it stands, not as a wildcard
      {"P11", false, "0%", {"Q_1 满100%券 0"}},
      {"P11", false, "'", {"R'1 奶'糖 1"}},           // a quote is a character like any other
      {"P11", false, "x' or '1'='1", {}},
      {"Q11", false, "奶", {}},                       // no wildcard: whole names only
      {"Q11", false, "牛奶", {"P1 牛奶 3.5"}},
      {"Q11", false, "%奶", {"P1 牛奶 3.5", "P3 酸奶 4"}},
      {"Q11", true, "P_", {"P1 牛奶 3.5", "P2 面包 2.5", "P3 酸奶 4"}},
      {"Q11", true, "R'1", {"R'1 奶'糖 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cell) + " " + c.typed.toText());
    sales().control("OptionButton1").value = c.byCode;
    type(c.cell, c.typed);
    EXPECT_EQ(listed(), c.listed);
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Search, MoreMatchesThanTheListHoldsShowTheFirst496) {
  auto connection = store();
  connection->beginTrans();
  for (int i = 0; i < 500; ++i)
    connection->execute("INSERT INTO 进货 (编码, 名称, [出价/元], 数量, 时间) VALUES ('G" + std::to_string(i) +
                        "', '货品" + std::to_string(i) + "', 1, 1, #2026-12-01#)");
  connection->commitTrans();
  type("P11", "货品");
  EXPECT_EQ(listed().size(), 496u);
  EXPECT_FALSE(cell("P508").isEmpty());
  EXPECT_TRUE(cell("P509").isEmpty());
}

}  // namespace
}  // namespace till::tillkit::testing
