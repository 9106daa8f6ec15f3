// sprintf of a typical room description 100,000 times: a title line, the
// long text word-wrapped in a 76-character column, the exits and the items
// in 20-character fields. The result adds up the lengths.
#define LONG "You stand in the middle of a busy market square. Merchants shout their prices " \
    "over the noise of the crowd, and the smell of fresh bread drifts from a bakery to the north. " \
    "An old fountain, its basin green with moss, stands at the centre of the square."

int run(int short_mode) {
    int n = short_mode ? 1000 : 100000;
    int i, total;
    string *exits = ({ "north", "south", "east", "west" });
    string *items = ({ "a wooden crate", "a rusty lantern", "a town guard", "a stray dog" });
    for (i = 0; i < n; i++)
        total += sizeof(sprintf("%s [%s %d]\n%-=76s\n    There are %d obvious exits: %s.\n%@-20s\n",
                                "Market Square", "town", i, LONG, sizeof(exits), implode(exits, ", "), items));
    return total;
}
