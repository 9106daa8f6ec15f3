-- String keys inserted and looked up 20 times, as bench/mudlib/w/string_mapping.c.
local n = arg[1] == "short" and 600 or 60000
local ROUNDS = 20
local keys, m, size, sum = {}, {}, 0, 0
for i = 0, n - 1 do keys[i + 1] = "key" .. i end
for i = 1, n do
  if m[keys[i]] == nil then size = size + 1 end
  m[keys[i]] = i - 1
end
for _ = 1, ROUNDS do
  for i = 1, n do sum = sum + (m[keys[i]] & 7) end
end
print("result string_mapping " .. (sum + size))
