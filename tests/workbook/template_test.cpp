// The workbook template: sheets, titles against the store, names, controls,
// formulas, colours, locking and the saved file.
#include <gtest/gtest.h>

#include "library/core/sheets.h"
#include "library/core/store_schema.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/workbook.h"
#include "tests/workbook/temp_folder.h"
#include "library/core/layout.h"
#include "workbook/macros.h"
#include "workbook/template.h"

namespace till::workbook {

using namespace ::till::layout;
namespace {

namespace sn = tillkit::sheetname;
using sheet::ControlKind;

class TemplateTest : public ::testing::Test {
 protected:
  // Every test gets a new workbook in its own folder, so changes made by one test never reach
  // another.
  void SetUp() override {
    application = sheet::Application::create();
    book = buildWorkbook(*application, folder / tillkit::kWorkbookFileName);
  }
  sheet::Worksheet& ws(const char* name) { return *book->worksheet(name); }
  Variant value(const char* sheetName, const char* address) { return ws(sheetName).range(address).value(); }

  test::TempFolder folder;
  std::shared_ptr<sheet::Application> application;
  std::shared_ptr<sheet::Workbook> book;
};

TEST_F(TemplateTest, HasTheNineSheetsInTheStartUpOrder) {
  ASSERT_EQ(book->worksheetCount(), 9);
  // Worksheets are numbered from 1 while kSheetOrder is indexed from 0, hence i + 1.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(book->worksheet(i + 1)->name(), tillkit::kSheetOrder[i]) << i;
}

// Row 7 of each query page must name the fields of its source exactly, in
// order, from the column the query writes its first field into.
TEST_F(TemplateTest, QueryPageTitlesAreTheFieldNamesOfTheirSource) {
  // The store is created in the same folder as the workbook, and the connection is opened on that
  // folder.
  tillkit::createStore(folder / tillkit::kStoreFileName, {"A01", "secret"});
  auto connection = ado::Connection::create();
  connection->open(tillkit::connectionString(folder.path().string()));
  ASSERT_EQ(queryPages().size(), 7u);
  for (const auto& page : queryPages()) {
    SCOPED_TRACE(page.sheet);
    auto rs = ado::Recordset::create();
    rs->open(std::string("SELECT * FROM ") + page.source, connection, 1, 1, 1);
    ASSERT_EQ(rs->fieldCount(), int(page.titles.size()));
    for (int i = 0; i < rs->fieldCount(); ++i)
      EXPECT_EQ(ws(page.sheet).cells(kTitleRow, page.firstColumn + i).value().toText(), rs->fieldName(i)) << i;
    // The cell just after the last title must be empty, so the page has no extra title beyond the
    // source's fields.
    EXPECT_TRUE(ws(page.sheet).cells(kTitleRow, page.firstColumn + rs->fieldCount()).value().isEmpty());
    rs->close();
  }
  // The purchase save imports the working block by these titles: they must be fields of 进货.
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 进货", connection, 1, 1, 1);
  // The import titles match 进货 fields from the second field on; field 0 is not among them.
  for (size_t i = 0; i < purchase::kImportTitleTexts.size(); ++i)
    EXPECT_EQ(rs->fieldName(int(i) + 1), purchase::kImportTitleTexts[i]);
  rs->close();
  connection->close();
}

TEST_F(TemplateTest, ControlsShapesAndNamesTheMembersUseExist) {
  struct Expected {
    const char* sheet;
    const char* control;
    ControlKind kind;
  };
  const Expected controls[] = {
      {sn::kSales, "CommandButton1", ControlKind::CommandButton},
      {sn::kSales, "CheckBox1", ControlKind::CheckBox},
      {sn::kSales, "CheckBox2", ControlKind::CheckBox},
      {sn::kSales, "OptionButton1", ControlKind::OptionButton},
      {sn::kPurchase, "CommandButton1", ControlKind::CommandButton},
      {sn::kPurchase, "OptionButton1", ControlKind::OptionButton},
      {sn::kPurchase, "OptionButton2", ControlKind::OptionButton},
      {sn::kPurchase, "OptionButton3", ControlKind::OptionButton},
      {sn::kPurchase, "OptionButton4", ControlKind::OptionButton},
      {sn::kOperators, "CommandButton2", ControlKind::CommandButton},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(std::string(c.sheet) + " " + c.control);
    ASSERT_TRUE(ws(c.sheet).hasControl(c.control));
    EXPECT_EQ(ws(c.sheet).control(c.control).kind, c.kind);
    EXPECT_FALSE(ws(c.sheet).control(c.control).caption.empty());
  }
  // A new sale starts with checkout disabled; entry mode is not amendment mode.
  EXPECT_FALSE(ws(sn::kSales).control("CommandButton1").enabled);
  EXPECT_NE(ws(sn::kPurchase).control("CommandButton1").caption, kCaptionSaveAmendments);
  EXPECT_NE(ws(sn::kOperators).control("CommandButton2").caption, kCaptionSaveAmendments);
  // Markup mode and retail entry are chosen at the start.
  EXPECT_TRUE(ws(sn::kPurchase).control("OptionButton1").value.toBool());
  EXPECT_TRUE(ws(sn::kPurchase).control("OptionButton3").value.toBool());

  EXPECT_TRUE(ws(sn::kSales).shape(sales::kShapeName).visible);

  // ssbm must live on the sales sheet, and jkyw and jkty on the purchase sheet.
  auto ssbm = book->nameRange("ssbm");
  ASSERT_TRUE(ssbm);
  EXPECT_EQ(ssbm->worksheet().name(), sn::kSales);
  for (const char* name : {"jkyw", "jkty"}) {
    auto r = book->nameRange(name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->worksheet().name(), sn::kPurchase) << name;
  }
}

TEST_F(TemplateTest, SettingsCellsHoldTheirDefaults) {
  // The defaults are a discount limit of 8 and 否 for selling without stock.
  EXPECT_EQ(value(sn::kSales, sales::kDiscountLimit).toDouble(), 8);
  EXPECT_EQ(value(sn::kSales, sales::kSellWithoutStock).toText(), "否");
  EXPECT_EQ(value(sn::kPurchase, purchase::kDefaultMarkup).toDouble(), purchase::kDefaultMarkupRate);
  EXPECT_EQ(value(sn::kPurchase, purchase::kWarningDays).toDouble(), purchase::kDefaultWarningDays);
  EXPECT_EQ(value(sn::kPurchase, purchase::kWarningText).toText(), purchase::kDefaultWarningText);
  EXPECT_EQ(value(sn::kPurchase, purchase::kBatchNumber).toLong(), 1);
}

// The sums of row 509, the amount due after the receipt discount and the change.
TEST_F(TemplateTest, SalesFormulasCompute) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> lines;  // quantity, amount
    Variant discount, cash;
    double quantity, total, due;
    Variant change;
  };
  // Traced: "nine-tenths" has quantities 1 + 3 = 4 and amounts 10 + 12 = 22; a discount of 9 makes
  // 22 × 0.9 = 19.8 due, and cash 20 gives 0.2 change. "returned line" has 2 − 1 = 1 and 6 − 3 =
  // 3. "empty sheet" expects an empty-text change.
  const Case cases[] = {
      {"empty sheet", {}, Variant(), Variant(), 0, 0, 0, Variant("")},
      {"two lines, no discount", {{2, 5.0}, {1, 3.5}}, Variant(), Variant(10.0), 3, 8.5, 8.5, Variant(1.5)},
      {"nine-tenths on the receipt", {{1, 10.0}, {3, 12.0}}, Variant(9.0), Variant(20.0), 4, 22, 19.8, Variant(0.2)},
      {"returned line", {{2, 6.0}, {-1, -3.0}}, Variant(), Variant(3.0), 1, 3, 3, Variant(0.0)},
  };
  auto& s = ws(sn::kSales);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The line area is cleared for each case, so lines from an earlier case cannot add to the
    // sums.
    s.range(sales::kLineArea).clearContents();
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // Columns 7 and 8 are G and H, which hold the quantity and the amount of a line.
      s.cells(sales::kFirstLine + int(i), 7).setValue(c.lines[i].first);
      s.cells(sales::kFirstLine + int(i), 8).setValue(c.lines[i].second);
    }
    s.range(sales::kReceiptDiscount).setValue(c.discount);
    s.range(sales::kCashReceived).setValue(c.cash);
    EXPECT_DOUBLE_EQ(s.range(sales::kQuantityTotal).value().toDouble(), c.quantity);
    EXPECT_DOUBLE_EQ(s.range(sales::kAmountTotal).value().toDouble(), c.total);
    EXPECT_DOUBLE_EQ(s.range(sales::kAmountDue).value().toDouble(), c.due);
    // When the expected change is a string, the cell must show empty text. A number is compared
    // within 1e-9, because 20 − 19.8 is not exact in binary.
    if (c.change.isString())
      EXPECT_EQ(s.range(sales::kChangeGiven).value().toText(), "");
    else
      EXPECT_NEAR(s.range(sales::kChangeGiven).value().toDouble(), c.change.toDouble(), 1e-9);
  }
}

