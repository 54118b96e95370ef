-- Checks out receipts one after another until it is killed. After each
-- checkout returns, it appends "receipt lines" to LOG and flushes it, so the
-- log names only receipts the till reported stored. A receipt's number of
-- lines follows from its number (1 + receipt % 4), so that a check can tell
-- a whole receipt from a partial one without the log.
--   tillscript checkout_loop.lua SHOP/Dava LOG
local pth, logPath = arg[1], arg[2]
local app = GetObject("", "Excel.Application")
local book = app.Workbooks.Open{Filename = pth .. "/ZOrevaziz.xls", Password = Settings.Value("workbook_password")}
local sales = book.Worksheets("销售")
local till = CreateObject("tillkit.dy3")
OnMsgBox(function() return 1 end)

local codes = {"6901234000011", "6901234000028", "6901234000042", "6901234000059"}
local firstLine = 12
local cash = 10000

local function typed(address, value)
  sales.Range(address).Value = value
  till.xsbh(sales.Range(address).Address(), pth)
end

local function linesOf(receipt) return 1 + receipt % 4 end

local function isBlank(value) return value == nil or tostring(value) == "" end

local log = assert(io.open(logPath, "a"))
-- The shop's setting that allows selling beyond the stock: the loop outlasts any stock.
sales.Range("K10").Value = "是"
till.zucl(pth)
till.qk(pth)
while true do
  local receipt = sales.Range("H10").Value
  local lines = linesOf(receipt)
  for i = 1, lines do typed("C" .. (firstLine + i - 1), codes[i]) end
  local rung = 0
  while not isBlank(sales.Range("C" .. (firstLine + rung)).Value) do rung = rung + 1 end
  if rung ~= lines then error(string.format("receipt %d: %d lines rung up instead of %d", receipt, rung, lines)) end
  typed("F9", cash)
  till.cs(pth)
  log:write(string.format("%d %d\n", receipt, lines))
  log:flush()
end
