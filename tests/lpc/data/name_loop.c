// The master tries to format this object inside its object_name apply.
int looped = 1;
