// The garden north of the square; the brass lamp is kept here.

inherit ROOM;

void setup() {
    set_title("The Garden");
    set_description("Rows of cabbages and a tangle of roses. A gravel path leads south to the\n"
                    "square, and a wooden shed stands to the north.\n");
    add_exit("south", "/rooms/square");
    add_exit("north", "/rooms/shed");
    add_reset("lamp", "/obj/lamp");
}
