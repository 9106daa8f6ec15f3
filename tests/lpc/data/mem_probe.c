// Holds the values whose bytes memory_info and memory_summary count.
mixed held, other;

void hold(mixed a, mixed b) {
    held = a;
    other = b;
}
