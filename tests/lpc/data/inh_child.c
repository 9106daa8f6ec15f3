// Inherits /data/inh_base, and through /data/lib_top a chain of programs.
inherit "/data/inh_base";
inherit "/data/lib_top";
