// A blueprint with nothing special: loaded, cloned and called by the tests.
int value = 7;
int created;

void create(mixed arg) { created++; if (!undefinedp(arg)) value = arg; }
int query_value() { return value; }
int query_created() { return created; }