TEST_F(TemplateTest, SalesSheetStartsInTheNewSaleColours) {
  auto& s = ws(sn::kSales);
  // The colour packs red, green and blue as R + G × 256 + B × 65536; 234 for each gives 15395562.
  const std::int32_t grey = 234 + 234 * 256 + 234 * 65536;
  EXPECT_EQ(s.range("B9").interiorColor().toLong(), grey);
  EXPECT_EQ(s.range("K509").interiorColor().toLong(), grey);
  struct Fill {
    const char* cells;
    int colorIndex;
  };
  const Fill fills[] = {{"C12:C508", kNoFill}, {"G12:J508", kNoFill}, {"I9", kNoFill}, {"F10", kNoFill},
                        {"D9", 40},           {"H9", 40},           {"J9", 35},        {"K9", 34},
                        {"F9", 36}};
  // Palette indexes can share a colour (34 and 20): compare the colours they give.
  auto scratch = s.range("Z1000");
  for (const auto& f : fills) {
    scratch.setInteriorColorIndex(f.colorIndex);
    EXPECT_EQ(s.range(f.cells).interiorColor().toLong(), scratch.interiorColor().toLong()) << f.cells;
  }
  // Each of border indexes 7 through 12 of the framed area must have line style 1.
  for (int index = 7; index <= 12; ++index)
    EXPECT_EQ(s.range(sales::kFramedArea).borderLineStyle(index).toLong(), 1) << index;
}

