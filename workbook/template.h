// The workbook template: makes ZOrevaziz.xls, the till's whole screen.
//
// Contract
//   buildWorkbook(application, file) adds a new workbook to `application`
//   with the nine sheets in the start-up's order (销售, 进货, 出货, 日结,
//   会员, 积分, 操作, 汇总, 编码), each laid out as library/core/layout.h names it:
//   headings, settings cells with their defaults, row-7 titles equal to the
//   field names of each query page's source, controls with their captions,
//   the shape "Rectangle 1608", the names ssbm, jkyw and jkty, the formulas
//   of the sales sheet (row 509, amount due, change), number formats, the
//   new-sale colours and borders, and locking (the cells a user types into
//   are unlocked, all others locked). The macros (macros.h) are stored in it.
//   The sheets are left unprotected: the start-up protects them all.
//   It is saved as `file` with the workbook password (the setting
//   "workbook_password") and returned open. Errors are AutomationErrors of
//   the spreadsheet engine (1004 for a file that cannot be written).
#pragma once

#include <memory>
#include <string>

#include "platform/spreadsheet/application.h"

namespace till::workbook {

inline constexpr const char* kWorkbookPasswordSetting = "workbook_password";

// The workbook password in force.
std::string workbookPassword();

std::shared_ptr<sheet::Workbook> buildWorkbook(sheet::Application& application, const std::string& file);

}  // namespace till::workbook
