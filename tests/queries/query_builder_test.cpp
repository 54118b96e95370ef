// Qsql and JLsql on the query pages: marked cells and their values make one
// statement, and its records land on the page.
#include <algorithm>

#include "library/queries/query_statement.h"
#include "tests/queries/query_fixture.h"

namespace till::tillkit::testing {
namespace {

// Six sale lines: 序号 1 to 6.
class SaleRecords : public QueryFixture {
 protected:
  void SetUp() override {
    QueryFixture::SetUp();
    addSale("P1", "大米", 10, 5, 1, decemberDay(1, 9), "ann");
    addSale("P1", "大米", 10, 5, 2, decemberDay(2, 10), "bob");
    addSale("P2", "小米", 60, 3, 3, decemberDay(3, 9), "ann", "it's");
    addSale("P3", "糯米", 40, 4, 4, decemberDay(5, 9), "ann", "50%off");
    addSale("P4", "面粉", 30, 2, 5, decemberDay(7, 9), "bob");
    addSale("", "找零", 0, 0, 6, decemberDay(8, 9), "ann", "a_b");
  }

  // 序号 of the records on the page, in page order.
  std::vector<long> serials() {
    // Column 1 is A, the 序号 column, read from row 8 down to the first empty cell.
    std::vector<long> out;
    for (const Variant& v : column("出货", 1)) out.push_back(v.toLong());
    return out;
  }
};

// One table case: the cell values to write, the cells to mark, the exact statement expected and
// the 序号 values that JLsql must write.
struct Criteria {
  const char* name;
  std::vector<std::pair<const char*, Variant>> values;
  std::vector<const char*> marked;
  const char* statement;
  std::vector<long> serials;  // in page order
};

// Day d of the test month as a date-typed value, so date columns receive a real date rather than a
// plain number.
Variant day(int d) { return Variant::date(decemberDay(d)); }

TEST_F(SaleRecords, MarkedCellsMakeTheStatementAndItsRecordsLandOnThePage) {
  const std::vector<Criteria> cases = {
      {"全部 over * selects all, whatever else is marked", {{"A3", "全部"}, {"A4", "*"}, {"F3", 1000}},
       {"A3", "F3"}, "select * from 出货全表 order by 序号", {1, 2, 3, 4, 5, 6}},
      {"a marked * under 全部 selects all", {{"B3", "全部"}, {"B4", "*"}, {"C3", "大米"}}, {"C3", "B4"},
       "select * from 出货全表 order by 序号", {1, 2, 3, 4, 5, 6}},
      {"a marked empty row-3 number asks for null", {{"F4", 20}}, {"F3"},
       "select * from 出货全表 where ISNULL([数量])", {6}},
      {"the filled row-4 cell marked is an upper bound", {{"F4", 20}}, {"F4"},
       "select * from 出货全表 where ([数量] <= 20) order by [数量]", {1, 2}},
      {"both bounds make a range whichever is marked", {{"F3", 30}, {"F4", 60}}, {"F4"},
       "select * from 出货全表 where ([数量] Between 30 and 60) order by [数量]", {5, 4, 3}},
      {"a lower bound", {{"F3", 30}}, {"F3"}, "select * from 出货全表 where ([数量] >= 30) order by [数量]", {5, 4, 3}},
      {"three conditions: the third is not used", {{"B3", "P"}, {"Q3", 2}, {"Q4", 5}, {"R3", "ann"}},
       {"B3", "Q3", "R3"},
       "select * from 出货全表 where (编码 like '%P%') and ([单号] Between 2 and 5) order by [编码], [单号]",
       {2, 3, 4, 5}},
      {"the same two without the third", {{"B3", "P"}, {"Q3", 2}, {"Q4", 5}}, {"B3", "Q3"},
       "select * from 出货全表 where (编码 like '%P%') and ([单号] Between 2 and 5) order by [编码], [单号]",
       {2, 3, 4, 5}},
      {"a first text condition names its field bare", {{"C4", "大米"}}, {"C4"},
       "select * from 出货全表 where (名称 = '大米') order by [名称]", {1, 2}},
      {"an empty row-3 text asks for null, two blanks", {}, {"B3"},
       "select * from 出货全表 where  ISNULL([编码])", {6}},
      {"an empty row-4 text asks for null, one blank", {}, {"B4"},
       "select * from 出货全表 where ISNULL([编码])", {6}},
      {"a second text condition is bracketed", {{"A3", 2}, {"A4", 6}, {"C3", "米"}}, {"A3", "C3"},
       "select * from 出货全表 where ([序号] Between 2 and 6) and ([名称] like '%米%') order by [序号], [名称]",
       {2, 3, 4}},
      {"a second condition asking for null leaves the order alone", {{"A3", 1}, {"A4", 9}}, {"A3", "I4"},
       "select * from 出货全表 where ([序号] Between 1 and 9) and (ISNULL([说明])) order by [序号]", {1, 2, 5}},
      {"a single date bound: no parentheses, bare order", {{"P3", day(5)}}, {"P3"},
       "select * from 出货全表 where [时间] >= #2026-12-5# order by 时间", {4, 5, 6}},
      {"a date upper bound", {{"P4", day(2)}}, {"P4"},
       "select * from 出货全表 where [时间] <= #2026-12-2# order by 时间", {1}},
      {"a date range as second condition", {{"B3", "P"}, {"P3", day(2)}, {"P4", day(6)}}, {"B3", "P3"},
       "select * from 出货全表 where (编码 like '%P%') and ([时间] Between #2026-12-2# and #2026-12-6#) order by "
       "[编码], [时间]",
       {2, 3, 4}},
      {"a date with its time", {{"P3", Variant::date(decemberDay(5, 9))}}, {"P3"},
       "select * from 出货全表 where [时间] >= #2026-12-5 9:00:00# order by 时间", {4, 5, 6}},
      {"a date typed as text", {{"P3", "2026/12/05"}}, {"P3"},
       "select * from 出货全表 where [时间] >= #2026-12-5# order by 时间", {4, 5, 6}},
      {"a number typed as text", {{"Q3", " 5 "}}, {"Q3"},
       "select * from 出货全表 where ([单号] >= 5) order by [单号]", {5, 6}},
      // Values never change what the statement does.
      {"a quote finds what it says", {{"I3", "it's"}}, {"I3"},
       "select * from 出货全表 where (说明 like '%it''s%') order by [说明]", {3}},
      {"% matches any note", {{"I3", "%"}}, {"I3"}, "select * from 出货全表 where (说明 like '%%%') order by [说明]",
       {4, 6, 3}},
      {"% keeps its meaning inside a text", {{"I3", "50%"}}, {"I3"},
       "select * from 出货全表 where (说明 like '%50%%') order by [说明]", {4}},
      {"] stays inside its literal", {{"I3", "x]"}}, {"I3"},
       "select * from 出货全表 where (说明 like '%x]%') order by [说明]", {}},
      {"1 or 1=1 is a text like any other", {{"R4", "ann' or '1'='1"}}, {"R4"},
       "select * from 出货全表 where (操作员 = 'ann'' or ''1''=''1') order by [操作员]", {}},
      {"1 or 1=1 in a text contains-search", {{"B3", "1 or 1=1"}}, {"B3"},
       "select * from 出货全表 where (编码 like '%1 or 1=1%') order by [编码]", {}},
  };
  // Each case starts from a clean page. Otherwise the previous case's values and marks would join
  // this statement, and its stale rows below row 8 would lengthen serials().
  for (const Criteria& c : cases) {
    SCOPED_TRACE(c.name);
    auto& out = page("出货");
    out.range("A3:T4").clearContents();
    // Resetting the fill is what unmarks a cell; clearing the contents alone would leave the
    // colour that marks a criterion.
    out.range("A3:T4").setInteriorColorIndex(-4142);
    // The output area is cleared because JLsql does not clear it, so a shorter result would
    // otherwise leave older rows after it.
    out.range("A8:T65536").clearContents();
    for (const auto& [cell, value] : c.values) put("出货", cell, value);
    for (const char* cell : c.marked) out.range(cell).setInteriorColorIndex(3);
    // statementOf builds the text without touching the store. A mismatch here therefore points at
    // statement building, and a mismatch in the next two checks points at running and copying.
    EXPECT_EQ(statementOf("出货"), c.statement);
    // JLsql returns the record count, so it must equal the number of expected 序号 values.
    EXPECT_EQ(JLsql("出货"), static_cast<std::int32_t>(c.serials.size()));
    EXPECT_EQ(serials(), c.serials);
    // Checked after every case: the shared dy3 connection must be closed again whether or not rows
    // came back.
    EXPECT_TRUE(sharedConnectionClosed());
  }
  // None of these cases may raise a message box; refused criteria are covered in their own test.
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SaleRecords, RecordsAreCopiedWholeFromTheOutputCell) {
  put("出货", "Q3", 3);
  mark("出货", {"Q3"});
  put("出货", "Q4", 3);
  ASSERT_EQ(JLsql("出货"), 1);
  auto& out = page("出货");
  EXPECT_EQ(out.range("B8").value().toText(), "P2");
  EXPECT_EQ(out.range("C8").value().toText(), "小米");
  EXPECT_DOUBLE_EQ(out.range("F8").value().toDouble(), 60);
  EXPECT_EQ(out.range("P8").value().type(), VarType::Date);
  EXPECT_EQ(out.range("I8").value().toText(), "it's");
  EXPECT_TRUE(out.range("A7").value().toText() == "序号");  // no header row written
  // Only one record came back, so the row under it stays empty.
  EXPECT_TRUE(out.range("A9").value().isEmpty());
}

TEST_F(SaleRecords, AShorterResultLeavesTheOldRowsBelowIt) {
  put("出货", "F3", 30);
  mark("出货", {"F3"});
  ASSERT_EQ(JLsql("出货"), 3);
  put("出货", "F3", 50);
  ASSERT_EQ(JLsql("出货"), 1);
  std::vector<long> shown;
  for (const Variant& v : column("出货", 1)) shown.push_back(v.toLong());
  EXPECT_EQ(shown, (std::vector<long>{3, 4, 3}));  // the new row, then the old second and third
}

// One refused case: the cells to write and mark, and the single message box text expected.
struct Refusal {
  const char* name;
  std::vector<std::pair<const char*, Variant>> values;
  std::vector<const char*> marked;
  std::string message;
};

TEST_F(SaleRecords, CriteriaThatAreNotWhatTheColumnTakesAreRefusedByCell) {
  const std::vector<Refusal> cases = {
      {"a text in a number column", {{"Q3", "1 or 1=1"}}, {"Q3"}, "查询条件Q3必须是数值，请检查重新输入。"},
      {"the partner bound is checked too", {{"Q3", 2}, {"Q4", "5) or (1=1"}}, {"Q3"},
       "查询条件Q4必须是数值，请检查重新输入。"},
      {"a logical value is no number", {{"F3", true}}, {"F3"}, "查询条件F3必须是数值，请检查重新输入。"},
      {"a text in a date column", {{"P3", "yesterday#) or (1=1"}}, {"P3"},
       "查询条件P3必须是日期（例如2026-12-13），请检查重新输入。"},
      {"a number in a date column", {{"P4", 46360}}, {"P4"},
       "查询条件P4必须是日期（例如2026-12-13），请检查重新输入。"},
      {"a title that closes its bracket", {{"F7", "数量]) or ([数量"}, {"F3", 1}}, {"F3"},
       "标题F7的“数量]) or ([数量”不是出货全表的字段，请检查第7行的标题。"},
      {"a title that is no field", {{"C7", "名称 or 1=1"}, {"C3", "米"}}, {"C3"},
       "标题C7的“名称 or 1=1”不是出货全表的字段，请检查第7行的标题。"},
      {"an empty title", {{"B3", "P"}, {"F7", ""}, {"F3", 1}}, {"B3", "F3"},
       "标题F7的“”不是出货全表的字段，请检查第7行的标题。"},
  };
  // Each refusal names the cell at fault. That may be the unmarked partner bound Q4 when the
  // marked Q3 is fine, or the row-7 title of a marked column.
  auto& out = page("出货");
  // The row-7 titles are saved once, because two cases overwrite F7 or C7 and the following cases
  // need the real field names back.
  const Variant titles = out.range("A7:T7").value();
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    out.range("A3:T4").clearContents();
    out.range("A3:T4").setInteriorColorIndex(-4142);
    out.range("A7:T7").setValue(titles);
    // A marker in the first output cell: after a refusal it must still read old, which shows
    // nothing was written.
    out.range("A8").setValue("old");
    for (const auto& [cell, value] : c.values) put("出货", cell, value);
    for (const char* cell : c.marked) out.range(cell).setInteriorColorIndex(3);
    // A refused criterion returns 0 and shows exactly one message, whose buttons argument is 0.
    EXPECT_EQ(JLsql("出货"), 0);
    ASSERT_EQ(shownTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(messages.shown[0].buttons, 0);
    EXPECT_EQ(out.range("A8").value().toText(), "old");
    EXPECT_TRUE(sharedConnectionClosed());
  }
}

// A failing query leaves the shared connection closed: the next one works.
TEST_F(SaleRecords, AFailedQueryLeavesTheConnectionClosed) {
  EXPECT_THROW(JLsql("出货"), AutomationError);  // nothing marked: no statement
  EXPECT_TRUE(sharedConnectionClosed());

  // Empty column-kind lists and a table the store lacks: the call must throw and still leave the
  // shared connection closed.
  Variant dz = "a3:t4", numeric = Variant(VariantArray::list(0)), text = numeric, dates = numeric;
  Variant bm = "没有的表", fzdz = "a8", pth = Pth, wbm = "出货";
  put("出货", "A3", "全部");
  put("出货", "A4", "*");
  mark("出货", {"A3"});
  EXPECT_THROW(call("Qsql", {&dz, &numeric, &text, &dates, &bm, &fzdz, &pth, &wbm}), AutomationError);
  EXPECT_TRUE(sharedConnectionClosed());

  // After both failures the same page query runs normally: 全部 over * in A3 returns all 6 lines.
  EXPECT_EQ(JLsql("出货"), 6);
  // A_Open and A_Close are then called by name in turn, and neither may throw.
  Variant sql = "select * from 出货", pth2 = Pth;
  call("A_Open", {&sql, &pth2});
  call("A_Close", {});
}

TEST_F(SaleRecords, QsqlTakesTheMacrosOwnSettings) {
  // The sale lines' own table, codes as text (column B) and 单号 as number
  // (column C), written from D20.
  auto& out = page("出货");
  out.range("B3").setValue("P1");
  out.range("C3").setValue(2);
  // The row-7 titles name the field each column is matched against, so B and C are retitled to
  // fields of 出货.
  out.range("B7").setValue("编码");
  out.range("C7").setValue("单号");
  mark("出货", {"B3", "C3"});
  // Column kinds are lists of 16-bit integers holding column numbers: 3 (C) is numeric, 2 (B) is
  // text, and there are no date columns.
  VariantArray one = VariantArray::list(1);
  one.at(0) = Variant(std::int16_t{3});
  VariantArray two = VariantArray::list(1);
  two.at(0) = Variant(std::int16_t{2});
  Variant dz = "a3:t4", numeric = Variant(one), text = Variant(two), dates = Variant(VariantArray::list(0));
  Variant bm = "出货", fzdz = "d20", pth = Pth, wbm = "出货";
  // Output starts at D20, so the record's first field, 序号, lands in D and 编码 in E.
  Variant count = call("Qsql", {&dz, &numeric, &text, &dates, &bm, &fzdz, &pth, &wbm});
  EXPECT_EQ(count.toLong(), 1);
  EXPECT_EQ(out.range("D20").value().toLong(), 2);  // 序号 of the record
  EXPECT_EQ(out.range("E20").value().toText(), "P1");
}

// A field name of more than one word keeps its brackets also where the
// rules write names bare, so the first condition on it still works.
TEST_F(SaleRecords, AFirstTextConditionOnAFieldWithASlashStillNamesTheField) {
  // A purchase priced 12.5, so the 出价/元 text condition has exactly one record to find.
  addPurchase("P1", "大米", 5, 12.5, decemberDay(1));
  auto& in = page("进货");
  in.range("J3").setValue("12.5");
  in.range("J3").setInteriorColorIndex(3);
  // Only column 10 (J, 出价/元) is text. Calling buildQueryStatement directly shows that the field
  // keeps its brackets in a first text condition, where 名称 is written bare.
  const queries::ColumnKinds kinds{{}, {10}, {}};
  EXPECT_EQ(queries::buildQueryStatement(in, "a3:x4", kinds, "进货全表", "进货").text,
            "select * from 进货全表 where ([出价/元] like '%12.5%') order by [出价/元]");
  VariantArray list = VariantArray::list(1);
  list.at(0) = Variant(std::int16_t{10});
  // The same settings run through Qsql, with output from B8.
  Variant dz = "a3:x4", none = Variant(VariantArray::list(0)), text = Variant(list), dates = none, numeric = none;
  Variant bm = "进货全表", fzdz = "b8", pth = Pth, wbm = "进货";
  EXPECT_EQ(call("Qsql", {&dz, &numeric, &text, &dates, &bm, &fzdz, &pth, &wbm}).toLong(), 1);
  EXPECT_EQ(in.range("C8").value().toText(), "P1");
}

TEST_F(SaleRecords, ThePointsPageNeverMakesADateCondition) {
  addMember(1001, "张三", decemberDay(1));
  auto& points = page("积分");
  // A date goes into each criteria cell of rows 3 and 4 in turn. The statement must never contain
  // #, the date-literal delimiter seen in the 出货 cases. A number column may refuse the date
  // instead, which the catch accepts.
  for (const char* cell : {"A3", "B3", "C3", "D3", "E3", "F3", "A4", "B4", "C4", "D4", "E4", "F4"}) {
    SCOPED_TRACE(cell);
    points.range("A3:F4").clearContents();
    points.range("A3:F4").setInteriorColorIndex(-4142);
    points.range(cell).setValue(day(3));
    points.range(cell).setInteriorColorIndex(3);
    try {
      EXPECT_EQ(statementOf("积分").find('#'), std::string::npos);
    } catch (const queries::CriteriaRefused&) {  // a date in a number column
    }
  }
  points.range("A3:F4").clearContents();
  points.range("A3:F4").setInteriorColorIndex(-4142);
  // With a name in B3 and a date in E3, both marked, the date is dropped. Only the 姓名 condition
  // remains, and it finds the one member added above.
  points.range("B3").setValue("张");
  points.range("E3").setValue(day(3));
  mark("积分", {"B3", "E3"});
  EXPECT_EQ(statementOf("积分"), "select * from 会员消费 where (姓名 like '%张%') order by [姓名]");
  EXPECT_EQ(JLsql("积分"), 1);
  EXPECT_DOUBLE_EQ(points.range("C8").value().toDouble(), 1001);
}

TEST_F(SaleRecords, AnUnknownPageFailsInTheWorkbook) {
  // Neither name yields a query: both calls throw, and the connection stays closed afterwards.
  EXPECT_THROW(JLsql("没有这页"), AutomationError);
  EXPECT_THROW(JLsql("销售"), AutomationError);
  EXPECT_TRUE(sharedConnectionClosed());
}

// The worked example of the summary page, end to end.
TEST_F(SaleRecords, TheSummaryPageWorkedExample) {
  auto& summary = page("汇总");
  // The titles are checked first, so the cells used below really are 名称 and 数量.
  ASSERT_EQ(summary.range("B7").value().toText(), "名称");
  ASSERT_EQ(summary.range("E7").value().toText(), "数量");
  summary.range("B3").setValue("米");
  summary.range("E3").setValue(10);
  summary.range("E4").setValue(50);
  mark("汇总", {"B3", "E3"});
  // 名称 like 米 with 数量 from 10 to 50. The expected rows are 大米 at 20 (its two sale lines of 10) and
  // 糯米 at 40. 小米 at 60 is out of range, and 面粉 has no 米.
  EXPECT_EQ(statementOf("汇总"),
            "select * from 商品销售情况 where (名称 like '%米%') and ([数量] Between 10 and 50) order by [名称], [数量]");
  EXPECT_EQ(JLsql("汇总"), 2);
  const std::vector<Variant> names = column("汇总", 2);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].toText(), "大米");
  EXPECT_EQ(names[1].toText(), "糯米");
  EXPECT_DOUBLE_EQ(summary.range("E8").value().toDouble(), 20);
  EXPECT_DOUBLE_EQ(summary.range("E9").value().toDouble(), 40);

