// A brass lamp: the item of the demo, found in the garden.

inherit ITEM;

void create() {
    set_nouns(({ "lamp" }));
    set_adjectives(({ "brass", "small" }));
    set_short("a brass lamp");
    set_long("A small brass lamp, dented but polished. It smells faintly of oil.\n");
}
