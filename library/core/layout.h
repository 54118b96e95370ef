// The layout of ZOrevaziz.xls: every cell, range, control, shape and name
// that the business library, the workbook's macros and the template share.
// It belongs to the library: the members read the sheets as laid out here,
// and the template builder above lays them out from the same names.
//
// Contract
//   Addresses are A1 texts as the object model reads them. Each sheet has its
//   own namespace; the query pages' row-7 titles are the field names of each
//   page's source in the store, in column order, starting at the page's
//   title column (the query writes the source's fields from there).
//   Control captions that a member reads ("保存修改") are the system's texts.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace till::layout {

// Rows shared by every query page: criteria in rows 3 and 4, field names in
// row 7, records from row 8.
inline constexpr int kCriteriaFirstRow = 3;
inline constexpr int kCriteriaSecondRow = 4;
inline constexpr int kTitleRow = 7;
inline constexpr int kFirstDataRow = 8;

// The fill that marks a criteria cell, and Excel's "no fill".
inline constexpr int kMarkedColorIndex = 3;
inline constexpr int kNoFill = -4142;

// Captions of the save buttons: "保存修改" marks a sheet holding saved rows
// loaded for amendment; the other one marks entry of new rows.
inline constexpr const char* kCaptionSaveAmendments = "保存修改";
inline constexpr const char* kCaptionSave = "保存";
inline constexpr const char* kCaptionQuery = "查询";

// Number formats in the Chinese-locale texts.
namespace format {
inline constexpr const char* kGeneral = "G/通用格式";
inline constexpr const char* kText = "@";
inline constexpr const char* kDate = "yyyy-m-d";
inline constexpr const char* kDateTime = "yyyy-m-d h:mm;@";
inline constexpr const char* kMoney = "0.00;[红色]0.00";
inline constexpr const char* kPrice = "0.0;[红色]0.0";
}  // namespace format

// The application caption while the till is open: it marks a running till.
inline constexpr const char* kTillCaption = "Vendalo收银机";

// ---- 销售: the sales counter
namespace sales {
inline constexpr const char* kLineArea = "C12:K508";      // one sale line per row
inline constexpr int kFirstLine = 12;
inline constexpr int kLastLine = 508;
inline constexpr const char* kCodes = "C12:C508";
inline constexpr const char* kTypedLineCells = "G12:J508";  // quantity, amount, discount, note
inline constexpr const char* kFilledLineCells = "D12:F508";  // name, unit, price from the store
inline constexpr const char* kStockLeft = "K12:K508";
inline constexpr const char* kLineHeadings = "C11:K11";
inline constexpr std::array<const char*, 9> kLineHeadingTexts = {"编码", "名称", "单位", "出价/元", "数量",
                                                                  "金额", "折扣", "说明", "库存"};
inline constexpr const char* kOperator = "G8";        // operator at the till
inline constexpr const char* kOverride = "H8";        // administrator's code lifts the limits
inline constexpr const char* kRecalledBy = "I8";      // operator of a recalled receipt
inline constexpr const char* kOperatorShown = "V1";   // the operator, shown in the heading
inline constexpr const char* kAmountDue = "D9";       // 应收: H509 after the receipt discount
inline constexpr const char* kCashReceived = "F9";    // 实收: typed
inline constexpr const char* kChangeGiven = "H9";     // 找零: F9 - D9
inline constexpr const char* kReceiptDiscount = "I9"; // 整单折扣, in 折
inline constexpr const char* kRecallReceipt = "J9";   // receipt number to recall
inline constexpr const char* kRecallParked = "K9";    // parked sale to recall
inline constexpr const char* kRecalledLines = "T9";
inline constexpr const char* kSaleTime = "C10";
inline constexpr const char* kMemberCard = "F10";     // 会员卡号: optional
inline constexpr const char* kReceiptNumber = "H10";
inline constexpr const char* kDiscountLimit = "I10";  // setting: lowest discount in 折
inline constexpr const char* kSellWithoutStock = "K10";  // setting: "否" forbids selling beyond stock
inline constexpr const char* kSearchContaining = "P11";
inline constexpr const char* kSearchPattern = "Q11";
inline constexpr const char* kSearchResults = "P13:R508";
inline constexpr const char* kQuantityTotal = "G509";
inline constexpr const char* kAmountTotal = "H509";
inline constexpr const char* kFramedArea = "B9:K509";
inline constexpr const char* kParkedIds = "AB11:IV11";
inline constexpr int kFirstParkedColumn = 28;  // AB
inline constexpr int kParkedBlockWidth = 7;    // code, name, unit, price, quantity, amount, discount

inline constexpr double kDefaultDiscountLimit = 8;     // 8 折
inline constexpr const char* kDefaultSellWithoutStock = "否";

// Formulas of the workbook itself (the library never writes these cells).
inline constexpr const char* kQuantityTotalFormula = "=SUM(G12:G508)";
inline constexpr const char* kAmountTotalFormula = "=SUM(H12:H508)";
inline constexpr const char* kAmountDueFormula = "=IF(ISBLANK(I9),H509,ROUND(H509*I9/10,1))";
inline constexpr const char* kChangeGivenFormula = "=IF(ISBLANK(F9),\"\",ROUND(F9-D9,2))";

// Reset colours, as the new-sale reset lays them.
inline constexpr int kBackgroundRed = 234, kBackgroundGreen = 234, kBackgroundBlue = 234;
inline constexpr const char* kUnfilledCells = "c12:c508,g12:j508,i9,f10";
inline constexpr const char* kTanCells = "d9,h9";
inline constexpr int kTan = 40;
inline constexpr int kLightGreen = 35;      // J9
inline constexpr int kLightTurquoise = 34;  // K9
inline constexpr int kLightYellow = 36;     // F9

// Cells the cashier types into.
inline constexpr const char* kInputCells = "c12:c508,g12:j508,h8,f9,i9,j9,k9,f10,p11,q11";

inline constexpr const char* kReceiptName = "ssbm";       // rows shown on the printed receipt
inline constexpr const char* kReceiptHeading = "B2:K5";  // the rows of ssbm
inline constexpr const char* kShapeName = "Rectangle 1608";
}  // namespace sales

