// The object cloned and destructed by the clones workload.
int value;

void create() { value = 1; }
