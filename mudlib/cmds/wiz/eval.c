// eval: runs a line of LPC as the wizard. A bare expression is returned,
// statements run as they are; the code is compiled in a file in the
// wizard's folder /w/<name>/, so it runs with the wizard's permissions.

int main(string arg) {
    object me = this_player();
    string dir, file, body;
    object old;
    mixed result, err;
    if (!me->query_wizard()) return 0;
    if (!arg) {
        write("Eval what?\n");
        return 1;
    }
    dir = WIZARD_DIR + me->query_real_name();
    if (file_size(dir) != -2) mkdir(dir);
    file = dir + "/eval_tmp";
    old = find_object(file);
    if (old) destruct(old);
    body = trim(arg);
    if (body[<1] != ';' && body[<1] != '}') body = "return " + body + ";";
    write_file(file + ".c", "mixed eval() {\n" + body + "\nreturn 0;\n}\n", 1);
    err = catch(result = file->eval());
    old = find_object(file);
    if (old) destruct(old);
    rm(file + ".c");
    if (err) write("Error: " + err);
    else write("Result: " + sprintf("%O", result) + "\n");
    return 1;
}

string help() {
    return "eval <expression>: shows the value, as in eval 1 + 2, or eval users().\n"
           "eval <statements>: runs them, as in eval write(\"hi\\n\");\n";
}
