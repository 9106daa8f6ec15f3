// Where players wait while the room they stand in is reloaded.

inherit ROOM;

void setup() {
    set_title("The Void");
    set_description("Grey nothing stretches in every direction. You will not stay long.\n");
    add_exit("square", START_ROOM);
}
