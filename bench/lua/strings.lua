-- Building 400,000 short strings, as bench/mudlib/w/strings.c.
local n = arg[1] == "short" and 4000 or 400000
local total = 0
for i = 0, n - 1 do
  local s = "item" .. i
  total = total + #s
end
print("result strings " .. total)
