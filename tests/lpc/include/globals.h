// Included ahead of every file of the test mudlib.
#define TEST_INHERIT "/inherit/test"
#define MASTER_FILE "/secure/master"
