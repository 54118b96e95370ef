/*
 * Builds the Lua texts of the workbook's event macros and stores them in a workbook under their
 * event names. "Common" defines the constants and helpers the other macros call, and Workbook_Open
 * creates the global business object dy3. Both live on in the single Lua state of the open
 * workbook, so later macros rely on them. Most macros are fixed texts; the query and new-rows
 * buttons of several sheets, and the empty-table button, are built from sheet names, column
 * letters and layout constants. makeMacros wraps every text but Common in Guarded, macros() builds
 * that list once, and storeMacros writes it into the book, Common first.
 */
#include "workbook/macros.h"

#include "library/core/layout.h"
#include "library/core/sheets.h"
#include "platform/spreadsheet/workbook.h"

namespace till::workbook {

namespace macro {
// An event name joins the sheet name with a suffix. For example, changeMacro("进货") gives
// "进货_Change" and clickMacro("销售", "CommandButton1") gives "销售_CommandButton1_Click"; these must
// match the names the host looks up for each event.
std::string changeMacro(const std::string& sheet) { return sheet + "_Change"; }
std::string clickMacro(const std::string& sheet, const std::string& control) {
  return sheet + "_" + control + "_Click";
}
std::string doubleClickMacro(const std::string& sheet) { return sheet + "_BeforeDoubleClick"; }
}  // namespace macro

namespace {

namespace sn = tillkit::sheetname;
namespace session = ::till::layout::session;

// Helpers every other macro uses; run once when the workbook opens.
const char* const kCommonText = R"lua(
-- Runs first when the workbook opens: constants and helpers of the other macros.
XL_UP = -4162
NO_FILL = -4142
MARKED = 3                  -- a criteria cell counts when filled red
AMEND = "保存修改"          -- caption of a save button while saved rows are loaded
SAVE = "保存"
MAX_QUERY_ROWS = 65516      -- larger results are refused by the query
YES = 6                     -- the answer Yes of a message box
YES_NO_SECOND_DEFAULT = 4 + 256   -- Yes and No, No the default
PARK_FIRST, PARK_WIDTH, LAST_COLUMN = 28, 7, 256   -- parked sales: blocks of 7 columns from AB

function Sheet(name) return ThisWorkbook.Worksheets(name) end

-- Small helpers the handlers share.
function ClearContents(range) range.ClearContents() end
function SaveWorkbook() ThisWorkbook.Save() end

-- One range from its corner cells.
function Block(ws, top, left, bottom, right) return ws.Range(ws.Cells(top, left), ws.Cells(bottom, right)) end

-- The last filled row of a column, found as Ctrl+Up from `bottom` finds it.
function LastRow(ws, column, bottom)
  bottom = bottom or 65536
  local cell = ws.Range(column .. bottom)
  if cell.Value ~= nil then return bottom end
  return cell.End(XL_UP).Row
end

-- Rows loaded from the store: their record numbers stand in `column` from row 8.
function LoadedRows(ws, column) return math.max(LastRow(ws, column) - 7, 0) end

-- What the user is told when a call fails: the error's number and description.
function FailureText(err)
  if type(err) == "table" and err.number ~= nil then
    return "操作没有完成（错误 " .. err.number .. "）：" .. tostring(err.description) .. "\n请检查后重新输入。"
  end
  return "操作没有完成：" .. tostring(err)
end

-- Runs a macro's work and gives back its results. When it fails, the till is
-- made ready for the next edit: a member that failed between A_Open and
-- A_Close leaves the shared connection open, so it is closed; change events
-- go back on; and the user is told in one message what went wrong. The
-- failure then ends here: it is not passed on to be shown a second time.
-- The host runs every event macro through it.
function Guarded(work)
  local outcome = table.pack(pcall(work))
  if outcome[1] then return table.unpack(outcome, 2, outcome.n) end
  pcall(function() dy3.A_Close() end)   -- fails harmlessly when nothing was open
  Application.EnableEvents = true
  Application.MsgBox(FailureText(outcome[2]), 0)
end

-- Runs work, then switches change events on, also when work fails.
function EventsOnAfter(work)
  local ok, err = pcall(work)
  Application.EnableEvents = true
  if not ok then error(err, 0) end
end

-- Runs work with change events off: the macros' own writes are no user edits.
function WithoutEvents(work)
  Application.EnableEvents = false
  EventsOnAfter(work)
end

-- A query page: its records are emptied, then filled from the store by its red criteria.
function RunQuery(name, firstColumn, lastColumn)
  local ws = Sheet(name)
  WithoutEvents(function() ClearContents(ws.Range(firstColumn .. "8:" .. lastColumn .. "65536")) end)
  return dy3.JLsql(Pth, name)
end

-- After a query on an entry sheet, rows found are there to be amended.
function EnterAmendment(button, found)
  if found > 0 and found <= MAX_QUERY_ROWS then button.Caption = AMEND end
end

-- A double-click in the criteria rows marks the cell, or unmarks it.
function ToggleMark(target)
  local row = target.Row
  if row ~= 3 and row ~= 4 then return false end
  local fill = target.Interior
  if fill.ColorIndex == MARKED then fill.ColorIndex = NO_FILL else fill.ColorIndex = MARKED end
  return true
end

-- A pasted or filled block: its number columns are checked before the sheet's handler sees it.
function CheckPastedNumbers(name)
  if Target.Count > 1 and Target.Row >= 8 then
    local first = Target.Column
    local last = first + Target.Columns.Count - 1
    WithoutEvents(function() dy3.sjyxx(first, last, name, Pth) end)
  end
end

-- The saved workbook's range as the store's import reads it.
function WorkbookSource(name, range)
  return "[Excel 8.0;Database=" .. Pth .. "\\ZOrevaziz.xls;HDR=YES].[" .. name .. "$" .. range .. "]"
end

-- The next purchase batch number: the largest stored one plus one, 1 for an empty store.
function NextBatch()
  local batch = dy3.HYcckh("SELECT  Max([进货]![批号]) AS 批号 FROM 进货", Pth)
  if batch == nil or batch == Null then return 1 end
  return batch
end

-- The operator at the till: G8, which the sales counter reads, and V1 in the heading.
function ShowOperator(code)
  local ws = Sheet("销售")
  WithoutEvents(function()
    ws.Range("G8").Value = code
    ws.Range("V1").Value = code
  end)
end

WRONG_LOGIN = "代码或密码不对，请重新输入。"

-- A code, then a password (asked masked: never shown); nil when the user cancels either.
function AskCodeAndPassword(title, codePrompt, passwordPrompt)
  local code = Application.InputBox(codePrompt, title)
  if type(code) ~= "string" or code == "" then return nil end
  local password = Application.PasswordBox(passwordPrompt, title)
  if type(password) ~= "string" then return nil end
  return code, password
end

-- Logs an operator in and shows the code at the till: 0 no operator has this
-- code and password, 1 logged in, 2 declined at the clock warning.
function LogIn(code, password)
  local result = (dy3.czydl(code, password, Pth))
  if result == 1 then
    ShowOperator(code)
  elseif result == 0 then
    Application.MsgBox(WRONG_LOGIN, 0)
  end
  return result
end

-- Asks for a login until one succeeds or the user cancels; 0 when cancelled.
function AskLogin()
  while true do
    local code, password = AskCodeAndPassword("登录", "操作员代码：", "密码：")
    if code == nil then return 0 end
    local result = LogIn(code, password)
    if result ~= 0 then return result end
  end
end

-- Another operator takes the till over (ghczy shows the new code); true when taken over.
function HandOver(password, code)
  local taken = (dy3.ghczy(password, code, Pth))
  if not taken then Application.MsgBox(WRONG_LOGIN, 0) end
  return taken
end

-- Ends the login period of the operator at the till, who is no longer shown.
function LogOut()
  dy3.tcdj(Pth)
  ShowOperator(nil)
end

-- The operator sheet's typed passwords go into the workbook file only for the
-- store's import: when the store refused the rows, the file is saved again
-- without them, while they stay on screen for the user to correct the rows.
function SaveWithoutPasswords(ws, last)
  local typed = {}
  WithoutEvents(function()
    for r = 8, last do
      typed[r] = ws.Cells(r, 3).Value
      ws.Cells(r, 3).Value = nil
    end
  end)
  SaveWorkbook()
  WithoutEvents(function()
    for r = 8, last do ws.Cells(r, 3).Value = typed[r] end
  end)
end

-- A recalled parked sale leaves its block free for the next one.
function ReleaseParkedSale(id)
  local ws = Sheet("销售")
  WithoutEvents(function()
    for c = PARK_FIRST, LAST_COLUMN - PARK_WIDTH + 1, PARK_WIDTH do
      if ws.Cells(11, c).Value == id then
        ClearContents(Block(ws, 11, c, 508, c + PARK_WIDTH - 1))
      end
    end
    ClearContents(ws.Range("K9"))
  end)
end
)lua";

// Runs right after Common, so helpers such as AskLogin already exist. dy3 is set here as a global,
// and the other macros call it, so they depend on this one having run.
const char* const kWorkbookOpenText = R"lua(
-- Runs when the workbook opens: marks the window as the till, creates the
-- business object every other macro calls, protects the sheets (placing the
-- administrator's code), readies the first sale and asks for a login.
Application.Caption = "Vendalo收银机"
dy3 = CreateObject("tillkit.dy3")
dy3.zucl(Pth)
dy3.qk(Pth)
AskLogin()
)lua";

// Ends a login period only when G8 shows an operator; ShowOperator writes that cell on login and
// clears it on logout.
const char* const kWorkbookBeforeCloseText = R"lua(
-- Runs when the workbook is about to close: ends the login period of the operator at the till.
if Sheet("销售").Range("G8").Value ~= nil then dy3.tcdj(Pth) end
)lua";

