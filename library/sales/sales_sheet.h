// The sales sheet 销售 as the sales counter uses it: cells, ranges, colours,
// limits and the texts of its messages.
//
// Contract
//   The cells, areas and colours that the workbook template lays out are
//   named once, in library/core/layout.h (here `layout`); this header adds what
//   only the sales members use: the other ranges they pass, the branches of
//   dz, limits, message texts, statements and field positions, so that xsbh,
//   qk and cs agree. Addresses are written as the members pass them to the
//   sheet ("c12:k508,f9" is one range of several areas). The line area is
//   rows 12 to 508 of columns C to K; row 509 holds the workbook's own totals.
#pragma once

#include <cstdint>

#include "library/core/layout.h"

namespace till::tillkit::sales {

// The sheet's cells and areas as the workbook lays them out; the sales
// members name them from there.
namespace layout = ::till::layout::sales;
namespace operatorsLayout = ::till::layout::operators;

// ---- the line area (rows layout::kFirstLine to layout::kLastLine)
inline constexpr int kLastEditableRow = 507;   // edits of row 508 are ignored
inline constexpr int kTotalsRow = 509;
inline constexpr int kSearchListRows = 496;    // P13:R508

// Columns, 1-based as Cells counts them.
namespace col {
inline constexpr int kB = 2;
inline constexpr int kCode = 3;       // C 编码
inline constexpr int kName = 4;       // D 名称
inline constexpr int kUnit = 5;       // E 单位
inline constexpr int kPrice = 6;      // F 出价/元
inline constexpr int kQuantity = 7;   // G
inline constexpr int kAmount = 8;     // H
inline constexpr int kDiscount = 9;   // I, in 折
inline constexpr int kNote = 10;      // J
inline constexpr int kStockLeft = 11; // K
inline constexpr int kLineFields = 9; // C to K
}  // namespace col

// ---- single cells the layout does not name
namespace cell {
inline constexpr const char* kLastCodeCell = "C508";
}  // namespace cell

// dz compared with these (uppercase, absolute) picks the branch of xsbh.
namespace changed {
inline constexpr const char* kPaid = "$F$9";
inline constexpr const char* kParkedId = "$K$9";
inline constexpr const char* kRecallNumber = "$J$9";
inline constexpr const char* kReceiptDiscount = "$I$9";
inline constexpr const char* kSearchText = "$P$11";
inline constexpr const char* kSearchPattern = "$Q$11";
}  // namespace changed

// ---- ranges the layout does not name
namespace area {
inline constexpr const char* kQuantities = "G12:G508";
inline constexpr const char* kResetContents = "c12:k508,f9,f10,i8,j9,t9";
inline constexpr const char* kShownColumns = "C2,J2,K2";
inline constexpr const char* kLockedLines = "d12:f508,k12:k508";
inline constexpr const char* kEditableLines = "c12:c508,g12:j508";
inline constexpr const char* kPrintHiddenColumns = "b2,i2";
inline constexpr const char* kLineRows = "b12:b508";
}  // namespace area

// ---- controls and shapes
namespace control {
inline constexpr const char* kCheckout = "CommandButton1";
inline constexpr const char* kPrintReceipt = "CheckBox1";
inline constexpr const char* kKeepReceiptDiscount = "CheckBox2";
inline constexpr const char* kSearchByCode = "OptionButton1";
}  // namespace control

// ---- settings values
inline constexpr const char* kNoSellingBeyondStock = "否";
inline constexpr float kNoDiscount = 10;  // 10 折: the full price
inline constexpr float kTenths = 10;

// ---- colours (the workbook's palette) and borders
namespace colour {
// RGB(234, 234, 234), the layout's background
inline constexpr std::int32_t kFrameGrey =
    layout::kBackgroundRed + layout::kBackgroundGreen * 256 + layout::kBackgroundBlue * 65536;
inline constexpr int kNone = -4142;       // xlNone
inline constexpr int kAutomatic = -4105;  // xlColorIndexAutomatic
}  // namespace colour

namespace border {
inline constexpr int kFirst = 5;          // xlDiagonalDown
inline constexpr int kFirstFrame = 7;     // xlEdgeLeft
inline constexpr int kLast = 12;          // xlInsideHorizontal
inline constexpr int kContinuous = 1;     // xlContinuous
inline constexpr int kThin = 2;           // xlThin
inline constexpr int kNone = -4142;       // xlNone
}  // namespace border

inline constexpr int kXlUp = -4162;
inline constexpr int kXlValues = -4163;
inline constexpr int kXlWhole = 1;

// ---- receipt numbers and line counts
inline constexpr std::int32_t kFirstReceiptNumber = 1;
inline constexpr std::int16_t kCheckedOut = -1;  // T9 after every checkout

// ---- the pause that keeps the "no such product" notice on screen
inline constexpr double kNoticeSeconds = 2;

// ---- message texts
namespace text {
inline constexpr const char* kNoSuchProduct = "没有此商品";
inline constexpr const char* kCodeIs = "编码为";
inline constexpr const char* kOf = "的";
inline constexpr const char* kNoStockNotAllowed = "无货，设定不允许出货。";
inline constexpr const char* kStockShortQuantityChanged = "库存量不足，数量被修改为";
inline constexpr const char* kExceeds = "输入的数据超出";
inline constexpr const char* kDiscountSettingSuffix = "折的设定,请重新输入。";
inline constexpr const char* kAmountSettingSuffix = "元的设定,请重新输入。";
inline constexpr const char* kReceiptDiscountRuleSuffix = "折的规定,请重新输入。";
inline constexpr const char* kQuantityNotZero = "输入的数量不能为0,请重新输入。";
inline constexpr const char* kNoSuchReceipt = "该单号不存在，请检查重新输入。";
inline constexpr const char* kRecalledPrefix = "本单号";
inline constexpr const char* kRecalledHas = "有";
inline constexpr const char* kRecalledRecords = "条记录";
inline constexpr const char* kAmendTitle = "操作提示：";
inline constexpr const char* kAmendLinesPrefix = "该单号原来有";
inline constexpr const char* kAmendLinesSuffix =
    "行数据，修改查单数据时不能把原来的行删除。如果不销售某商品，请在该商品的数量输入0即可。请检查重新输入。";
inline constexpr const char* kAmendedMark = "修改.";
// Another till stored a receipt under the number the reset showed.
inline constexpr const char* kReceiptNumberTakenPrefix = "单号";
inline constexpr const char* kReceiptNumberTakenStoredAs = "已被其他收银台使用，本单已存为单号";
inline constexpr const char* kReceiptNumberTakenSuffix = "，请以此单号为准。";
}  // namespace text

// ---- statements
namespace sql {
inline constexpr const char* kProductByCode = "SELECT 名称,单位,[出价/元] FROM 进货最后出价 where  编码= ";
inline constexpr const char* kStockByCode = "SELECT 库存 FROM 数量库存  where  编码= ";
inline constexpr const char* kReceiptLines = "SELECT * FROM 出货全表 where 单号 = ";
inline constexpr const char* kByLineOrder = " order by 序号";
inline constexpr const char* kSearch = "select * from 进货最后出价 where";
inline constexpr const char* kSearchByCode = " 编码 ";
inline constexpr const char* kSearchByName = " 名称 ";
inline constexpr const char* kLastReceiptNumber = "SELECT Max([出货]![单号]) AS 单号 FROM 出货";
inline constexpr const char* kAllSaleLines = "select * from 出货";
inline constexpr const char* kLinesUnderReceipt = "SELECT Count(*) AS 行数 FROM 出货 where 单号 = ";
inline constexpr const char* kSaleLinesOfReceipt = "SELECT * FROM 出货 where 单号 = ";
inline constexpr const char* kNoteField = "备注";
inline constexpr const char* kStockField = "库存";
}  // namespace sql

// Field positions of 出货 (the table) and 出货全表 (the recall's view).
namespace field {
inline constexpr int kFirstLineField = 1;  // 1 to 9: columns C to K
inline constexpr int kTotal = 10;          // H509
inline constexpr int kReceiptCell = 11;    // D9
inline constexpr int kPaid = 12;           // F9
inline constexpr int kReceiptDiscount = 13;  // I9
inline constexpr int kTime = 14;
inline constexpr int kReceiptNumber = 15;  // H10
inline constexpr int kOperator = 16;       // G8
inline constexpr int kCardNumber = 17;     // F10
// In 出货全表 (one computed field more after 实收).
inline constexpr int kViewPaid = 12;
inline constexpr int kViewReceiptDiscount = 14;
inline constexpr int kViewTime = 15;
inline constexpr int kViewReceiptNumber = 16;
inline constexpr int kViewOperator = 17;
inline constexpr int kViewCardNumber = 18;
// Columns of 进货最后出价 shown in the search list: 编码, 名称, [出价/元].
inline constexpr int kSearchShown[] = {0, 1, 3};
}  // namespace field

}  // namespace till::tillkit::sales
