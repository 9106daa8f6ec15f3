// A garden shed at the northern end of the world.

inherit ROOM;

void setup() {
    set_title("The Tool Shed");
    set_description("Spades, rakes and flower pots crowd the shelves of this dusty shed. The\n"
                    "door opens south onto the garden.\n");
    add_exit("south", "/rooms/garden");
}