// The result of LogIn passes out through Guarded to the host. When the login call fails, Guarded
// returns nothing, so the host gets no result.
const char* const kLoginText = R"lua(
-- Runs when an operator logs in (va1 = code, va2 = password, asked by the host):
-- records the login and shows the operator at the till.
return LogIn(va1, va2)
)lua";

// The arguments go in the order password then code, as ghczy takes them, which reverses the order
// of AskCodeAndPassword's results.
const char* const kChangeOperatorText = R"lua(
-- Runs when another operator takes over the till (va1 = password, va2 = code, asked by the host).
return HandOver(va1, va2)
)lua";

// Cancelling either prompt leaves the current operator at the till.
const char* const kHandOverText = R"lua(
-- Runs when 交班 (CommandButton4 of 销售) is pressed: the incoming operator's
-- code and password are asked for, and the till is handed over in one step.
local code, password = AskCodeAndPassword("交班", "接班的操作员代码：", "接班的操作员密码：")
if code ~= nil then HandOver(password, code) end
)lua";

// Does nothing while G8 is empty, which is the state after LogOut or before any login.
const char* const kLogoutText = R"lua(
-- Runs when 退出 (CommandButton5 of 销售) is pressed: ends the operator's login period.
if Sheet("销售").Range("G8").Value ~= nil then LogOut() end
)lua";

