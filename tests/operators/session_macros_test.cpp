// The workbook's own macros for logins, hand-overs, logouts and the member
// and operator sheets' save buttons, run as the host runs them against the
// real dy3, with the user's typing scripted.
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/automation/objects.h"
#include "platform/script/engine.h"
#include "platform/spreadsheet/by_name.h"
#include "tests/members/entry_fixture.h"
#include "workbook/macros.h"

namespace till::tillkit::testing {
namespace {

// Answers the input boxes in order; cancels once the answers run out.
class ScriptedInput : public sheet::InputService {
 public:
  // Every box shown is logged with its prompt and whether typing was masked, even one that then
  // cancels, so tests can count the boxes; answers are handed out from index next, and once next
  // reaches answers.size() the box cancels by returning nullopt.
  std::optional<std::string> ask(const std::string& prompt, const std::string&, bool masked) override {
    asked.push_back({prompt, masked});
    if (next >= answers.size()) return std::nullopt;
    return answers[next++];
  }
  // One logged input box: the prompt shown and whether its typing was masked.
  struct Asked {
    std::string prompt;
    bool masked;
  };
  std::vector<std::string> answers;
  // Not reset by ask or open; tests that load new answers set it back to 0 themselves.
  std::size_t next = 0;
  std::vector<Asked> asked;
};

class SessionMacros : public EntryFixture {
 protected:
  // Base setup comes first, then the two operators and the scripted input. The class factory makes
  // CreateObject("tillkit.dy3") return the fixture's own dy3. The globals are set as the host sets
  // them, and kCommon runs before any other macro.
  void SetUp() override {
    EntryFixture::SetUp();
    addOperator("ann", "Pa55word");
    addOperator("bob", "b0b");
    app->setInputService(&input);
    registerClassFactory("tillkit.dy3", [this] { return ObjectRef(dy3); });
    engine.setGlobal("Application", Variant(sheet::applicationObject(app)));
    engine.setGlobal("ThisWorkbook", Variant(sheet::workbookObject(book)));
    engine.setGlobal("Pth", Variant(Pth));
    engine.setGlobal("dy3", Variant(ObjectRef(dy3)));  // as after the workbook opened
    run(workbook::macro::kCommon);
  }
  // The input service is detached before the base teardown because app holds a pointer to this
  // fixture's input member.
  void TearDown() override {
    unregisterClassFactory("tillkit.dy3");
    app->setInputService(nullptr);
    EntryFixture::TearDown();
  }
  // The named macro is looked up in the book and evaluated as "=name", and its results are
  // returned; the macro must exist because the pointer is dereferenced unchecked.
  std::vector<Variant> run(const std::string& name) { return engine.run(*book->macro(name), "=" + name); }
  void press(const char* sheetName, const char* button) { run(workbook::macro::clickMacro(sheetName, button)); }
  // A user's edit: the cell written, then the sheet's change event.
  void edit(const char* sheetName, const std::string& address, const Variant& value) {
    auto target = ws(sheetName).range(address);
    target.setValue(value);
    engine.setGlobal("Target", Variant(sheet::rangeObject(target)));
    engine.setGlobal("dz", Variant(target.address()));
    run(workbook::macro::changeMacro(sheetName));
  }
  // The operator now at the till is shown in G8 of 销售.
  Variant g8() { return at(ws("销售"), "G8"); }
  // Does not reset input.next, so it assumes no answers were used before.
  void open(std::vector<std::string> answers) {
    input.answers = std::move(answers);
    run(workbook::macro::kWorkbookOpen);
  }
  // The saved workbook is read as raw bytes so that a test can search it for a password in clear.
  std::string workbookFile() {
    std::ifstream in(book->fullName(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ScriptedInput input;
  script::Engine engine;
};

// Answers come in code/password pairs. The first password differs only in case, so the macro shows
// the error and asks again. That gives four boxes, one message and one login record.
TEST_F(SessionMacros, OpeningAsksForALoginUntilOneSucceeds) {
  open({"ann", "pa55word", "ann", "Pa55word"});
  EXPECT_EQ(g8().toText(), "ann");
  EXPECT_EQ(at(ws("销售"), "V1").toText(), "ann");
  ASSERT_EQ(input.asked.size(), 4u);
  // Boxes 1 and 3 are the password boxes and must be masked; boxes 0 and 2 are not.
  for (std::size_t i = 0; i < input.asked.size(); ++i) EXPECT_EQ(input.asked[i].masked, i % 2 == 1) << i;
  EXPECT_EQ(shownTexts(), std::vector<std::string>{"代码或密码不对，请重新输入。"});
  const auto logins = rows("登录记录", "ID");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0][1].toText(), "ann");
}

// With no answers the first box cancels, so only one box is asked and nothing is recorded.
// CommandButton6 then gets a code but a cancelled password box.
TEST_F(SessionMacros, CancellingTheLoginLeavesNoOneAtTheTill) {
  open({});
  EXPECT_TRUE(g8().isEmpty());
  EXPECT_TRUE(rows("登录记录", "ID").empty());
  ASSERT_EQ(input.asked.size(), 1u);
  input.answers = {"ann"};  // the password box cancelled
  input.next = 0;
  press("销售", "CommandButton6");
  EXPECT_TRUE(g8().isEmpty());
  EXPECT_TRUE(rows("登录记录", "ID").empty());
}

TEST_F(SessionMacros, AHandOverAndALogoutAreOneButtonEach) {
  open({"ann", "Pa55word"});
  input.answers = {"bob", "b0b"};
  input.next = 0;
  // CommandButton4 hands the till over: bob's code, then his masked password.
  press("销售", "CommandButton4");
  EXPECT_EQ(g8().toText(), "bob");
  EXPECT_TRUE(input.asked.back().masked);
  press("销售", "CommandButton5");
  EXPECT_TRUE(g8().isEmpty());
  const auto logins = rows("登录记录", "ID");
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[1][1].toText(), "bob");
  // Column 3 is the period's end; CommandButton5's logout filled it.
  EXPECT_FALSE(logins[1][3].isNull());

