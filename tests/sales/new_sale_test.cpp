// qk: the sales sheet reset for the next customer.
#include "tests/sales/sales_fixture.h"

namespace till::tillkit::testing {
namespace {

using NewSale = SalesFixture;

// The reset empties the sale cells and keeps the settings, the parked blocks and the till user. It
// sets the next receipt number and the time from the clock, reshows the columns, refills and
// reframes B9:K509, and locks all of it except columns C, G and J. It then protects the sheet for
// the user interface only and removes the comment on F9.
TEST_F(NewSale, ClearsTheSaleAndRestoresTheSheet) {
  // Every cell the reset must empty is seeded with 5 so that emptying it can be seen.
  for (const char* address : {"C12", "K508", "F9", "F10", "I8", "J9", "T9", "I9"}) put(address, 5);
  put("K9", 7);
  put("AB11", 7);
  sales().range("F9").setComment("找零");
  sales().range("C2,J2,K2").entireColumn().setHidden(true);
  sales().range("B9:K509").setInteriorColorIndex(3);
  sales().range("B9:K509").setBorderLineStyle(8, -4142);
  sales().range("c12:k508").setLocked(true);
  clock.days = 46369.75;

  reset();

  for (const char* address : {"C12", "K508", "F9", "F10", "I8", "J9", "T9", "I9"}) {
    SCOPED_TRACE(address);
    EXPECT_TRUE(cell(address).isEmpty());
  }
  // What a reset leaves alone.
  EXPECT_EQ(cell("K9").toLong(), 7);
  EXPECT_EQ(cell("AB11").toLong(), 7);
  EXPECT_EQ(cell("I10").toLong(), 8);
  EXPECT_EQ(cell("K10").toText(), "否");
  EXPECT_EQ(cell("G8").toText(), "ann");

  EXPECT_EQ(cell("H10").toLong(), 1);  // no receipt stored yet
  EXPECT_EQ(cell("C10").type(), VarType::Date);
  EXPECT_DOUBLE_EQ(cell("C10").toDouble(), 46369.75);
  for (int column : {3, 10, 11}) EXPECT_FALSE(sales().columnHidden(column));

  struct Fill {
    const char* cell;
    int index;  // 0: the frame's grey
  };
  const Fill fills[] = {{"B9", 0},   {"K509", 0}, {"D12", 0},  {"K12", 0},  {"D9", 40},
                        {"H9", 40},  {"J9", 35},  {"K9", 34},  {"F9", 36}};
  for (const auto& f : fills) {
    SCOPED_TRACE(f.cell);
    if (f.index == 0)
      EXPECT_EQ(sales().range(f.cell).interiorColor().toLong(), 234 + 234 * 256 + 234 * 65536);
    else {
      // The palette has duplicates (34 and 20 are one turquoise): compare the colours.
      sales().range("Z1").setInteriorColorIndex(f.index);
      EXPECT_EQ(sales().range(f.cell).interiorColor().toLong(), sales().range("Z1").interiorColor().toLong());
    }
  }
  for (const char* unfilled : {"C12", "C508", "G12", "J508", "I9", "F10"})
    EXPECT_EQ(sales().range(unfilled).interiorColorIndex().toLong(), -4142) << unfilled;
  struct Lock {
    const char* cell;
    bool locked;
  };
  const Lock locks[] = {{"C12", false}, {"C508", false}, {"D12", true},  {"F508", true},
                        {"G12", false}, {"J508", false}, {"K12", true},  {"K508", true}};
  for (const auto& l : locks) EXPECT_EQ(sales().range(l.cell).locked(), l.locked) << l.cell;

  const auto& protection = sales().protection();
  EXPECT_TRUE(protection.on && protection.drawingObjects && protection.contents && protection.userInterfaceOnly);
  EXPECT_EQ(sales().range("F9").comment(), "");
  sheet::Range frame = sales().range("B9:K509");
  // Edges 7 to 12 are the outer and inner borders of the frame: continuous, thin and automatic in
  // colour.
  for (int index = 7; index <= 12; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(frame.borderLineStyle(index).toLong(), 1);
    EXPECT_EQ(frame.borderWeight(index).toLong(), 2);
    EXPECT_EQ(frame.borderColorIndex(index).toLong(), -4105);
  }
  EXPECT_FALSE(checkoutEnabled());
}

// The next number is the largest stored plus one, whatever the order of storing: 57 gives 58.
TEST_F(NewSale, TheNextReceiptNumberFollowsTheLargestStored) {
  storeReceipt(3, {{"P1", 1, 1}});
  storeReceipt(57, {{"P1", 1, 1}, {"P2", 1, 1}});
  storeReceipt(12, {{"P1", 1, 1}});
  reset();
  EXPECT_EQ(cell("H10").toLong(), 58);
  // Twice in a row: the same sheet, a later time.
  clock.days += 0.01;
  // Without a sale stored in between, a second reset shows the same number but takes the new time.
  reset();
  EXPECT_EQ(cell("H10").toLong(), 58);
  EXPECT_DOUBLE_EQ(cell("C10").toDouble(), clock.days);
}

TEST_F(NewSale, TheReceiptDiscountCarriesOverWhenItsBoxIsTicked) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    put("I9", 9);
    // Only with CheckBox2 ticked does the 9 in I9 survive the reset.
    sales().control("CheckBox2").value = keep;
    reset();
    EXPECT_EQ(cell("I9").isEmpty(), !keep);
  }
}

}  // namespace
}  // namespace till::tillkit::testing
