// The start-up sequence of the driver.
#pragma once

// Runs the driver: start-up, then the backend loop. Returns only through exit.
int orvex_main(int argc, char **argv);
