-- Closes the till running on a shop: its workbook is saved and the process ends.
--   tillscript quit.lua SHOP/Dava
local ok, book = pcall(GetObject, arg[1] .. "/ZOrevaziz.xls")
if not ok then
  print("no till is running on " .. arg[1])
  return
end
book.Application.Quit()
print("the till on " .. arg[1] .. " is closed")
