// The listings that leave hidden objects out, made by the object that
// inherits this: whether valid_hide accepts the caller decides. dumpallobj
// writes the file it is given and returns the text.
mixed list(string what, mixed arg) {
    switch (what) {
    case "objects": return objects();
    case "livings": return livings();
    case "named_livings": return named_livings();
    case "all_inventory": return all_inventory(arg);
    case "deep_inventory": return deep_inventory(arg);
    case "find_living": return find_living(arg->query_name());
    case "find_object": return find_object(file_name(arg));
    case "next_inventory": return next_inventory(arg);
    case "dumpallobj":
        dumpallobj(arg);
        return read_file(arg);
    }
    return 0;
}

void hide(int on) { set_hide(on); }
