// bench: the benchmark, sixteen positions each searched to its depth on a board of its own. Its
// node total is the engine's signature; timing it and printing the total are the program's start.
#pragma once

#include <cstdint>

uint64_t bench();
