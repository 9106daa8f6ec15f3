-- The player of bench/mudlib/obj/player.c saved in the same text format
-- (a serialiser and a reader written for the benchmark), written to a
-- temporary file renamed into place, read back and decoded, 300 times.
local n = arg[1] == "short" and 5 or 300
local FILE, TEMP = "save/player.o", "save/player.o.tmp"

local ARRAY, MAPPING = {}, {}
local function arr(t) return setmetatable(t, ARRAY) end
local function map(t) return setmetatable(t, MAPPING) end

local ESCAPES = { ["\\"] = "\\\\", ['"'] = '\\"', ["\r"] = "\\\r", ["\n"] = "\r" }

local function encode(v, out)
  local t = type(v)
  if t == "number" then
    if math.type(v) == "integer" then out[#out + 1] = tostring(v)
    else out[#out + 1] = string.format("%#g", v) end
  elseif t == "string" then
    out[#out + 1] = '"' .. (v:gsub('[\\"\r\n]', ESCAPES)) .. '"'
  elseif getmetatable(v) == ARRAY then
    out[#out + 1] = "({"
    for i = 1, #v do encode(v[i], out); out[#out + 1] = "," end
    out[#out + 1] = "})"
  else
    out[#out + 1] = "(["
    for k, x in pairs(v) do encode(k, out); out[#out + 1] = ":"; encode(x, out); out[#out + 1] = "," end
    out[#out + 1] = "])"
  end
end

local decode
function decode(s, i)
  local c = s:sub(i, i)
  if c == '"' then
    local parts, j = {}, i + 1
    while true do
      local k = s:find('[\\"\r]', j)
      parts[#parts + 1] = s:sub(j, k - 1)
      local ch = s:sub(k, k)
      if ch == '"' then return table.concat(parts), k + 1 end
      if ch == "\\" then parts[#parts + 1] = s:sub(k + 1, k + 1); j = k + 2
      else parts[#parts + 1] = "\n"; j = k + 1 end
    end
  elseif c == "(" then
    local open = s:sub(i + 1, i + 1)
    i = i + 2
    if open == "{" then
      local a = arr({})
      while s:sub(i, i) ~= "}" do
        local v
        v, i = decode(s, i)
        a[#a + 1] = v
        i = i + 1
      end
      return a, i + 2
    end
    local m = map({})
    while s:sub(i, i) ~= "]" do
      local k, v
      k, i = decode(s, i + 0)
      v, i = decode(s, i + 1)
      m[k] = v
      i = i + 1
    end
    return m, i + 2
  end
  local text = s:match("^-?%d+%.?%d*e?[-+]?%d*", i)
  if text:find("[.e]") then return tonumber(text) + 0.0, i + #text end
  return math.tointeger(tonumber(text)), i + #text
end

-- The player's variables in save order.
local function new_player()
  local p = {}
  local function var(name, value) p[#p + 1] = { name, value } end
  for _, v in ipairs({ { "level", 42 }, { "hp", 380 }, { "max_hp", 400 }, { "sp", 120 }, { "max_sp", 250 },
      { "experience", 1234567 }, { "gold", 98765 }, { "age", 864000 }, { "kills", 2718 }, { "deaths", 31 } }) do
    var(v[1], v[2])
  end
  var("name", "aldric"); var("cap_name", "Aldric"); var("title", 'the Wandering "Sage" of the North')
  var("race", "half-elf"); var("guild", "mages"); var("email", "aldric@example.org")
  var("password", "$6$salt$0123456789abcdef"); var("start_room", "/d/town/square"); var("last_site", "192.0.2.17")
  var("description", "A tall figure in a weathered grey cloak.\nHis eyes are sharp, and\\his staff hums softly.\n")
  var("weight", 72.5); var("height", 1.875); var("speed", 1.25); var("luck", 0.5); var("regen", 3.75)
  local inventory = arr({})
  for i = 0, 11 do
    inventory[#inventory + 1] = map({ file = "/obj/item" .. i, count = i + 1, props = arr({ "worn", i * 7, 0.25 }) })
  end
  var("inventory", inventory)
  var("aliases", arr({ "l", "look", "i", "inventory", "n", "north", "s", "south", "k", "kill" }))
  var("channels", arr({ "chat", "newbie", "mages", "auction" }))
  var("friends", arr({ "brenna", "corwin", "dagny", "eldon", "fiora" }))
  var("enemies", arr({ "grendel" }))
  local history = arr({})
  for i = 0, 9 do history[#history + 1] = arr({ 1700000000 + i * 3600, "login from site " .. i }) end
  var("history", history)
  var("titles", arr({ "the Novice", "the Apprentice", "the Adept" }))
  var("spells", arr({ "fireball", "shield", "blink", "identify", "light" }))
  var("pets", arr({ map({ name = "whisker", kind = "cat", level = 3 }) }))
  var("flags", arr({ 1, 0, 1, 1, 0, 0, 1, 0 }))
  local skills = map({})
  for i = 0, 29 do skills["skill" .. i] = i * 3 + 1 end
  var("skills", skills)
  var("stats", map({ str = 14, dex = 17, con = 12, int = 19, wis = 15, cha = 11 }))
  local quests = map({})
  for i = 0, 7 do quests["quest" .. i] = map({ done = i % 2, stage = i, notes = arr({ "step", i }) }) end
  var("quests", quests)
  var("properties", map({ invisible = 0, brief = 1, wimpy = 20, prompt = "> " }))
  var("equipment", map({ head = "/obj/hat", body = "/obj/robe", hand = "/obj/staff" }))
  var("bank", map({ gold = 50000, items = arr({ "/obj/gem", "/obj/ring" }) }))
  var("mail", map({ unread = 2, box = arr({ map({ from = "brenna", subject = "Hello\nthere" }) }) }))
  var("options", map({ colour = 1, width = 80, height = 24, terminal = "xterm" }))
  var("colours", map({ say = "cyan", tell = "yellow", shout = "red" }))
  var("timers", map({ last_save = 1700003600, idle = 12 }))
  var("ignores", map({ spammer = 1 }))
  var("notes", map({ todo = 'Find the "lost" tome', done = "Map the caves" }))
  var("reputations", map({ town = 120, forest = -15, guild = 300 }))
  var("achievements", map({ first_kill = 1690000000, explorer = 1695000000 }))
  var("cooldowns", map({ blink = 30, fireball = 12 }))
  return p
end

-- Zeros are left out, as save_object does without its flag.
local function save(p)
  local out = { "#/obj/player.c\n" }
  for _, v in ipairs(p) do
    if v[2] ~= 0 then
      out[#out + 1] = v[1] .. " "
      encode(v[2], out)
      out[#out + 1] = "\n"
    end
  end
  local f = assert(io.open(TEMP, "wb"))
  f:write(table.concat(out))
  f:close()
  assert(os.rename(TEMP, FILE))
end

local function restore()
  local f = assert(io.open(FILE, "rb"))
  local text = f:read("a")
  f:close()
  local vars = {}
  for line in text:gmatch("([^\n]*)\n") do
    if line:sub(1, 1) ~= "#" then
      local space = line:find(" ", 1, true)
      vars[line:sub(1, space - 1)] = decode(line, space + 1)
    end
  end
  return vars, #text
end

local player = new_player()
local total = 0
for i = 0, n - 1 do
  player[1][2] = i
  save(player)
  local copy, size = restore()
  local skills = 0
  for _ in pairs(copy.skills) do skills = skills + 1 end
  total = total + size + (copy.level or 0) + skills
end
print("result save_restore " .. total)
