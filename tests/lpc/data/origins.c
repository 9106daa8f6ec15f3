// Reports the origin of calls made to it in different ways.
string create_origin;

void create() { create_origin = origin(); }
string query_create_origin() { return create_origin; }
string get_origin() { return origin(); }
string local_origin() { return get_origin(); }
function local_pointer() { return (: get_origin :); }
function functional() { return (: origin() :); }
