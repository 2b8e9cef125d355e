// main: the program's start. The tables, the options, the command-line benchmark or the banner,
// then the command loop (in uci) until it ends.
#include <cstdio>
#include <cstring>

#include "bench.h"
#include "bitboard.h"
#include "board.h"
#include "defs.h"
#include "input.h"
#include "psq.h"
#include "search.h"
#include "tt.h"
#include "uci.h"

int main(int argc, char **argv) {
    init_bitboards();
    init_psq();
    init_zobrist();

    // The options have their values before anything can read them, the benchmark's poll included,
    // and replies go out at once so a controller can poll even then.
    setvbuf(stdout, nullptr, _IONBF, 0);
    output_waits();
    reset_engine();

    if (argc == 2 && !strcmp(argv[1], "bench")) {
        const int64_t start = now_ms();
        const uint64_t nodes = bench();
        if (loop_quitting())
            return 0;
        printf("nodes = " FMT_U64 "\ttime = %f\n", nodes, double(now_ms() - start) / 1000.0);
    } else
        printf("\n%s Zel by %s\n", EngineName, EngineAuthor);
    printf("Tolvane is free software under the GNU GPL version 3 or later; it comes with "
           "ABSOLUTELY NO WARRANTY.\n");

    while (loop_step()) {
    }
    // No helper thread outlives the program.
    search_threads(1);
    tt_free();
    return 0;
}
