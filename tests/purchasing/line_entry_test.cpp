// JKWsheet_C: the purchase sheet's change handler, over the real template.
#include <cmath>

#include "tests/purchasing/purchase_fixture.h"
#include "tests/support/test_support.h"

namespace till::tillkit::testing {
namespace {

using till::testing::errorOf;
using LineEntry = PurchaseFixture;

// The later of two purchases of one code fills the line, over what the user
// had typed; the selling price comes along only in price mode.
TEST_F(LineEntry, ACodeIsCompletedFromItsLatestPurchase) {
  Purchase early;
  early.code = "A1";
  early.name = "旧名";
  early.price = 3;
  early.time = 46300;
  addPurchase(early);
  Purchase late = early;
  late.name = "新名";
  late.unit = "盒";
  late.price = 4.5;
  late.packUnit = "箱";
  late.packPrice = 48;
  late.perPack = 12;
  late.supplier = "城东";
  late.time = 46350;
  addPurchase(late);

  struct Case {
    bool priceMode;
    Variant expectedJ;
  } cases[] = {{false, Variant(9.0)}, {true, Variant(4.5)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.priceMode ? "price mode" : "markup mode");
    choose("OptionButton1", !c.priceMode);
    choose("OptionButton2", c.priceMode);
    for (const char* typed : {"D8", "E8", "K8", "L8", "N8", "P8"}) put(typed, "typed");
    put("J8", 9.0);
    type("C8", "A1");
    EXPECT_EQ(cell("D8").toText(), "新名");
    EXPECT_EQ(cell("E8").toText(), "盒");
    EXPECT_EQ(cell("K8").toText(), "箱");
    EXPECT_EQ(cell("L8").toDouble(), 48);
    EXPECT_EQ(cell("N8").toDouble(), 12);
    EXPECT_EQ(cell("P8").toText(), "城东");
    EXPECT_TRUE(cell("J8").sameAs(c.expectedJ)) << cell("J8").toText();
  }
}

// A code that matches no purchase, one holding a quote among them, leaves the
// line as typed (stamped), without a message and without an error.
TEST_F(LineEntry, AnUnknownCodeLeavesTheLineAsTyped) {
  Purchase p;
  p.code = "X";
  addPurchase(p);
  for (const char* code : {"NOPE", "it's", "X' OR '1'='1"}) {
    SCOPED_TRACE(code);
    put("D8", "mine");
    type("C8", code);
    EXPECT_EQ(cell("D8").toText(), "mine");
    EXPECT_EQ(cell("B8").toLong(), 1);
    EXPECT_TRUE(messages.shown.empty());
  }
  // The shared connection was closed: the next lookup works.
  type("C9", "X");
  EXPECT_EQ(cell("D9").toText(), "品名");
}

// Each edited line gets its number, the batch number of V8 and the time of
// entry; in amendment mode nothing is stamped.
TEST_F(LineEntry, EditedLinesAreStampedOutsideAmendment) {
  put("V8", 42);
  type("C10", "NEW");
  EXPECT_TRUE(cell("B10").sameAs(Variant(3.0)));
  EXPECT_FALSE(hasFormula("B10"));
  EXPECT_EQ(cell("V10").toLong(), 42);
  EXPECT_EQ(cell("O10").toDouble(), clock.days);
  EXPECT_EQ(cell("O10").type(), VarType::Date);

  setAmending(true);
  type("C11", "NEW");
  EXPECT_TRUE(cell("B11").isEmpty());
  EXPECT_TRUE(cell("V11").isEmpty());
  EXPECT_TRUE(cell("O11").isEmpty());
}

TEST_F(LineEntry, ABatchNumberThatIsNoNumberEndsTheHandler) {
  put("V8", "abc");
  EXPECT_EQ(errorOf([&] { type("C9", "NEW"); }), err::kTypeMismatch);
}

// Erasing a code empties the line; while amending, its record number stays
// so that the amendment deletes the saved line.
TEST_F(LineEntry, ErasingACodeClearsTheLineByMode) {
  struct Case {
    bool amending;
    bool keepsB;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amending ? "amendment" : "entry");
    setAmending(c.amending);
    for (const char* filled : {"B9", "D9", "G9", "O9", "W9"}) put(filled, 5.0);
    type("C9", "");
    EXPECT_EQ(cell("B9").isEmpty(), !c.keepsB);
    for (const char* cleared : {"C9", "D9", "G9", "O9", "W9"}) EXPECT_TRUE(cell(cleared).isEmpty()) << cleared;
  }
}

// The formula cases with their numbers: every figure ends as a constant.
TEST_F(LineEntry, TypedFiguresArePricedByFormula) {
  struct Case {
    const char* name;
    bool markupMode, priceMode;
    std::vector<std::pair<const char*, Variant>> before;
    const char* typed;
    Variant value;
    std::vector<std::pair<const char*, double>> expected;
    std::vector<const char*> empty;
  } cases[] = {
      {"retail quantity, default markup (one decimal)", true, false, {{"F8", 2.5}}, "G8", 3.0,
       {{"H8", 7.5}, {"J8", 3.1}, {"F8", 2.5}}, {"I8"}},
      {"retail quantity, the line's markup", true, false, {{"F8", 2.5}, {"I8", 0.4}}, "G8", 3.0,
       {{"H8", 7.5}, {"J8", 3.5}}, {}},
      {"retail cost, price mode", false, true, {{"G8", 3.0}, {"J8", 4.0}}, "F8", 2.5,
       {{"H8", 7.5}, {"I8", 0.6}, {"J8", 4.0}}, {}},
      {"neither mode: no markup, no price", false, false, {{"F8", 2.5}}, "G8", 3.0, {{"H8", 7.5}}, {"I8", "J8"}},
      {"packs typed: 24 a pack of 12", true, false, {{"L8", 24.0}, {"N8", 12.0}}, "M8", 2.0,
       {{"G8", 24.0}, {"H8", 48.0}, {"F8", 2.0}, {"J8", 2.5}}, {}},
      {"selling price typed", true, false, {{"F8", 4.0}}, "J8", 5.0, {{"I8", 0.25}, {"J8", 5.0}}, {}},
      {"markup typed (two decimals)", true, false, {{"F8", 2.5}}, "I8", 0.25, {{"J8", 3.13}}, {}},
      {"markup erased: I2's value", true, false, {{"F8", 2.5}}, "I8", Variant(), {{"J8", 3.13}}, {}},
      {"cost typed on a pack line: nothing", true, false, {{"L8", 24.0}}, "F8", 2.5, {{"F8", 2.5}}, {"H8", "J8"}},
      {"packs erased on a retail line: nothing", true, false, {{"F8", 2.5}}, "M8", Variant(), {{"F8", 2.5}},
       {"G8", "H8", "J8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("B8:W8", Variant());
    choose("OptionButton1", c.markupMode);
    choose("OptionButton2", c.priceMode);
    for (const auto& [address, value] : c.before) put(address, value);
    type(c.typed, c.value);
    for (const auto& [address, value] : c.expected) {
      EXPECT_NEAR(cell(address).toDouble(), value, 1e-9) << address;
      EXPECT_FALSE(hasFormula(address)) << address;
    }
    for (const char* address : c.empty) EXPECT_TRUE(cell(address).isEmpty()) << address;
  }
}

// A block of edited rows gets the formula of its first row, shifted.
TEST_F(LineEntry, ABlockOfQuantitiesIsPricedRowByRow) {
  put("F8", 2.0);
  put("F9", 4.0);
  put("G8:G9", 10.0);
  changed("$G$8:$G$9");
  EXPECT_EQ(cell("H8").toDouble(), 20);
  EXPECT_EQ(cell("H9").toDouble(), 40);
  EXPECT_EQ(cell("J9").toDouble(), 5);
}

TEST_F(LineEntry, TheExpiryDateFollowsProductionDateAndShelfLife) {
  type("R8", 180.0);
  EXPECT_TRUE(cell("S8").isEmpty());
  type("Q8", Variant::date(46000));
  EXPECT_TRUE(hasFormula("S8"));
  EXPECT_EQ(cell("S8").toDouble(), 46180);
  // The shelf life typed after the date.
  put("Q9", Variant::date(46000));
  type("R9", 30.0);
  EXPECT_EQ(cell("S9").toDouble(), 46030);
}

// Outside rows 8 down and columns C to N, P to T nothing changes, and change
// events stay as they were.
TEST_F(LineEntry, EditsOutsideTheWatchedCellsChangeNothing) {
  for (const char* dz : {"$O$8", "$U$8", "$V$8", "$W$8", "$C$7", "$A$8:$IV$8", "$B$9", "$X$8"}) {
    SCOPED_TRACE(dz);
    put("F8", 2.0);
    put("G8", 3.0);
    app->setEnableEvents(true);
    changed(dz);
    EXPECT_TRUE(app->enableEvents());
    EXPECT_TRUE(cell("H8").isEmpty());
    EXPECT_TRUE(cell("B8").isEmpty());
  }
  changed("$G$8");
  EXPECT_FALSE(app->enableEvents());  // the macros switch them on again
}

// A pasted block C8:E8 is one row of the code column; pasted codes C8:C10
// are looked up row by row and only the rows with a code are stamped.
TEST_F(LineEntry, PastedCodesAreLookedUpRowByRow) {
  Purchase a;
  a.code = "A";
  a.name = "甲";
  addPurchase(a);
  Purchase b = a;
  b.code = "B";
  b.name = "乙";
  addPurchase(b);

  put("C8:E8", "A");
  changed("$C$8:$E$8");
  EXPECT_EQ(cell("D8").toText(), "甲");
  EXPECT_TRUE(cell("B9").isEmpty());

  put("C8", "B");
  put("C9", Variant());
  put("C10", "A");
  changed("$C$8:$C$10");
  EXPECT_EQ(cell("D8").toText(), "乙");
  EXPECT_EQ(cell("D10").toText(), "甲");
  EXPECT_EQ(cell("B8").toLong(), 1);
  EXPECT_TRUE(cell("B9").isEmpty());
  EXPECT_EQ(cell("B10").toLong(), 3);
  EXPECT_FALSE(cell("O10").isEmpty());
}

// Rows are counted in 32 bits: a line far down the sheet is handled like any other.
TEST_F(LineEntry, LinesBeyondRow32767AreHandled) {
  Purchase p;
  p.code = "FAR";
  addPurchase(p);
  type("C40000", "FAR");
  EXPECT_EQ(cell("D40000").toText(), "品名");
  EXPECT_EQ(cell("B40000").toLong(), 39993);
  put("F65535:F65536", 2.0);
  put("G65535:G65536", 5.0);
  changed("$G$65535:$G$65536");
  EXPECT_EQ(cell("H65536").toDouble(), 10);
}

}  // namespace
}  // namespace till::tillkit::testing