const char* const kLoginButtonText = R"lua(
-- Runs when 登录 (CommandButton6 of 销售) is pressed: asks for a login.
AskLogin()
)lua";

// K9's value is read before xsbh handles the edit, and its block is freed afterwards. Only a
// positive number typed into K9 frees a block, and ReleaseParkedSale then empties K9.
const char* const kSalesChangeText = R"lua(
-- Runs when cells of 销售 change (Target, dz): the sales counter reacts to the
-- edit; a recalled parked sale then frees its block.
local parked = nil
if dz == "$K$9" then parked = Target.Value end
dy3.xsbh(dz, Pth)
if type(parked) == "number" and parked > 0 then ReleaseParkedSale(parked) end
)lua";

const char* const kCheckoutText = R"lua(
-- Runs when 结账 (CommandButton1 of 销售) is pressed: stores, prints and closes the sale.
dy3.cs(Pth)
)lua";

const char* const kNewSaleText = R"lua(
-- Runs when 新单 (CommandButton2 of 销售) is pressed: empties the sheet for the next customer.
dy3.qk(Pth)
)lua";

// Parked blocks sit side by side from column 28 (AB) in steps of seven up to column 245, so at
// most 32 sales can be parked. Row 11 of a block holds its number and rows 12 down hold its lines,
// copied from C:I. The new number is one more than the largest in use: with sales 3 and 5 parked
// it is 6. Nothing is parked while C has no line below row 11.
const char* const kParkSaleText = R"lua(
-- Runs when 挂单 (CommandButton3 of 销售) is pressed: the lines go into the first
-- free block from AB under a new number, which typed into K9 brings them back;
-- the sheet starts a new sale.
local ws = Sheet("销售")
local last = LastRow(ws, "C", 508)
if last < 12 then return end
local free, id = nil, 0
for c = PARK_FIRST, LAST_COLUMN - PARK_WIDTH + 1, PARK_WIDTH do
  local v = ws.Cells(11, c).Value
  if v == nil then free = free or c elseif type(v) == "number" and v > id then id = v end
