// The object at the bottom of the shadow chain in the shadow tests. Its
// functions have names its shadows lack, so calls reach it through them.
string who() { return "P"; }
string deep() { return "P"; }
nomask string fixed() { return "P"; }
mixed p_try_shadow(object target) { return catch(shadow(target, 1)); }
