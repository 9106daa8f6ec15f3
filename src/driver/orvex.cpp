// Entry point of the orvex executable.
#include "driver/main.h"

int main(int argc, char **argv) { return orvex_main(argc, argv); }