end
if free == nil then
  Application.MsgBox("挂单已满，请先取回一单。", 0)
  return
end
id = math.floor(id) + 1
WithoutEvents(function()
  for r = 12, last do
    for k = 0, PARK_WIDTH - 1 do ws.Cells(r, free + k).Value = ws.Cells(r, 3 + k).Value end
  end
  ws.Cells(11, free).Value = id
end)
dy3.qk(Pth)
Application.MsgBox("已挂单，取单时在K9输入" .. id .. "。", 0)
)lua";

// CheckPastedNumbers runs first, so pasted blocks are checked before JKWsheet_C sees them. Events
// are switched off for the handler's own writes, and EventsOnAfter turns them on even when the
// handler raises, leaving Guarded to report the error.
const char* const kPurchaseChangeText = R"lua(
-- Runs when cells of 进货 change (Target, dz): completes the purchase lines.
-- The handler leaves change events off, so they are switched on again here.
CheckPastedNumbers("进货")
Application.EnableEvents = false
EventsOnAfter(function() dy3.JKWsheet_C(dz, Pth) end)
)lua";

// In amendment, the loaded rows are counted from the record numbers in B, and in either branch a
// true result from zl stops the save. New lines are copied from C:W, skipping H, into the twenty
// columns AF:AY. The workbook is saved first because the import reads the saved file, taking row 7
// as the field-name header (HDR=YES). Example: lines in rows 8 to 10 give the range AF7:AY10 and a
// message counting 3 lines.
const char* const kPurchaseSaveText = R"lua(
-- Runs when 保存 / 保存修改 (CommandButton1 of 进货) is pressed: checks and tidies
-- the lines, then stores new purchases through the import of the working block
-- AF:AY (the lines in the field order of 进货), or writes amended lines back.
local ws = Sheet("进货")
if ws.CommandButton1.Caption == AMEND then
  local loaded = LoadedRows(ws, "B")
  if loaded < 1 or dy3.zl(Pth, loaded) then return end
  -- The write-back leaves change events off when it fails; they come on again either way.
  EventsOnAfter(function() dy3.JKxgsj(Pth, loaded) end)
  Application.MsgBox("进货修改已保存。", 0)
  return
end
if dy3.zl(Pth, 0) then return end
local last = LastRow(ws, "C")
if last < 8 then return end
WithoutEvents(function()
  for r = 8, last do
    local target = 32                      -- AF
    for c = 3, 23 do                       -- C to W; H (the amount) is no field
      if c ~= 8 then
        ws.Cells(r, target).Value = ws.Cells(r, c).Value
        target = target + 1
      end
    end
  end
end)
SaveWorkbook()
local cnn = dy3.AP(Pth)
cnn.Execute("INSERT INTO 进货 SELECT * FROM " .. WorkbookSource("进货", "AF7:AY" .. last))
cnn.Close()
WithoutEvents(function()
  ClearContents(ws.Range("B8:W" .. last))
  ClearContents(ws.Range("AF8:AY" .. last))
  ws.Range("V8").Value = NextBatch()
end)
Application.MsgBox("已保存" .. (last - 7) .. "行进货。", 0)
)lua";

// Outside amendment, unsaved lines in C stop the query, since RunQuery would clear them; in
// amendment, a new query replaces the loaded rows. RunQuery returns the found count, and the save
// button switches to 保存修改 only for 1 to 65516 rows.
const char* const kPurchaseQueryText = R"lua(
-- Runs when 查询 (CommandButton2 of 进货) is pressed: saved lines matching the red
-- criteria are loaded for amendment (the save button then reads 保存修改).
local ws = Sheet("进货")
if ws.CommandButton1.Caption ~= AMEND and LastRow(ws, "C") >= 8 then
  Application.MsgBox("进货单还没有保存，请先保存或按“新进货”清空。", 0)
  return
end
EnterAmendment(ws.CommandButton1, RunQuery("进货", "B", "X"))
)lua";

// Clears B:X from row 8 down with events off, so the clearing never reaches the change handler,
// then resets the caption, which ends amendment.
const char* const kPurchaseNewText = R"lua(
-- Runs when 新进货 (CommandButton3 of 进货) is pressed: empties the lines, leaves
-- amendment and proposes the next batch number.
local ws = Sheet("进货")
WithoutEvents(function()
  ClearContents(ws.Range("B8:X65536"))
  ws.Range("V8").Value = NextBatch()
end)
ws.CommandButton1.Caption = SAVE
)lua";

