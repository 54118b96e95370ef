// The workbook's own macros on the query pages, with the real dy3 and store:
// a query button empties the page and fills it, a double-click marks a
// criteria cell, the code list refreshes, pasted number columns are checked,
// and a table is emptied only after a question that names it.
#include "platform/script/engine.h"
#include "platform/spreadsheet/by_name.h"
#include "platform/spreadsheet/workbook.h"
#include "tests/queries/query_fixture.h"
#include "workbook/macros.h"

namespace till::tillkit::testing {
namespace {

namespace macro = ::till::workbook::macro;

// Runs the workbook's own macros in a script engine against the test application, with three sale
// lines: 大米 10, 小米 60 and 糯米 40.
class QueryMacros : public QueryFixture {
 protected:
  void SetUp() override {
    QueryFixture::SetUp();
    // These globals are set before kCommon runs, so its code can refer to them.
    engine.setGlobal("Application", Variant(sheet::applicationObject(app)));
    engine.setGlobal("ThisWorkbook", Variant(sheet::workbookObject(book)));
    engine.setGlobal("Pth", Variant(Pth));
    engine.setGlobal("dy3", Variant(ObjectRef(dy3)));
    run(macro::kCommon);
    addSale("P1", "大米", 10, 5, 1, decemberDay(1, 9));
    addSale("P2", "小米", 60, 3, 2, decemberDay(2, 9));
    addSale("P3", "糯米", 40, 4, 3, decemberDay(3, 9));
  }
  // Each macro is run by evaluating its own name as an expression, and its results come back as a
  // list.
  std::vector<Variant> run(const std::string& name) { return engine.run(*book->macro(name), "=" + name); }
  void click(const char* sheet, const char* button) { run(macro::clickMacro(sheet, button)); }
  bool doubleClick(const char* sheet, const char* cell) {
    // Target is the double-clicked cell, and the macro's first result is read as whether the click
    // marked it.
    engine.setGlobal("Target", Variant(sheet::rangeObject(ws(sheet).range(cell))));
    return run(macro::doubleClickMacro(sheet)).front().toBool();
  }
  long saleLines() { return store()->execute("SELECT COUNT(*) FROM 出货")->value(0).toLong(); }

  script::Engine engine;
};

TEST_F(QueryMacros, TheQueryButtonEmptiesThePageThenFillsIt) {
  ws("出货").range("A8:T30").setValue("old");
  // C3 米 and F4 50 make 名称 like 米 with 数量 <= 50: 大米 (10) and 糯米 (40) pass, while 小米 (60) fails.
  put("出货", "C3", "米");
  put("出货", "F4", 50);
  EXPECT_TRUE(doubleClick("出货", "C3"));
  EXPECT_TRUE(doubleClick("出货", "F4"));
  EXPECT_FALSE(doubleClick("出货", "B9"));  // only the criteria rows mark
  click("出货", "CommandButton1");
  EXPECT_EQ(column("出货", 3).size(), 2u);
  EXPECT_EQ(ws("出货").range("C8").value().toText(), "大米");
  EXPECT_EQ(ws("出货").range("C9").value().toText(), "糯米");
  // T30 held old before the click, so its being empty shows the button cleared the page before
  // filling it.
  EXPECT_TRUE(ws("出货").range("T30").value().isEmpty());
}

TEST_F(QueryMacros, TheSummaryPageByItsButton) {
  put("汇总", "B3", "米");
  put("汇总", "E3", 10);
  put("汇总", "E4", 50);
  // The same criteria as the summary worked example, run here through the button.
  doubleClick("汇总", "B3");
  doubleClick("汇总", "E3");
  click("汇总", "CommandButton1");
  EXPECT_EQ(column("汇总", 2).size(), 2u);
  EXPECT_DOUBLE_EQ(ws("汇总").range("E9").value().toDouble(), 40);
}

TEST_F(QueryMacros, TheCodeListRefreshes) {
  addPurchase("P9", "香米", 1, 8.5, decemberDay(1));
  // Unlike a direct Qmb call, the button clears the old values: P9 is the only purchase, and B6
  // ends empty.
  ws("编码").range("B5:E9").setValue("old");
  click("编码", "CommandButton1");
  EXPECT_EQ(ws("编码").range("B5").value().toText(), "P9");
  EXPECT_DOUBLE_EQ(ws("编码").range("E5").value().toDouble(), 8.5);
  EXPECT_TRUE(ws("编码").range("B6").value().isEmpty());
}

TEST_F(QueryMacros, APastedBlockHasItsNumberColumnsChecked) {
  // Text is pasted into 卡号 (B) and C. The B cells are emptied while C keeps its text, the message
  // counts the 2 rejected cells, and events are left enabled.
  auto block = ws("会员").range("B8:C9");
  block.setValue("text");
  engine.setGlobal("Target", Variant(sheet::rangeObject(block)));
  engine.run("CheckPastedNumbers(\"会员\")");
  EXPECT_TRUE(ws("会员").range("B8").value().isEmpty());  // 卡号 takes numbers
  EXPECT_EQ(ws("会员").range("C8").value().toText(), "text");
  EXPECT_NE(shownTexts().at(0).find("有2个"), std::string::npos);
  EXPECT_TRUE(app->enableEvents());
}

TEST_F(QueryMacros, EmptyingATableAsksFirstAndNamesIt) {
  put("编码", "H4", "出货");
  // No (7) must leave 出货 intact after exactly one question naming the table. Yes (6) then empties
  // it and is followed by a second, confirming message.
  messages.answer = 7;  // No
  click("编码", "CommandButton2");
  EXPECT_EQ(saleLines(), 3);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "确定要清空数据表“出货”的全部记录吗？清空后不能恢复。");
  EXPECT_EQ(messages.shown[0].buttons, 4 + 256);

  messages.shown.clear();
  messages.answer = 6;  // Yes
  click("编码", "CommandButton2");
  EXPECT_EQ(saleLines(), 0);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"确定要清空数据表“出货”的全部记录吗？清空后不能恢复。",
                                                    "数据表“出货”已清空。"}));
}

TEST_F(QueryMacros, OnlyTheShopsBooksAreOffered) {
  messages.answer = 6;
  // Any name outside the four offered tables, including an empty one and one with a trailing
  // space, gets only the hint even with Yes set as the answer, and nothing is emptied.
  for (const char* name : {"操作员", "数量库存", "", "出货 "}) {
    SCOPED_TRACE(name);
    messages.shown.clear();
    put("编码", "H4", name);
    click("编码", "CommandButton2");
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"请在H4填写要清空的数据表：出货、进货、会员资料或登录记录。"});
  }
  EXPECT_EQ(saleLines(), 3);
  EXPECT_EQ(store()->execute("SELECT COUNT(*) FROM 操作员")->value(0).toLong(), 1);
}

}  // namespace
}  // namespace till::tillkit::testing
