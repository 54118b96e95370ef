// A script records a purchase the way a shopkeeper does on the till's screen:
// the workbook's own macros run on each edit and button, as the host runs
// them. Three products are received, the book is saved, then one of them is
// sold on the counter, whose stock shows the goods received.
#include <fstream>

#include "tests/purchasing/purchase_fixture.h"
#include "tests/support/test_support.h"
#include "workbook/macros.h"
#include "workbook/template.h"

namespace till::tillkit::testing {
namespace {

using till::testing::CommandRun;
using till::testing::runCommand;

using TillscriptPurchase = PurchaseFixture;

// The workbook's macros as a Lua file that returns them by name.
void writeMacros(const std::filesystem::path& file) {
  std::ofstream out(file);
  out << "return {\n";
  // Each macro's text goes inside a level-two Lua long bracket, so quotes, backslashes and line
  // breaks in it need no escaping; the script reads the table back with dofile.
  for (const auto& m : workbook::macros()) out << "  [\"" << m.name << "\"] = [==[" << m.text << "]==],\n";
  out << "}\n";
}

// P3's pack fields, 12 to a 箱 at 24, let the script enter only M10 = 2 packs: the saved line comes
// back with quantity 2 × 12 = 24 and cost 24 / 12 = 2.0.
TEST_F(TillscriptPurchase, ReceivesThreeProductsThroughTheMacrosAndSellsOne) {
  Purchase milk;
  milk.code = "P1";
  milk.name = "牛奶";
  milk.unit = "盒";
  milk.quantity = 10;
  addPurchase(milk);
  Purchase bread = milk;
  bread.code = "P2";
  bread.name = "面包";
  bread.unit = "个";
  bread.quantity = 3;
  addPurchase(bread);
  Purchase water = milk;
  water.code = "P3";
  water.name = "矿泉水";
  water.unit = "瓶";
  water.quantity = 8;
  water.packUnit = "箱";
  water.packPrice = 24;
  water.perPack = 12;
  addPurchase(water);
  // The script opens the workbook from disk in its own process, so the book is saved before it
  // starts.
  book->save();
  writeMacros(folder / "macros.lua");

  const std::string registry = (folder / "registry").string();
  // Both commands get the same TILL_REGISTRY, so the registration made here in the test folder is
  // the one the script's run sees.
  CommandRun reg = runCommand("TILL_REGISTRY=" + registry + " " TILLREGISTER_PATH " " TILLKIT_PATH);
  ASSERT_EQ(reg.status, 0) << reg.output;

  std::ofstream(folder / "purchase.lua") << R"(
local MACROS = dofile(arg[3])
Pth = arg[1]
Application = GetObject("", "Excel.Application")
ThisWorkbook = Application.Workbooks.Open{Filename = Pth .. "/ZOrevaziz.xls", Password = arg[2]}
OnMsgBox(function(text) print("message", text) return 1 end)

-- The host's part: a macro runs by its name in this one Lua state.
local function run(name)
  local text = MACROS[name]
  if text then return load(text, "=" .. name)() end
end
-- A user's edit: the cell changes, and the sheet's change macro runs while events are on.
local function edit(sheet, address, value)
  local ws = ThisWorkbook.Worksheets(sheet)
  ws.Range(address).Value = value
  if Application.EnableEvents then
    Target = ws.Range(address)
    dz = (Target.Address())
    run(sheet .. "_Change")
  end
end
local function click(sheet, control) run(sheet .. "_" .. control .. "_Click") end

run("Common")
run("Workbook_Open")
local book = ThisWorkbook.Worksheets("进货")
edit("进货", "C8", "P1")
edit("进货", "F8", 2.5)
edit("进货", "G8", 6)
edit("进货", "C9", "P2")
edit("进货", "F9", 2)
edit("进货", "G9", 4)
edit("进货", "C10", "P3")
edit("进货", "M10", 2)
for r = 8, 10 do
  local function v(c) return tostring(book.Range(c .. r).Value) end
  print("line", v("B"), v("C"), v("D"), v("F"), v("G"), v("H"), v("J"))
end
click("进货", "CommandButton1")
print("after save", tostring(book.Range("C8").Value), "V8", book.Range("V8").Value)

local cnn = dy3.AP(Pth)
local rs = cnn.Execute("SELECT 编码, 名称, 数量, 进价, [出价/元], 批号 FROM 进货 WHERE 批号 = 2 ORDER BY 序号")
while not rs.EOF do
  local function f(i) return tostring(rs.Fields(i).Value) end
  print("stored", f(0), f(1), f(2), f(3), f(4), f(5))
  rs.MoveNext()
end
cnn.Close()

edit("销售", "C12", "P2")
local sales = ThisWorkbook.Worksheets("销售")
print("sold", sales.Range("D12").Value, "stock left", sales.Range("K12").Value)
)";
  // The script reads its arguments in this order: arg[1] is Pth, arg[2] the workbook password,
  // arg[3] the macros file.
  CommandRun run = runCommand("TILL_REGISTRY=" + registry + " " TILLSCRIPT_PATH " " +
                              (folder / "purchase.lua").string() + " " + Pth + " " + workbook::workbookPassword() +
                              " " + (folder / "macros.lua").string());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("message\t已保存3行进货。\n"), std::string::npos) << run.output;
  // The seeded lines carry batch 1, so the saved lines get 1 + 1 = 2, which the stored query
  // filters on, and V8 then shows the next one, 3; the cleared C8 prints as nil.
  EXPECT_NE(run.output.find("after save\tnil\tV8\t3.0\n"), std::string::npos) << run.output;
  // With markup mode and I2 = 0.25, the prices follow the costs: 2.5 × 1.25 = 3.125 comes back as
  // 3.1, and 2 × 1.25 = 2.5.
  EXPECT_NE(run.output.find("stored\tP1\t牛奶\t6.0\t2.5\t3.1\t2\n"
                            "stored\tP2\t面包\t4.0\t2.0\t2.5\t2\n"
                            "stored\tP3\t矿泉水\t24.0\t2.0\t2.5\t2\n"),
            std::string::npos)
      << run.output;
  // Bread: 3 in stock, 4 received, 1 on the receipt.
  EXPECT_NE(run.output.find("sold\t面包\tstock left\t6"), std::string::npos) << run.output;
  // The three lines seeded here plus the three the script saved.
  EXPECT_EQ(savedLineCount(), 6);
}

}  // namespace
}  // namespace till::tillkit::testing
