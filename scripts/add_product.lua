-- Adds a product to a shop's store as one purchase line: the till sells it
-- at PRICE and counts QUANTITY in stock (a product bought again sells at its
-- last price, and its stock is the sum of its purchases less its sales).
--   tillscript scripts/add_product.lua SHOP/Dava CODE NAME UNIT PRICE QUANTITY
local pth, code, name, unit, price, quantity = arg[1], arg[2], arg[3], arg[4], tonumber(arg[5]), tonumber(arg[6])
if not (pth and code and name and unit and price and quantity) then
  io.stderr:write("usage: tillscript add_product.lua SHOP/Dava CODE NAME UNIT PRICE QUANTITY\n")
  os.exit(2)
end
-- The till's class opens the store with the shop's connection settings.
local store = CreateObject("tillkit.dy3").AP(pth)
local rs = CreateObject("ADODB.Recordset")
rs.Open("SELECT * FROM 进货", store, 1, 3)
rs.AddNew()
rs.Fields("编码").Value = code
rs.Fields("名称").Value = name
rs.Fields("单位").Value = unit
rs.Fields("出价/元").Value = price
rs.Fields("数量").Value = quantity
rs.Fields("时间").Value = CDate(os.date("%Y-%m-%d %H:%M:%S"))
rs.Update()
rs.Close()
store.Close()
print("added " .. code)