  // A wrong hand-over keeps the till as it was.
  input.answers = {"ann", "Pa55word", "bob", "wrong"};
  input.next = 0;
  press("销售", "CommandButton6");
  press("销售", "CommandButton4");
  EXPECT_EQ(g8().toText(), "ann");
  EXPECT_EQ(shownTexts().back(), "代码或密码不对，请重新输入。");
}

// kLogin takes va1 as code and va2 as password and returns 1 on success. kChangeOperator takes va1
// as password and va2 as code and returns true.
TEST_F(SessionMacros, TheHostsLoginAndHandOverMacrosUseTheirOwnArgumentOrders) {
  engine.setGlobal("va1", Variant("ann"));
  engine.setGlobal("va2", Variant("Pa55word"));
  EXPECT_EQ(run(workbook::macro::kLogin).at(0).toLong(), 1);
  engine.setGlobal("va1", Variant("b0b"));
  engine.setGlobal("va2", Variant("bob"));
  EXPECT_TRUE(run(workbook::macro::kChangeOperator).at(0).toBool());
  EXPECT_EQ(g8().toText(), "bob");
}

TEST_F(SessionMacros, SavedOperatorsLeaveNoClearPasswordOnTheSheetOrInTheFile) {
  edit("操作", "B8", "cat");
  edit("操作", "C8", "Meow-secret-1");
  edit("操作", "B9", "dog");
  edit("操作", "C9", "Woof-secret-2");
  press("操作", "CommandButton2");
  // Three operators existed (boss, ann, bob), and the two typed rows bring the count to five.
  EXPECT_EQ(rows("操作员").size(), 5u);
  expectOnlyHashes("Meow-secret-1");
  EXPECT_TRUE(at(operatorSheet(), "C8").isEmpty());
  EXPECT_TRUE(at(operatorSheet(), "B8").isEmpty());
  // The saved file must not contain the typed password's bytes at all.
  EXPECT_EQ(workbookFile().find("Meow-secret-1"), std::string::npos);
  open({"cat", "Meow-secret-1"});
  EXPECT_EQ(g8().toText(), "cat");
}

TEST_F(SessionMacros, ARefusedSaveKeepsThePasswordsOnScreenButNotInTheFile) {
  edit("操作", "B8", "cat");
  edit("操作", "C8", "Meow-secret-1");
  // Written straight to the cell, so no change macro ran for rows 9 and 10, and the code ann is
  // one already stored.
  operatorSheet().range("B9").setValue("ann");  // typed while change events were off
  operatorSheet().range("C9").setValue("x");
  press("操作", "CommandButton2");
  EXPECT_EQ(rows("操作员").size(), 3u);  // boss, ann, bob: nothing saved
  EXPECT_EQ(at(operatorSheet(), "C8").toText(), "Meow-secret-1");
  EXPECT_EQ(workbookFile().find("Meow-secret-1"), std::string::npos);
}

// A member number in B8 lets the change macro propose 101 for the next row. The save writes both
// rows, clears the sheet and leaves change events on.
TEST_F(SessionMacros, NewMembersAreSavedFromTheSheet) {
  edit("会员", "B8", 100);
  edit("会员", "C8", "王");
  edit("会员", "C9", "李");  // proposed 101
  EXPECT_EQ(at(members(), "B9").toLong(), 101);
  press("会员", "CommandButton2");
  const auto all = rows("会员资料");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0][1].toLong(), 100);
  EXPECT_EQ(all[1][2].toText(), "李");
  EXPECT_TRUE(at(members(), "B8").isEmpty());
  EXPECT_TRUE(app->enableEvents());
}

}  // namespace
}  // namespace till::tillkit::testing