const char* const kExpiryCheckText = R"lua(
-- Runs when 到期检查 (CommandButton4 of 进货) is pressed: notes stock-outs and products about to expire.
dy3.bzqbj(Pth)
)lua";

// The loaded count is passed only while the save button reads 保存修改; outside amendment hybh gets 0,
// so every row counts as new.
const char* const kMembersChangeText = R"lua(
-- Runs when cells of 会员 change (Target, dz): numbers new rows, proposes card
-- numbers and refuses duplicates; loaded rows count as amendments.
local ws = Sheet("会员")
CheckPastedNumbers("会员")
local loaded = 0
if ws.CommandButton2.Caption == AMEND then loaded = LoadedRows(ws, "A") end
EventsOnAfter(function() dy3.hybh(dz, Pth, loaded) end)
)lua";

// The workbook is saved before hy_ACCESS because the import reads the file, with row 7 of B:F as
// its header. Rows up to the last filled B row are imported, then A8:F is cleared.
const char* const kMembersSaveText = R"lua(
-- Runs when 保存 / 保存修改 (CommandButton2 of 会员) is pressed: new members are
-- imported from B7:F of the saved workbook; loaded members are written back.
local ws = Sheet("会员")
if ws.CommandButton2.Caption == AMEND then
  dy3.HYxgsj(Pth, LoadedRows(ws, "A"))
  Application.MsgBox("会员修改已保存。", 0)
  return
end
local last = LastRow(ws, "B")
if last < 8 then return end
SaveWorkbook()
dy3.hy_ACCESS("INSERT INTO 会员资料 SELECT * FROM " .. WorkbookSource("会员", "B7:F" .. last), Pth, last)
WithoutEvents(function() ClearContents(ws.Range("A8:F" .. last)) end)
Application.MsgBox("已保存" .. (last - 7) .. "个会员。", 0)
)lua";

// CheckPastedNumbers runs before the operator handler, and EventsOnAfter switches events back on
// even when CZsheet_Change raises.
const char* const kOperatorsChangeText = R"lua(
-- Runs when cells of 操作 change (Target, dz): numbers new operators and refuses codes in use.
CheckPastedNumbers("操作")
EventsOnAfter(function() dy3.CZsheet_Change(dz, Pth) end)
)lua";

// A true result from cz_ACCESS means the store refused the rows, so the file is saved again
// without column C's passwords while they stay on screen. On success the rows are cleared and the
// file is saved a second time, so the copy on disk that held the typed passwords for the import no
// longer holds them.
const char* const kOperatorsSaveText = R"lua(
-- Runs when 保存 / 保存修改 (CommandButton2 of 操作) is pressed: new operators are
-- imported from B7:J of the saved workbook; loaded operators are written back.
-- Typed passwords leave the sheet once the store holds them (hashed).
local ws = Sheet("操作")
if ws.CommandButton2.Caption == AMEND then
  dy3.CZxgsj(Pth, LoadedRows(ws, "A"))
  WithoutEvents(function() ClearContents(ws.Range("C8:C65536")) end)
  Application.MsgBox("操作员修改已保存。", 0)
  return
end
local last = LastRow(ws, "B")
if last < 8 then return end
SaveWorkbook()
if (dy3.cz_ACCESS(Pth, last)) then
  SaveWithoutPasswords(ws, last)
  return
end
WithoutEvents(function() ClearContents(ws.Range("A8:K" .. last)) end)
SaveWorkbook()
Application.MsgBox("已保存" .. (last - 7) .. "个操作员。", 0)
)lua";

// The found count is taken before column C is cleared, so emptying the passwords cannot change
// whether amendment starts.
const char* const kOperatorsQueryText = R"lua(
-- Runs when 查询 (CommandButton1 of 操作) is pressed: saved operators matching the
-- red criteria are loaded for amendment, without their passwords (the store
-- keeps only their hashes; a password typed in C replaces the stored one).
local ws = Sheet("操作")
local found = RunQuery("操作", "A", "K")
WithoutEvents(function() ClearContents(ws.Range("C8:C65536")) end)
EnterAmendment(ws.CommandButton2, found)
)lua";

