-- Sparse int keys inserted and looked up, as bench/mudlib/w/int_mapping.c.
local short = arg[1] == "short"
local n = short and 4000 or 400000
local lookups = short and 20000 or 2000000
local KEY_STEP = 13
local m, size, sum = {}, 0, 0
for i = 0, n - 1 do
  local k = i * KEY_STEP
  if m[k] == nil then size = size + 1 end
  m[k] = i
end
for i = 0, lookups - 1 do sum = sum + (m[(i % n) * KEY_STEP] & 7) end
print("result int_mapping " .. (sum + size))
