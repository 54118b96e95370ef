/*
 * Tests zucl, the startup member, and sb2 on the shop fixture's workbook. zucl protects every
 * sheet in kSheetOrder with the sheet password, puts the administrator's code in as2 of the
 * operators sheet and 1 in C1, and returns False as a Boolean. It fails with kNoCurrentRecord when
 * the store has no operator, and with kFileOrClassNotFound when Pth does not name the workbook's
 * folder. sb2 protects or unprotects one of three sheets chosen by b, as S says.
 */
#include "tests/support/test_support.h"
#include "library/core/sheets.h"
#include "tests/library/shop_fixture.h"

namespace till::tillkit::testing {
namespace {

using till::testing::errorOf;

using StartUp = ShopFixture;

TEST_F(StartUp, ProtectsEverySheetAndPlacesTheAdministratorsCode) {
  Variant pth = Pth;
  Variant result = call("zucl", {&pth});
  EXPECT_EQ(result.type(), VarType::Boolean);
  EXPECT_FALSE(result.toBool());
  EXPECT_EQ(ws(sheetname::kOperators).range("as2").value().toText(), "boss");
  Variant c1 = ws(sheetname::kOperators).range("C1").value();
  EXPECT_EQ(c1.toLong(), 1);
  for (const char* name : kSheetOrder) {
    SCOPED_TRACE(name);
    const auto& p = ws(name).protection();
    EXPECT_TRUE(p.on);
    EXPECT_TRUE(p.drawingObjects);
    EXPECT_TRUE(p.contents);
    EXPECT_TRUE(p.userInterfaceOnly);
    // The library may still write; the user may not change a locked cell.
    ws(name).range("Z100").setValue("written by the library");
    // Row 100, column 26 is Z100, the cell the library has just written, so only the user's edit
    // is refused.
    EXPECT_EQ(errorOf([&] { ws(name).userEdit(100, 26, "typed"); }), err::kSpreadsheetOperationFailed);
  }
  // The sheet password is the one in force, and no other.
  EXPECT_EQ(errorOf([&] { ws(sheetname::kSales).unprotect("wrong"); }), err::kSpreadsheetOperationFailed);
  ws(sheetname::kSales).unprotect(sheetPassword());
  EXPECT_FALSE(ws(sheetname::kSales).protection().on);
}

TEST_F(StartUp, WithoutAnAdministratorFailsAfterProtectingAndKeepsTheOldCode) {
  // Deletes through a connection of its own; zucl still writes C1 and protects the sheets before
  // it fails on the missing administrator, while as2 keeps "old".
  store()->execute("DELETE FROM 操作员");
  ws(sheetname::kOperators).range("as2").setValue("old");
  Variant pth = Pth;
  EXPECT_EQ(errorOf([&] { call("zucl", {&pth}); }), err::kNoCurrentRecord);
  EXPECT_EQ(ws(sheetname::kOperators).range("as2").value().toText(), "old");
  EXPECT_EQ(ws(sheetname::kOperators).range("C1").value().toLong(), 1);
  EXPECT_TRUE(ws(sheetname::kCodes).protection().on);
}

TEST_F(StartUp, FailsClearlyWhenTheWorkbookIsNotOpen) {
  Variant elsewhere = (folder / "other").string();
  EXPECT_EQ(errorOf([&] { call("zucl", {&elsewhere}); }), err::kFileOrClassNotFound);
}

struct SwitchCase {
  std::int16_t b, S;
  const char* sheet;  // the sheet that changes, or nullptr
  bool protectedAfter;
};

TEST_F(StartUp, Sb2ProtectsOrUnprotectsOneOfThreeSheets) {
  // b picks the sheet (1 sales, 2 purchase, 5 day end; 3, 4 and 0 none), and a nonzero S
  // unprotects while 0 protects, so {5, 7} leaves the day-end sheet unprotected.
  const SwitchCase cases[] = {
      {1, -1, sheetname::kSales, false},    {1, 0, sheetname::kSales, true},
      {2, 1, sheetname::kPurchase, false},  {2, 0, sheetname::kPurchase, true},
      {5, 7, sheetname::kDayEnd, false},    {5, 0, sheetname::kDayEnd, true},
      {3, -1, nullptr, true},               {4, -1, nullptr, true},
      {0, 0, nullptr, true},
  };
  Variant pth = Pth;
  call("zucl", {&pth});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.b) + "," + std::to_string(c.S));
    // Every case starts with all sheets protected, so only what sb2 changed shows.
    for (const char* name : kSheetOrder) protectSheet(ws(name));
    Variant b = c.b, S = c.S;
    call("sb2", {&b, &S, &pth});
    for (const char* name : kSheetOrder) {
      bool expected = (c.sheet && std::string(name) == c.sheet) ? c.protectedAfter : true;
      EXPECT_EQ(ws(name).protection().on, expected) << name;
    }
  }
  // Protecting an unprotected sheet uses the convention.
  Variant one = 1, zero = 0, minus = -1;
  // Unprotects the sales sheet, so the next call protects it from an unprotected state.
  call("sb2", {&one, &minus, &pth});
  call("sb2", {&one, &zero, &pth});
  const auto& p = ws(sheetname::kSales).protection();
  EXPECT_TRUE(p.on && p.drawingObjects && p.contents && p.userInterfaceOnly);
}

TEST_F(StartUp, SheetPasswordIsASetting) {
  ::setenv("TILL_SHEET_PASSWORD", "another one", 1);
  Variant pth = Pth;
  call("zucl", {&pth});
  EXPECT_EQ(errorOf([&] { ws(sheetname::kSales).unprotect("9q5w4r7 "); }), err::kSpreadsheetOperationFailed);
  ws(sheetname::kSales).unprotect("another one");
  ::unsetenv("TILL_SHEET_PASSWORD");
}

}  // namespace
}  // namespace till::tillkit::testing
