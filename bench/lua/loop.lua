-- A counting loop of 20 million iterations, as bench/mudlib/w/loop.c.
local n = arg[1] == "short" and 200000 or 20000000
local sum = 0
for i = 0, n - 1 do sum = sum + i % 7 end
print("result loop " .. sum)
