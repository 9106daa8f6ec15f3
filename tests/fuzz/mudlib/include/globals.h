// Included ahead of every file the fuzz driver compiles; the names match the
// LPC test mudlib so that its test files serve as seeds.
#define TEST_INHERIT "/inherit/test"
#define MASTER_FILE "/secure/master"
#define SCRATCH_DIR "/scratch/"
