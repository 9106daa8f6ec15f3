-- Command splitting with string.match, as bench/mudlib/w/sscanf.c.
local n = arg[1] == "short" and 100 or 10000
local ROUNDS = 50
local cmds = {}
for i = 0, n - 1 do
  if i % 3 ~= 0 then
    cmds[#cmds + 1] = "put item" .. i .. " in box" .. (i % 13)
  else
    cmds[#cmds + 1] = "give " .. i .. " gold coins to player" .. (i % 7)
  end
end
local total = 0
for _ = 1, ROUNDS do
  for _, cmd in ipairs(cmds) do
    local a, b = string.match(cmd, "^put (.-) in (.*)$")
    if a then
      total = total + #a + #b
    else
      local count, _, who = string.match(cmd, "^give (%d+) (.-) to (.*)$")
      if count then total = total + tonumber(count) % 100 + #who end
    end
  end
end
print("result sscanf " .. total)
