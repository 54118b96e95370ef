// Sheet protection, and the workbook document: save, open, password, incremental saves.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/internal/cell_value.h"
#include "platform/spreadsheet/internal/style.h"
#include "platform/spreadsheet/saved_range.h"
#include "sheet_fixture.h"

namespace till::sheet::testing {
namespace {

// One password for every protect and unprotect in these tests; its trailing space is part of it.
const std::string kSheetPassword = "9q5w4r7 ";

// Runs the action and returns the number of any AutomationError it throws, or 0 if it throws
// nothing; any other exception passes through and fails the test.
int errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const AutomationError& e) {
    return e.number();
  }
  return 0;
}

using ProtectionTest = SheetTest;

// Each case runs on a fresh worksheet, so no protection carries over. Per the table,
// userInterfaceOnly lets program writes and format changes through but blocks typed edits of
// locked cells, while full protection blocks every format change and any write to a locked cell.
TEST_F(ProtectionTest, WhoMayChangeWhat) {
  struct Case {
    bool protect, userInterfaceOnly, locked;
    int programWrite, formatChange, userEdit;  // expected error numbers, 0 for success
  } cases[] = {
      {false, false, true, 0, 0, 0},
      {true, true, true, 0, 0, 1004},
      {true, true, false, 0, 0, 0},
      {true, false, true, 1004, 1004, 1004},
      {true, false, false, 0, 1004, 0},
  };
  for (const Case& c : cases) {
    auto ws = book->addWorksheet();
    ws->range("C12").setLocked(c.locked);
    // The fifth option is the case's userInterfaceOnly flag; the others stay fixed for every case.
    if (c.protect) ws->protect({kSheetPassword, true, true, false, c.userInterfaceOnly});
    // The sheet name in each failure message tells which case failed.
    EXPECT_EQ(errorOf([&] { ws->range("C12").setValue(5); }), c.programWrite) << ws->name();
    EXPECT_EQ(errorOf([&] { ws->range("C12").setInteriorColorIndex(3); }), c.formatChange) << ws->name();
    // userEdit takes row 12, column 3, which is C12, the cell whose lock the case set.
    EXPECT_EQ(errorOf([&] { ws->userEdit(12, 3, "7"); }), c.userEdit) << ws->name();
  }
}

// A wrong password neither lifts protection nor changes it, and protecting again needs the same
// password; only the exact password lifts it, after which typed edits pass.
TEST_F(ProtectionTest, PasswordsGuardUnprotectAndReprotect) {
  sheet->protect({kSheetPassword, true, true, false, true});
  EXPECT_EQ(errorOf([&] { sheet->unprotect("9q5w4r7"); }), 1004);  // the trailing space matters
  EXPECT_TRUE(sheet->protection().on);
  EXPECT_EQ(errorOf([&] { sheet->protect({"other", true, true, false, true}); }), 1004);
  EXPECT_EQ(errorOf([&] { sheet->protect({kSheetPassword, true, true, false, true}); }), 0);
  sheet->unprotect(kSheetPassword);
  EXPECT_FALSE(sheet->protection().on);
  EXPECT_EQ(errorOf([&] { sheet->userEdit(1, 1, "x"); }), 0);
}

// With the second option false, protection does not stop typed edits, and typed date text is
// stored as a Date.
TEST_F(ProtectionTest, UserEditsOfAProtectedSheetWithoutContentsPass) {
  sheet->protect({kSheetPassword, true, false, false, false});
  EXPECT_EQ(errorOf([&] { sheet->userEdit(2, 2, "2025-12-9"); }), 0);
  EXPECT_EQ(value("B2").type(), VarType::Date);
}

