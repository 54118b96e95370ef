-- A scripted look at the till: creates the business class the way the
-- workbook's macros do and calls its start-up member.
local pth = arg[1]
local till = CreateObject("tillkit.dy3")
print("created tillkit.dy3 for the shop folder " .. pth)
local ok, err = pcall(function() return till.zucl(pth) end)
if ok then
  print("start-up done")
else
  print("start-up: " .. tostring(err.number) .. " " .. tostring(err.description))
end
