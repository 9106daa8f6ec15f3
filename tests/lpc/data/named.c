// The master names this object for sprintf's %O.
int named = 1;