// B5:E is cleared first, so a shorter product list leaves no stale rows below it.
const char* const kCodeListText = R"lua(
-- Runs when 刷新 (CommandButton1 of 编码) is pressed: lists every product with its last price from B5 down.
local ws = Sheet("编码")
WithoutEvents(function() ClearContents(ws.Range("B5:E65536")) end)
dy3.Qmb("select 编码, 名称, 单位, [出价/元] from 进货最后出价 order by 编码", Pth)
)lua";

// The button that empties a table of the store: the name typed into the
// maintenance cell, one of the tables offered, emptied only after the user
// says yes to a question that names it; the store is asked afterwards
// whether the table is empty, since qksjk itself reports nothing.
std::string emptyTableText() {
  namespace m = ::till::layout::maintenance;
  // Example for offered tables A, B and C: offered becomes "A", "B", "C" for a Lua table literal,
  // and listed becomes A、B或C for the prompt. With a single table, listed is just its name.
  std::string offered, listed;
  for (std::size_t i = 0; i < m::kTablesOffered.size(); ++i) {
    offered += std::string(i ? ", " : "") + "\"" + m::kTablesOffered[i] + "\"";
    listed += std::string(i == 0 ? "" : i + 1 == m::kTablesOffered.size() ? "或" : "、") + m::kTablesOffered[i];
  }
  // kTableToEmpty is a cell address on the codes sheet, used both to read the name and in the
  // prompt. Only a name equal to an offered entry reaches qksjk and the count query, and the
  // question defaults to No.
  return std::string(R"lua(
-- Runs when 清空 (CommandButton2 of 编码) is pressed: empties the table named in )lua") +
         m::kTableToEmpty + R"lua( after the user confirms.
local name = Sheet("编码").Range(")lua" + m::kTableToEmpty + R"lua(").Value
local known = false
for _, table in ipairs({)lua" + offered + R"lua(}) do
  if name == table then known = true end
end
if not known then
  Application.MsgBox("请在)lua" + m::kTableToEmpty + "填写要清空的数据表：" + listed + R"lua(。", 0)
  return
end
local answer = (Application.MsgBox("确定要清空数据表“" .. name .. "”的全部记录吗？清空后不能恢复。", YES_NO_SECOND_DEFAULT))
if answer ~= YES then return end
dy3.qksjk(name, Pth)
local cnn = (dy3.AP(Pth))
local left = (cnn.Execute("select count(*) from " .. name)).Fields(0).Value
cnn.Close()
if left == 0 then
  Application.MsgBox("数据表“" .. name .. "”已清空。", 0)
else
  Application.MsgBox("数据表“" .. name .. "”没有清空，还有" .. math.floor(left) .. "条记录。", 0)
end
)lua";
}

// Returns ToggleMark's result to the host: true only for a cell in row 3 or 4, so double-clicks
// elsewhere keep their usual effect.
const char* const kToggleMarkText = R"lua(
-- Runs when a cell of a query page is double-clicked (Target): marks or unmarks a criteria cell.
return ToggleMark(Target)
)lua";

// The query button of a view-only page.
std::string viewQueryText(const char* sheet, const char* firstColumn, const char* lastColumn) {
  // The generated chunk discards RunQuery's count, since a view-only page has no amendment to
  // enter.
  return std::string("\n-- Runs when 查询 (CommandButton1 of ") + sheet +
         ") is pressed: the records matching the red criteria replace the page's records.\nRunQuery(\"" + sheet +
         "\", \"" + firstColumn + "\", \"" + lastColumn + "\")\n";
}

// The query button of an entry sheet whose save button is CommandButton2.
std::string entryQueryText(const char* sheet, const char* firstColumn, const char* lastColumn) {
  // Through EnterAmendment, the found count decides whether CommandButton2 switches to 保存修改.
  return std::string("\n-- Runs when 查询 (CommandButton1 of ") + sheet +
         ") is pressed: saved rows matching the red criteria are loaded for amendment.\nlocal ws = Sheet(\"" + sheet +
         "\")\nEnterAmendment(ws.CommandButton2, RunQuery(\"" + sheet + "\", \"" + firstColumn + "\", \"" +
         lastColumn + "\"))\n";
}

// The "new rows" button of an entry sheet: empties its rows and leaves amendment.
std::string entryNewText(const char* sheet, const char* lastColumn) {
  // Clears columns A to lastColumn from row 8 with events off, then resets the save caption,
  // ending any amendment.
  return std::string("\n-- Runs when CommandButton3 of ") + sheet +
         " is pressed: empties the rows for new entries and leaves amendment.\nlocal ws = Sheet(\"" + sheet +
         "\")\nWithoutEvents(function() ClearContents(ws.Range(\"A8:" + lastColumn +
         "65536\")) end)\nws.CommandButton2.Caption = SAVE\n";
}

