// A player-sized object for the save_restore workload: 50 saved variables
// (numbers, texts, floats, lists and nested mappings), the same values as
// the player table of bench/lua/save_restore.lua.
int level, hp, max_hp, sp, max_sp, experience, gold, age, kills, deaths;
string name, cap_name, title, race, guild, email, password, start_room, last_site, description;
float weight, height, speed, luck, regen;
mixed *inventory, *aliases, *channels, *friends, *enemies, *history, *titles, *spells, *pets, *flags;
mapping skills, stats, quests, properties, equipment, bank, mail, options, colours, timers, ignores, notes,
    reputations, achievements, cooldowns;

// Uses neither random numbers nor the clock, so every clone starts with the same values and each
// save has the same content to write.
void create() {
    int i;
    level = 42; hp = 380; max_hp = 400; sp = 120; max_sp = 250; experience = 1234567; gold = 98765;
    age = 864000; kills = 2718; deaths = 31;
    // The quotes here, and the line feeds and backslash in description, are characters a quoted
    // text has to escape.
    name = "aldric"; cap_name = "Aldric"; title = "the Wandering \"Sage\" of the North";
    race = "half-elf"; guild = "mages"; email = "aldric@example.org"; password = "$6$salt$0123456789abcdef";
    start_room = "/d/town/square"; last_site = "192.0.2.17";
    description = "A tall figure in a weathered grey cloak.\nHis eyes are sharp, and\\his staff hums softly.\n";
    // All five are sums of powers of two (1.875 is 1 + 1/2 + 1/4 + 1/8), so binary floats hold
    // them exactly.
    weight = 72.5; height = 1.875; speed = 1.25; luck = 0.5; regen = 3.75;
    inventory = ({ });
    // The outer array makes += append the mapping as one element. For i = 3 that is "/obj/item3",
    // count 4 and props "worn", 21, 0.25.
    for (i = 0; i < 12; i++)
        inventory += ({ ([ "file": "/obj/item" + i, "count": i + 1, "props": ({ "worn", i * 7, 0.25 }) ]) });
    aliases = ({ "l", "look", "i", "inventory", "n", "north", "s", "south", "k", "kill" });
    channels = ({ "chat", "newbie", "mages", "auction" });
    friends = ({ "brenna", "corwin", "dagny", "eldon", "fiora" });
    enemies = ({ "grendel" });
    history = ({ });
    // += joins arrays, so each pair is wrapped once more; without that, history would be 20 flat
    // elements instead of 10 pairs. i = 2 gives 1700007200.
    for (i = 0; i < 10; i++) history += ({ ({ 1700000000 + i * 3600, "login from site " + i }) });
    titles = ({ "the Novice", "the Apprentice", "the Adept" });
    spells = ({ "fireball", "shield", "blink", "identify", "light" });
    pets = ({ ([ "name": "whisker", "kind": "cat", "level": 3 ]) });
    flags = ({ 1, 0, 1, 1, 0, 0, 1, 0 });
    // Must be a mapping before the loop stores into it, since an unset variable is 0. The loop
    // then makes 30 keys, from skill0 = 1 to skill29 = 88.
    skills = ([ ]);
    for (i = 0; i < 30; i++) skills["skill" + i] = i * 3 + 1;
    stats = ([ "str": 14, "dex": 17, "con": 12, "int": 19, "wis": 15, "cha": 11 ]);
    quests = ([ ]);
    // Nests three deep, an array in a mapping in a mapping: quest5 gets done 1, stage 5 and notes
    // "step", 5.
    for (i = 0; i < 8; i++) quests["quest" + i] = ([ "done": i % 2, "stage": i, "notes": ({ "step", i }) ]);
    properties = ([ "invisible": 0, "brief": 1, "wimpy": 20, "prompt": "> " ]);
    equipment = ([ "head": "/obj/hat", "body": "/obj/robe", "hand": "/obj/staff" ]);
    bank = ([ "gold": 50000, "items": ({ "/obj/gem", "/obj/ring" }) ]);
    mail = ([ "unread": 2, "box": ({ ([ "from": "brenna", "subject": "Hello\nthere" ]) }) ]);
    options = ([ "colour": 1, "width": 80, "height": 24, "terminal": "xterm" ]);
    colours = ([ "say": "cyan", "tell": "yellow", "shout": "red" ]);
    timers = ([ "last_save": 1700003600, "idle": 12 ]);
    ignores = ([ "spammer": 1 ]);
    notes = ([ "todo": "Find the \"lost\" tome", "done": "Map the caves" ]);
    // The forest entry is the one negative number among the values.
    reputations = ([ "town": 120, "forest": -15, "guild": 300 ]);
    achievements = ([ "first_kill": 1690000000, "explorer": 1695000000 ]);
    cooldowns = ([ "blink": 30, "fireball": 12 ]);
}

void set_level(int n) { level = n; }
int query_level() { return level; }
int query_skill_count() { return sizeof(skills); }
// Hands back the efun's own result, as restore_me does, so the caller can check it.
int save_me(string file) { return save_object(file); }
int restore_me(string file) { return restore_object(file); }