// Each test gets its own temporary directory, named after the process id and the test name, and
// removes it on teardown so no file outlives its test.
class FileTest : public SheetTest {
 protected:
  FileTest() {
    dir = std::filesystem::temp_directory_path() / ("till-sheet-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  ~FileTest() override { std::filesystem::remove_all(dir); }
  std::string file(const char* name) { return (dir / name).string(); }
  std::filesystem::path dir;
};

// Sets cell kinds, formulas, styles, column formats, comments, selection, names, macros, controls,
// shapes, page setup and protection, then checks each one after opening the file in a separate
// Application.
TEST_F(FileTest, SaveAsAndOpenKeepEverything) {
  sheet->setName("进货");
  auto second = book->addWorksheet("会员");
  put("A1", Variant::date(46000.5));
  put("A2", "001");
  put("A3", -2.5);
  put("A4", true);
  put("A5", Variant::error(2042));
  put("F8:F9", column({10, 20}));
  // The block formula is relative to J8, so J9 holds the F9 version checked after opening.
  at("J8:J9").setValue("=ROUND($I$2*F8+F8,1)");
  at("B9:K20").setInteriorColorIndex(36);
  at("C12:C20").setLocked(false);
  at("B9:K20").setBorderLineStyle(xl::kInsideHorizontal, xl::kContinuous);
  // A whole-column format, checked after opening far down at F60000.
  at("f:f").setNumberFormatLocal("0.00;[红色]0.00");
  at("C2").entireColumn().setHidden(true);
  at("F9").setComment("备注");
  at("D5").select();
  book->defineName("jkyw", "=进货!$I$8:$J$65536");
  book->setMacro("Workbook_Open", "print('hi')");
  sheet->addControl("CheckBox2", ControlKind::CheckBox).value = true;
  sheet->addControl("CommandButton1", ControlKind::CommandButton, "保存修改").enabled = false;
  sheet->addShape("Picture 1").visible = false;
  sheet->pageSetup().blackAndWhite = true;
  sheet->protect({kSheetPassword, true, true, false, true});
  // The second argument is the workbook password, which the open below must give.
  book->saveAs(file("ZOrevaziz.xls"), "wbpass");

  // A separate Application shares nothing in memory with the one that saved, so everything checked
  // comes from the file.
  auto other = Application::create();
  auto opened = other->openWorkbook(file("ZOrevaziz.xls"), "wbpass");
  EXPECT_EQ(opened->name(), "ZOrevaziz.xls");
  // name() is the file name alone and path() is the directory that holds it.
  EXPECT_EQ(opened->path(), dir.string());
  ASSERT_EQ(opened->worksheetCount(), 2);
  auto ws = opened->worksheet("进货");
  EXPECT_EQ(opened->worksheet(2)->name(), "会员");
  EXPECT_TRUE(ws->range("A1").value().sameAs(Variant::date(46000.5)));
  EXPECT_TRUE(ws->range("A2").value().sameAs(Variant("001")));
  EXPECT_TRUE(ws->range("A3").value().sameAs(Variant(-2.5)));
  EXPECT_TRUE(ws->range("A4").value().sameAs(Variant(true)));
  EXPECT_TRUE(ws->range("A5").value().sameAs(Variant::error(2042)));
  EXPECT_TRUE(ws->range("J9").formula().sameAs(Variant("=ROUND($I$2*F9+F9,1)")));
  ws->range("I2").setValue(1);
  // With I2 = 1, J9 = 1*20 + 20 = 40, which proves the formula was loaded and recalculates.
  EXPECT_TRUE(ws->range("J9").value().sameAs(Variant(40.0)));  // formulas are live again
  EXPECT_TRUE(ws->range("K20").interiorColorIndex().sameAs(Variant(std::int32_t(36))));
  EXPECT_FALSE(ws->range("C15").locked());
  EXPECT_TRUE(ws->range("D15").locked());
  EXPECT_TRUE(ws->range("B9:K20").borderLineStyle(xl::kInsideHorizontal).sameAs(Variant(std::int32_t(xl::kContinuous))));
  EXPECT_TRUE(ws->range("F60000").numberFormatLocal().sameAs(Variant("0.00;[红色]0.00")));
  EXPECT_TRUE(ws->columnHidden(3));
  EXPECT_EQ(ws->range("F9").comment(), "备注");
  // D5 was selected before saving: row 5, column 4.
  EXPECT_EQ(ws->activeCell(), (CellRef{5, 4}));
  EXPECT_EQ(opened->nameRange("jkyw")->address(), "$I$8:$J$65536");
  EXPECT_EQ(*opened->macro("Workbook_Open"), "print('hi')");
  // "checkbox2" finds the control saved as "CheckBox2", so control names are looked up without
  // regard to case.
  EXPECT_TRUE(ws->control("checkbox2").value.sameAs(Variant(true)));
  EXPECT_EQ(ws->control("CommandButton1").caption, "保存修改");
  EXPECT_FALSE(ws->control("CommandButton1").enabled);
  EXPECT_FALSE(ws->shape("Picture 1").visible);
  EXPECT_TRUE(ws->pageSetup().blackAndWhite);
  EXPECT_TRUE(ws->protection().on);
  EXPECT_EQ(errorOf([&] { ws->unprotect("wrong"); }), 1004);
  EXPECT_EQ(errorOf([&] { ws->unprotect(kSheetPassword); }), 0);
}

// A cell set back to the default style keeps it under a styled column, in
// the open workbook and after saving and opening it again; a cell whose
// formats are cleared shows its column's style again.
TEST_F(FileTest, ACellsOwnStyleWinsOverItsColumns) {
  // For each column: how to style the whole column, how to set a cell back to the default, and a
  // check that the cell shows the default.
  struct Case {
    const char* column;
    std::function<void(Range)> styleColumn, restyleCell;
    std::function<bool(Range)> showsDefault;
  } cases[] = {
      {"C:C", [](Range r) { r.setLocked(false); }, [](Range r) { r.setLocked(true); },
       [](Range r) { return r.locked(); }},
      {"D:D", [](Range r) { r.setInteriorColorIndex(36); }, [](Range r) { r.setInteriorColorIndex(xl::kNone); },
       [](Range r) { return r.interiorColorIndex().sameAs(Variant(std::int32_t(xl::kNone))); }},
      {"E:E", [](Range r) { r.setNumberFormatLocal("0.00"); }, [](Range r) { r.setNumberFormatLocal("G/通用格式"); },
       [](Range r) { return r.numberFormatLocal().sameAs(Variant("G/通用格式")); }},
      {"F:F", [](Range r) { r.setBorderLineStyle(xl::kEdgeLeft, xl::kContinuous); },
       [](Range r) { r.setBorderLineStyle(xl::kEdgeLeft, xl::kNone); },
       [](Range r) { return r.borderLineStyle(xl::kEdgeLeft).sameAs(Variant(std::int32_t(xl::kNone))); }},
  };
  for (const Case& c : cases) {
    Range whole = at(c.column);
    c.styleColumn(whole);
    // Row 1 is set to the default and keeps it; row 2 is set to the default and then cleared, so
    // it shows the column's style again; row 3 is never touched and shows the column's style.
    Range first = sheet->cells(1, whole.column()), second = sheet->cells(2, whole.column());
    c.restyleCell(first);
    c.restyleCell(second);
    second.clear();
    EXPECT_TRUE(c.showsDefault(first)) << c.column;
    EXPECT_FALSE(c.showsDefault(second)) << c.column << ": cleared, it shows the column's style";
    EXPECT_FALSE(c.showsDefault(sheet->cells(3, whole.column()))) << c.column;
  }
  // Rows 1 and 2 are checked again after opening in a fresh Application.
  book->saveAs(file("styles.xls"));
  auto ws = Application::create()->openWorkbook(file("styles.xls"))->worksheet(1);
  for (const Case& c : cases) {
    int column = ws->range(c.column).column();
    EXPECT_TRUE(c.showsDefault(ws->cells(1, column))) << c.column << " after opening";
    EXPECT_FALSE(c.showsDefault(ws->cells(2, column))) << c.column << " after opening";
  }
}

// A wrong password, a missing file or a file that is not a document each fail with 1004 and leave
// no workbook open.
TEST_F(FileTest, WrongPasswordOrMissingFileOpensNothing) {
  book->saveAs(file("a.xls"), "right");
  auto other = Application::create();
  EXPECT_EQ(errorOf([&] { other->openWorkbook(file("a.xls"), "wrong"); }), 1004);
  EXPECT_EQ(errorOf([&] { other->openWorkbook(file("missing.xls"), "right"); }), 1004);
  // A file holding plain text that is not a document.
  std::ofstream(file("junk.xls")) << "not a document";
  EXPECT_EQ(errorOf([&] { other->openWorkbook(file("junk.xls"), ""); }), 1004);
  EXPECT_EQ(other->workbookCount(), 0);
  // The same file by another spelling of its path is the one open workbook.
  auto opened = other->openWorkbook(file("a.xls"), "right");
  // Opening the same file by an equal path with "/./" in it returns the workbook already open
  // instead of a second one.
  EXPECT_EQ(other->openWorkbook(dir.string() + "/./a.xls", "right"), opened);
  // Looking up a workbook by file name ignores case.
  EXPECT_EQ(other->workbook("A.XLS"), opened);
  EXPECT_EQ(other->workbook(opened->fullName()), opened);
}

TEST_F(FileTest, SaveWritesChangesIntoTheSameFile) {
  put("A1:A3", column({1, 2, 3}));
  book->saveAs(file("b.xls"));
  // The inode before and after shows whether save rewrote the same file or put a new one in its
  // place.
  struct stat before {};
  ::stat(file("b.xls").c_str(), &before);
  put("A2", "two");
  at("A3").clearContents();
  // C2 is the formula relative to C2, so it reads A2: "two" & "x" gives "twox" after reopening.
  at("C1:C2").setValue("=A1&\"x\"");
  book->save();
  struct stat after {};
  ::stat(file("b.xls").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);  // written in place, not replaced
  EXPECT_TRUE(book->saved());
  auto other = Application::create();
  auto ws = other->openWorkbook(file("b.xls"))->worksheet(1);
  EXPECT_TRUE(ws->range("A2").value().sameAs(Variant("two")));
  EXPECT_TRUE(ws->range("A3").value().isEmpty());
  EXPECT_TRUE(ws->range("C2").value().sameAs(Variant("twox")));
  // A workbook that was never saved has no file to save to, so save() fails with 1004.
  EXPECT_EQ(errorOf([&] { Application::create()->addWorkbook()->save(); }), 1004);  // never saved
}

// Saves in a row go through one kept connection and skip unchanged sheet
// settings: each change between them still lands, a saveAs or a file
// replaced behind the workbook's back gets the next save, and nothing but
// the document is left beside it once the workbook is closed.
TEST_F(FileTest, SavesInARowKeepEveryChange) {
  book->saveAs(file("b.xls"));
  // Each call opens b.xls in a new Application, so only what is in the file is seen.
  auto reopened = [&] { return Application::create()->openWorkbook(file("b.xls")); };
  put("A1", 1.0);
  book->save();
  // A name, a macro and a sheet rename between saves, so the next save must write the sheet
  // settings.
  book->defineName("kept", "=Sheet1!$A$1");
  book->setMacro("m", "return 1");
  sheet->setName("Till");
  book->save();
  put("A1", 2.0);
  book->save();  // only a cell changed: the sheet settings are as the last save wrote them
  {
    // The block ends this reopened copy before the test goes on.
    auto other = reopened();
    EXPECT_TRUE(other->worksheet("Till")->range("A1").value().sameAs(Variant(2.0)));
    EXPECT_EQ(other->names().count("kept"), 1u);
    EXPECT_EQ(other->macro("m").value_or(""), "return 1");
  }
  // Another copy of the document renamed over it: the next save writes into the new file, whole.
  {
    // A copy saved as c.xls and then renamed over b.xls, so b.xls becomes a different file from
    // the one the workbook last wrote.
    auto app = Application::create();
    auto copy = app->openWorkbook(file("b.xls"));
    copy->saveAs(file("c.xls"));
    copy->close();
  }
  std::filesystem::rename(file("c.xls"), file("b.xls"));
  put("A2", 3.0);
  // This save must land in the new b.xls with everything, including the name "kept".
  book->save();
  {
    auto other = reopened();
    EXPECT_TRUE(other->worksheet("Till")->range("A2").value().sameAs(Variant(3.0)));
    EXPECT_EQ(other->names().count("kept"), 1u);
  }
  // After saveAs, save() writes to d.xls; the check opens d.xls to see A3.
  book->saveAs(file("d.xls"));
  put("A3", 4.0);
  book->save();
  EXPECT_TRUE(Application::create()->openWorkbook(file("d.xls"))->worksheet(1)->range("A3").value().sameAs(Variant(4.0)));
  // Once the workbook is closed only b.xls and d.xls remain; c.xls was renamed away and no other
  // file is left beside them.
  book->close();
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"b.xls", "d.xls"}));
}