// An event macro's text as stored: its work runs under Guarded (Common).
std::string guarded(const std::string& work) { return "return Guarded(function()\n" + work + "\nend)\n"; }

// Common is listed first, and storeMacros writes the macros in this order.
std::vector<Macro> makeMacros() {
  using namespace macro;
  std::vector<Macro> all = {
      {kCommon, kCommonText},
      {kWorkbookOpen, kWorkbookOpenText},
      {kWorkbookBeforeClose, kWorkbookBeforeCloseText},
      {kLogin, kLoginText},
      {kChangeOperator, kChangeOperatorText},
      {clickMacro(sn::kSales, session::kHandOverButton), kHandOverText},
      {clickMacro(sn::kSales, session::kLogoutButton), kLogoutText},
      {clickMacro(sn::kSales, session::kLoginButton), kLoginButtonText},
      {changeMacro(sn::kSales), kSalesChangeText},
      {clickMacro(sn::kSales, "CommandButton1"), kCheckoutText},
      {clickMacro(sn::kSales, "CommandButton2"), kNewSaleText},
      {clickMacro(sn::kSales, "CommandButton3"), kParkSaleText},
      {changeMacro(sn::kPurchase), kPurchaseChangeText},
      {clickMacro(sn::kPurchase, "CommandButton1"), kPurchaseSaveText},
      {clickMacro(sn::kPurchase, "CommandButton2"), kPurchaseQueryText},
      {clickMacro(sn::kPurchase, "CommandButton3"), kPurchaseNewText},
      {clickMacro(sn::kPurchase, "CommandButton4"), kExpiryCheckText},
      {clickMacro(sn::kOutgoing, "CommandButton1"), viewQueryText(sn::kOutgoing, "A", "T")},
      {clickMacro(sn::kDayEnd, "CommandButton1"), viewQueryText(sn::kDayEnd, "K", "Q")},
      {changeMacro(sn::kMembers), kMembersChangeText},
      {clickMacro(sn::kMembers, "CommandButton1"), entryQueryText(sn::kMembers, "A", "F")},
      {clickMacro(sn::kMembers, "CommandButton2"), kMembersSaveText},
      {clickMacro(sn::kMembers, "CommandButton3"), entryNewText(sn::kMembers, "F")},
      {clickMacro(sn::kPoints, "CommandButton1"), viewQueryText(sn::kPoints, "A", "F")},
      {changeMacro(sn::kOperators), kOperatorsChangeText},
      {clickMacro(sn::kOperators, "CommandButton1"), kOperatorsQueryText},
      {clickMacro(sn::kOperators, "CommandButton2"), kOperatorsSaveText},
      {clickMacro(sn::kOperators, "CommandButton3"), entryNewText(sn::kOperators, "K")},
      {clickMacro(sn::kQuery, "CommandButton1"), viewQueryText(sn::kQuery, "A", "M")},
      {clickMacro(sn::kCodes, "CommandButton1"), kCodeListText},
      {clickMacro(sn::kCodes, "CommandButton2"), emptyTableText()},
  };
  // Every query page gets the same double-click macro; 销售 and 编码 get none, so double-clicks there
  // run nothing.
  for (const char* page : {sn::kPurchase, sn::kOutgoing, sn::kDayEnd, sn::kMembers, sn::kPoints, sn::kOperators,
                           sn::kQuery})
    all.push_back({doubleClickMacro(page), kToggleMarkText});
  // Common stays unwrapped because it defines Guarded itself, which must exist before any wrapped
  // macro runs. Wrapping puts each text inside a function body, so its locals belong to that
  // function and its return value reaches the host through Guarded.
  for (Macro& m : all)
    if (m.name != kCommon) m.text = guarded(m.text);
  return all;
}

}  // namespace

// Built once on the first call; every later call returns the same list.
const std::vector<Macro>& macros() {
  static const std::vector<Macro> all = makeMacros();
  return all;
}

void storeMacros(sheet::Workbook& book) {
  // setMacro is called in list order, so Common is stored first.
  for (const auto& m : macros()) book.setMacro(m.name, m.text);
}

}  // namespace till::workbook
