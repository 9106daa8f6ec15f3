-- The room description of bench/mudlib/w/sprintf.c with string.format and
-- a word wrapper written for the benchmark, 100,000 times.
local n = arg[1] == "short" and 1000 or 100000
local LONG = "You stand in the middle of a busy market square. Merchants shout their prices " ..
  "over the noise of the crowd, and the smell of fresh bread drifts from a bakery to the north. " ..
  "An old fountain, its basin green with moss, stands at the centre of the square."
local WIDTH = 76

-- Words joined into lines of at most width characters: the text with each
-- blank that ends a line replaced by a newline.
local function wrap(text, width)
  local parts, line_length = {}, 0
  for word in text:gmatch("%S+") do
    if line_length == 0 then
      line_length = #word
    elseif line_length + 1 + #word <= width then
      parts[#parts + 1] = " "
      line_length = line_length + 1 + #word
    else
      parts[#parts + 1] = "\n"
      line_length = #word
    end
    parts[#parts + 1] = word
  end
  return table.concat(parts)
end

local exits = { "north", "south", "east", "west" }
local items = { "a wooden crate", "a rusty lantern", "a town guard", "a stray dog" }
local total = 0
for i = 0, n - 1 do
  local fields = {}
  for k = 1, #items do fields[k] = string.format("%-20s", items[k]) end
  local text = string.format("%s [%s %d]\n%s\n    There are %d obvious exits: %s.\n%s\n",
    "Market Square", "town", i, wrap(LONG, WIDTH), #exits, table.concat(exits, ", "), table.concat(fields))
  total = total + #text
end
print("result sprintf " .. total)
