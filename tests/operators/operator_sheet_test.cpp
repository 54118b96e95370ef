// The operator sheet: CZsheet_Change, cz_ACCESS and CZxgsj.
#include "tests/members/entry_fixture.h"
#include "tests/support/test_support.h"

namespace till::tillkit::testing {
namespace {

using till::testing::errorOf;

constexpr double kToday = 46369;  // 2026-12-13

class OperatorSheet : public EntryFixture {
 protected:
  // Together with the administrator, the store holds two operators, so new sheet rows must push
  // the count past 2.
  void SetUp() override {
    EntryFixture::SetUp();
    annSerial = addOperator("ann", "Pa55word");
  }
  Variant cell(const std::string& address) { return at(operatorSheet(), address); }
  // cz_ACCESS returns true when the save is stopped and false when it goes through or has nothing
  // to save.
  bool save(std::int32_t endline) {
    book->save();  // the import reads the saved workbook, as the save macro arranges
    Variant pth = Pth, last = endline;
    return call("cz_ACCESS", {&pth, &last}).toBool();
  }
  void saveAmendments(std::int32_t count) {
    Variant pth = Pth, n = count;
    call("CZxgsj", {&pth, &n});
  }
  // A new operator's row as the user types it: code, then password.
  void enter(int row, const std::string& code, const std::string& password) {
    typeOperator("B" + std::to_string(row), code);
    typeOperator("C" + std::to_string(row), password);
  }
  // Loaded rows as the query leaves them, without the passwords.
  void load(int row, std::int32_t serial, const std::string& code) {
    operatorSheet().range("A" + std::to_string(row)).setValue(serial);
    operatorSheet().range("B" + std::to_string(row)).setValue(code);
    operatorSheet().range("H" + std::to_string(row)).setValue("y");
  }
  std::int32_t annSerial = 0;
};

TEST_F(OperatorSheet, ANewCodeStartsTheRow) {
  operatorSheet().range("D9:G9").setValue("x");
  typeOperator("B9", "cat");
  EXPECT_EQ(cell("A9").toLong(), 2);
  for (const char* flag : {"D9", "E9", "F9", "G9"}) EXPECT_EQ(cell(flag).toText(), "") << flag;
  EXPECT_EQ(cell("H9").toText(), "y");
  EXPECT_DOUBLE_EQ(cell("I9").toDate().days, kToday);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(app->enableEvents());
}

TEST_F(OperatorSheet, ACodeInUseIsRefused) {
  struct Case {
    const char* onSheet;  // B8, typed before
    const char* typed;    // into B9
    bool refused;
  };
  const Case cases[] = {
      {"", "ann", true},      // in the store
      {"", "ANN", false},     // the store compares case
      {"dog", "dog", true},   // on the sheet
      {"dog", "DOG", true},   // the sheet's search ignores case
      {"", "o'neil", false},  // a quote is part of the code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    messages.shown.clear();
    operatorSheet().range("A8:J9").clearContents();
    // An empty onSheet means nothing is typed into B8.
    if (*c.onSheet) typeOperator("B8", c.onSheet);
    typeOperator("B9", c.typed);
    if (c.refused) {
      EXPECT_EQ(shownTexts(), std::vector<std::string>{"此代码已存在，请选择另一代码输入。"});
      EXPECT_EQ(messages.shown[0].buttons, 0);
      EXPECT_EQ(cell("B9").toText(), "");
      EXPECT_EQ(selectedCell(operatorSheet()), "B9");
    } else {
      EXPECT_TRUE(messages.shown.empty());
      EXPECT_EQ(cell("B9").toText(), c.typed);
      EXPECT_EQ(cell("A9").toLong(), 2);
    }
  }
}

// Emptying B or C clears B, C, D, H and I. A is cleared when entering but keeps 5 when amending. J
// is cleared only when B is emptied.
TEST_F(OperatorSheet, EmptyingACellEmptiesTheRowByMode) {
  struct Case {
    bool amending;
    const char* emptied;
    const char* keptA;   // "" when A is emptied
    bool keepsJ;
  };
  const Case cases[] = {{false, "C8", "", true}, {false, "B8", "", false}, {true, "C8", "5", true},
                        {true, "B8", "5", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.emptied) + (c.amending ? " amending" : " entering"));
    setAmending(operatorSheet(), c.amending);
    operatorSheet().range("A8:J8").setValue("v");
    // A8 gets 5 after the fill, so keptA can tell clearing from keeping.
    operatorSheet().range("A8").setValue(5);
    typeOperator(c.emptied, "");
    EXPECT_EQ(cell("A8").toText(), c.keptA);
    for (const char* emptied : {"B8", "C8", "D8", "H8", "I8"}) EXPECT_EQ(cell(emptied).toText(), "") << emptied;
    EXPECT_EQ(cell("J8").toText(), c.keepsJ ? "v" : "");
  }
}

TEST_F(OperatorSheet, WhileAmendingTypingStartsNothing) {
  setAmending(operatorSheet(), true);
  typeOperator("B9", "cat");
  typeOperator("C9", "secret");
  EXPECT_TRUE(cell("A9").isEmpty());
  EXPECT_TRUE(cell("H9").isEmpty());
  EXPECT_TRUE(cell("I9").isEmpty());
}

// B5 keeps "ann" although "ann" in B9 would be refused, so rows above 8 are not checked.
TEST_F(OperatorSheet, EditsOutsideTheHandledCellsDoNothing) {
  for (const char* address : {"A9", "E9", "J9", "B5"}) {
    SCOPED_TRACE(address);
    typeOperator(address, "ann");
  }
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(cell("H9").isEmpty());
  EXPECT_TRUE(cell("I9").isEmpty());
  EXPECT_EQ(cell("B5").toText(), "ann");
}

TEST_F(OperatorSheet, SavedOperatorsCanLogInAndTheirPasswordsAreHashed) {
  enter(8, "cat", "Meow-1");
  enter(9, "dog", "Woof'2");
  EXPECT_FALSE(save(9));
  const auto all = rows("操作员");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[2][1].toText(), "cat");
  EXPECT_EQ(all[3][8].toDate().days, kToday);
  EXPECT_EQ(all[3][7].toText(), "y");
  expectOnlyHashes("Meow-1");
  expectOnlyHashes("Woof'2");
  EXPECT_EQ(login("cat", "Meow-1"), 1);
  EXPECT_EQ(login("dog", "Woof'2"), 1);
  EXPECT_EQ(login("dog", "woof'2"), 0);
}

