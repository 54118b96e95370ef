// The by-name face, called as a script calls it: members by name, named
// arguments, objects through the running-object table.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch_table.h"
#include "platform/automation/objects.h"
#include "platform/spreadsheet/by_name.h"
#include "platform/spreadsheet/internal/cell_value.h"
#include "platform/spreadsheet/internal/style.h"
#include "sheet_fixture.h"

namespace till::sheet::testing {
namespace {

// obj.member(positional..., name:=value...)
Variant callNamed(const ObjectRef& obj, std::string_view member, std::vector<Variant> positional,
                  std::vector<std::pair<std::string, Variant>> named = {}) {
  // Arguments are passed as pointers, which lets the callee write back as with by-reference
  // arguments. They point into this function's own copies, so any write-back is lost to the
  // caller, and neither vector grows after its pointers are taken.
  std::vector<Variant*> refs;
  for (auto& v : positional) refs.push_back(&v);
  std::vector<NamedArg> names;
  for (auto& [n, v] : named) names.push_back({n, &v});
  return obj->invoke(member, InvokeKind::Method, refs, names);
}

// Unwraps the object held by a Variant.
ObjectRef obj(const Variant& v) { return v.object(); }

// A recordset seen only by member name, as the database layer's objects are.
struct Table {
  std::vector<std::vector<Variant>> rows;
  // Index of the current row; the recordset is at EOF once it reaches rows.size().
  size_t current = 0;
};
class FakeField : public DispatchObject<FakeField> {
 public:
  explicit FakeField(Variant v) : v_(std::move(v)) {}
  Variant value() const { return v_; }
  static const DispatchTable<FakeField>& dispatchTable() {
    // Value is the default member, so reading the field object itself yields its value.
    static const auto t = DispatchTable<FakeField>("Field").property("Value", &FakeField::value).defaultMember("Value");
    return t;
  }

 private:
  Variant v_;
};
class FakeFields : public DispatchObject<FakeFields> {
 public:
  explicit FakeFields(Table* t) : t_(t) {}
  // The field count is taken from the width of the first row.
  std::int32_t count() const { return std::int32_t(t_->rows.front().size()); }
  // Each Item call builds a new field holding a copy of the current row's value, so a field taken
  // before MoveNext keeps its old value; at throws for an index out of range.
  ObjectRef item(std::int32_t i) const { return std::make_shared<FakeField>(t_->rows.at(t_->current).at(i)); }
  static const DispatchTable<FakeFields>& dispatchTable() {
    static const auto t = DispatchTable<FakeFields>("Fields")
        .property("Count", &FakeFields::count).method("Item", &FakeFields::item, {"Index"}).defaultMember("Item");
    return t;
  }

 private:
  Table* t_;
};
class FakeRecordset : public DispatchObject<FakeRecordset> {
 public:
  explicit FakeRecordset(Table* t) : t_(t) {}
  bool eof() const { return t_->current >= t_->rows.size(); }
  ObjectRef fields() const { return std::make_shared<FakeFields>(t_); }
  void moveNext() { ++t_->current; }
  static const DispatchTable<FakeRecordset>& dispatchTable() {
    static const auto t = DispatchTable<FakeRecordset>("Recordset")
        .property("EOF", &FakeRecordset::eof).property("Fields", &FakeRecordset::fields).method("MoveNext", &FakeRecordset::moveNext);
    return t;
  }