  // 全部 over * orders the summary by product code.
  summary.range("A3").setValue("全部");
  summary.range("A4").setValue("*");
  // Marking only A4, the * under 全部, is enough here too. This page orders by 编码, written bare,
  // where 出货全表 orders by 序号.
  mark("汇总", {"A4"});
  EXPECT_EQ(statementOf("汇总"), "select * from 商品销售情况 order by 编码");
  // Five rows: P1 to P4 and the code-less 找零 line.
  EXPECT_EQ(JLsql("汇总"), 5);
  EXPECT_EQ(summary.range("A8").value().toText(), "");  // the line without a code sorts first
  EXPECT_EQ(summary.range("A9").value().toText(), "P1");
}

TEST_F(SaleRecords, TheCodeListCopiesFromB5) {
  addPurchase("P2", "小米", 5, 3.5, decemberDay(1));
  // P1 is added after P2 but lands in row 5, because the statement orders by 编码.
  addPurchase("P1", "大米", 5, 6, decemberDay(1));
  auto& codes = page("编码");
  // These old values sit below the two result rows; keeping them shows that Qmb writes from B5
  // without clearing first.
  codes.range("B7:E9").setValue("old");
  Variant sql = "select 编码, 名称, 单位, [出价/元] from 进货最后出价 order by 编码", pth = Pth;
  call("Qmb", {&sql, &pth});
  EXPECT_EQ(codes.range("B5").value().toText(), "P1");
  EXPECT_DOUBLE_EQ(codes.range("E5").value().toDouble(), 6);
  EXPECT_EQ(codes.range("B6").value().toText(), "P2");
  EXPECT_EQ(codes.range("B7").value().toText(), "old");  // not cleared

  // A statement with no rows leaves B5 untouched and shows no message.
  Variant none = "select * from 进货最后出价 where 编码 = 'none'";
  codes.range("B5").setValue("kept");
  call("Qmb", {&none, &pth});
  EXPECT_EQ(codes.range("B5").value().toText(), "kept");
  EXPECT_TRUE(messages.shown.empty());

  // An unknown table throws through the call and still leaves the shared connection closed.
  Variant bad = "select * from 没有的表";
  EXPECT_THROW(call("Qmb", {&bad, &pth}), AutomationError);
  EXPECT_TRUE(sharedConnectionClosed());
}

}  // namespace
}  // namespace till::tillkit::testing
