-- One till of a load on a shared store: rings up RECEIPTS sales of 1 to 10
-- lines of random products, as the workbook's macros drive the till (each
-- typed cell passed to xsbh, checkout through cs), and says what became of
-- each sale, one line per checkout:
--   stored NUMBER LINES   the till reported the sale stored under NUMBER
--                         (followed by "shown SHOWN" when the sheet had shown
--                         another number, which another till took first)
--   failed SHOWN ERROR    cs failed with an automation error (nothing stored)
-- and at the end "done STORED FAILED SECONDS".
--   tillscript scripts/till_load.lua SHOP/Dava TILL RECEIPTS [SEED] [CODES...]
-- TILL names the till's operator (G8) and so its records; the codes are the
-- products sold (by default those of the demo shop).
local pth, till_name, receipts, seed = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4] or "1")
if not (pth and till_name and receipts) then
  io.stderr:write("usage: tillscript till_load.lua SHOP/Dava TILL RECEIPTS [SEED] [CODES...]\n")
  os.exit(2)
end
local codes = {}
for i = 5, #arg do codes[#codes + 1] = arg[i] end
if #codes == 0 then
  codes = {"6901234000011", "6901234000028", "6901234000035", "6901234000042", "6901234000059",
           "6901234000066", "6901234000073"}
end
local kMaxLines, kMaxQuantity, kCash = 10, 3, 1000000

local app = GetObject("", "Excel.Application")
local book = app.Workbooks.Open{Filename = pth .. "/ZOrevaziz.xls", Password = Settings.Value("workbook_password")}
local sales = book.Worksheets("销售")
local till = CreateObject("tillkit.dy3")

-- The number a checkout went under when another till had taken the one shown.
local taken_over
OnMsgBox(function(text, buttons, title)
  taken_over = tonumber(string.match(text, "本单已存为单号(%d+)"))
  if not taken_over then print("message " .. text) end
  return 1
end)

till.zucl(pth)
sales.Range("G8").Value = till_name
till.qk(pth)

local function typed(address, value)
  sales.Range(address).Value = value
  till.xsbh(sales.Range(address).Address(), pth)
end

math.randomseed(seed)
local stored, failed = 0, 0
local started = os.clock()
local wall = os.time()
for _ = 1, receipts do
  local lines = math.random(1, kMaxLines)
  for row = 12, 11 + lines do
    typed("C" .. row, codes[math.random(1, #codes)])
    local quantity = math.random(1, kMaxQuantity)
    -- A line refused for want of stock is emptied: no quantity for it then.
    if quantity ~= 1 and sales.Range("C" .. row).Value then typed("G" .. row, quantity) end
  end
  typed("F9", kCash)
  local shown = sales.Range("H10").Value
  taken_over = nil
  local ok, err = pcall(till.cs, pth)
  if ok then
    stored = stored + 1
    print(string.format("stored %d %d", taken_over or shown, lines) ..
          (taken_over and string.format(" shown %d", shown) or ""))
  else
    failed = failed + 1
    print(string.format("failed %d %s", shown, tostring(err):gsub("\n", " ")))
    -- A member that fails between A_Open and A_Close leaves the shared
    -- connection open; the next sale starts on a fresh sheet.
    pcall(till.A_Close)
    till.qk(pth)
  end
end
print(string.format("done %d %d %.1f", stored, failed, os.time() - wall))
