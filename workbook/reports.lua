-- The shop's reports: every record of the report pages pulled from the store,
-- as the pages' 查询 buttons do with 全部 over * marked, and shown here.
--   tillscript reports.lua SHOP/Dava [ROWS]
-- The workbook is saved, so the pages hold the records when it is opened.
local pth = arg[1]
local shown = tonumber(arg[2] or "5")
local app = GetObject("", "Excel.Application")
local password = Settings.Value("workbook_password")
local book = app.Workbooks.Open{Filename = pth .. "/ZOrevaziz.xls", Password = password}
local till = CreateObject("tillkit.dy3")

OnMsgBox(function(text, buttons, title)
  print("  [message] " .. text)
  return 1
end)

-- A cell's value as the page shows it: whole numbers without decimals.
local function shownAs(v)
  if v == nil then return "" end
  if math.type(v) == "float" and v == math.floor(v) and math.abs(v) < 1e15 then return string.format("%d", v) end
  return tostring(v)
end

-- page, its first and last column, and the report it is
local pages = {
  {"出货", "A", "T", "sale lines"},
  {"汇总", "A", "M", "sales by product"},
  {"日结", "K", "Q", "takings of each login period"},
  {"积分", "A", "F", "member purchases and points"},
  {"进货", "B", "X", "purchase lines"},
}
for _, page in ipairs(pages) do
  local name, first, last, what = page[1], page[2], page[3], page[4]
  local ws = book.Worksheets(name)
  app.EnableEvents = false
  ws.Range(first .. "8:" .. last .. "65536").ClearContents()
  ws.Range(first .. "3").Value = "全部"
  ws.Range(first .. "4").Value = "*"
  ws.Range(first .. "3").Interior.ColorIndex = 3
  app.EnableEvents = true
  local found = (till.JLsql(pth, name))
  print(string.format("%s (%s): %d records", name, what, found))
  local titles = {}
  for c = ws.Range(first .. "7").Column, ws.Range(last .. "7").Column do
    titles[#titles + 1] = tostring(ws.Cells(7, c).Value)
  end
  print("  " .. table.concat(titles, " | "))
  for r = 8, 7 + math.min(found, shown) do
    local values = {}
    for c = ws.Range(first .. "7").Column, ws.Range(last .. "7").Column do
      values[#values + 1] = shownAs(ws.Cells(r, c).Value)
    end
    print("  " .. table.concat(values, " | "))
  end
end
book.Save()
