// Simulated efuns of the fuzz mudlib. They stand in for the efuns that
// would end the process or lift the evaluation budget; the master refuses
// efun:: calls that would bypass them.
void shutdown(int status) { }

int set_eval_limit(int what) { return 0; }

varargs int reset_eval_cost(int what) { return 0; }

string twice(string s) { return s + s; }

varargs int count_args(mixed *args...) { return sizeof(args); }