// Input cells are unlocked, everything else locked, so that once protected
// the user can type only where the till expects it.
TEST_F(TemplateTest, OnlyInputCellsAreUnlocked) {
  struct Lock {
    const char* sheet;
    const char* cell;
    bool locked;
  };
  // The cells sit on both sides of each boundary: C12 and C508 are unlocked, while C509 is locked,
  // and row 509 holds the sums.
  const Lock locks[] = {
      {sn::kSales, "C12", false},  {sn::kSales, "C508", false}, {sn::kSales, "G20", false},
      {sn::kSales, "J508", false}, {sn::kSales, "F9", false},   {sn::kSales, "I9", false},
      {sn::kSales, "J9", false},   {sn::kSales, "K9", false},   {sn::kSales, "F10", false},
      {sn::kSales, "H8", false},   {sn::kSales, "P11", false},  {sn::kSales, "D12", true},
      {sn::kSales, "F12", true},   {sn::kSales, "K12", true},   {sn::kSales, "D9", true},
      {sn::kSales, "H9", true},    {sn::kSales, "H10", true},   {sn::kSales, "G8", true},
      {sn::kSales, "I10", true},   {sn::kSales, "G509", true},  {sn::kSales, "C509", true},
      {sn::kPurchase, "C8", false}, {sn::kPurchase, "G9000", false}, {sn::kPurchase, "W8", false},
      {sn::kPurchase, "I2", false}, {sn::kPurchase, "A3", false},  {sn::kPurchase, "X4", false},
      {sn::kPurchase, "C7", true},  {sn::kPurchase, "B8", true},   {sn::kPurchase, "H8", true},
      {sn::kPurchase, "O8", true},  {sn::kPurchase, "S8", true},   {sn::kPurchase, "C5", true},
      {sn::kOutgoing, "A3", false}, {sn::kOutgoing, "T4", false},  {sn::kOutgoing, "A8", true},
      {sn::kOutgoing, "U3", true},  {sn::kDayEnd, "K3", false},    {sn::kDayEnd, "J3", true},
      {sn::kMembers, "B8", false},  {sn::kMembers, "A8", true},    {sn::kMembers, "B7", true},
      {sn::kOperators, "C9", false}, {sn::kOperators, "J9", false}, {sn::kOperators, "A9", true},
      {sn::kOperators, "I9", true}, {sn::kOperators, "AS2", true}, {sn::kCodes, "B5", true},
  };
  for (const auto& l : locks)
    EXPECT_EQ(ws(l.sheet).range(l.cell).locked(), l.locked) << l.sheet << "!" << l.cell;
}

