// The start-up reference: it returns at once, so its time is the driver's
// start-up and shut-down, which bench/run subtracts from every workload.
int run(int short_mode) { return 0; }