 private:
  Table* t_;
};

class ByNameTest : public SheetTest {
 protected:
  // The sheet gets a Chinese name so lookups by name are tested with non-ASCII text. The
  // application is registered so GetObject can find it, and the destructor revokes it so no later
  // test sees it.
  ByNameTest() {
    sheet->setName("进货");
    registerRunningApplication(app);
  }
  ~ByNameTest() override { revokeRunningApplication(); }
  ObjectRef excel() { return GetObject("", "Excel.Application"); }
  // Walks Application.Workbooks(1).Worksheets("进货") by name; an empty member name calls the
  // default member, here with the index or the name.
  ObjectRef ws() { return obj(obj(obj(obj(excel()->get("Workbooks"))->get("", {1}))->get("Worksheets"))->get("", {"进货"})); }
  ObjectRef range(const char* a1) { return obj(ws()->get("Range", {a1})); }
};

TEST_F(ByNameTest, RunningApplicationIsFoundByClassAndWorkbookByPath) {
  ASSERT_TRUE(excel());
  EXPECT_EQ(excel(), app->dispatch());
  excel()->put("Caption", "Vendalo收银机");
  EXPECT_EQ(app->caption(), "Vendalo收银机");
  EXPECT_EQ(obj(excel()->get("Workbooks"))->get("Count").toLong(), 1);
  EXPECT_EQ(obj(obj(excel()->get("Workbooks"))->get(""))->get("Count").toLong(), 1);  // Workbooks() alike
  // GetObject with a full path finds the workbook already open in the registered application.
  auto found = GetObject(book->fullName());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->get("Name").toText(), "Book1");
}

TEST_F(ByNameTest, CellsValuesFormulasAndAddresses) {
  range("c12")->put("Value", "001");
  EXPECT_EQ(range("C12")->get("Value").toText(), "001");
  // Cells(8, 6) is F8, and row()-7 there is 1.
  obj(obj(ws()->get("Cells"))->get("", {8, 6}))->put("Formula", "=row()-7");
  EXPECT_EQ(range("F8")->get("Value").toDouble(), 1.0);
  // Formula text assigned to Value over a block makes each cell a formula, so B10 gives 10 - 7 =
  // 3.
  range("B8:B10")->put("Value", "=row()-7");
  EXPECT_EQ(range("B10")->get("").toDouble(), 3.0);  // the default member is Value
  EXPECT_EQ(range("c12:c15")->get("Address").toText(), "$C$12:$C$15");
  EXPECT_EQ(callNamed(range("F8"), "Address", {false, false}).toText(), "F8");
  // C12:K508 has 508 - 12 + 1 = 497 rows and 9 columns (C to K), so Count is 4473.
  EXPECT_EQ(obj(range("c12:k508")->get("Rows"))->get("Count").toLong(), 497);
  EXPECT_EQ(range("c12:k508")->get("Count").toLong(), 497 * 9);
  // End(xlUp) from the bottom of column C stops at C12, the only filled cell above it.
  auto up = obj(callNamed(range("C65536"), "End", {xl::kUp}));
  EXPECT_EQ(up->get("Row").toLong(), 12);
  auto offset = obj(callNamed(range("C12"), "Offset", {}, {{"RowOffset", -1}, {"ColumnOffset", 0}}));
  EXPECT_EQ(offset->get("Address").toText(), "$C$11");
  auto cells = obj(ws()->get("Cells"));
  // Range given two cell objects spans the block between them.
  auto block = obj(ws()->get("Range", {cells->get("", {8, 2}), cells->get("", {10, 2})}));
  EXPECT_EQ(block->get("Address").toText(), "$B$8:$B$10");
}

TEST_F(ByNameTest, FindSortAndWorksheetFunctionsWithNamedArguments) {
  range("C8:C11")->put("Value", column({"张三", "阿明", "李四", Variant()}));
  range("B8:B11")->put("Value", column({1, 2, 3, 4}));
  // After sorting on column C with named arguments, 阿明 comes first in pinyin and the row with the
  // blank code stays last, so B11 keeps 4.
  callNamed(range("B8:W11"), "Sort", {},
            {{"Key1", range("c8")}, {"Order1", 1}, {"Header", 2}, {"OrderCustom", 1}, {"MatchCase", false},
             {"Orientation", 1}, {"SortMethod", 1}, {"DataOption1", 0}});
  EXPECT_EQ(range("C8")->get("Value").toText(), "阿明");
  EXPECT_EQ(range("B11")->get("Value").toDouble(), 4.0);  // the line without a code at the bottom
  // After the sort, the filled cells of C:W end at C10; the number in B11 lies outside the range
  // and is not found.
  Variant hit = callNamed(range("C7:W65536"), "Find", {"*"}, {{"LookIn", -4163}, {"LookAt", 1}, {"SearchDirection", 2}});
  EXPECT_EQ(obj(hit)->get("Row").toLong(), 10);  // B is outside C:W
  // A search with no match gives Nothing instead of raising an error.
  Variant none = callNamed(range("C7:C20"), "Find", {"王五"}, {{"LookIn", -4163}, {"LookAt", 1}});
  EXPECT_TRUE(none.isNothing());
  auto functions = obj(excel()->get("WorksheetFunction"));
  // Count takes only numbers, the four in B; CountA takes every non-blank cell, 4 numbers plus 3
  // names. Max over an empty range is 0.
  EXPECT_EQ(functions->call("Count", {range("B8:C11")}).toDouble(), 4.0);
  EXPECT_EQ(functions->call("CountA", {range("B8:C11")}).toDouble(), 7.0);
  EXPECT_EQ(functions->call("Max", {range("b8:b65536")}).toDouble(), 4.0);
  EXPECT_EQ(functions->call("Max", {range("z1:z9")}).toDouble(), 0.0);
}

// Sum totals as a cell's SUM does: ten lines of 0.10 are 1, not 0.99999999999999989.
TEST_F(ByNameTest, WorksheetFunctionSumKeepsFifteenDigits) {
  std::vector<Variant> tenths(10, 0.1);
  range("H12:H21")->put("Value", column(tenths));
  range("J1:J3")->put("Value", column({0.1 + 0.2, "text", -0.3}));
  range("K1")->put("Value", Variant::error(cellerr::kDiv0));
  auto functions = obj(excel()->get("WorksheetFunction"));
  struct Case {
    std::vector<Variant> args;
    double expected;
  } cases[] = {
      {{range("H12:H508")}, 1.0},
      {{range("H12:H16"), range("H17:H21")}, 1.0},
      {{range("H12:H20"), 0.1}, 1.0},
      {{range("J1:J3")}, 0.0},  // 0.1+0.2-0.3: the text is passed over
      {{0.1, 0.2, "0.7"}, 1.0},
      {{range("Z1:Z9")}, 0.0},
  };
  // Each total must be a Double equal to the expected value, so sums are rounded to fifteen
  // significant digits. Text typed as an argument, such as "0.7", counts as a number, while text
  // inside a range is passed over.
  for (const Case& c : cases) {
    Variant total = functions->call("Sum", c.args);
    EXPECT_EQ(total.type(), VarType::Double);
    EXPECT_EQ(total.toDouble(), c.expected) << c.args.size() << " arguments";
  }
  // An error value inside the range makes Sum raise an AutomationError instead of returning a
  // total.
  EXPECT_THROW(functions->call("Sum", {range("K1:K2")}), AutomationError);
}

TEST_F(ByNameTest, ProtectionFormatsControlsAndErrors) {
  // Named argument names match regardless of case, and the trailing space in the password is part
  // of it. With UserInterfaceOnly set, the program can still write to protected cells.
  callNamed(ws(), "Protect", {}, {{"Password", "9q5w4r7 "}, {"DrawingObjects", true}, {"Contents", true}, {"userinterfaceonly", true}});
  EXPECT_TRUE(sheet->protection().userInterfaceOnly);
  range("C12")->put("Value", 1);  // the program still writes
  // Interior on a range of two areas applies the colour to both, as the read of H9 shows.
  obj(range("d9,h9")->get("Interior"))->put("ColorIndex", 40);
  EXPECT_EQ(obj(range("H9")->get("Interior"))->get("ColorIndex").toLong(), 40);
  auto border = obj(obj(range("B9:K509")->get("Borders"))->get("", {xl::kInsideHorizontal}));
  border->put("LineStyle", xl::kContinuous);
  border->put("Weight", xl::kThin);
  border->put("ColorIndex", xl::kAutomatic);
  EXPECT_EQ(border->get("LineStyle").toLong(), xl::kContinuous);
  // A format set on the whole column reaches a cell far down it, such as F100.
  range("f:f")->put("NumberFormatLocal", "0.00;[红色]0.00");
  EXPECT_EQ(range("F100")->get("NumberFormatLocal").toText(), "0.00;[红色]0.00");
  // EntireColumn of C2 hides column 3.
  obj(range("C2")->get("EntireColumn"))->put("Hidden", true);
  EXPECT_TRUE(sheet->columnHidden(3));
  // A wrong password raises 1004 and leaves protection on; only the right one turns it off.
  try {
    callNamed(ws(), "Unprotect", {}, {{"Password", "wrong"}});
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 1004);
  }
  callNamed(ws(), "Unprotect", {}, {{"Password", "9q5w4r7 "}});
  EXPECT_FALSE(sheet->protection().on);

