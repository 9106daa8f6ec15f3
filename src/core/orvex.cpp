// Entry point of the orvex executable.
#include "core/main.h"

int main(int argc, char **argv) { return orvex_main(argc, argv); }
