// Simulated efuns of the demo mudlib: small helpers for paths, names and
// lists that the master, the player object and the commands share.

// The file name of an object without its clone number.
string base_name(object ob) {
    string name = file_name(ob);
    int hash = strsrch(name, '#');
    return hash < 0 ? name : name[0..hash - 1];
}

// A path with exactly one leading slash.
string absolute_path(string path) {
    while (sizeof(path) && path[0] == '/') path = path[1..];
    return "/" + path;
}

// Whether path is the folder dir or lies below it (dir without a trailing
// slash, both paths absolute).
int under_dir(string path, string dir) {
    return path == dir || path[0..sizeof(dir)] == dir + "/";
}

// Whether the text is one word of the letters a to z.
int is_word(string text) {
    if (!stringp(text) || text == "") return 0;
    foreach (int c in text)
        if (c < 'a' || c > 'z') return 0;
    return 1;
}

// Whether a player name is 3 to 12 letters from a to z.
int valid_player_name(string name) { return is_word(name) && sizeof(name) >= 3 && sizeof(name) <= 12; }

// Whether a character is a blank, a tab or a line end.
int is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text without blanks, tabs and line ends at either end.
string trim(string text) {
    int start = 0, end = sizeof(text) - 1;
    while (start <= end && is_space(text[start])) start++;
    while (end >= start && is_space(text[end])) end--;
    return text[start..end];
}

// The objects a parse_command "%i" result names: its count 0 means all of
// them, n > 0 the first n, -n the n-th one. Only what keep(ob) accepts counts.
object *chosen_items(mixed *found, function keep) {
    object *items = filter(found[1..], keep);
    int count = found[0];
    if (count == 0 || count >= sizeof(items)) return items;
    if (count > 0) return items[0..count - 1];
    return -count <= sizeof(items) ? ({ items[-count - 1] }) : ({ });
}

// Words joined as in a sentence: "a", "a and b", "a, b and c".
string list_words(string *words) {
    int n = sizeof(words);
    if (n == 0) return "";
    if (n == 1) return words[0];
    return implode(words[0..n - 2], ", ") + " and " + words[n - 1];
}
