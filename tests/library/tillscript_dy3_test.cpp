// A script drives the business class the way the workbook's macros do:
// tillscript opens the shop's workbook in its own application, creates
// tillkit.dy3 by its ProgID and runs the start-up.
#include "tests/support/test_support.h"
#include <cstdio>
#include <fstream>

#include "library/core/sheets.h"
#include "tests/library/shop_fixture.h"

namespace till::tillkit::testing {
namespace {

using till::testing::CommandRun;
using till::testing::runCommand;

using TillscriptDy3 = ShopFixture;

// Registers the library in a registry folder private to this test, then has tillscript run a Lua
// script against it. Both commands see that registry only through the TILL_REGISTRY variable set
// in front of each.
TEST_F(TillscriptDy3, CreatesTheClassByProgIdAndRunsTheStartUp) {
  std::string registry = (folder / "registry").string();
  // TILLREGISTER_PATH and TILLKIT_PATH are string literals, so adjacent-literal concatenation
  // joins them to the command text. Only the registry path is built at run time.
  CommandRun reg = runCommand("TILL_REGISTRY=" + registry + " " TILLREGISTER_PATH " " TILLKIT_PATH);
  ASSERT_EQ(reg.status, 0) << reg.output;

  // Each print writes tab-separated fields, which the expectations below search for. ByRef boxes
  // Pth so the script can print what zucl leaves in it.
  std::ofstream(folder / "startup.lua") << R"(
local pth = arg[1]
local app = GetObject("", "Excel.Application")
local book = app.Workbooks.Open(pth .. "/ZOrevaziz.xls")
local till = CreateObject("tillkit.dy3")
local folder = ByRef(pth)
print("zucl", till.zucl(folder), folder.value)  -- the result; the final value of Pth in its box
local ops = book.Worksheets("操作")
print("as2", ops.Range("as2").Value)
print("C1", ops.Range("C1").Value)
print("protected", book.Worksheets("销售").ProtectContents)
local ok, err = pcall(function() return till.zucl(pth .. "/elsewhere") end)
print("elsewhere", ok, err.number)
)";
  // Pth goes in as the script's arg[1], so the workbook opened inside the script is the one in the
  // fixture's folder.
  CommandRun run = runCommand("TILL_REGISTRY=" + registry + " " TILLSCRIPT_PATH " " + (folder / "startup.lua").string() + " " +
                       Pth);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("zucl\tfalse\t" + Pth + "\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("as2\tboss\n"), std::string::npos) << run.output;
  // Lua prints a float-valued number with a trailing .0, so C1 must hold the number one as a
  // float, not as text.
  EXPECT_NE(run.output.find("C1\t1.0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("protected\ttrue\n"), std::string::npos) << run.output;
  // pcall turns the failing zucl on another folder into false plus an error object. Its number
  // field is expected to be 432.
  EXPECT_NE(run.output.find("elsewhere\tfalse\t432\n"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace till::tillkit::testing
