// The workbook's macros: Lua texts kept in ZOrevaziz.xls, run by the host.
//
// Contract between the workbook and the host that runs its macros
//   All macros of one open workbook run in one Lua state
//   (platform/script/engine.h) that lives as long as the workbook is open, so
//   the globals one macro sets (the business object `dy3`, the helpers of
//   "Common") are there for the next.
//
//   Globals the host sets before every macro:
//     Application   the application object (platform/spreadsheet/by_name.h)
//     ThisWorkbook  the workbook object
//     Pth           the workbook's folder, without a trailing separator
//   and, for the events that carry them:
//     Target        the changed or double-clicked range, a Range object
//     dz            Target's absolute address, as Address gives it ("$C$12")
//     va1, va2      the texts the host asked the user for (see below)
//
//   Event                                   macro name
//   the workbook was opened                 "Common" first, then "Workbook_Open"
//   the workbook is about to close          "Workbook_BeforeClose"
//   cells of sheet S changed                S + "_Change" (销售, 进货, 会员, 操作);
//                                           only while Application.EnableEvents is on
//                                           and no macro of the workbook is running
//   control C of sheet S clicked            S + "_" + C + "_Click"
//   a cell of query page S double-clicked   S + "_BeforeDoubleClick"; returns true
//                                           when it used the click (a criteria cell
//                                           was marked or unmarked), false otherwise
//   an operator logs in                     "Till_Login": va1 = code, va2 = password;
//                                           returns czydl's result (0, 1 or 2)
//   another operator takes over the till    "Till_ChangeOperator": va1 = password,
//                                           va2 = code; returns true when taken over
//
//   An event without a macro of that name does nothing. Every macro but
//   "Common" runs its work under Guarded (defined in "Common"): when the work
//   fails (an automation error table, see engine.h, or any Lua error), the
//   macro closes dy3's shared connection (A_Close), switches change events on
//   again, shows the user one message with the error's number and
//   description, and ends without raising, so the next edit finds the till
//   ready. Only an error in "Common" itself goes back to the host.
#pragma once

#include <string>
#include <vector>

namespace till::sheet {
class Workbook;
}

namespace till::workbook {

namespace macro {
inline constexpr const char* kCommon = "Common";
inline constexpr const char* kWorkbookOpen = "Workbook_Open";
inline constexpr const char* kWorkbookBeforeClose = "Workbook_BeforeClose";
inline constexpr const char* kLogin = "Till_Login";
inline constexpr const char* kChangeOperator = "Till_ChangeOperator";

std::string changeMacro(const std::string& sheet);
std::string clickMacro(const std::string& sheet, const std::string& control);
std::string doubleClickMacro(const std::string& sheet);
}  // namespace macro

struct Macro {
  std::string name;
  std::string text;  // a Lua chunk
};

// Every macro of the workbook, "Common" first.
const std::vector<Macro>& macros();

// Stores every macro in `book` under its name.
void storeMacros(sheet::Workbook& book);

}  // namespace till::workbook
