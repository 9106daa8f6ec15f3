// Recursive Fibonacci: local calls and returns with integer arithmetic.
int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int run(int short_mode) { return fib(short_mode ? 20 : 31); }
