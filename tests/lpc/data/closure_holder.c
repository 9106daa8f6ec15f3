// Holds a functional made by its own program, which blocks replace_program.
inherit "/data/rp_base";

function f = (: 1 :);
mixed try_replace() { return catch(replace_program("/data/rp_base")); }
void drop() { f = 0; }
