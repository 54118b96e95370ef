// cs: a new sale stored, an amendment by the administrator, the refusals, the
// printed receipt and the reset.
#include "tests/support/test_support.h"

#include <cmath>

#include "tests/sales/sales_fixture.h"

namespace till::tillkit::testing {
namespace {

using till::testing::errorOf;

constexpr int kCode = 1, kName = 2, kQuantity = 5, kTotal = 10, kDue = 11, kPaid = 12, kDiscount = 13, kTime = 14,
              kNumber = 15, kOperator = 16, kCard = 17, kNote = 18;

class Checkout : public SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    addProduct("P1", "牛奶", 3.5, 10, "盒");
    addProduct("P2", "面包", 2.5, 3);
    addProduct("P3", "酸奶", 4, 8);
    reset();
  }
  // Three lines in rows 12, 13 and 15, row 14 left blank, paid and ready.
  void ringUpThreeLines() {
    type("C12", "P1");
    type("G12", 2);
    type("C13", "P2");
    type("C15", "P3");
    put("J13", "散装");
    put("D9", 13.5);
    put("F9", 20);
    put("I9", 9);
    put("F10", 1001);
    type("F9", 20);
  }
};

TEST_F(Checkout, ANewSaleStoresOneRecordPerLineRowAndResets) {
  ringUpThreeLines();
  ASSERT_TRUE(checkoutEnabled());
  clock.days = 46369.625;
  checkout();

  auto records = saleRecords();
  ASSERT_EQ(records.size(), 4u);
  const char* codes[] = {"P1", "P2", "", "P3"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto& f = records[i].fields;
    EXPECT_EQ(f[kCode].isNull() ? "" : f[kCode].toText(), codes[i]);
    EXPECT_EQ(f[kNumber].toLong(), 1);
    EXPECT_EQ(f[kOperator].toText(), "ann");
    EXPECT_DOUBLE_EQ(f[kCard].toDouble(), 1001);
    EXPECT_DOUBLE_EQ(f[kTime].toDouble(), 46369.625);
    const bool last = i == 3;
    for (int figure : {kTotal, kDue, kPaid, kDiscount}) EXPECT_EQ(f[figure].isNull(), !last) << figure;
  }
  EXPECT_DOUBLE_EQ(records[0].fields[kQuantity].toDouble(), 2);
  EXPECT_EQ(records[1].fields[9].toLong(), 2);  // the stock left, from K
  EXPECT_EQ(records[1].fields[8].toText(), "散装");
  for (int field = 1; field <= 9; ++field) EXPECT_TRUE(records[2].fields[field].isNull()) << field;
  EXPECT_DOUBLE_EQ(records[3].fields[kTotal].toDouble(), 7 + 2.5 + 4);  // H509
  EXPECT_DOUBLE_EQ(records[3].fields[kDue].toDouble(), 13.5);
  EXPECT_DOUBLE_EQ(records[3].fields[kPaid].toDouble(), 20);
  EXPECT_DOUBLE_EQ(records[3].fields[kDiscount].toDouble(), 9);

  // Reset for the next sale.
  EXPECT_TRUE(cell("C12").isEmpty());
  EXPECT_EQ(cell("H10").toLong(), 2);
  EXPECT_EQ(cell("T9").toLong(), -1);
  EXPECT_TRUE(printer.jobs.empty());
  EXPECT_TRUE(messages.shown.empty());
}