  sheet->addControl("CheckBox1", ControlKind::CheckBox);
  sheet->addControl("CommandButton1", ControlKind::CommandButton, "保存");
  obj(ws()->get("CheckBox1"))->put("Value", true);
  // Controls are found as members of the sheet, and the lookup ignores case.
  EXPECT_TRUE(ws()->get("checkbox1").object()->get("Value").toBool());
  obj(ws()->get("CommandButton1"))->put("Enabled", false);
  EXPECT_FALSE(sheet->control("CommandButton1").enabled);
  EXPECT_EQ(obj(ws()->get("CommandButton1"))->get("Caption").toText(), "保存");
  sheet->addShape("Picture 3");
  // Shapes.Item and the default member reach the same shape.
  obj(obj(ws()->get("Shapes"))->get("Item", {"Picture 3"}))->put("Visible", -1);
  EXPECT_EQ(obj(obj(ws()->get("Shapes"))->get("", {"Picture 3"}))->get("Visible").toLong(), -1);
  obj(ws()->get("PageSetup"))->put("BlackAndWhite", true);
  // PrintOut must send exactly one job to the fixture's printer, carrying the PageSetup
  // BlackAndWhite flag.
  callNamed(ws(), "PrintOut", {}, {{"Copies", 1}, {"Collate", true}});
  ASSERT_EQ(printer.jobs.size(), 1u);
  EXPECT_TRUE(printer.jobs[0].blackAndWhite);

