// The driver's random numbers.
#pragma once

// A number from 0 to n - 1 (the integer part of drand48() times n); 0 for
// n <= 0.
int random_number(int n);
