// Registers a living name for itself.
void name_me(string name) { set_living_name(name); }
