// who: the players in the world, the link-dead ones included.

int main(string arg) {
    string *lines = ({ });
    int n;
    foreach (object body in children(PLAYER_OB))
        if (clonep(body) && body->query_name()) lines += ({ "  " + body->short() + "\n" });
    lines = sort_array(lines, 1);
    n = sizeof(lines);
    write("Players in " + MUD_NAME + ":\n" + implode(lines, "") + n + (n == 1 ? " player.\n" : " players.\n"));
    return 1;
}

string help() { return "who: lists the players in the world.\n"; }
