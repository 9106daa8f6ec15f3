// Command splitting with sscanf: 10,000 commands of two shapes, each split
// fifty times as "put %s in %s" or else "give %d %s to %s".
#define ROUNDS 50

int run(int short_mode) {
    int n = short_mode ? 100 : 10000;
    string *cmds = allocate(n);
    int i, r, count, total;
    string a, b;
    for (i = 0; i < n; i++)
        cmds[i] = i % 3 ? "put item" + i + " in box" + (i % 13) : "give " + i + " gold coins to player" + (i % 7);
    for (r = 0; r < ROUNDS; r++)
        foreach (string cmd in cmds) {
            if (sscanf(cmd, "put %s in %s", a, b) == 2) total += sizeof(a) + sizeof(b);
            else if (sscanf(cmd, "give %d %s to %s", count, a, b) == 3) total += count % 100 + sizeof(b);
        }
    return total;
}
