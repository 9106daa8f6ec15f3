// The one-variable object whose idle clones the memory workload counts.
int value;
