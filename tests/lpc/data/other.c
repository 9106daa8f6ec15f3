// A second blueprint, for clone numbering across blueprints.
string query_name() { return "other"; }
