-- A name check and a substring search over 10,000 names with
-- string.match, as bench/mudlib/w/regexp.c.
local n = arg[1] == "short" and 100 or 10000
local ROUNDS = 100
local syllables = { "ka", "ro", "mi", "tar", "el", "dor", "wen", "ith", "ul", "ar" }
local names = {}
for i = 0, n - 1 do
  local name = syllables[i % 10 + 1] .. syllables[(i // 10) % 10 + 1] .. syllables[(i // 100) % 10 + 1]
  if i % 17 == 0 then name = name .. i end
  if i % 29 == 0 then name = "X" .. name end
  names[#names + 1] = name
end
local total = 0
for _ = 1, ROUNDS do
  for _, name in ipairs(names) do
    if string.match(name, "^[a-z]+$") then total = total + 1 end
    if string.match(name, "ar[aeiou]") then total = total + 1 end
  end
end
print("result regexp " .. total)
