/*
 * Builds the till's workbook: a new workbook gets its sheets named and added in
 * tillkit::kSheetOrder, and each sheet is then laid out by its own function. The layout functions
 * write through put and putRow, draw borders with frame, colour cells through rgb and unlock
 * typed-in columns with unlockDataColumns. Query pages share layOutQueryPage, which finds the
 * page's layout in queryPages() by sheet name, so each sheet must bear its name before it is laid
 * out. Events stay off while the sheets are laid out and are then set back to their earlier state.
 * Afterwards names are defined, macros are stored and the book is saved with the workbook
 * password.
 */
#include "workbook/template.h"

#include "library/core/sheets.h"
#include "platform/settings/settings.h"
#include "platform/spreadsheet/address.h"
#include "platform/spreadsheet/workbook.h"
#include "platform/spreadsheet/worksheet.h"
#include "library/core/layout.h"
#include "workbook/macros.h"

namespace till::workbook {

using namespace ::till::layout;

namespace {

using sheet::ControlKind;
using sheet::Worksheet;
namespace sn = tillkit::sheetname;

// Border indices and styles of the object model.
constexpr int kEdgeLeft = 7, kInsideHorizontal = 12;
// Each bordered edge gets a continuous thin line in the automatic colour.
constexpr int kContinuous = 1, kThin = 2, kAutomaticColor = -4105;

// Writes one value into the cell or range at an A1-style address.
void put(Worksheet& ws, const char* address, const Variant& value) { ws.range(address).setValue(value); }

// Writes the texts left to right from firstColumn; for example, row 12, column 16 and three texts
// fill columns 16, 17 and 18.
void putRow(Worksheet& ws, int row, int firstColumn, const std::vector<const char*>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) ws.cells(row, firstColumn + int(i)).setValue(texts[i]);
}

// Loops over the six border indices from kEdgeLeft through kInsideHorizontal, so both the outer
// edges and the inner lines of the range are drawn.
void frame(Worksheet& ws, const char* address) {
  auto r = ws.range(address);
  for (int index = kEdgeLeft; index <= kInsideHorizontal; ++index) {
    r.setBorderLineStyle(index, kContinuous);
    r.setBorderWeight(index, kThin);
    r.setBorderColorIndex(index, kAutomaticColor);
  }
}

// Packs the colour as red + green·256 + blue·65536; rgb(1, 2, 3) gives 1 + 512 + 196608 = 197121.
std::int32_t rgb(int red, int green, int blue) { return red + green * 256 + blue * 65536; }

// Columns a user types into, from the first data row down; the heading rows
// above them stay locked. Whole columns keep the style in the column, not in
// 65,536 cells.
void unlockDataColumns(Worksheet& ws, const char* columns) {
  // The whole columns are unlocked first. Then each area of a possibly multi-area range gets rows
  // 1 through kTitleRow locked again across its columns, from area.left to area.right.
  auto whole = ws.range(columns);
  whole.setLocked(false);
  for (const auto& area : whole.areas())
    ws.range(ws.cells(1, area.left), ws.cells(kTitleRow, area.right)).setLocked(true);
}

// Linear search by sheet name; the logic_error means a sheet was laid out as a query page without
// an entry in queryPages().
const QueryPage& pageOf(const char* sheetName) {
  for (const auto& page : queryPages())
    if (std::string_view(page.sheet) == sheetName) return page;
  throw std::logic_error("no query page for a sheet");
}

// The criteria area, its hint and the row-7 titles of a query page.
void layOutQueryPage(Worksheet& ws) {
  // The lookup uses the sheet's current name, so buildWorkbook must name the sheets before laying
  // them out.
  const QueryPage& page = pageOf(ws.name().c_str());
  auto criteria = ws.range(page.criteria);
  criteria.setInteriorColorIndex(kNoFill);
  criteria.setLocked(false);
  frame(ws, page.criteria);
  // The query hint goes two rows below kCriteriaFirstRow, in the page's first column.
  ws.cells(kCriteriaFirstRow + 2, page.firstColumn)
      .setValue("查询：双击第3、4行的格子标成红色才算条件。第3行填下限或要包含的文字，第4行填上限或要相等的文字；"
                "第3行填“全部”、第4行填“*”并标红，查全部记录。");
  putRow(ws, kTitleRow, page.firstColumn, page.titles);
}

// Defaults to "CommandButton1"; the purchase sheet passes its own button name.
void addQueryButton(Worksheet& ws, const char* name = "CommandButton1") {
  ws.addControl(name, ControlKind::CommandButton, kCaptionQuery);
}

// ---- 销售
void layOutSalesHeading(Worksheet& ws) {
  put(ws, "B2", kTillCaption);
  put(ws, "B3", "销售小票");
  put(ws, "B4", "谢谢惠顾，欢迎再次光临！");
  put(ws, "U1", "收银员");
  put(ws, "G7", "收银员");
  put(ws, "H7", "授权码");
  put(ws, "I7", "原收银员");
  put(ws, "J8", "查单号");
  put(ws, "K8", "取挂单");
  put(ws, "C9", "应收");
  put(ws, "E9", "实收");
  put(ws, "G9", "找零");
  put(ws, "B10", "时间");
  put(ws, "E10", "会员卡");
  put(ws, "G10", "单号");
  put(ws, "J10", "无货可卖");
  // Row 509 sits just below the line rows 12–508 and labels the totals row.
  put(ws, "F509", "合计");
  put(ws, "P10", "包含查找");
  put(ws, "Q10", "匹配查找");
  putRow(ws, 12, 16, {"编码", "名称", "出价/元"});
  put(ws, "AA11", "挂单");
  ws.range(sales::kReceiptDiscount).setComment("整单折扣（折）：9 即九折");
  ws.range(sales::kDiscountLimit).setComment("设定：收银员能给的最低折扣（折）");
  ws.range(sales::kSellWithoutStock).setComment("设定：“否”表示库存不足时不许出货");
  // The line headings fill row 11 from column C.
  putRow(ws, 11, 3, {sales::kLineHeadingTexts.begin(), sales::kLineHeadingTexts.end()});
}

void layOutSalesCells(Worksheet& ws) {
  put(ws, sales::kDiscountLimit, sales::kDefaultDiscountLimit);
  put(ws, sales::kSellWithoutStock, sales::kDefaultSellWithoutStock);
  put(ws, sales::kQuantityTotal, sales::kQuantityTotalFormula);
  put(ws, sales::kAmountTotal, sales::kAmountTotalFormula);
  put(ws, sales::kAmountDue, sales::kAmountDueFormula);
  put(ws, sales::kChangeGiven, sales::kChangeGivenFormula);

  ws.range(sales::kCodes).setNumberFormatLocal(format::kText);
  // Two decimal places for columns F and H of the line rows, the three amounts of row 9 and the
  // total in H509.
  ws.range("F12:F508,H12:H508,D9,F9,H9,H509").setNumberFormatLocal("0.00");
  ws.range(sales::kSaleTime).setNumberFormatLocal(format::kDateTime);
  ws.range(sales::kReceiptNumber).setNumberFormatLocal("0");
}

// The new-sale state of colours, borders and locking.
void laySalesResetState(Worksheet& ws) {
  // The framed area gets an RGB background first; the narrower ranges after it then get their own
  // colour indices over it.
  ws.range(sales::kFramedArea).setInteriorColor(rgb(sales::kBackgroundRed, sales::kBackgroundGreen, sales::kBackgroundBlue));
  ws.range(sales::kUnfilledCells).setInteriorColorIndex(kNoFill);
  ws.range(sales::kTanCells).setInteriorColorIndex(sales::kTan);
  ws.range(sales::kRecallReceipt).setInteriorColorIndex(sales::kLightGreen);
  ws.range(sales::kRecallParked).setInteriorColorIndex(sales::kLightTurquoise);
  ws.range(sales::kCashReceived).setInteriorColorIndex(sales::kLightYellow);
  frame(ws, sales::kFramedArea);
  // Only these input cells end up unlocked; the rest of the sheet stays locked once it is
  // protected.
  ws.range(sales::kInputCells).setLocked(false);
}

void layOutSales(Worksheet& ws) {
  layOutSalesHeading(ws);
  layOutSalesCells(ws);
  laySalesResetState(ws);
  // The checkout button is created disabled.
  ws.addControl("CommandButton1", ControlKind::CommandButton, "结账").enabled = false;
  ws.addControl("CommandButton2", ControlKind::CommandButton, "新单");
  ws.addControl("CommandButton3", ControlKind::CommandButton, "挂单");
  ws.addControl(session::kHandOverButton, ControlKind::CommandButton, "交班");
  ws.addControl(session::kLogoutButton, ControlKind::CommandButton, "退出");
  ws.addControl(session::kLoginButton, ControlKind::CommandButton, "登录");
  ws.addControl("CheckBox1", ControlKind::CheckBox, "打印小票").value = false;
  ws.addControl("CheckBox2", ControlKind::CheckBox, "整单折扣留给下一单").value = false;
  ws.addControl("OptionButton1", ControlKind::OptionButton, "按编码查找").value = false;
  ws.addShape(sales::kShapeName);
}

// ---- 进货
void layOutPurchase(Worksheet& ws) {
  put(ws, "B1", "进货");
  put(ws, "I1", "默认加价率");
  put(ws, "T1", "到期提前天数");
  put(ws, "U1", "到期提示文字");
  put(ws, purchase::kDefaultMarkup, purchase::kDefaultMarkupRate);
  put(ws, purchase::kWarningDays, purchase::kDefaultWarningDays);
  put(ws, purchase::kWarningText, purchase::kDefaultWarningText);
  // The cast makes the cell receive a 32-bit integer value.
  put(ws, purchase::kBatchNumber, std::int32_t(purchase::kFirstBatch));
  // The "序号" title goes one column left of the import titles.
  ws.cells(kTitleRow, purchase::kImportFirstColumn - 1).setValue("序号");
  putRow(ws, kTitleRow, purchase::kImportFirstColumn,
         {purchase::kImportTitleTexts.begin(), purchase::kImportTitleTexts.end()});

  ws.range("f:f").setNumberFormatLocal(format::kMoney);
  ws.range("o:o").setNumberFormatLocal(format::kDateTime);
  ws.range("q:q,s:s").setNumberFormatLocal(format::kDate);
  ws.range("C:C").setNumberFormatLocal(format::kText);

  // Unlocks the typed-in columns, then layOutQueryPage unlocks the criteria area, and finally the
  // three settings cells of row 2 are unlocked.
  unlockDataColumns(ws, purchase::kTypedColumns);
  layOutQueryPage(ws);
  ws.range("I2,T2,U2").setLocked(false);

  ws.addControl(purchase::kSaveButton, ControlKind::CommandButton, kCaptionSave);
  addQueryButton(ws, purchase::kQueryButton);
  ws.addControl(purchase::kNewButton, ControlKind::CommandButton, "新进货");
  ws.addControl(purchase::kNotesButton, ControlKind::CommandButton, "到期检查");
  // Markup mode and retail entry are the shop's usual choices.
  ws.addControl(purchase::kMarkupMode, ControlKind::OptionButton, "按加价率定售价").value = true;
  ws.addControl(purchase::kPriceMode, ControlKind::OptionButton, "按售价算加价率").value = false;
  ws.addControl(purchase::kRetailEntry, ControlKind::OptionButton, "零售录入").value = true;
  ws.addControl(purchase::kPackEntry, ControlKind::OptionButton, "整批录入").value = false;
}

// ---- the view-only query pages
void layOutOutgoing(Worksheet& ws) {
  put(ws, "B1", "出货记录");
  layOutQueryPage(ws);
  ws.range("P:P").setNumberFormatLocal(format::kDateTime);  // 时间
  addQueryButton(ws);
}

void layOutDayEnd(Worksheet& ws) {
  put(ws, "K1", "日结");
  layOutQueryPage(ws);
  ws.range("M:N").setNumberFormatLocal(format::kDateTime);  // 登录时间, 退出时间
  addQueryButton(ws);
}

void layOutPoints(Worksheet& ws) {
  put(ws, "B1", "会员积分");
  layOutQueryPage(ws);
  addQueryButton(ws);
}

void layOutSummary(Worksheet& ws) {
  put(ws, "B1", "商品销售汇总");
  layOutQueryPage(ws);
  ws.range("D:D").setNumberFormatLocal(format::kDateTime);  // 最后销售
  addQueryButton(ws);
}

// ---- the entry sheets with a query
void addEntryButtons(Worksheet& ws, const char* newCaption) {
  addQueryButton(ws);
  ws.addControl("CommandButton2", ControlKind::CommandButton, kCaptionSave);
  ws.addControl("CommandButton3", ControlKind::CommandButton, newCaption);
}

void layOutMembers(Worksheet& ws) {
  put(ws, "B1", "会员");
  // General format over columns A to C for all 65,536 rows.
  ws.range("A1:C65536").setNumberFormatLocal(format::kGeneral);
  ws.range("D:D").setNumberFormatLocal(format::kDate);
  unlockDataColumns(ws, members::kTypedColumns);
  layOutQueryPage(ws);
  addEntryButtons(ws, "新会员");
}

void layOutOperators(Worksheet& ws) {
  put(ws, "B1", "操作员");
  ws.range("i:i").setNumberFormatLocal(format::kDate);
  // A mixed range: whole columns A and J and the D1:H65536 block, all set to General.
  ws.range("A:A,d1:h65536,j:j").setNumberFormatLocal(format::kGeneral);
  ws.range("B:B,C:C").setNumberFormatLocal(format::kText);
  unlockDataColumns(ws, operators::kTypedColumns);
  layOutQueryPage(ws);
  addEntryButtons(ws, "新操作员");
}

// ---- 编码
void layOutCodes(Worksheet& ws) {
  put(ws, "B2", "商品编码表");
  putRow(ws, 4, 2, {codes::kTitleTexts.begin(), codes::kTitleTexts.end()});
  ws.range("B:B").setNumberFormatLocal(format::kText);
  ws.addControl("CommandButton1", ControlKind::CommandButton, "刷新");
  put(ws, maintenance::kTableLabel, "清空数据表：");
  ws.range(maintenance::kTableToEmpty).setLocked(false);
  std::string offered;
  // Joins the table names with "、"; for example, tables "A" and "B" give "A、B".
  for (const char* table : maintenance::kTablesOffered) offered += (offered.empty() ? "" : "、") + std::string(table);
  ws.range(maintenance::kTableToEmpty).setComment("填写要清空的表（" + offered + "），再按“清空”");
  ws.addControl("CommandButton2", ControlKind::CommandButton, "清空");
}

void defineNames(sheet::Workbook& book) {
  // Requires the sales sheet to exist; the name refers to the heading's address on it, written as
  // "=" + sheet + "!" + address.
  auto heading = book.worksheet(sn::kSales)->range(sales::kReceiptHeading);
  book.defineName(sales::kReceiptName, std::string("=") + sn::kSales + "!" + heading.address());
  book.defineName(purchase::kPriceColumnsName, purchase::kPriceColumns);
  book.defineName(purchase::kGeneralColumnsName, purchase::kGeneralColumns);
  // The formats the column checks lay on again through these names.
  book.nameRange(purchase::kPriceColumnsName)->setNumberFormatLocal(format::kPrice);
  book.nameRange(purchase::kGeneralColumnsName)->setNumberFormatLocal(format::kGeneral);
}

}  // namespace

