// A script opens the till, logs in, hands the till over to a second
// operator, rings up a sale and logs out, calling dy3 as the workbook's
// macros do; the stored sale lines carry the second operator's code.
#include <cstdlib>
#include <fstream>

#include "platform/ado/recordset.h"
#include "tests/members/entry_fixture.h"
#include "tests/support/test_support.h"
#include "workbook/template.h"

namespace till::tillkit::testing {
namespace {

using till::testing::CommandRun;
using till::testing::runCommand;

using TillscriptSession = EntryFixture;

// One purchase of P1 is stored so the code can be found at the till. The tillkit class is
// registered into a private registry folder, and then a Lua script drives the workbook and dy3
// through tillscript.
TEST_F(TillscriptSession, LogsInHandsOverSellsAndLogsOut) {
  addOperator("ann", "Pa55word");
  addOperator("bob", "b0b's");
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 进货", store(), 1, 3, 1);
  rs->addNew();
  rs->setValue("编码", "P1");
  rs->setValue("名称", "牛奶");
  rs->setValue("出价/元", 3.5);
  rs->setValue("数量", 10);
  rs->setValue("时间", Variant::date(46360));
  rs->update();
  rs->close();

  const std::string registry = (folder / "registry").string();
  // Registration must succeed, or the script's CreateObject("tillkit.dy3") cannot work.
  CommandRun reg = runCommand("TILL_REGISTRY=" + registry + " " TILLREGISTER_PATH " " TILLKIT_PATH);
  ASSERT_EQ(reg.status, 0) << reg.output;

  // The script opens the workbook with its password and logs ann in, then hands over to bob with
  // the password first. It types the sale cells, each followed by xsbh with the cell's address as
  // the change macro does, and then calls cs and tcdj. Last, it prints the stored sale lines and
  // login periods.
  std::ofstream(folder / "session.lua") << R"(
local pth = arg[1]
local app = GetObject("", "Excel.Application")
local book = app.Workbooks.Open(pth .. "/ZOrevaziz.xls", {Password = arg[2]})
local sales = book.Worksheets("销售")
local till = CreateObject("tillkit.dy3")
till.zucl(pth)
till.qk(pth)
-- The login macro: czydl, then the code shown at the till.
local result = (till.czydl("ann", os.getenv("ANN_PASSWORD"), pth))
print("login", result)
if result == 1 then sales.Range("G8").Value = "ann" end
-- The hand-over: password first, then code; ghczy shows the new operator.
print("handover", (till.ghczy(os.getenv("BOB_PASSWORD"), "bob", pth)), sales.Range("G8").Value)
local function typed(address, value)
  sales.Range(address).Value = value
  till.xsbh(sales.Range(address).Address(), pth)
end
typed("C12", "P1")
typed("G12", 2)
typed("F9", 10)
till.cs(pth)
till.tcdj(pth)
local cnn = till.AP(pth)
local lines = cnn.Execute("SELECT 编码, 数量, 操作员 FROM 出货 ORDER BY 序号")
while not lines.EOF do
  print("line", lines.Fields(0).Value, lines.Fields(1).Value, lines.Fields(2).Value)
  lines.MoveNext()
end
local periods = cnn.Execute("SELECT 代码, 退出时间 FROM 登录记录 ORDER BY ID")
while not periods.EOF do
  print("period", periods.Fields(0).Value, periods.Fields(1).Value ~= Null)
  periods.MoveNext()
end
cnn.Close()
)";
  // The passwords reach the script only through environment variables; bob's contains a quote, so
  // it is quoted for the shell.
  CommandRun run = runCommand("TILL_REGISTRY=" + registry + " ANN_PASSWORD=Pa55word BOB_PASSWORD=\"b0b's\" " TILLSCRIPT_PATH
                              " " + (folder / "session.lua").string() + " " + Pth + " " +
                              workbook::workbookPassword());
  ASSERT_EQ(run.status, 0) << run.output;
  // Lua's print separates values with tabs: login returned 1 and the hand-over returned true. The
  // sale line carries bob, and both periods have an end time.
  EXPECT_NE(run.output.find("login\t1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("handover\ttrue\tbob\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("line\tP1\t2.0\tbob\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("period\tann\ttrue\nperiod\tbob\ttrue\n"), std::string::npos) << run.output;
  // ann's password must not appear anywhere in the script's output.
  EXPECT_EQ(run.output.find("Pa55word"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace till::tillkit::testing
