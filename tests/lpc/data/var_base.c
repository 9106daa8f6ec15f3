// The inherited half of the variable tests: a plain, a private and a static
// variable.
int base_n = 1;
private string secret = "s";
static mapping cache;

string query_secret() { return secret; }