// B10 is written without the handler, so the duplicate gets past typing. The save checks again,
// selects B10 and writes none of the three rows.
TEST_F(OperatorSheet, ACodeInUseOnTheThirdRowStopsTheWholeSave) {
  enter(8, "cat", "a");
  enter(9, "dog", "b");
  enter(10, "eel", "c");
  operatorSheet().range("B10").setValue("ann");  // as if typed while the handler was off
  EXPECT_TRUE(save(10));
  EXPECT_EQ(shownTexts(), std::vector<std::string>{"此代码已存在，请选择另一代码输入。"});
  EXPECT_EQ(selectedCell(operatorSheet()), "B10");
  EXPECT_EQ(rows("操作员").size(), 2u);
}

TEST_F(OperatorSheet, NothingToSaveBelowTheFirstRow) {
  // Neither 7 nor 0 reaches row 8, so nothing is imported and no message appears.
  EXPECT_FALSE(save(7));
  EXPECT_FALSE(save(0));
  EXPECT_EQ(rows("操作员").size(), 2u);
  EXPECT_TRUE(messages.shown.empty());
}

// ann's empty password cell keeps the old hash, while bob's typed password replaces his. Two saves
// at the same clock time append two identical stamps.
TEST_F(OperatorSheet, AmendmentsRewriteStampAndKeepOrReplaceThePassword) {
  const std::int32_t bob = addOperator("bob", "b0b");
  setAmending(operatorSheet(), true);
  load(8, annSerial, "ann2");  // code changed, password left empty
  load(9, bob, "bob");
  operatorSheet().range("C9").setValue("New'pw");  // a new password typed
  saveAmendments(2);
  saveAmendments(2);
  const auto all = rows("操作员");
  EXPECT_EQ(all[1][1].toText(), "ann2");
  EXPECT_EQ(all[1][9].toText(), "2026-12-13 12:00:00修改.2026-12-13 12:00:00修改.");
  EXPECT_EQ(login("ann2", "Pa55word"), 1);
  EXPECT_EQ(login("bob", "New'pw"), 1);
  EXPECT_EQ(login("bob", "b0b"), 0);
  expectOnlyHashes("New'pw");
}

// Serial 2, the administrator, survives its emptied code. ann is deleted and serial 999 is
// skipped, leaving one record.
TEST_F(OperatorSheet, AnEmptiedCodeDeletesTheOperatorButNeverTheAdministrator) {
  setAmending(operatorSheet(), true);
  load(8, 2, "");
  load(9, annSerial, "");
  load(10, 999, "ghost");  // no longer in the table: passed over
  saveAmendments(3);
  const auto all = rows("操作员");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0][0].toLong(), 2);
}

// Row 8 would delete ann, but the empty A9 raises error 13, and ann is still there afterwards.
TEST_F(OperatorSheet, ABadRecordNumberLeavesTheStoreAsItWas) {
  setAmending(operatorSheet(), true);
  load(8, annSerial, "");
  load(9, annSerial, "x");
  operatorSheet().range("A9").setValue("");
  EXPECT_EQ(errorOf([&] { saveAmendments(2); }), 13);
  EXPECT_EQ(rows("操作员").size(), 2u);
  EXPECT_TRUE(app->enableEvents());
}

}  // namespace
}  // namespace till::tillkit::testing
