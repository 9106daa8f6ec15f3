-- Eight sorts of 60,000 random ints, as bench/mudlib/w/sort.c.
local n = arg[1] == "short" and 600 or 60000
local ROUNDS, RANGE = 8, 1000000
local sorted = 0
for _ = 1, ROUNDS do
  local a = {}
  for i = 1, n do a[i] = math.random(0, RANGE - 1) end
  table.sort(a)
  local mid = a[n // 2 + 1]
  if a[1] <= mid and mid <= a[n] then sorted = sorted + 1 end
end
print("result sort " .. sorted)
