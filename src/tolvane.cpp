// tolvane: the program's entry point and nothing else, so that the tests, which bring their own,
// link every part of the engine; start-up itself is in main.
#include "main.h"

int main(int argc, char **argv) { return run_program(argc, argv); }