// ---- 进货: the purchase book (criteria a3:x4, titles B7:X7 from 进货全表)
namespace purchase {
inline constexpr const char* kDefaultMarkup = "I2";
inline constexpr const char* kWarningDays = "T2";
inline constexpr const char* kWarningText = "U2";
inline constexpr const char* kBatchNumber = "V8";
inline constexpr double kDefaultMarkupRate = 0.25;
inline constexpr double kDefaultWarningDays = 30;
inline constexpr const char* kDefaultWarningText = "快到期";
inline constexpr int kFirstBatch = 1;
inline constexpr const char* kTypedColumns = "C:G,I:N,P:R,U:W";
// Working block the save macro fills with the lines in the field order of
// table 进货 (columns AF to AY, titles in row 7) and imports from.
inline constexpr int kImportFirstColumn = 32;  // AF
inline constexpr std::array<const char*, 20> kImportTitleTexts = {
    "编码", "名称", "单位", "进价", "数量", "加价率", "出价/元", "批单位", "批单价", "批数量",
    "零数量/批单位", "时间", "供应商", "生产日期", "保质期", "到期日", "到期提示", "库存提示", "批号", "备注"};
// The two names the column checks lay number formats on.
inline constexpr const char* kPriceColumnsName = "jkyw";
inline constexpr const char* kPriceColumns = "=进货!$J:$J";
inline constexpr const char* kGeneralColumnsName = "jkty";
inline constexpr const char* kGeneralColumns = "=进货!$G:$G,$I:$I,$K:$N,$R:$R,$V:$V";

// Purchase lines: one product per row from row 8; the line in row r has the
// line number r - 7.
inline constexpr int kFirstLine = kFirstDataRow;
inline constexpr int kLastRow = 65536;  // the sheet's last row

// Columns, 1-based as Cells counts them. B to W without H are the fields of
// table 进货 in order (B is 序号, field 0); H is the line's amount only.
namespace col {
inline constexpr int kLineNumber = 2;     // B: r - 7, or the saved line's 序号 while amending
inline constexpr int kCode = 3;           // C 编码
inline constexpr int kName = 4;           // D 名称
inline constexpr int kUnit = 5;           // E 单位
inline constexpr int kUnitCost = 6;       // F: cost of one retail unit
inline constexpr int kQuantity = 7;       // G: retail units received
inline constexpr int kAmount = 8;         // H: cost of the line
inline constexpr int kMarkup = 9;         // I: 0.25 is 25 %
inline constexpr int kPrice = 10;         // J 出价/元
inline constexpr int kPackUnit = 11;      // K 批单位
inline constexpr int kPackPrice = 12;     // L 批单价
inline constexpr int kPacks = 13;         // M
inline constexpr int kPerPack = 14;       // N 零数量/批单位
inline constexpr int kTime = 15;          // O 时间
inline constexpr int kSupplier = 16;      // P 供应商
inline constexpr int kProduced = 17;      // Q
inline constexpr int kShelfLife = 18;     // R, in days
inline constexpr int kExpiry = 19;        // S = Q + R
inline constexpr int kExpiryWarning = 20; // T
inline constexpr int kStockNote = 21;     // U
inline constexpr int kBatch = 22;         // V 批号
inline constexpr int kRemarks = 23;       // W
// AE to AY: B to G and I to W in the field order of 进货, for amendments;
// working column c holds field c - kAmendFirst.
inline constexpr int kAmendFirst = 31;    // AE
inline constexpr int kAmendLast = 51;     // AY
// BA and BB: a sorted copy of one column and the line number of each value.
inline constexpr int kSortValues = 53;    // BA
inline constexpr int kSortLines = 54;     // BB
}  // namespace col

// Controls read by their names.
inline constexpr const char* kSaveButton = "CommandButton1";  // caption "保存修改" while amending
inline constexpr const char* kQueryButton = "CommandButton2";
inline constexpr const char* kNewButton = "CommandButton3";
inline constexpr const char* kNotesButton = "CommandButton4";
inline constexpr const char* kMarkupMode = "OptionButton1";   // J from the markup I
inline constexpr const char* kPriceMode = "OptionButton2";    // I from the selling price J
inline constexpr const char* kRetailEntry = "OptionButton3";  // H = F * G
inline constexpr const char* kPackEntry = "OptionButton4";    // L, M and N are checked too
}  // namespace purchase

