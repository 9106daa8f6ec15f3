// Included ahead of every file of the demo mudlib.
#define USER_OB "/obj/user"
