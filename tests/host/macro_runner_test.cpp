// The host's macro runner, in this process: which events run which macros.
#include <gtest/gtest.h>

#include "host/macro_runner.h"
#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/by_name.h"

namespace till::host {
namespace {

class MacroRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    book->addWorksheet("S");
    book->setMacro("Common", "Changes = 0");
    book->setMacro("Workbook_Open", "Application.Caption = 'opened'");
    // Counts the edits it sees and writes beside each one, events on.
    book->setMacro("S_Change", "Changes = Changes + 1; Seen = dz; Target.Offset(0, 1).Value = 'seen'");
    book->setMacro("Add", "return va1 + va2");
    book->setMacro("Create", "local ok, e = pcall(CreateObject, va1); return e.number");
    book->setChangeHandler([this](sheet::Worksheet& ws, const sheet::Range& target) { runner.change(ws, target); });
    runner.open();
  }
  Variant global(const char* name) { return runner.run("Global", {Variant(name)}); }

  std::shared_ptr<sheet::Application> application = sheet::Application::create();
  std::shared_ptr<sheet::Workbook> book = application->addWorkbook();
  MacroRunner runner{book, sheet::applicationObject(application), sheet::workbookObject(book)};
};

TEST_F(MacroRunnerTest, OpenRunsCommonThenTheOpenMacro) { EXPECT_EQ(application->caption(), "opened"); }

// An edit runs the sheet's change macro once: the macro's own write beside
// it is no user edit and runs nothing.
TEST_F(MacroRunnerTest, AnEditRunsTheChangeMacroAndItsOwnWritesDoNot) {
  book->setMacro("Global", "return _G[va1]");
  book->worksheet("S")->range("C3").setValue(5.0);
  EXPECT_EQ(global("Changes").toLong(), 1);
  EXPECT_EQ(global("Seen").toText(), "$C$3");
  EXPECT_EQ(book->worksheet("S")->range("D3").value().toText(), "seen");
  // With events off, nothing runs.
  application->setEnableEvents(false);
  book->worksheet("S")->range("C4").setValue(6.0);
  application->setEnableEvents(true);
  EXPECT_EQ(global("Changes").toLong(), 1);
}

TEST_F(MacroRunnerTest, RunPassesArgumentsAndReturnsTheResult) {
  EXPECT_EQ(runner.run("Add", {Variant(2), Variant(3)}).toLong(), 5);
  EXPECT_THROW(runner.run("NoSuchMacro"), AutomationError);
}

// A double-click goes to the sheet's macro with Target and dz; only a true
// result uses it, and a sheet without the macro leaves the click to the screen.
TEST_F(MacroRunnerTest, ADoubleClickIsUsedOnlyWhenTheSheetsMacroSaysSo) {
  book->setMacro("S_BeforeDoubleClick", "Clicked = dz; return Target.Row == 3");
  book->setMacro("Global", "return _G[va1]");
  auto& sheet = *book->worksheet("S");
  struct Case {
    const char* cell;
    bool used;
  };
  for (const Case& c : {Case{"B3", true}, Case{"B9", false}}) {
    EXPECT_EQ(runner.doubleClick(sheet, sheet.range(c.cell)), c.used) << c.cell;
    EXPECT_EQ(global("Clicked").toText(), sheet.range(c.cell).address()) << c.cell;
  }
  auto other = book->addWorksheet("T");
  EXPECT_FALSE(runner.doubleClick(*other, other->range("B3")));
}

// A class the workbook's folder does not make comes from the registry, and
// an unknown one fails there as CreateObject fails.
TEST_F(MacroRunnerTest, CreateObjectFallsBackToTheRegistry) {
  EXPECT_EQ(runner.run("Create", {Variant("No.SuchClass")}).toLong(), err::kCannotCreateObject);
}

}  // namespace
}  // namespace till::host
