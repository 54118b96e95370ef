// A Lua script drives the in-process application as tillscript runs it:
// found by class name, opens a workbook, writes and reads cells, sorts a
// block, and its message boxes reach OnMsgBox.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/automation/objects.h"
#include "platform/script/application_host.h"
#include "platform/script/engine.h"
#include "platform/spreadsheet/by_name.h"

namespace till::sheet {
namespace {

TEST(Script, OpensWritesReadsAndSortsThroughTheByNameFace) {
  auto dir = std::filesystem::temp_directory_path() / ("till-script-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "ZOrevaziz.xls").string();
  {
    auto seed = Application::create();
    auto book = seed->addWorkbook();
    book->worksheet(1)->setName("进货");
    book->saveAs(path, "k1357m9024Q");
  }
  script::ApplicationHost host;  // what tillscript runs in
  auto app = host.application();
  script::Engine engine;
  engine.setGlobal("path", Variant(path));
  // A call gives its result alone, so calls nest as they read.
  std::vector<Variant> results = engine.run(R"(
    local boxes = {}
    OnMsgBox(function(text, buttons, title) boxes[#boxes + 1] = text .. "/" .. buttons; return 6 end)
    local xl = GetObject("", "Excel.Application")
    local wb = xl.Workbooks.Open(path, Missing, false, Missing, "k1357m9024Q")
    local ws = wb.Worksheets("进货")
    ws.Range("C8:C11").Value = {{"张三"}, {"阿明"}, {"李四"}, {"王五"}}
    ws.Range("B8:B11").Value = "=row()-7"
    ws.Range("B8:C11"):Sort({Key1 = ws.Range("c8"), Order1 = 1, Header = 2, SortMethod = 1})
    local answer = xl.MsgBox("排好了", 6)
    local hit = ws.Range("C7:W65536"):Find({What = "*", LookIn = -4163, LookAt = 1, SearchDirection = 2})
    wb.Save()
    return ws.Range("C8").Value, ws.Cells(11, 3).Value, ws.Range("B9").Value, answer, boxes[1], hit.Row,
           xl.WorksheetFunction.CountA(ws.Range("c:c")), ws.Range(ws.Cells(8, 2), ws.Cells(11, 3)).Count
  )");
  ASSERT_EQ(results.size(), 8u);
  EXPECT_EQ(results[0].toText(), "阿明");
  EXPECT_EQ(results[1].toText(), "张三");
  EXPECT_EQ(results[2].toDouble(), 2.0);  // formulas moved with their rows and give their new row
  EXPECT_EQ(results[3].toLong(), 6);
  EXPECT_EQ(results[4].toText(), "排好了/6");
  EXPECT_EQ(results[5].toLong(), 11);
  EXPECT_EQ(results[6].toDouble(), 4.0);  // the four names, not the address too
  EXPECT_EQ(results[7].toLong(), 8);
  EXPECT_EQ(app->workbookCount(), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace till::sheet
