// bzqbj: stock and expiry notes on the purchase lines with an expiry date.
#include "tests/purchasing/purchase_fixture.h"

namespace till::tillkit::testing {
namespace {

using Notes = PurchaseFixture;

constexpr const char* kOut = "没货";
constexpr const char* kSoon = "快到期";

TEST_F(Notes, LinesWithAnExpiryDateAreAnnotated) {
  Purchase inStock;
  inStock.code = "IN";
  inStock.quantity = 5;
  addPurchase(inStock);
  Purchase usedUp = inStock;
  usedUp.code = "OUT";
  usedUp.quantity = 0;
  addPurchase(usedUp);
  Purchase quoted = usedUp;
  quoted.code = "O\"UT";
  addPurchase(quoted);

  struct Line {
    const char* code;
    std::optional<double> expiresInDays;
    const char* presetU;
    Variant U, T;
  } lines[] = {
      {"IN", 10, "", Variant(), kSoon},                  // within T2 = 30 days
      {"IN", 60, "", Variant(), Variant()},               // later
      {"IN", -5, "", Variant(), kSoon},                   // expired already
      {"OUT", 60, "", kOut, Variant()},                   // used up: noted, no warning
      {"OUT", 10, "", kOut, Variant()},
      {"O\"UT", 10, "", kOut, Variant()},                  // a quote in the code changes no statement
      {"NEVER", 10, "", Variant(), kSoon},                // not stocked: no stock note
      {"OUT", std::nullopt, "", Variant(), "old"},        // no expiry date: untouched
      {"IN", 10, "手写", "手写", Variant()},              // a note in U is kept and stops the warning
  };
  int row = 8;
  for (const auto& line : lines) {
    purchases().cells(row, 3).setValue(line.code);
    if (line.expiresInDays) purchases().cells(row, 19).setValue(Variant::date(clock.days + *line.expiresInDays));
    purchases().cells(row, 20).setValue("old");
    if (*line.presetU) purchases().cells(row, 21).setValue(line.presetU);
    ++row;
  }
  app->setEnableEvents(false);
  bzqbj();
  EXPECT_TRUE(app->enableEvents());
  row = 8;
  for (const auto& line : lines) {
    SCOPED_TRACE(std::string(line.code) + " in row " + std::to_string(row));
    EXPECT_TRUE(purchases().cells(row, 21).value().sameAs(line.U)) << purchases().cells(row, 21).value().toText();
    EXPECT_TRUE(purchases().cells(row, 20).value().sameAs(line.T)) << purchases().cells(row, 20).value().toText();
    ++row;
  }
}

// Lines in rows 8 to 10 and 15 to 20 with empty expiry dates between them: all nine are annotated.
TEST_F(Notes, GapsBetweenDatedLinesAreSkipped) {
  for (int row : {8, 9, 10, 15, 16, 17, 18, 19, 20}) purchases().cells(row, 19).setValue(Variant::date(clock.days));
  put("T11:T14", "keep");
  bzqbj();
  EXPECT_EQ(app->countA({purchases().range("T8:T20")}), 9 + 4);
  EXPECT_EQ(cell("T20").toText(), kSoon);
  EXPECT_EQ(cell("T8").toText(), kSoon);
  EXPECT_EQ(cell("T12").toText(), "keep");
}

TEST_F(Notes, ASheetWithoutExpiryDatesIsLeftUnchanged) {
  const Variant before = cell("A1:X20");
  bzqbj();
  EXPECT_TRUE(cell("A1:X20").sameAs(before));
}

// A step that fails is skipped: with a lead time that is no number the
// warnings are left alone, the stock notes are still written.
TEST_F(Notes, AFailingStepIsSkipped) {
  Purchase usedUp;
  usedUp.code = "OUT";
  usedUp.quantity = 0;
  addPurchase(usedUp);
  put("T2", "thirty");
  put("C8", "OUT");
  put("S8", Variant::date(clock.days));
  put("S9", Variant::date(clock.days));
  put("T9", "old");
  bzqbj();
  EXPECT_EQ(cell("U8").toText(), kOut);
  EXPECT_EQ(cell("T9").toText(), "old");
  EXPECT_TRUE(app->enableEvents());
}

}  // namespace
}  // namespace till::tillkit::testing
