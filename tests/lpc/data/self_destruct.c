// Destructs itself while being created.
void create() { destruct(this_object()); }
