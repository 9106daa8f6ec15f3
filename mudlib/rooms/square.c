// The village square, where new players start.

inherit ROOM;

void setup() {
    set_title("The Village Square");
    set_description("Cobbles worn smooth by many feet surround an old stone well. A garden gate\n"
                    "stands open to the north, and the door of a tavern to the east.\n");
    add_exit("north", "/rooms/garden");
    add_exit("east", "/rooms/tavern");
}
