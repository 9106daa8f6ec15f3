// The master's valid_hide refuses this object: hidden users are left out of
// what it lists.
int count_users() { return sizeof(users()); }
