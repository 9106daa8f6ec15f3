// shutdown: saves every player and stops the driver.

int main(string arg) {
    object me = this_player();
    if (!me->query_wizard()) return 0;
    // children() can list the blueprint too, so clonep picks the real bodies, link-dead ones
    // included; saving precedes the shout that reports it.
    foreach (object body in children(PLAYER_OB))
        if (clonep(body)) body->save_player();
    shout(me->query_name() + " shuts the world down. Your character is saved.\n");
    write("Shutting down.\n");
    shutdown(0);
    return 1;
}

string help() { return "shutdown: saves every player and stops the driver.\n"; }
