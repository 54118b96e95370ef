-- After a kill: opens the store and compares it with the checkout log.
-- Prints "receipts N logged L lost X half H": the receipts in the store, the
-- ones the log names, logged receipts missing or not whole, and stored
-- receipts that are partial (lines missing, or no figures on their last line).
--   tillscript check_store.lua SHOP/Dava LOG
local pth, logPath = arg[1], arg[2]
local till = CreateObject("tillkit.dy3")
OnMsgBox(function() return 1 end)

local function linesOf(receipt) return 1 + receipt % 4 end

local stored = {}  -- receipt -> {lines = n, figures = last line's total is there}
local cnn = till.AP(pth)
local rs = cnn.Execute("SELECT 单号, 合计 FROM 出货 ORDER BY 单号, 序号")
while not rs.EOF do
  local receipt = rs.Fields(0).Value
  local entry = stored[receipt] or {lines = 0}
  entry.lines = entry.lines + 1
  entry.figures = tostring(rs.Fields(1).Value) ~= "Null"
  stored[receipt] = entry
  rs.MoveNext()
end
cnn.Close()

local receipts, half = 0, 0
for receipt, entry in pairs(stored) do
  receipts = receipts + 1
  if entry.lines ~= linesOf(receipt) or not entry.figures then
    half = half + 1
    print(string.format("partial receipt %d: %d lines, figures %s", receipt, entry.lines, tostring(entry.figures)))
  end
end

local logged, lost = 0, 0
for line in io.lines(logPath) do
  local receipt, lines = line:match("^(%d+) (%d+)$")
  if receipt then
    receipt, lines = tonumber(receipt), tonumber(lines)
    logged = logged + 1
    local entry = stored[receipt]
    if not entry or entry.lines ~= lines then
      lost = lost + 1
      print(string.format("lost receipt %d: %s of %d lines stored", receipt, entry and entry.lines or 0, lines))
    end
  end
end
print(string.format("receipts %d logged %d lost %d half %d", receipts, logged, lost, half))
