// A script rings up a sale the way the workbook's macros do: it writes codes
// and a quantity into the sales sheet and calls xsbh on each change, checks
// out with cs, and reads the stored records back through AP.
#include "tests/support/test_support.h"
#include <cstdio>
#include <fstream>

#include "tests/sales/sales_fixture.h"
#include "workbook/template.h"

namespace till::tillkit::testing {
namespace {

using till::testing::CommandRun;
using till::testing::runCommand;

using TillscriptSale = SalesFixture;

TEST_F(TillscriptSale, RingsUpThreeProductsAndStoresTheReceipt) {
  addProduct("P1", "牛奶", 3.5, 10, "盒");
  addProduct("P2", "面包", 2.5, 3);
  addProduct("P3", "酸奶", 4, 8);
  book->save();  // the script's application opens the file with the sales sheet's controls

  const std::string registry = (folder / "registry").string();
  CommandRun reg = runCommand("TILL_REGISTRY=" + registry + " " TILLREGISTER_PATH " " TILLKIT_PATH);
  ASSERT_EQ(reg.status, 0) << reg.output;

  std::ofstream(folder / "sale.lua") << R"(
local pth = arg[1]
local app = GetObject("", "Excel.Application")
local book = app.Workbooks.Open(pth .. "/ZOrevaziz.xls", {Password = arg[2]})
local sales = book.Worksheets("销售")
local till = CreateObject("tillkit.dy3")
till.zucl(pth)
till.qk(pth)
local receipt = sales.Range("H10").Value
-- What the sheet's Change event does: pass the changed address on.
local function typed(address, value)
  sales.Range(address).Value = value
  local dz = ByRef(sales.Range(address).Address())
  local result = till.xsbh(dz, pth)
  return result, dz.value
end
print("typed", typed("C12", "P1"))
typed("G12", 2)
typed("C13", "P2")
typed("C14", "P3")
print("K12", sales.Range("K12").Value, "H12", sales.Range("H12").Value)
sales.Range("F9").Value = 20
typed("F9", 20)
print("total", sales.Range("G509").Value)
till.cs(pth)
print("next", sales.Range("H10").Value, "T9", sales.Range("T9").Value)
local cnn = till.AP(pth)
local rs = cnn.Execute("SELECT 编码, 数量, 金额, 单号, 实收 FROM 出货 ORDER BY 序号")
while not rs.EOF do
  local function f(i) return rs.Fields(i).Value end
  print("record", f(0), f(1), f(2), f(3) == receipt, f(4) == Null and "-" or f(4))
  rs.MoveNext()
end
cnn.Close()
)";
  CommandRun run = runCommand("TILL_REGISTRY=" + registry + " " TILLSCRIPT_PATH " " + (folder / "sale.lua").string() +
                              " " + Pth + " " + workbook::workbookPassword());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("typed\t0\t$C$12\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("K12\t8.0\tH12\t7.0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("next\t2.0\tT9\t-1.0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("record\tP1\t2.0\t7.0\ttrue\t-\n"
                            "record\tP2\t1.0\t2.5\ttrue\t-\n"
                            "record\tP3\t1.0\t4.0\ttrue\t20.0\n"),
            std::string::npos)
      << run.output;

  // The store as this process sees it.
  const auto records = saleRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].fields[1].toText(), "P3");
  EXPECT_EQ(records[2].fields[15].toLong(), 1);
}

}  // namespace
}  // namespace till::tillkit::testing
