// Find / FindNext and Sort, by the rules callers rely on.
#include <gtest/gtest.h>

#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/internal/style.h"
#include "sheet_fixture.h"

namespace till::sheet::testing {
namespace {

class FindTest : public SheetTest {
 protected:
  FindTest() {
    put("B7", "卡号");
    put("B8:B12", column({1001, 1002, "abc", 1001, "ABC"}));
    at("C9").setValue("=1000+1");
    put("E30", "last");
  }
  std::string found(const char* range, FindArgs args) {
    auto hit = at(range).find(args);
    return hit ? hit->address() : "nothing";
  }
};

TEST_F(FindTest, FollowsTheSearchRules) {
  struct Case {
    const char* range;
    Variant what;
    std::optional<int> lookIn, lookAt;
    int direction;
    std::optional<bool> matchCase;
    std::optional<CellRef> after;
    const char* expected;
  } cases[] = {
      {"b7:b65536", 1001, xl::kValues, xl::kWhole, xl::kNext, {}, {}, "$B$8"},         // starts after B7
      {"b8:b65536", 1001, xl::kValues, xl::kWhole, xl::kNext, {}, {}, "$B$11"},        // the first cell comes last
      {"b8:b12", 1001, xl::kValues, xl::kWhole, xl::kNext, {}, CellRef{11, 2}, "$B$8"},  // wraps after After
      {"b7:b65536", "1001", xl::kValues, xl::kWhole, xl::kNext, {}, {}, "$B$8"},       // text finds the number
      {"b7:b65536", "AB?", xl::kValues, xl::kWhole, xl::kNext, {}, {}, "$B$10"},       // wildcard, any case
      {"b7:b65536", "ABC", xl::kValues, xl::kWhole, xl::kNext, true, {}, "$B$12"},     // MatchCase
      {"b7:b65536", "b", xl::kValues, xl::kPart, xl::kNext, {}, {}, "$B$10"},
      {"b7:b65536", "b", xl::kValues, xl::kWhole, xl::kNext, {}, {}, "nothing"},
      {"b7:b65536", "100", xl::kValues, xl::kPart, xl::kPrevious, {}, {}, "$B$11"},    // backwards from the end
      {"C7:W65536", "*", xl::kValues, xl::kWhole, xl::kPrevious, {}, {}, "$E$30"},     // the last used row
      {"b11", 1001, xl::kValues, xl::kWhole, xl::kNext, {}, {}, "$B$11"},              // one cell: that cell
      {"b8", 1002, xl::kValues, xl::kWhole, xl::kNext, {}, {}, "nothing"},
      {"b8:b65536", Variant::null(), xl::kValues, xl::kWhole, xl::kNext, {}, {}, "$B$13"},  // first empty cell
      {"c1:c20", "1000", xl::kFormulas, xl::kPart, xl::kNext, {}, {}, "$C$9"},         // in the formula text
      {"c1:c20", "1000", xl::kValues, xl::kPart, xl::kNext, {}, {}, "nothing"},
      {"b7:b65536", "~*", xl::kValues, xl::kWhole, xl::kNext, {}, {}, "nothing"},      // an escaped star
  };
  for (const Case& c : cases) {
    FindArgs args;
    args.what = c.what;
    args.lookIn = c.lookIn;
    args.lookAt = c.lookAt;
    args.searchDirection = c.direction;
    args.matchCase = c.matchCase;
    args.after = c.after;
    EXPECT_EQ(found(c.range, args), c.expected) << c.range << " " << c.what.toText();
  }
}

TEST_F(FindTest, SettingsPersistAndFindNextWraps) {
  FindArgs whole;
  whole.what = 1001;
  whole.lookIn = xl::kValues;
  whole.lookAt = xl::kWhole;
  Range column = at("b7:b65536");
  auto first = column.find(whole);
  ASSERT_TRUE(first);
  auto next = column.findNext(first->firstArea().topLeft());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->address(), "$B$11");
  EXPECT_EQ(column.findNext(next->firstArea().topLeft())->address(), "$B$8");
  // LookAt not passed: whole-cell matching stays from the search before.
  FindArgs partial;
  partial.what = "b";
  EXPECT_FALSE(column.find(partial));
  EXPECT_EQ(app->search().lookAt, xl::kWhole);
  EXPECT_EQ(app->search().lookIn, xl::kValues);
  FindArgs list;
  list.what = Variant(VariantArray::grid(1, 1));
  EXPECT_THROW(column.find(list), AutomationError);
}

TEST_F(FindTest, DuplicateCheckLoopSeesAnotherCellWithTheSameNumber) {
  // The member sheet's check: Find in the column, Find again on the hit
  // alone, FindNext until the search comes back to its first address.
  auto isDuplicate = [&](const char* own) {
    Variant what = value(own);
    FindArgs args;
    args.what = what;
    args.lookIn = xl::kValues;
    args.lookAt = xl::kWhole;
    Range column = at("b7:b65536");
    auto f = column.find(args);
    if (!f) return false;
    std::string firstAddress = f->address();
    while (true) {
      auto same = f->find(args);
      if (same && same->address() != at(own).address()) return true;
      f = column.findNext(f->firstArea().topLeft());
      if (!f || f->address() == firstAddress) return false;
    }
  };
  EXPECT_TRUE(isDuplicate("B11"));   // 1001 stands in B8 too
  EXPECT_FALSE(isDuplicate("B9"));   // 1002 only once
}

class SortTest : public SheetTest {
 protected:
  SortArgs byColumn(const char* key, int order = xl::kAscending) {
    SortArgs args;
    args.key1 = at(key).firstArea().topLeft();
    args.order1 = order;
    args.header = xl::kNo;
    args.sortMethod = xl::kPinYin;
    return args;
  }
  std::vector<std::string> columnTexts(const char* range) {
    std::vector<std::string> out;
    Variant v = value(range);
    for (const Variant& x : v.array().cells())
      out.push_back(x.isEmpty() ? "<blank>" : x.isError() ? "#ERR" : x.type() == VarType::Boolean ? (x.toBool() ? "TRUE" : "FALSE") : x.toText());
    return out;
  }
};

TEST_F(SortTest, OrdersKindsWithBlanksLastEitherWay) {
  using Texts = std::vector<std::string>;
  struct Case {
    int order;
    Texts expected;
  } cases[] = {
      {xl::kAscending, {"1", "2", "3", "A", "b", "FALSE", "TRUE", "#ERR", "<blank>"}},
      {xl::kDescending, {"#ERR", "TRUE", "FALSE", "b", "A", "3", "2", "1", "<blank>"}},
  };
  for (const Case& c : cases) {
    put("A1:A9", column({3, "b", true, Variant::error(2007), Variant(), 1, "A", false, 2}));
    at("A1:A9").sort(byColumn("A1", c.order));
    EXPECT_EQ(columnTexts("A1:A9"), c.expected) << c.order;
  }
}

TEST_F(SortTest, PinyinOrderAndStability) {
  put("A1:B6", rows({{"张三", 1}, {"李四", 2}, {"王五", 3}, {"阿明", 4}, {"李四", 5}, {"赵六", 6}}));
  at("A1:B6").sort(byColumn("A1"));
  EXPECT_EQ(columnTexts("A1:A6"), (std::vector<std::string>{"阿明", "李四", "李四", "王五", "张三", "赵六"}));
  EXPECT_EQ(columnTexts("B1:B6"), (std::vector<std::string>{"4", "2", "5", "3", "1", "6"}));  // equal keys keep order
  // Without MatchCase, "a" and "A" tie and keep their order.
  put("D1:E3", rows({{"b", 1}, {"a", 2}, {"A", 3}}));
  at("D1:E3").sort(byColumn("D1"));
  EXPECT_EQ(columnTexts("E1:E3"), (std::vector<std::string>{"2", "3", "1"}));
}

// Text in the order spreadsheet users expect: numbers, then text beginning
// with a digit, Latin text, Chinese in pinyin (or stroke) order, then
// logical values; blanks last either way.
TEST_F(SortTest, LatinTextBeforeChineseText) {
  using Texts = std::vector<std::string>;
  struct Case {
    int order;
    int method;
    Texts expected;
  } cases[] = {
      {xl::kAscending, xl::kPinYin, {"12", "3号", "Apple", "banana", "阿胶", "大米", "苹果", "TRUE", "<blank>"}},
      {xl::kDescending, xl::kPinYin, {"TRUE", "苹果", "大米", "阿胶", "banana", "Apple", "3号", "12", "<blank>"}},
      {xl::kAscending, xl::kStroke, {"12", "3号", "Apple", "banana", "大米", "阿胶", "苹果", "TRUE", "<blank>"}},
  };
  for (const Case& c : cases) {
    put("A1:A9", column({"大米", "苹果", "Apple", 12, Variant(), "banana", "3号", true, "阿胶"}));
    SortArgs args = byColumn("A1", c.order);
    args.sortMethod = c.method;
    at("A1:A9").sort(args);
    EXPECT_EQ(columnTexts("A1:A9"), c.expected) << c.order << " " << c.method;
  }
}

TEST_F(SortTest, FormulasMoveWithTheirRowsAndHeaderStays) {
  put("B7:C7", rows({{"序号", "编码"}}));
  put("C8:C10", column({"B", Variant(), "A"}));
  at("B8:B10").setValue("=row()-7");
  at("D8:D10").setValue("=C8&\"!\"");
  SortArgs args = byColumn("C8");
  args.header = xl::kYes;
  at("B7:D10").sort(args);
  EXPECT_TRUE(value("B7").sameAs(Variant("序号")));
  EXPECT_EQ(columnTexts("C8:C10"), (std::vector<std::string>{"A", "B", "<blank>"}));
  EXPECT_EQ(columnTexts("D8:D10"), (std::vector<std::string>{"A!", "B!", "!"}));  // same-row reference kept
  EXPECT_EQ(columnTexts("B8:B10"), (std::vector<std::string>{"1", "2", "3"}));    // row() of the new row
  put("C8", "Z");
  EXPECT_TRUE(value("D8").sameAs(Variant("Z!")));  // the moved formula still depends on its row
}

TEST_F(SortTest, TidyOfEntryLinesAsThePurchaseSheetDoesIt) {
  // Lines in rows 8..10 with codes A, nothing, B: number them, sort by code,
  // clear below the last coded line, sort back by number.
  put("C7", "编码");
  put("C8:D10", rows({{"A", "a"}, {Variant(), "orphan"}, {"B", "b"}}));
  at("B8:B10").setValue("=row()-7");
  at("B8:B10").setValue(value("B8:B10"));
  at("B8:W10").sort(byColumn("c8"));
  int k = at("C65536").end(xl::kUp).row();
  EXPECT_EQ(k, 9);
  sheet->range(sheet->cells(k + 1, 2), sheet->cells(11, 23)).clearContents();
  at("B8:W9").sort(byColumn("b8"));
  EXPECT_EQ(columnTexts("C8:D10"), (std::vector<std::string>{"A", "a", "B", "b", "<blank>", "<blank>"}));
}

TEST_F(SortTest, KeyOutsideTheBlockFails) {
  put("A1:A3", column({3, 1, 2}));
  try {
    at("A1:A3").sort(byColumn("C1"));
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), err::kSpreadsheetOperationFailed);
  }
  SortArgs none;
  EXPECT_THROW(at("A1:A3").sort(none), AutomationError);
}

TEST_F(SortTest, LeftToRightSortsColumns) {
  put("A1:C2", rows({{3, 1, 2}, {"c", "a", "b"}}));
  SortArgs args = byColumn("A1");
  args.orientation = xl::kLeftToRight;
  at("A1:C2").sort(args);
  EXPECT_EQ(columnTexts("A2:C2"), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace till::sheet::testing
