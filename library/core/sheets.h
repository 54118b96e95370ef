// The workbook's sheets, its file and the sheet-protection convention.
//
// Contract
//   The nine sheets of ZOrevaziz.xls, in the order the start-up protects
//   them, and the names the business code uses for them.
//   protectSheet() protects a sheet by the one convention every member uses:
//   the sheet password (setting "sheet_password", default the documented
//   one), drawing objects, contents and user-interface-only all on, so that
//   the user cannot edit locked cells while the library may write anything.
//   unprotectSheet() lifts it with the same password.
#pragma once

#include <array>
#include <string>

#include "platform/spreadsheet/worksheet.h"

namespace till::tillkit {

namespace sheetname {
inline constexpr const char* kSales = "销售";
inline constexpr const char* kPurchase = "进货";
inline constexpr const char* kOutgoing = "出货";
inline constexpr const char* kDayEnd = "日结";
inline constexpr const char* kMembers = "会员";
inline constexpr const char* kPoints = "积分";
inline constexpr const char* kOperators = "操作";
inline constexpr const char* kQuery = "汇总";
inline constexpr const char* kCodes = "编码";
}  // namespace sheetname

// The sheets in workbook order, which is also the start-up's order.
inline constexpr std::array<const char*, 9> kSheetOrder = {
    sheetname::kSales,   sheetname::kPurchase,  sheetname::kOutgoing, sheetname::kDayEnd, sheetname::kMembers,
    sheetname::kPoints, sheetname::kOperators, sheetname::kQuery,    sheetname::kCodes};

inline constexpr const char* kSheetPasswordSetting = "sheet_password";

// The sheet password in force.
std::string sheetPassword();

void protectSheet(sheet::Worksheet& sheet);
void unprotectSheet(sheet::Worksheet& sheet);

}  // namespace till::tillkit
