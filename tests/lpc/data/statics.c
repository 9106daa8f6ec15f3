// Static and private functions, reachable only from this object and from
// the driver.
int created_statically;

static void create() { created_statically = 1; }
static int hidden() { return 1; }
private int secret() { return 2; }
int query_created_statically() { return created_statically; }
int call_hidden_myself() { return this_object()->hidden(); }
int call_secret_myself() { return this_object()->secret(); }
