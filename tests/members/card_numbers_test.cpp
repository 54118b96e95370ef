// hybh: rows numbered and dated, card numbers proposed from the sheet or the
// store, duplicates refused, emptied cards emptying their row.
#include "tests/members/entry_fixture.h"
#include "tests/support/test_support.h"

namespace till::tillkit::testing {
namespace {

using till::testing::errorOf;

// Serial day number that the fixture's clock reports. Date cells written by hybh are compared
// against it.
constexpr double kToday = 46369;  // 2026-12-13

class CardNumbers : public EntryFixture {
 protected:
  // Reads and writes go straight to 会员 without calling hybh, so put only arranges the sheet before
  // the handler runs.
  Variant cell(const std::string& address) { return at(members(), address); }
  void put(const std::string& address, const Variant& value) { members().range(address).setValue(value); }
  // Calls HYcckh directly with a statement and Pth. It returns the proposed card as a 32-bit
  // number.
  std::int32_t proposal(const std::string& sql) {
    Variant statement = sql, pth = Pth;
    return call("HYcckh", {&statement, &pth}).toLong();
  }
};

// Column A counts rows from row 8 as 1, so row 10 gives 3. The card is the sheet's largest B plus
// one: the larger of 5 and 12 is 12, giving 13. The store's 900 is not used while the sheet has
// cards.
TEST_F(CardNumbers, ADetailStartsTheRowWithTheNextNumberOnTheSheet) {
  addMember(1, 900, "店里的");
  put("B8", 5);
  put("B9", 12);
  typeMember("C10", "王");
  EXPECT_EQ(cell("A10").toLong(), 3);
  EXPECT_DOUBLE_EQ(cell("D10").toDate().days, kToday);
  EXPECT_EQ(cell("B10").toLong(), 13);  // whatever the store holds
  // Events must be on again once hybh returns.
  EXPECT_TRUE(app->enableEvents());
}

TEST_F(CardNumbers, ACardAlreadyTypedIsKept) {
  put("B8", 5);
  put("B9", 77);
  typeMember("C9", "王");
  EXPECT_EQ(cell("B9").toLong(), 77);
}

// 40000 + 1 does not fit a 16-bit integer, so the proposal has to be carried in a wider type.
TEST_F(CardNumbers, ProposalsFromTheSheetGoBeyondASixteenBitNumber) {
  put("B8", 40000);
  typeMember("C9", "李");
  EXPECT_EQ(cell("B9").toLong(), 40001);
}

// With no card on the sheet, the proposal comes from the store. The largest card is 41, so B9 gets
// 42, the same as HYcckh returns for the Max statement.
TEST_F(CardNumbers, AnEmptySheetAsksTheStore) {
  addMember(1, 41, "甲");
  addMember(2, 7, "乙");
  typeMember("C9", "丙");
  EXPECT_EQ(cell("A9").toLong(), 2);
  EXPECT_DOUBLE_EQ(cell("D9").toDate().days, kToday);
  EXPECT_EQ(cell("B9").toLong(), 42);
  EXPECT_EQ(proposal("SELECT  Max([会员资料]![卡号]) AS 卡号 FROM 会员资料"), 42);
}

// Max over an empty table is Null. B9 stays empty, and HYcckh hands the Null back rather than a
// zero.
TEST_F(CardNumbers, AnEmptyMemberTableProposesNothing) {
  typeMember("C9", "丙");
  EXPECT_EQ(cell("A9").toLong(), 2);
  EXPECT_TRUE(cell("B9").isEmpty());
  Variant statement = "SELECT  Max([会员资料]![卡号]) AS 卡号 FROM 会员资料", pth = Pth;
  EXPECT_TRUE(call("HYcckh", {&statement, &pth}).isNull());
}

// Removing the database file makes the store query fail. The row is still numbered, only the card
// is left empty, and events end up enabled.
TEST_F(CardNumbers, AFailingStoreLeavesTheCardEmptyAndTheConnectionClosed) {
  std::filesystem::remove(folder / "shopdb.mdb");
  typeMember("C9", "丙");
  EXPECT_TRUE(cell("B9").isEmpty());
  EXPECT_EQ(cell("A9").toLong(), 2);
  EXPECT_TRUE(app->enableEvents());
}

// A typed card is checked against both the store and column B of the sheet.
TEST_F(CardNumbers, DuplicateCardsAreRefused) {
  addMember(1, 41, "甲");
  struct Case {
    Variant onSheet;  // B8, before
    Variant typed;    // into B9
    bool refused;
  };
  const Case cases[] = {
      {Variant(), Variant(41), true},           // in the store only
      {Variant(55), Variant(55), true},         // on the sheet only
      {Variant(55), Variant(56), false},        // nowhere
      {Variant(), Variant(41.0), true},         // compared as numbers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toText());
    messages.shown.clear();
    // Each round clears A8:E9, so one case's B8 and refusal cannot leak into the next.
    members().range("A8:E9").clearContents();
    put("B8", c.onSheet);
    typeMember("B9", c.typed);
    if (c.refused) {
      EXPECT_EQ(shownTexts(), std::vector<std::string>{"此卡号已存在，请选择另一卡号输入。"});
      EXPECT_EQ(messages.shown[0].buttons, 0);
      // The refused card is blanked and B9 selected again, so the user retypes in place.
      EXPECT_TRUE(cell("B9").toText().empty());
      EXPECT_EQ(selectedCell(members()), "B9");
      EXPECT_TRUE(cell("A9").isEmpty());  // the emptied card empties nothing else
    } else {
      EXPECT_TRUE(messages.shown.empty());
      EXPECT_EQ(cell("A9").toLong(), 2);
      EXPECT_DOUBLE_EQ(cell("D9").toDate().days, kToday);
    }
  }
}

// Text with letters, SQL-like text and a fraction are all refused with the whole-number message.
// Each time the cell is blanked and the row is not started.
TEST_F(CardNumbers, ACardThatIsNoWholeNumberIsRefusedWithAMessage) {
  for (const Variant& typed : {Variant("12a"), Variant("1 or 1=1"), Variant(12.5)}) {
    SCOPED_TRACE(typed.toText());
    messages.shown.clear();
    typeMember("B9", typed);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"卡号必须是整数，请重新输入。"});
    EXPECT_TRUE(cell("B9").toText().empty());
    EXPECT_TRUE(cell("A9").isEmpty());
  }
  // The shared connection is free for the next call.
  typeMember("B9", 3);
  // A row numbered after three refusals shows each refusal gave the connection back.
  EXPECT_EQ(cell("A9").toLong(), 2);
}

