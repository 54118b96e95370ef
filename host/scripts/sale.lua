-- A sale rung up in the running till from another process, as a cashier
-- would type it: the till's own macros complete each line and the checkout
-- button stores the receipt.
--   tillscript sale.lua SHOP/Dava
local pth = arg[1]
local book = GetObject(pth .. "/ZOrevaziz.xls")   -- the till process holding the workbook
local till = book.Application
local sales = book.Worksheets("销售")
print(string.format("till \"%s\", receipt %d", till.Caption, sales.Range("H10").Value))

local lines = {{"6901234000011", 2}, {"6901234000042", 1}, {"6901234000073", 1}}
for i, line in ipairs(lines) do
  local row = 11 + i
  sales.Range("C" .. row).Value = line[1]                       -- 销售_Change runs xsbh
  if line[2] ~= 1 then sales.Range("G" .. row).Value = line[2] end
  print(string.format("  %s  %s  %s x %s = %s", sales.Range("C" .. row).Value, sales.Range("D" .. row).Value,
    sales.Range("F" .. row).Value, sales.Range("G" .. row).Value, sales.Range("H" .. row).Value))
end
print("amount due " .. tostring(sales.Range("D9").Value))
sales.Range("F9").Value = 60
print("cash 60, change " .. tostring(sales.Range("H9").Value))
till.Run("销售_CommandButton1_Click")                           -- 结账
print(string.format("checked out; next receipt %d", sales.Range("H10").Value))
