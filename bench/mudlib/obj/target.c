// The callee of the call_other workload.
int add(int a, int b) { return a + b; }
