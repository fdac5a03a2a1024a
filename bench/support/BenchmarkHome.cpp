#include "tests/support/LoopbackHome.h"

// Set up before main, so that it holds for every benchmark in the program.
static const LoopbackHome benchmarkHome;