// The setting is read again on each call.
std::string workbookPassword() { return settings::workbookPassword(); }

std::shared_ptr<sheet::Workbook> buildWorkbook(sheet::Application& application, const std::string& file) {
  auto book = application.addWorkbook();
  // The new workbook's first sheet is renamed to the first of kSheetOrder; the others are added
  // after it.
  book->worksheet(1)->setName(tillkit::kSheetOrder.front());
  for (size_t i = 1; i < tillkit::kSheetOrder.size(); ++i) book->addWorksheet(tillkit::kSheetOrder[i]);

  // The template's own writes are not a user's edits: no macro reacts to them.
  bool events = application.enableEvents();
  application.setEnableEvents(false);
  layOutSales(*book->worksheet(sn::kSales));
  layOutPurchase(*book->worksheet(sn::kPurchase));
  layOutOutgoing(*book->worksheet(sn::kOutgoing));
  layOutDayEnd(*book->worksheet(sn::kDayEnd));
  layOutMembers(*book->worksheet(sn::kMembers));
  layOutPoints(*book->worksheet(sn::kPoints));
  layOutOperators(*book->worksheet(sn::kOperators));
  layOutSummary(*book->worksheet(sn::kQuery));
  layOutCodes(*book->worksheet(sn::kCodes));
  application.setEnableEvents(events);

  // Runs after every sheet is laid out, so the formats set through the names are the last ones
  // written to those columns.
  defineNames(*book);
  storeMacros(*book);
  // Saved with the password from settings; the book is returned still open.
  book->saveAs(file, workbookPassword());
  return book;
}

}  // namespace till::workbook