// ---- 会员 and 操作: entry sheets
// Rows from kFirstDataRow down hold one member or operator each; column B
// holds the card number or the operator code, searched for duplicates over
// the whole column from the title row down.
namespace members {
inline constexpr const char* kTypedColumns = "B:F";
inline constexpr const char* kCardSearchArea = "b7:b65536";
inline constexpr const char* kCardNumbers = "b8:b65536";
// Its caption reads kCaptionSaveAmendments while saved members are loaded.
inline constexpr const char* kSaveButton = "CommandButton2";
}  // namespace members
namespace operators {
inline constexpr const char* kTypedColumns = "B:H,J:J";
inline constexpr const char* kAdministratorCode = "AS2";
inline constexpr const char* kStartedFlag = "C1";
inline constexpr const char* kCodeSearchArea = "b7:b65536";
// Its caption reads kCaptionSaveAmendments while saved operators are loaded.
inline constexpr const char* kSaveButton = "CommandButton2";
}  // namespace operators

// ---- the operator's session at the till: buttons of 销售 that log in,
// hand the till over and log out.
namespace session {
inline constexpr const char* kHandOverButton = "CommandButton4";
inline constexpr const char* kLogoutButton = "CommandButton5";
inline constexpr const char* kLoginButton = "CommandButton6";
}  // namespace session

// ---- the query pages (rows above) and their query
namespace query {
// The all-records shortcut: a marked "全部" with "*" below it (or a marked
// "*" under "全部") selects every record of the page's source.
inline constexpr const char* kAllRecords = "全部";
inline constexpr const char* kAllRecordsMark = "*";
// Largest result a query page takes; a larger one is refused, not cut.
inline constexpr long kMaxRows = 65516;
// The summary page is ordered by product code, every other page by 序号.
inline constexpr const char* kSummaryOrderField = "编码";
inline constexpr const char* kOrderField = "序号";
}  // namespace query

// ---- 编码: the code list
namespace codes {
inline constexpr const char* kFirstListCell = "b5";
inline constexpr long kMaxListRows = 65490;  // a longer list is refused
inline constexpr const char* kTitles = "B4:E4";
inline constexpr std::array<const char*, 4> kTitleTexts = {"编码", "名称", "单位", "出价/元"};
inline constexpr const char* kListArea = "B5:E65536";
inline constexpr const char* kListQuery = "select 编码, 名称, 单位, [出价/元] from 进货最后出价 order by 编码";
}  // namespace codes

// ---- emptying a table of the store (on 编码): the table's name is typed
// into kTableToEmpty, and CommandButton2 empties it after a confirmation.
// Only the shop's books are offered: 操作员 keeps its administrator and has
// its own purge on the operator sheet.
namespace maintenance {
inline constexpr const char* kTableLabel = "G4";
inline constexpr const char* kTableToEmpty = "H4";
inline constexpr std::array<const char*, 4> kTablesOffered = {"出货", "进货", "会员资料", "登录记录"};
}  // namespace maintenance

// A query page: its sheet, criteria area, source, first title column and titles.
struct QueryPage {
  const char* sheet;
  const char* criteria;
  const char* source;
  int firstColumn;  // 1 = A
  std::vector<const char*> titles;
};

// The seven query pages, in workbook order.
const std::vector<QueryPage>& queryPages();

}  // namespace till::layout
