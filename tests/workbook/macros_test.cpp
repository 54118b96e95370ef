// The workbook's macros: every text compiles, every button has its macro, and
// the macros that do more than pass an event on behave, run against a
// recording stand-in for dy3.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <functional>
#include <map>

#include "library/core/sheets.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/objects.h"
#include "platform/script/engine.h"
#include "platform/spreadsheet/by_name.h"
#include "platform/spreadsheet/workbook.h"
#include "tests/workbook/temp_folder.h"
#include "library/core/layout.h"
#include "workbook/macros.h"
#include "workbook/template.h"

namespace till::workbook {

using namespace ::till::layout;
namespace {

namespace sn = tillkit::sheetname;

// Each macro is only compiled, never run, in a fresh Lua state; on a compile error, the message is
// on top of the stack.
TEST(MacroText, EveryMacroCompiles) {
  for (const auto& m : macros()) {
    lua_State* L = luaL_newstate();
    int status = luaL_loadstring(L, m.text.c_str());
    EXPECT_EQ(status, LUA_OK) << m.name << ": " << (status == LUA_OK ? "" : lua_tostring(L, -1));
    lua_close(L);
  }
}

TEST(MacroText, EveryButtonOfTheTemplateHasAClickMacro) {
  test::TempFolder folder;
  auto application = sheet::Application::create();
  auto book = buildWorkbook(*application, folder / "ZOrevaziz.xls");
  int buttons = 0;
  for (const auto& ws : book->worksheets())
    for (const auto& [name, control] : ws->controls())
      if (control.kind == sheet::ControlKind::CommandButton) {
        ++buttons;
        EXPECT_TRUE(book->macro(macro::clickMacro(ws->name(), name))) << ws->name() << " " << name;
      }
  // A template with fewer than nine command buttons fails, even if every button it has a macro.
  EXPECT_GE(buttons, 9);
  // Each query page must have a double-click macro, and each of the four watched sheets must have
  // a change macro.
  for (const auto& page : queryPages()) EXPECT_TRUE(book->macro(macro::doubleClickMacro(page.sheet))) << page.sheet;
  for (const char* watched : {sn::kSales, sn::kPurchase, sn::kMembers, sn::kOperators})
    EXPECT_TRUE(book->macro(macro::changeMacro(watched))) << watched;
}

// Stands in for dy3: accepts any member, records "name(arg,arg)" and answers
// what the test set for that member.
class RecordingDy3 : public Dispatch {
 public:
  RecordingDy3() { type_.name = "_dy3"; }
  const TypeInfo& typeInfo() const override { return type_; }
  // A member is made on its first lookup, with dispatch ids 1, 2, 3 … in order of first use. It is
  // variadic, so any number of arguments is accepted. members_ is mutable because this method is
  // const. The returned pointer stays valid because std::map never moves its nodes.
  const MemberInfo* findMember(std::string_view name) const override {
    auto it = members_.find(std::string(name));
    if (it == members_.end()) {
      MemberInfo m{std::string(name), std::int32_t(members_.size() + 1), static_cast<unsigned>(InvokeKind::Method),
                   {}, ParamType::Variant};
      m.variadic = true;
      it = members_.emplace(std::string(name), m).first;
    }
    return &it->second;
  }
  std::vector<std::string> calls;
  std::map<std::string, Variant> answers;
  std::string failing;  // a member that raises error 1004

 protected:
  // The call is recorded before the failure is thrown, so a failing member still shows up in
  // calls.
  Variant invokeMember(const MemberInfo& member, InvokeKind, std::span<Variant* const> args) override {
    std::string call = member.name + "(";
    for (size_t i = 0; i < args.size(); ++i) call += (i ? "," : "") + args[i]->toText();
    calls.push_back(call + ")");
    if (member.name == failing) throw AutomationError(1004, "dy3", "failed");
    auto it = answers.find(member.name);
    // A member with no answer set returns an empty Variant.
    return it == answers.end() ? Variant() : it->second;
  }

 private:
  TypeInfo type_;
  mutable std::map<std::string, MemberInfo> members_;
};

class RecordingMessages : public sheet::MessageService {
 public:
  // Every message is recorded and answered with 1, so no macro waits on a user.
  int show(const std::string& text, int, const std::string&) override {
    shown.push_back(text);
    return 1;
  }
  std::vector<std::string> shown;
};

class MacroRun : public ::testing::Test {
 protected:
  // The message service is attached before the workbook is built. The factory returns the same
  // recorder that the dy3 global holds, so a macro that creates tillkit.dy3 is recorded too.
  // kCommon runs last so its shared code is defined before any test macro runs.
  void SetUp() override {
    application = sheet::Application::create();
    application->setMessageService(&messages);
    book = buildWorkbook(*application, folder / "ZOrevaziz.xls");
    registerClassFactory("tillkit.dy3", [this] { return ObjectRef(dy3); });
    engine.setGlobal("Application", Variant(sheet::applicationObject(application)));
    engine.setGlobal("ThisWorkbook", Variant(sheet::workbookObject(book)));
    engine.setGlobal("Pth", Variant(folder.path().string()));
    engine.setGlobal("dy3", Variant(ObjectRef(dy3)));
    run(macro::kCommon);
  }
  // The factory is unregistered because its lambda captures this fixture; the message service is
  // detached because messages dies with the fixture.
  void TearDown() override {
    unregisterClassFactory("tillkit.dy3");
    application->setMessageService(nullptr);
  }