// A document holding a formula nested too deeply (written by another
// program, or damaged) opens: that cell shows an error, the rest is whole.
TEST_F(FileTest, ATooDeepFormulaInTheDocumentLoadsAsAnError) {
  // 5000 nested brackets around 1.
  const std::string deep = "=" + std::string(5000, '(') + "1" + std::string(5000, ')');
  // 65 nested ABS calls, one past the 64 levels of nested functions the range tests name.
  const std::string tooManyFunctions = [] {
    std::string text = "=";
    for (int i = 0; i < 65; ++i) text += "ABS(";
    return text + "1" + std::string(65, ')');
  }();
  struct Case {
    const char* cell;
    std::string storedText;
  } cases[] = {{"B1", deep}, {"B2", tooManyFunctions}};
  put("A1", 7);
  // B1 and B2 first get ordinary formulas, so each has a stored formula row for the update below
  // to replace.
  for (const Case& c : cases) at(c.cell).setValue("=A1*2");
  at("B3").setValue("=A1+1");
  book->saveAs(file("deep.xls"), "pw");
  {
    sqlite3* db = nullptr;
    // The saved document is an SQLite database, so the test opens it directly and edits the stored
    // formula texts.
    ASSERT_EQ(sqlite3_open(file("deep.xls").c_str(), &db), SQLITE_OK);
    for (const Case& c : cases) {
      CellRef at = *parseCell(c.cell);
      sqlite3_stmt* update = nullptr;
      // Finds the formula row through the cell's row and column in the cells table and replaces
      // its text.
      sqlite3_prepare_v2(db,
                         "UPDATE formulas SET text = ? WHERE id = (SELECT formula FROM cells WHERE row = ? AND col = ?)",
                         -1, &update, nullptr);
      // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
      sqlite3_bind_text(update, 1, c.storedText.c_str(), int(c.storedText.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(update, 2, at.row);
      sqlite3_bind_int(update, 3, at.column);
      EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
      // Exactly one row changed, which shows the cell's formula row was found.
      EXPECT_EQ(sqlite3_changes(db), 1);
      sqlite3_finalize(update);
    }
    sqlite3_close(db);
  }
  auto ws = Application::create()->openWorkbook(file("deep.xls"), "pw")->worksheet(1);
  for (const Case& c : cases) {
    // Each deep formula loads as the #NAME? error value with no formula kept.
    EXPECT_TRUE(ws->range(c.cell).value().sameAs(Variant::error(cellerr::kName))) << c.cell;
    EXPECT_EQ(ws->range(c.cell).formula().toText(), "#NAME?") << c.cell;  // no formula left
  }
  EXPECT_TRUE(ws->range("A1").value().sameAs(Variant(7.0)));
  // B3 is =A1+1, so A1 = 9 gives 10, showing the other formulas still recalculate.
  ws->range("A1").setValue(9);
  EXPECT_TRUE(ws->range("B3").value().sameAs(Variant(10.0)));  // the other formulas live on
}

// A document damaged outside the till (or by a tool) opens with what can be
// read; rows that make no sense are passed over instead of ending the process.
TEST_F(FileTest, DamagedDocumentOpensWithWhatItCanRead) {
  put("A1", 1.5);
  sheet->addControl("Spin", ControlKind::CheckBox).value = 2.0;
  book->saveAs(file("damaged.xls"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file("damaged.xls").c_str(), &db), SQLITE_OK);
  // The damage: hidden row and column lists with junk, reversed and open-ended ranges; cells at
  // row 0, row 70000, a row beyond 32 bits and column -1; a name with empty text; control values
  // that are text; and a meta row with a NULL key.
  const char* damage = R"(
    UPDATE sheets SET hidden_rows = 'x,0-2,-3,99999999999,7-', hidden_columns = '2-1,,300';
    INSERT INTO cells(sheet, row, col, kind, num, style) SELECT id, 0, 1, 1, 5, 0 FROM sheets;
    INSERT INTO cells(sheet, row, col, kind, num, style) SELECT id, 70000, 1, 1, 5, 0 FROM sheets;
    INSERT INTO cells(sheet, row, col, kind, num, style) SELECT id, 4294967297, 300, 1, 5, 7 FROM sheets;
    INSERT INTO cells(sheet, row, col, kind, formula, style) SELECT id, 1, -1, 0, 1, 0 FROM sheets;
    INSERT INTO names VALUES('broken', '');
    UPDATE controls SET value = 'abc';
    INSERT INTO meta VALUES(NULL, 'x');
  )";
  // sqlite3_exec runs every statement in the script in turn.
  ASSERT_EQ(sqlite3_exec(db, damage, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  auto opened = Application::create()->openWorkbook(file("damaged.xls"));
  auto ws = opened->worksheet(1);
  EXPECT_TRUE(ws->range("A1").value().sameAs(Variant(1.5)));
  // Of "x,0-2,-3,99999999999,7-" only rows 1 and 2 end up hidden; row 3, row 7, and columns 1 and
  // 2 from the reversed "2-1" stay visible.
  EXPECT_TRUE(ws->rowHidden(1) && ws->rowHidden(2));
  EXPECT_FALSE(ws->rowHidden(3) || ws->rowHidden(7) || ws->columnHidden(1) || ws->columnHidden(2));
  EXPECT_FALSE(opened->nameRange("broken").has_value());
  // The control saved with 2.0 now holds the text 'abc' and reads back empty.
  EXPECT_TRUE(ws->control("Spin").value.isEmpty());
}

// readSavedRange reads a block straight from the file, given its password, sheet name and address.
TEST_F(FileTest, ReadSavedRangeGivesTheSavedBlock) {
  sheet->setName("操作");
  put("A7:C7", rows({{"序号", "代码", "日期"}}));
  put("A8:C9", rows({{1, "admin", Variant::date(45000)}, {2, "张", Variant()}}));
  book->saveAs(file("c.xls"), "pw");
  Variant block = readSavedRange(file("c.xls"), "pw", "操作", "A7:C9");
  ASSERT_TRUE(block.isArray());
  // A7:C9 gives three rows, so the first dimension runs 1 to 3.
  EXPECT_EQ(block.array().upperBound(1), 3);
  EXPECT_TRUE(block.array().at(1, 2).sameAs(Variant("代码")));
  EXPECT_TRUE(block.array().at(2, 3).sameAs(Variant::date(45000)));
  // Element (3, 3) is C9, written as an empty Variant, and reads empty.
  EXPECT_TRUE(block.array().at(3, 3).isEmpty());
  Variant columns = readSavedRange(file("c.xls"), "pw", "操作", "A:B");
  // Whole columns A:B stop at row 9, the last row in use, not at the sheet's end.
  EXPECT_EQ(columns.array().upperBound(1), 9);  // cut at the last used row
  EXPECT_EQ(errorOf([&] { readSavedRange(file("c.xls"), "bad", "操作", "A1:B2"); }), 1004);
  // An unknown sheet fails with 9; a wrong password, a missing file or a multi-area address fails
  // with 1004.
  EXPECT_EQ(errorOf([&] { readSavedRange(file("c.xls"), "pw", "无此表", "A1:B2"); }), 9);
  EXPECT_EQ(errorOf([&] { readSavedRange(file("none.xls"), "pw", "操作", "A1:B2"); }), 1004);
  EXPECT_EQ(errorOf([&] { readSavedRange(file("c.xls"), "pw", "操作", "A1:B2,C3"); }), 1004);
}

}  // namespace
}  // namespace till::sheet::testing
