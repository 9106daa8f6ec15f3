-- 5 million calls by name to a two-argument function of another module
-- table, as bench/mudlib/w/call_other.c.
local n = arg[1] == "short" and 50000 or 5000000
local target = { add = function(a, b) return a + b end }
local sum = 0
for i = 0, n - 1 do sum = target.add(sum, i & 7) end
print("result call_other " .. sum)