// The receipt's figures are stored as the sheet shows them: ten lines of
// 0.10 total 1, not 0.99999999999999989.
TEST_F(Checkout, StoresTheTotalAsThePersonReadsIt) {
  struct Case {
    double price;
    int lines;
    double total;
  } cases[] = {{0.1, 10, 1}, {0.7, 3, 2.1}, {0.1, 3, 0.3}, {1.15, 7, 8.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    addProduct("T" + std::to_string(c.lines) + std::to_string(c.price), "零食", c.price, 100);
    const std::string code = "T" + std::to_string(c.lines) + std::to_string(c.price);
    for (int line = 0; line < c.lines; ++line) type("C" + std::to_string(12 + line), code);
    EXPECT_EQ(cell("H509").toDouble(), c.total);
    put("F9", 20);
    type("F9", 20);
    ASSERT_TRUE(checkoutEnabled());
    checkout();
    const auto records = saleRecords("WHERE 编码 = '" + code + "'");
    ASSERT_EQ(records.size(), std::size_t(c.lines));
    EXPECT_EQ(records.back().fields[kTotal].toDouble(), c.total);
    EXPECT_EQ(records.back().fields[kDue].toDouble(), c.total);
  }
}

TEST_F(Checkout, WithoutLinesNothingHappens) {
  put("G12", 1);  // a quantity without a code
  put("F9", 5);
  checkout();
  EXPECT_TRUE(saleRecords().empty());
  EXPECT_EQ(cell("G12").toLong(), 1);  // not reset
  EXPECT_EQ(cell("T9").toLong(), -1);
}

TEST_F(Checkout, AFailingLineStoresNoneOfTheReceipt) {
  ringUpThreeLines();
  put("F9", "twenty");  // stored on the last record, in a number field
  EXPECT_NE(errorOf([&] { checkout(); }), 0);
  dy3->A_Close();
  EXPECT_TRUE(saleRecords().empty());
  EXPECT_EQ(cell("C12").toText(), "P1");
}

// Two tills on one store: both resets showed the same number, the other till
// checked out first. The sale goes under the next free number, the cashier is
// told, and the receipt shows the number used.
TEST_F(Checkout, ANumberAnotherTillTookMeanwhileGivesWayToTheNextFree) {
  sales().control("CheckBox1").value = true;
  ringUpThreeLines();
  ASSERT_EQ(cell("H10").toLong(), 1);
  storeReceipt(1, {{"P2", 1, 2.5}}, "bob");  // the other till
  storeReceipt(7, {{"P2", 1, 2.5}}, "bob");
  checkout();

  EXPECT_EQ(saleRecords("WHERE 单号 = 1").size(), 1u);
  const auto mine = saleRecords("WHERE 单号 = 8");
  ASSERT_EQ(mine.size(), 4u);
  for (const auto& record : mine) EXPECT_EQ(record.fields[kOperator].toText(), "ann");
  EXPECT_EQ(shownTexts(), std::vector<std::string>{"单号1已被其他收银台使用，本单已存为单号8，请以此单号为准。"});
  ASSERT_EQ(printer.jobs.size(), 1u);
  bool printedNumber = false;
  for (const auto& printed : printer.jobs[0].pages[0].cells)
    if (printed.row == 10 && printed.column == 8) printedNumber = printed.text == "8";
  EXPECT_TRUE(printedNumber);
  EXPECT_EQ(cell("H10").toLong(), 9);  // the reset after it
}

// A free number is kept even when it lies below the largest stored one, and
// an untaken one raises no message.
TEST_F(Checkout, AFreeShownNumberIsKeptSilently) {
  storeReceipt(7, {{"P2", 1, 2.5}});
  ringUpThreeLines();
  ASSERT_EQ(cell("H10").toLong(), 1);
  checkout();
  EXPECT_EQ(saleRecords("WHERE 单号 = 1").size(), 4u);
  EXPECT_TRUE(shownTexts().empty());
}

class Amendment : public Checkout {
 protected:
  void SetUp() override {
    Checkout::SetUp();
    storeReceipt(40, {{"P1", 1, 3.5}, {"P2", 2, 2.5}, {"P3", 1, 4}, {"P1", 1, 3.5}});
    storeReceipt(41, {{"P2", 1, 2.5}});
    reset();
  }
  void recall(const char* atTill) {
    put("G8", atTill);
    type("J9", 40);
    ASSERT_EQ(cell("T9").toLong(), 4);
  }
  std::vector<SaleRecord> receipt40() { return saleRecords("WHERE 单号 = 40"); }
};

TEST_F(Amendment, TheAdministratorRewritesTheRecalledReceipt) {
  const auto before = receipt40();
  recall("boss");
  put("G13", 0);  // a product dropped
  put("G14", 3);
  clock.days = 46370.5;
  checkout();

  const auto after = receipt40();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(saleRecords().size(), 5u);  // nothing added
  EXPECT_DOUBLE_EQ(after[1].fields[kQuantity].toDouble(), 0);
  EXPECT_DOUBLE_EQ(after[2].fields[kQuantity].toDouble(), 3);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i].fields[kOperator].toText(), "boss");
    EXPECT_TRUE(after[i].fields[kTime].sameAs(before[i].fields[kTime]));
    EXPECT_EQ(after[i].fields[kNumber].toLong(), 40);
    EXPECT_DOUBLE_EQ(after[i].fields[kCard].toDouble(), 1001);
  }
  EXPECT_TRUE(after[0].fields[kNote].isNull());
  EXPECT_EQ(after[3].fields[kNote].toText(), "找零1元2026-12-14 12:00:00修改.");
  EXPECT_DOUBLE_EQ(after[3].fields[kPaid].toDouble(), 20);
  EXPECT_EQ(cell("T9").toLong(), -1);
  EXPECT_TRUE(cell("C12").isEmpty());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Amendment, WhoMayAmend) {
  struct Case {
    const char* g8;
    const char* h8;
    bool stored;
  };
  const Case cases[] = {{"boss", "", true}, {"ann", "boss", true}, {"ann", "", false}, {"ann", "carl", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.g8) + "/" + c.h8);
    put("H8", "");
    recall(c.g8);
    put("G8", c.g8);
    put("H8", c.h8);
    put("G12", 9);
    checkout();
    EXPECT_EQ(receipt40()[0].fields[kQuantity].toDouble() == 9, c.stored);
    EXPECT_TRUE(cell("C12").isEmpty());  // reset either way
    EXPECT_EQ(cell("T9").toLong(), -1);
    store()->execute("UPDATE 出货 SET 数量 = 1 WHERE 单号 = 40");
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Amendment, TheLineCountMustMatchTheStoredOne) {
  const auto before = receipt40();
  recall("boss");
  put("T9", 3);
  put("G12", 9);
  checkout();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "该单号原来有3行数据，修改查单数据时不能把原来的行删除。如果不销售某商品，请在该商品的数量输入0即可。"
            "请检查重新输入。");
  EXPECT_EQ(messages.shown[0].buttons, 6);
  EXPECT_EQ(messages.shown[0].title, "");
  const auto after = receipt40();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(after[i].fields[kQuantity].sameAs(before[i].fields[kQuantity]));
  EXPECT_EQ(cell("T9").toLong(), -1);
  EXPECT_DOUBLE_EQ(cell("G12").toDouble(), 9);  // not reset
  // A second attempt is refused again until the receipt is recalled anew.
  checkout();
  EXPECT_EQ(messages.shown.size(), 2u);
}