// Hicount 0 also clears A, while 3 keeps the row number 17. B to E are emptied in both modes, and
// F is never touched.
TEST_F(CardNumbers, EmptyingACardEmptiesTheRowByMode) {
  for (std::int32_t hicount : {0, 3}) {
    SCOPED_TRACE(hicount);
    // Filling A8:F8 with "v" first makes every cell that gets emptied visible.
    members().range("A8:F8").setValue("v");
    put("A8", 17);
    typeMember("B8", "", hicount);
    EXPECT_EQ(cell("A8").toText(), hicount == 0 ? "" : "17");
    for (const char* emptied : {"B8", "C8", "D8", "E8"}) EXPECT_EQ(cell(emptied).toText(), "") << emptied;
    EXPECT_EQ(cell("F8").toText(), "v");
  }
}

// With hicount 2, typing a name or a card neither numbers nor dates the row.
TEST_F(CardNumbers, WhileAmendingTypingStartsNothing) {
  put("B8", 5);
  typeMember("C9", "王", 2);
  EXPECT_TRUE(cell("A9").isEmpty());
  EXPECT_TRUE(cell("B9").isEmpty());
  typeMember("B9", 6, 2);
  EXPECT_TRUE(cell("A9").isEmpty());
  EXPECT_TRUE(cell("D9").isEmpty());
}

TEST_F(CardNumbers, EditsOutsideTheHandledCellsDoNothing) {
  put("B8", 5);
  // Column A, column F, and cells in C above row 8 are outside what hybh handles.
  for (const char* address : {"A9", "F9", "C7", "C5"}) typeMember(address, "x");
  EXPECT_TRUE(cell("B9").isEmpty());
  EXPECT_TRUE(cell("D9").isEmpty());
  EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace till::tillkit::testing
