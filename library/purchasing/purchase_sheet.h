// The purchase sheet 进货 as the purchase book uses it: the texts of its
// messages and statements, the formulas it writes and the column lists of
// its checks.
//
// Contract
//   The cells, columns and controls that the workbook template lays out are
//   named once, in library/core/layout.h (here `layout`); this header adds
//   what only the purchase members use, so that JKWsheet_C, zl, cfs, bzqbj
//   and JKxgsj agree. Formula texts are written for the first row of a block
//   and shifted by the sheet for the rows below.
#pragma once

#include <cstdint>
#include <vector>

#include "library/core/layout.h"

namespace till::tillkit::purchasing {

namespace layout = ::till::layout::purchase;
namespace col = ::till::layout::purchase::col;

inline constexpr int kTitleRow = ::till::layout::kTitleRow;

// The columns the line-entry handler reacts to: C to N and P to T.
inline constexpr int kFirstWatched = col::kCode, kLastFigure = col::kPerPack;
inline constexpr int kFirstAfterTime = col::kSupplier, kLastWatched = col::kExpiryWarning;

// sb2's number for this sheet, and its two switches.
inline constexpr std::int16_t kSwitchPurchaseSheet = 2;
inline constexpr std::int16_t kProtect = 0, kUnprotect = 1;

// ---- the object model's constants
inline constexpr int kXlUp = -4162;
inline constexpr int kXlValues = -4163;
inline constexpr int kXlWhole = 1;
inline constexpr int kXlByRows = 1;
inline constexpr int kXlPrevious = 2;
// Every sort of the purchase book: ascending, no title row, the normal
// order, top to bottom, pinyin order, normal data.
inline constexpr int kXlAscending = 1;
inline constexpr int kXlNoHeader = 2;
inline constexpr int kNormalOrder = 1;
inline constexpr int kXlTopToBottom = 1;
inline constexpr int kXlPinYin = 1;
inline constexpr int kXlSortNormal = 0;

// Cells and ranges passed by their texts.
namespace area {
inline constexpr const char* kUsedLines = "C7:W65536";  // the titles and every line
inline constexpr const char* kCodeKey = "c8";
inline constexpr const char* kLineKey = "b8";
inline constexpr const char* kSortValuesKey = "BA8";
inline constexpr const char* kSortLinesKey = "BB8";
inline constexpr const char* kDefaultMarkupAddress = "i2";
}  // namespace area

// ---- formula texts: "#" stands for the row number of the block's first
// row, "@" for the markup term (see formulaText in purchase_call.h)
namespace formula {
inline constexpr char kRowMark = '#';
inline constexpr char kMarkupMark = '@';
inline constexpr const char* kLineNumber = "=row()-7";
inline constexpr const char* kExpiry = "=q#+r#";
inline constexpr const char* kPackQuantityOfLine = "=m#*n#";
inline constexpr const char* kPackAmountOfLine = "=ROUND(m#*L#,2)";
inline constexpr const char* kRetailAmountOfLine = "=ROUND(f#*g#,2)";
inline constexpr const char* kUnitCostOfLine = "=if(g#>0, ROUND(h#/g#,2),\"\")";
inline constexpr const char* kMarkupOfLine = "=if(f#<>\"\",ROUND((j#-f#)/f#,2),\"\")";
// The option button's selling price: one decimal, "@" is $I$2 or I#.
inline constexpr const char* kPriceOfLine = "=ROUND(@*F#+F#,1)";
// A typed selling price gives the markup; a typed markup the selling price
// (two decimals, "@" is I2's value as text or I#).
inline constexpr const char* kMarkupFromPrice = "=ROUND((J#-F#)/F#,2)";
inline constexpr const char* kPriceFromMarkup = "=ROUND(F#*@+F#,2)";

// The tidy's derived figures, written from row 8.
inline constexpr const char* kRetailAmount = "=ROUND(F8*G8,2)";
inline constexpr const char* kPackQuantity = "=M8*N8";
inline constexpr const char* kPackAmount = "=ROUND(L8*M8,2)";
inline constexpr const char* kPackUnitCost = "=if(g8>0, ROUND(h8/g8,2),\"\")";
}  // namespace formula

// ---- the tidy's checks, columns in the order examined
namespace checks {
inline const std::vector<int> kNumericWithPacks = {6, 7, 8, 9, 10, 12, 13, 14, 15, 17, 18, 22};
inline const std::vector<int> kNumericRetail = {6, 7, 8, 9, 10, 15, 17, 18, 22};
inline const std::vector<int> kFilledWithPacksAmending = {4, 5, 6, 7, 10, 12, 13, 14, 3, 15, 22};
inline const std::vector<int> kFilledRetailAmending = {4, 5, 6, 7, 10, 3, 15, 22};
inline const std::vector<int> kFilledWithPacks = {4, 5, 6, 7, 10, 12, 13, 14, 3, 15};
inline const std::vector<int> kFilledRetail = {4, 5, 6, 7, 10, 3, 15};
}  // namespace checks

// ---- message texts
namespace text {
inline constexpr const char* kNotANumber =
    "所选择的单元格数据必须是数值型，现在的不是数值型数据，请检查重新输入数值型数据。";
inline constexpr const char* kEmptyCell = "所选择的单元格数据不能是空的，请检查重新输入。";
inline constexpr const char* kNegativeBefore = "你输入的商品数量中，经Vendalo检查有";
inline constexpr const char* kNegativeAfter = "个数据是负数，不合法的，将被清空。请检查重新输入。";
inline constexpr const char* kOutOfStock = "没货";
inline constexpr const char* kAmendedMark = "修改.";
}  // namespace text

// ---- statements
namespace sql {
// The latest purchase of one code: the code goes in twice, as a text literal.
inline constexpr const char* kLastPurchaseHead =
    "SELECT 名称, 单位, [出价/元], 批单位, 批单价, [零数量/批单位], 供应商 FROM (SELECT 名称, 单位, [出价/元], "
    "批单位, 批单价, [零数量/批单位],进货.时间, 供应商 FROM 进货 where 进货.编码 = ";
inline constexpr const char* kLastPurchaseMiddle =
    ") where (进货.时间 = (select max(进货.时间) as MD from (SELECT 名称, 单位, [出价/元], 批单位, 批单价, "
    "[零数量/批单位],进货.时间, 供应商 FROM 进货 where 进货.编码 = ";
inline constexpr const char* kLastPurchaseTail = ")))";
inline constexpr const char* kLargestBatch = "SELECT  Max([进货]![批号]) AS 批号 FROM 进货";
inline constexpr const char* kStockOfCode = "SELECT * FROM 数量库存 where 编码 = ";
inline constexpr const char* kSavedLine = "SELECT * FROM 进货 where 序号 = ";

// Fields of the last purchase, by name.
inline constexpr const char* kName = "名称";
inline constexpr const char* kUnit = "单位";
inline constexpr const char* kPrice = "出价/元";
inline constexpr const char* kPackUnit = "批单位";
inline constexpr const char* kPackPrice = "批单价";
inline constexpr const char* kPerPack = "零数量/批单位";
inline constexpr const char* kSupplier = "供应商";
inline constexpr const char* kStock = "库存";

// Field positions of 进货: 1 to 19 are written from the working block, 20
// (the remarks) is stamped.
inline constexpr int kFirstAmendedField = 1;
inline constexpr int kLastAmendedField = 19;
inline constexpr int kRemarksField = 20;
}  // namespace sql

}  // namespace till::tillkit::purchasing