TEST_F(Amendment, AReceiptThatIsNoLongerStored) {
  recall("boss");
  store()->execute("DELETE FROM 出货 WHERE 单号 = 40");
  checkout();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "该单号不存在，请检查重新输入。");
  EXPECT_EQ(messages.shown[0].title, "操作提示：");
  EXPECT_EQ(messages.shown[0].buttons, 6);
  EXPECT_EQ(cell("T9").toLong(), -1);
  EXPECT_FALSE(cell("C12").isEmpty());
}

TEST_F(Amendment, OnlyANumberInJ9IsPutIntoTheStatement) {
  recall("boss");
  put("J9", "40 or 1=1");
  put("G12", 9);
  EXPECT_EQ(errorOf([&] { checkout(); }), err::kTypeMismatch);
  EXPECT_DOUBLE_EQ(receipt40()[0].fields[kQuantity].toDouble(), 1);
}

// NaN or an infinity in J9 would reach the statement as a word (NAN, INF)
// read as a field name: the checkout stops with overflow instead.
TEST_F(Amendment, ANonFiniteNumberInJ9NeverReachesTheStatement) {
  for (double j9 : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(j9);
    recall("boss");
    put("J9", j9);
    put("G12", 9);
    EXPECT_EQ(errorOf([&] { checkout(); }), err::kOverflow);
    EXPECT_DOUBLE_EQ(receipt40()[0].fields[kQuantity].toDouble(), 1);
  }
}

TEST_F(Checkout, ThePrintBoxPrintsTheReceiptAndTheSheetComesBack) {
  for (bool print : {true, false}) {
    SCOPED_TRACE(print);
    printer.jobs.clear();
    sales().control("CheckBox1").value = print;
    put("C4", "小店收银");  // a row of ssbm
    ringUpThreeLines();
    checkout();
    if (print) {
      ASSERT_EQ(printer.jobs.size(), 1u);
      const auto& job = printer.jobs[0];
      EXPECT_EQ(job.copies, 1);
      EXPECT_TRUE(job.collate);
      EXPECT_TRUE(job.blackAndWhite);
      ASSERT_FALSE(job.pages.empty());
      const std::string page = job.pages[0].text();
      EXPECT_NE(page.find("小店收银"), std::string::npos) << page;  // the rows of ssbm
      EXPECT_NE(page.find("牛奶"), std::string::npos) << page;
      EXPECT_NE(page.find("酸奶"), std::string::npos) << page;
      EXPECT_NE(page.find("散装"), std::string::npos) << page;  // column J is printed...
      for (const auto& cell : job.pages[0].cells) {
        EXPECT_NE(cell.column, 2) << cell.text;  // ...but not B or I
        EXPECT_NE(cell.column, 9) << cell.text;
        EXPECT_LE(cell.row == 509 ? 0 : cell.row, 15) << cell.text;  // nothing below the last line
      }
      EXPECT_TRUE(sales().pageSetup().blackAndWhite);
    } else {
      EXPECT_TRUE(printer.jobs.empty());
    }
    for (int row : {12, 16, 508}) EXPECT_FALSE(sales().rowHidden(row)) << row;
    EXPECT_FALSE(sales().columnHidden(2));
    EXPECT_FALSE(sales().columnHidden(9));
    EXPECT_TRUE(sales().shape("Rectangle 1608").visible);
    // qk drew the frame again.
    EXPECT_EQ(sales().range("B9:K509").borderLineStyle(7).toLong(), 1);
    EXPECT_TRUE(cell("C12").isEmpty());
  }
  EXPECT_EQ(saleRecords().size(), 8u);
}

}  // namespace
}  // namespace till::tillkit::testing