TEST_F(TemplateTest, ProtectedSalesSheetTakesTypingOnlyInInputCells) {
  auto& s = ws(sn::kSales);
  // Protection comes first; userEdit takes (row, column), so (12, 3) is C12, (9, 6) is F9, and
  // (12, 4) is the locked D12, which must raise error 1004.
  tillkit::protectSheet(s);
  EXPECT_NO_THROW(s.userEdit(12, 3, "6901234000011"));
  EXPECT_NO_THROW(s.userEdit(9, 6, "100"));
  try {
    s.userEdit(12, 4, "a name");
    FAIL() << "a locked cell took a user's edit";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 1004);
  }
  // The library still writes anywhere.
  EXPECT_NO_THROW(s.range("D12").setValue("农夫山泉"));
}

TEST_F(TemplateTest, PurchaseFormatsAreTheColumnChecksFormats) {
  auto& p = ws(sn::kPurchase);
  // Row 100 serves as a sample row, well below the headers, to check each column's number format.
  EXPECT_EQ(p.range("F100").numberFormatLocal().toText(), format::kMoney);
  EXPECT_EQ(p.range("J100").numberFormatLocal().toText(), format::kPrice);
  EXPECT_EQ(p.range("O100").numberFormatLocal().toText(), format::kDateTime);
  EXPECT_EQ(p.range("Q100").numberFormatLocal().toText(), format::kDate);
  EXPECT_EQ(p.range("S100").numberFormatLocal().toText(), format::kDate);
  EXPECT_EQ(p.range("C100").numberFormatLocal().toText(), format::kText);
  EXPECT_EQ(ws(sn::kOperators).range("I100").numberFormatLocal().toText(), format::kDate);
  EXPECT_EQ(ws(sn::kOperators).range("B100").numberFormatLocal().toText(), format::kText);
  EXPECT_EQ(ws(sn::kMembers).range("D100").numberFormatLocal().toText(), format::kDate);
}

TEST_F(TemplateTest, SavedFileOpensWithTheWorkbookPasswordOnly) {
  std::string file = book->fullName();
  // The book is closed and released before a second Application opens the file, so the reopened
  // copy comes only from the saved file.
  application->closeWorkbook(*book);
  book.reset();
  auto other = sheet::Application::create();
  // A wrong password must raise, while the workbook password must give back the sheets, names,
  // controls, macros and formulas.
  EXPECT_THROW(other->openWorkbook(file, "not the password"), AutomationError);
  auto reopened = other->openWorkbook(file, workbookPassword());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->worksheetCount(), 9);
  EXPECT_TRUE(reopened->nameRange("ssbm"));
  EXPECT_TRUE(reopened->worksheet(sn::kSales)->hasControl("CheckBox2"));
  EXPECT_EQ(reopened->macros().size(), macros().size());
  EXPECT_EQ(reopened->worksheet(sn::kSales)->range(sales::kAmountTotal).formula().toText(),
            sales::kAmountTotalFormula);
}

}  // namespace
}  // namespace till::workbook
