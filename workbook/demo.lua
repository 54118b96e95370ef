-- A scripted sale on a demo shop, as the till's screen would drive it:
-- the workbook opens, the business class starts up, an operator logs in,
-- three products are rung up, the cashier takes the cash and checks out, the
-- stored receipt is read back from the store and the operator logs out.
--   tillscript demo.lua SHOP/Dava
-- The login is taken from TILL_LOGIN_CODE and TILL_LOGIN_PASSWORD, or asked
-- for on the terminal (the password without echo).
local pth = arg[1]
local app = GetObject("", "Excel.Application")
local password = Settings.Value("workbook_password")
local book = app.Workbooks.Open{Filename = pth .. "/ZOrevaziz.xls", Password = password}
local sales = book.Worksheets("销售")
local till = CreateObject("tillkit.dy3")

OnMsgBox(function(text, buttons, title)
  print("  [message] " .. text)
  return 1
end)

till.zucl(pth)
till.qk(pth)

local function ask(prompt, secret)
  io.stderr:write(prompt)
  if secret then os.execute("stty -echo 2>/dev/null") end
  local line = io.read("l")
  if secret then os.execute("stty echo 2>/dev/null"); io.stderr:write("\n") end
  return line
end
local code, password = os.getenv("TILL_LOGIN_CODE"), os.getenv("TILL_LOGIN_PASSWORD")
if not (code and password) and os.execute("test -t 0") then
  code, password = ask("operator code: "), ask("password: ", true)
end
if not (code and password) or (till.czydl(code, password, pth)) ~= 1 then
  print("no operator logged in: give TILL_LOGIN_CODE and TILL_LOGIN_PASSWORD, or log in on a terminal")
  os.exit(1)
end
password = nil
sales.Range("G8").Value = code
sales.Range("V1").Value = code
print("logged in: " .. code)
local receipt = sales.Range("H10").Value
print(string.format("receipt %d, %s", receipt, tostring(sales.Range("C10").Value)))

-- What the sheet's Change event does with each edit: pass the address on.
local function typed(address, value)
  sales.Range(address).Value = value
  till.xsbh(sales.Range(address).Address(), pth)
end

local lines = {{"6901234000011", 2}, {"6901234000042", 1}, {"6901234000073", 1}}
for i, line in ipairs(lines) do
  local row = 11 + i
  typed("C" .. row, line[1])
  if line[2] ~= 1 then typed("G" .. row, line[2]) end
  print(string.format("  %s  %s  %s x %s = %s   (stock left %s)", sales.Range("C" .. row).Value,
    sales.Range("D" .. row).Value, sales.Range("F" .. row).Value, sales.Range("G" .. row).Value,
    sales.Range("H" .. row).Value, sales.Range("K" .. row).Value))
end
print("amount due " .. tostring(sales.Range("D9").Value))
typed("F9", 60)
print("cash 60, change " .. tostring(sales.Range("H9").Value))
till.cs(pth)
print(string.format("checked out; next receipt %d", sales.Range("H10").Value))

local cnn = till.AP(pth)
local rs = cnn.Execute("SELECT 序号, 编码, 名称, 数量, 金额, 单号, 操作员 FROM 出货 WHERE 单号 = " .. receipt .. " ORDER BY 序号")
print(string.format("stored receipt %d:", receipt))
while not rs.EOF do
  local function f(i) return tostring(rs.Fields(i).Value) end
  print("  " .. table.concat({f(0), f(1), f(2), f(3), f(4), f(6)}, "  "))
  rs.MoveNext()
end
cnn.Close()

-- A delivery recorded on the purchase book 进货: each typed cell goes to the
-- sheet's change handler (which leaves change events off, as the sheet's
-- macro switches them on again), the book is tidied and checked, and its
-- lines are stored as the save button's macro stores them: through the
-- working block AF:AY of the saved workbook, in one statement.
local purchases = book.Worksheets("进货")
local function received(address, value)
  purchases.Range(address).Value = value
  till.JKWsheet_C((purchases.Range(address).Address()), pth)
  app.EnableEvents = true
end
print("purchase book:")
received("C8", "6901234000042")   -- known: completed from its last purchase, pack figures included
received("M8", 2)                 -- two boxes
received("C9", "6901234000165")   -- new: typed in full
received("D9", "白象方便面")
received("E9", "袋")
received("F9", 2.2)
received("G9", 20)
if till.zl(pth, 0) then
  print("  the purchase book did not pass its checks")
  return
end
local last = 7
while purchases.Cells(last + 1, 3).Value ~= nil do last = last + 1 end
for r = 8, last do
  local target = 32                     -- AF: the fields of 进货 in order, without the amount H
  for c = 3, 23 do
    if c ~= 8 then
      purchases.Cells(r, target).Value = purchases.Cells(r, c).Value
      target = target + 1
    end
  end
end
book.Save()
local store = till.AP(pth)
store.Execute("INSERT INTO 进货 SELECT * FROM [Excel 8.0;Database=" .. pth .. "\\ZOrevaziz.xls;HDR=YES].[进货$AF7:AY" .. last .. "]")
local batch = purchases.Range("V8").Value
local rows = store.Execute("SELECT p.编码, p.名称, p.数量, p.进价, p.[出价/元], s.库存 FROM 进货 AS p, 数量库存 AS s " ..
  "WHERE s.编码 = p.编码 AND p.批号 = " .. batch .. " ORDER BY p.序号")
print(string.format("stored purchase batch %d (code, name, quantity, unit cost, price, stock now):", batch))
while not rows.EOF do
  local function f(i) return tostring(rows.Fields(i).Value) end
  print("  " .. table.concat({f(0), f(1), f(2), f(3), f(4), f(5)}, "  "))
  rows.MoveNext()
end
store.Close()

till.tcdj(pth)
print("logged out: " .. code)