  struct Case {
    std::function<void()> action;
    int number;
  } cases[] = {
      {[&] { obj(obj(obj(excel()->get("Workbooks"))->get("Item", {1}))->get("Worksheets"))->get("", {"无此表"}); }, 9},
      {[&] { ws()->get("Range", {"c12:"}); }, 1004},
      {[&] { ws()->get("NoSuchMember"); }, 438},
      {[&] { callNamed(range("A1:A3"), "Sort", {}, {{"Key1", range("C1")}}); }, 1004},
      {[&] { callNamed(excel()->get("Workbooks").object(), "Open", {"/nonexistent/x.xls"}); }, 1004},
  };
  // Each action has to raise an AutomationError with its number: 9 for an unknown sheet name, 438
  // for an unknown member, and 1004 for a bad reference, a sort key outside the block, or a file
  // that cannot be opened. An action that returns normally counts as a failure.
  for (const Case& c : cases) {
    try {
      c.action();
      ADD_FAILURE() << "no error, expected " << c.number;
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), c.number);
    }
  }
}

TEST_F(ByNameTest, CopyFromRecordsetReadsARecordsetByMemberName) {
  // The cursor starts at row 1, and CopyFromRecordset copies from the current row to EOF. Only
  // rows 2 and 3 are written, each field going into its own column from B8: B8=2, C8=乙, B9=3,
  // C9=丙. The count is 2, and the recordset is left at EOF.
  Table table{{{1, "甲"}, {2, "乙"}, {3, "丙"}}, 1};
  auto rs = std::make_shared<FakeRecordset>(&table);
  Variant written = callNamed(range("B8"), "CopyFromRecordset", {Variant(ObjectRef(rs))});
  EXPECT_EQ(written.toLong(), 2);
  EXPECT_TRUE(rs->eof());
  EXPECT_EQ(range("C8")->get("Value").toText(), "乙");
  EXPECT_EQ(range("B9")->get("Value").toDouble(), 3.0);
  EXPECT_TRUE(range("B10")->get("Value").isEmpty());
}

TEST_F(ByNameTest, WorkbooksOpenTakesThePasswordAsFifthArgument) {
  // The folder name includes the process id so test processes do not clash.
  auto dir = std::filesystem::temp_directory_path() / ("till-byname-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "ZOrevaziz.xls").string();
  put("A1", "hello");
  // The book is saved with a password, then opened by a second, separate application, whose
  // collection ends up holding just that book.
  callNamed(workbookObject(book), "SaveAs", {path}, {{"Password", "wb"}});
  auto other = Application::create();
  auto books = obj(other->dispatch()->get("Workbooks"));
  // Open takes arguments by position: Variant::missing() fills the skipped slots, and the password
  // goes fifth.
  auto opened = obj(callNamed(books, "Open", {path, Variant::missing(), false, Variant::missing(), "wb"}));
  EXPECT_EQ(opened->get("FullName").toText(), path);
  EXPECT_EQ(obj(obj(opened->get("Worksheets"))->get("", {1}))->get("Range", {"A1"}).object()->get("Value").toText(), "hello");
  EXPECT_EQ(books->get("Count").toLong(), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace till::sheet::testing
