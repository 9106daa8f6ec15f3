// Host names and sockets for the network tests, behind the user's "net"
// command: "net resolve <text>" (the callback's answer and resolve's result
// are written to the user), "net many <n>" (n resolves of h<i>.test, only the
// last result written), "net ipname", "net hostname" and "net socket" (what
// socket_create answers for every mode).

object user;

void resolved(string name, string address, int number) {
    tell_object(user, "resolved " + (name || "0") + " " + (address || "0") + " " + number + "\n");
}

int command(string arg) {
    string what, text;
    user = this_player();
    if (!arg) return 0;
    if (sscanf(arg, "%s %s", what, text) != 2) what = arg;
    switch (what) {
    case "resolve":
        write("resolve returned " + resolve(text, "resolved") + "\n");
        return 1;
    case "many": {
        int n = to_int(text), r;
        for (int i = 1; i <= n; i++) r = resolve("h" + i + ".test", "resolved");
        write("last returned " + r + "\n");
        return 1;
    }
    case "ipname":
        write("ipname " + query_ip_name(this_player()) + "\n");
        return 1;
    case "hostname":
        write("hostname " + query_host_name() + "\n");
        return 1;
    case "socket": {
        int *results = ({ });
        for (int mode = 0; mode <= 4; mode++) results += ({ socket_create(mode, "resolved") });
        write("socket " + implode(map(results, (: "" + $1 :)), " ") + "\n");
        return 1;
    }
    }
    return 0;
}
