// The tavern east of the square, where Tom the innkeeper works.

inherit ROOM;

void setup() {
    set_title("The Rusty Anchor");
    set_description("A low room with a long oak bar, smelling of ale and wood smoke. The door\n"
                    "leads west to the square.\n");
    add_exit("west", "/rooms/square");
    add_reset("tom", "/npc/keeper");
}