  // The named macro must exist in the book, because its pointer is dereferenced unchecked.
  std::vector<Variant> run(const std::string& name) { return engine.run(*book->macro(name), "=" + name); }
  // A change event as the host raises it.
  std::vector<Variant> change(const char* sheetName, const char* address) {
    // Target and dz are set before the change macro runs; editing C12 gives dz "$C$12", the first
    // argument the tests expect.
    auto target = book->worksheet(sheetName)->range(address);
    engine.setGlobal("Target", Variant(sheet::rangeObject(target)));
    engine.setGlobal("dz", Variant(target.address()));
    return run(macro::changeMacro(sheetName));
  }
  sheet::Worksheet& ws(const char* name) { return *book->worksheet(name); }

  test::TempFolder folder;
  std::shared_ptr<sheet::Application> application;
  std::shared_ptr<sheet::Workbook> book;
  std::shared_ptr<RecordingDy3> dy3 = std::make_shared<RecordingDy3>();
  RecordingMessages messages;
  script::Engine engine;
};

TEST_F(MacroRun, OpeningMarksTheTillAndStartsUp) {
  // With the dy3 global cleared, the open macro can reach dy3 only through the tillkit.dy3
  // factory, and the calls are still recorded on the fixture's recorder.
  engine.setGlobal("dy3", Variant());
  run(macro::kWorkbookOpen);
  EXPECT_EQ(application->caption(), kTillCaption);
  std::string pth = folder.path().string();
  EXPECT_EQ(dy3->calls, (std::vector<std::string>{"zucl(" + pth + ")", "qk(" + pth + ")"}));
}

TEST_F(MacroRun, SheetEditsReachTheirHandlers) {
  std::string pth = folder.path().string();
  // The members sheet is put into amendment mode and rows 8 to 10 of column A are filled, so the
  // change on C9 reaches hybh rather than another handler.
  ws(sn::kMembers).control("CommandButton2").caption = kCaptionSaveAmendments;
  ws(sn::kMembers).range("A8:A10").setValue(5.0);
  change(sn::kSales, "C12");
  change(sn::kMembers, "C9");
  change(sn::kOperators, "B8");
  EXPECT_EQ(dy3->calls, (std::vector<std::string>{"xsbh($C$12," + pth + ")", "hybh($C$9," + pth + ",3)",
                                                  "CZsheet_Change($B$8," + pth + ")"}));
}

// A failing member leaves the till ready for the next edit, whichever macro
// called it: the shared connection is closed, change events are on again and
// the user reads one message naming the error; nothing is raised further.
TEST_F(MacroRun, AFailingMemberIsReportedOnceAndTheTillRecovers) {
  struct Case {
    const char* member;
    std::function<void()> event;
  };
  const Case cases[] = {
      {"xsbh", [this] { change(sn::kSales, "G13"); }},
      {"JKWsheet_C", [this] { change(sn::kPurchase, "C8"); }},  // leaves events off
      {"cs", [this] { run(macro::clickMacro(sn::kSales, "CommandButton1")); }},
      {"JLsql", [this] { run(macro::clickMacro(sn::kOutgoing, "CommandButton1")); }},
      {"HYcckh", [this] { run(macro::clickMacro(sn::kPurchase, "CommandButton3")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    // Calls and messages are cleared for each case, so each case is checked by itself.
    dy3->calls.clear();
    messages.shown.clear();
    dy3->failing = c.member;
    // Events must end up on, the last call must be A_Close, and exactly one message must be shown,
    // even for JKWsheet_C, which leaves events off when it succeeds.
    EXPECT_NO_THROW(c.event());
    EXPECT_TRUE(application->enableEvents());
    ASSERT_FALSE(dy3->calls.empty());
    EXPECT_EQ(dy3->calls.back(), "A_Close()");
    EXPECT_EQ(messages.shown, std::vector<std::string>{"操作没有完成（错误 1004）：failed\n请检查后重新输入。"});
  }
  // The next edit goes through as usual.
  dy3->failing.clear();
  dy3->calls.clear();
  messages.shown.clear();
  change(sn::kSales, "C14");
  EXPECT_EQ(dy3->calls, std::vector<std::string>{"xsbh($C$14," + folder.path().string() + ")"});
  EXPECT_TRUE(messages.shown.empty());
}

// A macro that works gives back what its work returns.
TEST_F(MacroRun, AGuardedMacroReturnsItsResult) {
  // The int16 answer set for czydl must come back as the login macro's single result.
  dy3->answers["czydl"] = std::int16_t{2};
  engine.setGlobal("va1", Variant("boss"));
  engine.setGlobal("va2", Variant("pw"));
  const std::vector<Variant> results = run(macro::kLogin);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].toLong(), 2);
}

// Parking copies the lines into the first free block from AB under the next
// number; typing that number into K9 recalls it and frees the block.
TEST_F(MacroRun, ParkedSalesGoRightOfTheSheetAndComeBack) {
  auto& s = ws(sn::kSales);
  s.range("C12").setValue("A1");
  s.range("D12").setValue("奶");
  s.range("G12").setValue(2.0);
  s.range("C13").setValue("B2");
  s.range("G13").setValue(1.0);
  run(macro::clickMacro(sn::kSales, "CommandButton3"));
  EXPECT_EQ(s.range("AB11").value().toLong(), 1);
  EXPECT_EQ(s.range("AB12").value().toText(), "A1");
  EXPECT_EQ(s.range("AF12").value().toDouble(), 2.0);
  EXPECT_EQ(s.range("AB13").value().toText(), "B2");
  EXPECT_EQ(dy3->calls.back(), "qk(" + folder.path().string() + ")");

  s.range("C12").setValue("C3");  // the next customer's sale, parked too
  run(macro::clickMacro(sn::kSales, "CommandButton3"));
  // A second parked sale takes the next free block, starting at AI, under number 2.
  EXPECT_EQ(s.range("AI11").value().toLong(), 2);
  EXPECT_EQ(s.range("AI12").value().toText(), "C3");

  s.range("K9").setValue(1.0);
  // Typing 1 into K9 recalls the sale parked under 1. Its block and K9 are cleared, and block 2 is
  // left alone.
  change(sn::kSales, "K9");
  EXPECT_EQ(dy3->calls.back(), "xsbh($K$9," + folder.path().string() + ")");
  EXPECT_TRUE(s.range("AB11").value().isEmpty());
  EXPECT_TRUE(s.range("AB12").value().isEmpty());
  EXPECT_TRUE(s.range("K9").value().isEmpty());
  EXPECT_EQ(s.range("AI11").value().toLong(), 2);  // the other parked sale stays
}

TEST_F(MacroRun, QueryButtonsEmptyThePageAndAskTheQueryBuilder) {
  std::string pth = folder.path().string();
  // The page is filled with "old" so the test can show the query button empties it; T9 is the last
  // cell filled.
  ws(sn::kOutgoing).range("A8:T9").setValue("old");
  run(macro::clickMacro(sn::kOutgoing, "CommandButton1"));
  EXPECT_EQ(dy3->calls.back(), "JLsql(" + pth + ",出货)");
  EXPECT_TRUE(ws(sn::kOutgoing).range("T9").value().isEmpty());

  // On an entry sheet, rows found are loaded for amendment; none found leaves entry.
  struct Case {
    std::int32_t found;
    const char* caption;
  };
  // Zero rows found keeps the save caption; two rows found switch the entry sheet to amendment
  // mode. The caption is reset before each case.
  for (const Case& c : {Case{0, kCaptionSave}, Case{2, kCaptionSaveAmendments}}) {
    ws(sn::kMembers).control("CommandButton2").caption = kCaptionSave;
    dy3->answers["JLsql"] = c.found;
    run(macro::clickMacro(sn::kMembers, "CommandButton1"));
    EXPECT_EQ(ws(sn::kMembers).control("CommandButton2").caption, c.caption) << c.found;
  }
}

TEST_F(MacroRun, DoubleClickMarksAndUnmarksCriteriaCells) {
  // A double-click on a criteria cell such as B3 toggles its fill between kMarkedColorIndex and
  // kNoFill and returns true; B8 is outside that area, stays unfilled and returns false.
  auto mark = [&](const char* address) {
    engine.setGlobal("Target", Variant(sheet::rangeObject(ws(sn::kOutgoing).range(address))));
    return run(macro::doubleClickMacro(sn::kOutgoing)).front().toBool();
  };
  EXPECT_TRUE(mark("B3"));
  EXPECT_EQ(ws(sn::kOutgoing).range("B3").interiorColorIndex().toLong(), kMarkedColorIndex);
  EXPECT_TRUE(mark("B3"));
  EXPECT_EQ(ws(sn::kOutgoing).range("B3").interiorColorIndex().toLong(), kNoFill);
  EXPECT_FALSE(mark("B8"));
  EXPECT_EQ(ws(sn::kOutgoing).range("B8").interiorColorIndex().toLong(), kNoFill);
}

}  // namespace
}  // namespace till::workbook
