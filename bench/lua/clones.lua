-- Creating and dropping 200,000 objects with a create method, as
-- bench/mudlib/w/clones.c; the collector reclaims them.
local n = arg[1] == "short" and 2000 or 200000
local Thing = {}
Thing.__index = Thing
function Thing:create() self.value = 1 end
local made = 0
for _ = 1, n do
  local ob = setmetatable({}, Thing)
  ob:create()
  if ob then made = made + 1 end
end
print("result clones " .. made)
