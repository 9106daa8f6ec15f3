// A shadow of a user that takes every text the user is sent and writes it
// back in braces; its own writes reach the user unchanged.

void start(object who) { shadow(who, 1); }
void catch_tell(string s) { write("{" + s + "}"); }
void stop() { destruct(this_object()); }
