// Gives up its euid on request, for export_uid.
int drop_euid() { return seteuid(0); }
function make_pointer() { return (: 1 :); }
