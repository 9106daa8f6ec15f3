// Has itself destructed by /data/callee in the middle of run().
int run() {
    int before = 1;
    int got = load_object("/data/callee")->destruct_caller();
    return before + got;
}
