// main: start-up, the command loop and its handlers, the poll that runs commands during a search,
// "go" with its time budget, perft and the command-line benchmark. The searches are in search, the
// line reader in input.
#include "main.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>

#include "bitboard.h"
#include "eval.h"
#include "input.h"
#include "magic.h"
#include "move.h"
#include "movegen.h"
#include "psq.h"
#include "search.h"
#include "tt.h"
#include "uci_option.h"

uint64_t perft(Board *B, unsigned depth, int ply) {
    Move mlist[MaxMoves];
    const Move *end = gen_moves(B, GenLegal, mlist);
    char text[16];

    // Leaves are counted by the length of the list one level above them.
    if (depth < 2) {
        if (ply == 0)
            for (const Move *m = mlist; m < end; m++) {
                move_to_string(B, *m, text, true);
                printf("%s\n", text);
            }
        return uint64_t(end - mlist);
    }

    uint64_t total = 0;
    for (const Move *m = mlist; m < end; m++) {
        play(B, *m);
        // The level above the leaves counts their list here rather than in a call of its own.
        Move leaves[MaxMoves];
        const uint64_t n = depth == 2 ? uint64_t(gen_moves(B, GenLegal, leaves) - leaves)
                                      : perft(B, depth - 1, ply + 1);
        undo(B);
        total += n;
        if (ply == 0) {
            move_to_string(B, *m, text, true);
            printf("%s\t%u\n", text, unsigned(uint32_t(n)));
        }
    }
    return total;
}

Board Game;

static int read_int32(const char *s) {
    const int64_t v = read_number(s);
    return int(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

// Words are split at blanks; the command loop has made every tab a blank before.
static char *next_word(char **cursor) {
    char *s = *cursor;
    while (*s == ' ')
        s++;
    if (!*s) {
        *cursor = s;
        return nullptr;
    }
    char *word = s;
    while (*s && *s != ' ')
        s++;
    if (*s)
        *s++ = '\0';
    *cursor = s;
    return word;
}

// Whether a protocol value is a number at all, as a clock must be to count.
static bool is_number(const char *s) {
    while (*s == ' ')
        s++;
    if (*s == '-' || *s == '+')
        s++;
    return *s >= '0' && *s <= '9';
}

// mb: the "Hash" option's value, which its range already bounds.
static void resize_table(int64_t mb) {
    if (!tt_resize(uint64_t(mb) << 20))
        printf("info string hash table of %" PRId64 " MB could not be allocated, using " FMT_U64
               " MB\n",
               mb, (TT.count * sizeof(TTEntry)) >> 20);
}

// setoption

// A "setoption name Hash" that came during a search. The resize waits for the next "isready" or
// "ucinewgame", which controllers send between games: right after a "bestmove" it would run
// inside the clock of the next move, whose "go" may already be on its way.
static bool HashPending = false;

static void apply_pending_hash() {
    if (HashPending) {
        HashPending = false;
        resize_table(read_number(option_get("Hash")));
    }
}

// The table is allocated by the first command that is not yet a move's work, so that the first
// "go" does not pay for it out of its clock.
static void ensure_table() {
    if (!TT.count)
        resize_table(read_number(option_get("Hash")));
}

// "isready" and "ucinewgame", which controllers send before a game: the table takes the size it
// was last given, unless a search still uses it.
static void table_for_the_game() {
    if (!SC.searching)
        apply_pending_hash();
    ensure_table();
}

static void handle_setoption(char *text) {
    char *name = strstr(text, "name "), *value = strstr(text, "value ");
    if (!name || !value || name > value)
        return;
    name += 5;
    value[-1] = '\0';
    value += 6;
    option_set(name, value);

    if (!strcmp(name, "Hash")) {
        // The running search keeps its table.
        if (SC.searching)
            HashPending = true;
        else
            resize_table(read_number(option_get("Hash")));
    }
}

// position

static void handle_position(const char *text) {
    const char *fen = strstr(text, "fen "), *moves = strstr(text, "moves ");
    const char *error = load_fen(&Game, fen ? fen + 4 : StartFen);
    if (error) {
        printf("load_fen(): %s\n", error);
        return;
    }
    if (!moves)
        return;

    const char *p = moves + 6;
    while (*p == ' ')
        p++;
    while (*p) {
        int len = 0;
        while (p[len] && p[len] != ' ')
            len++;
        Move m = NoMove;
        if (move_text_ok(p)) {
            m = string_to_move(&Game, p);
            if (!move_is_legal(&Game, m))
                m = NoMove;
        }
        if (m == NoMove) {
            printf("position(): illegal move \"%.*s\"\n", len > 16 ? 16 : len, p);
            return;
        }
        if (stack_room(&Game) <= 0) {
            printf("position(): too many moves, stopped before \"%.*s\"\n", len, p);
            return;
        }
        play(&Game, m);
        p += len;
        while (*p == ' ')
            p++;
    }
}

// go

static void hold_until_stop();

// What a "go" asks for. A clock counts only when it was given as a number: a clock at zero and a
// missing one mean different things.
struct GoLimits {
    int time[2] = {0, 0}, inc[2] = {0, 0};
    bool clock_given[2] = {false, false};
    int movetime = 0, depth = 0;
    uint64_t nodes = 0;
    bool infinite = false;
};

// The milliseconds the side to move may spend on this move: min(inc + time/40, time - 25) of its
// clock, or the move time when no clock is given. -1 stands for a budget already spent, 0 for no
// limit by the clock. `spent`: what the move's clock has already lost before the search (the
// table's resize), taken off a timed budget so that a large table cannot make the engine overstep.
static int64_t move_budget(const GoLimits &go, int us, int64_t spent) {
    const int64_t time = go.time[us], inc = go.inc[us];
    int64_t budget;
    if (time + inc < 1)
        // A clock at or below zero (controllers send a negative one after an overstep) has no
        // time left; only a "go" without that clock falls back to its move time.
        budget = go.clock_given[us] ? -1 : go.movetime;
    else {
        budget = std::min(inc + time / 40, time - 25);
        // A clock budget of exactly 0 is spent, not unlimited.
        if (budget == 0)
            budget = -1;
    }
    if (budget > 0) {
        budget -= spent;
        if (budget <= 0)
            budget = -1;
    }
    return budget;
}

// The keywords that take a value, each with what it sets.
struct GoKeyword {
    const char *word;
    void (*set)(GoLimits *go, const char *value);
};

static const GoKeyword GoKeywords[] = {
    {"wtime",
     [](GoLimits *go, const char *v) {
         go->time[White] = read_int32(v);
         go->clock_given[White] = is_number(v);
     }},
    {"btime",
     [](GoLimits *go, const char *v) {
         go->time[Black] = read_int32(v);
         go->clock_given[Black] = is_number(v);
     }},
    {"winc", [](GoLimits *go, const char *v) { go->inc[White] = read_int32(v); }},
    {"binc", [](GoLimits *go, const char *v) { go->inc[Black] = read_int32(v); }},
    {"movetime", [](GoLimits *go, const char *v) { go->movetime = read_int32(v); }},
    {"nodes", [](GoLimits *go, const char *v) { go->nodes = uint64_t(read_number(v)); }},
    {"depth", [](GoLimits *go, const char *v) { go->depth = read_int32(v); }},
};

static const GoKeyword *go_keyword(const char *word) {
    for (const GoKeyword &k : GoKeywords)
        if (!strcmp(word, k.word))
            return &k;
    return nullptr;
}

// started: when the "go" arrived.
static void parse_go(char *cursor, int64_t started) {
    GoLimits go;
    while (char *word = next_word(&cursor)) {
        if (const GoKeyword *k = go_keyword(word)) {
            const char *value = next_word(&cursor);
            if (!value) {
                printf("parse_go(): missing argument for \"%s\"\n", word);
                return;
            }
            k->set(&go, value);
        } else if (!strcmp(word, "infinite"))
            go.infinite = true;
        else
            printf("parse_go(): unknown parameter \"%s\"\n", word);
    }

    if (!Game.initialized) {
        printf("parse_go(): no position has been loaded\n");
        printf("bestmove 0000\n");
        return;
    }

    const int64_t budget = move_budget(go, Game.turn, now_ms() - started);
    const Move best = id_loop(&Game, budget, go.nodes, go.depth);
    // An infinite search, and one without any limit, must not answer before it is told to, even
    // when its iterations have ended by themselves (a mate found, a single move, a depth reached).
    if (go.infinite || !SC.limited)
        hold_until_stop();
    if (SC.quit)
        return;
    char text[8];
    move_to_string(&Game, best, text, false);
    printf("bestmove %s\n", text);
}

// perft

static void handle_perft(char *text) {
    if (!Game.initialized) {
        printf("perft(): no position has been loaded\n");
        return;
    }
    char *cursor = text;
    const char *word = next_word(&cursor);
    if (!word) {
        printf("perft(): missing depth\n");
        return;
    }
    const int64_t depth = read_number(word);
    if (depth < 0) {
        printf("perft(): negative depth %" PRId64 "\n", depth);
        return;
    }
    // Every level but the last plays a move onto the state stack, which perft may fill to the
    // top, the search's reserve included; and a depth beyond the search's own would only keep
    // the engine deaf to every command for good.
    const int64_t room = int64_t(stack_room(&Game)) + SearchStackReserve;
    if (depth > std::min<int64_t>(room + 1, MAX_PLY)) {
        printf("perft(): depth %" PRId64 " is too large\n", depth);
        return;
    }
    const int64_t start = now_ms();
    const uint64_t total = perft(&Game, unsigned(depth), 0);
    printf("time(ms) = %" PRId64 "\n", now_ms() - start);
    printf("perft(%d) = " FMT_U64 "\n", int(depth), total);
}

// eval

static void handle_eval() {
    if (!Game.initialized) {
        printf("eval(): no position has been loaded\n");
        return;
    }
    char fen[82];
    print_board(&Game);
    write_fen(&Game, fen);
    printf("fen: %s\n", fen);
    print_eval(&Game);
}

// The command loop

// Commands that would act on what a running search uses wait here, in the order they came, and
// run once it has answered. A bound on what they cost keeps a flood of them from using up memory:
// each costs its string and, when its text does not fit inside the string, that block too.
static std::deque<std::string> Waiting;
static size_t WaitingBytes = 0;
static const size_t MaxWaitingBytes = size_t(64) << 20;
// Some command was dropped during this search: said once, not once per command.
static bool WaitingDropped = false;
// "stop" came since the search began.
static bool StopSeen = false;
// The reader has met the end of input.
static bool InputEnded = false;

static size_t waiting_cost(const std::string &line) {
    static const size_t InlineCapacity = std::string().capacity();
    const size_t block = line.capacity() > InlineCapacity ? line.capacity() + 1 + 16 : 0;
    return sizeof(std::string) + block;
}

// The first word of the line, read without splitting it, when it names such a command. The line
// ends at its first zero byte, as it does for the command loop.
static const char *waiting_command(const std::string &line) {
    static const char *const Deferred[] = {"position", "go", "perft", "eval"};
    // These act at once during a search, unless commands already wait: they then wait too, so
    // that each of them meets the commands before it done and the ones after it not yet begun.
    static const char *const InOrder[] = {"setoption", "ucinewgame"};
    const std::string_view text(line.c_str());
    const size_t begin = text.find_first_not_of(' ');
    if (begin == text.npos)
        return nullptr;
    const std::string_view word = text.substr(begin, text.find(' ', begin) - begin);
    for (const char *d : Deferred)
        if (word == d)
            return d;
    if (!Waiting.empty())
        for (const char *d : InOrder)
            if (word == d)
                return d;
    return nullptr;
}

static void keep_for_later(std::string &line, const char *command) {
    const size_t cost = waiting_cost(line);
    if (WaitingBytes + cost > MaxWaitingBytes) {
        if (!WaitingDropped)
            printf("loop_step(): too many commands waiting for the search, \"%s\" and the "
                   "rest until it ends dropped\n",
                   command);
        WaitingDropped = true;
        return;
    }
    WaitingBytes += cost;
    Waiting.emplace_back();
    Waiting.back().swap(line);
}

static bool run_line(std::string &text) {
    char *cursor = &text[0];
    char *command = next_word(&cursor);
    if (!command)
        return false;
    // The handlers that read text get the rest after the word and the one blank after it.
    char *rest = cursor;

    if (!strcmp(command, "uci")) {
        printf("id name %s\n", EngineName);
        printf("id author %s\n", EngineAuthor);
        print_options();
        printf("uciok\n");
    } else if (!strcmp(command, "isready")) {
        table_for_the_game();
        printf("readyok\n");
    } else if (!strcmp(command, "setoption"))
        handle_setoption(rest);
    else if (!strcmp(command, "ucinewgame"))
        table_for_the_game();
    else if (!strcmp(command, "position")) {
        ensure_table();
        handle_position(rest);
    } else if (!strcmp(command, "go")) {
        const int64_t started = now_ms();
        ensure_table();
        SC.searching = true;
        StopSeen = WaitingDropped = false;
        parse_go(rest, started);
        SC.searching = false;
        if (SC.quit)
            return false;
    } else if (!strcmp(command, "stop")) {
        SC.abort_search = true;
        StopSeen = true;
    } else if (!strcmp(command, "quit"))
        return false;
    else if (!strcmp(command, "eval"))
        handle_eval();
    else if (!strcmp(command, "perft"))
        handle_perft(rest);
    else
        printf("loop_step(): unknown command \"%s\"\n", command);
    return true;
}

// Lines the poll runs before the search goes on, however many more are waiting.
static const int PollLines = 64;

// The search's poll: runs the waiting lines through the command loop, which keeps for later what
// would act on what the search uses.
// Standard output no longer reaches anyone: a write to it has failed (the controller has gone
// and a broken pipe does not end the program by itself), or, once the input has ended too, the
// pipe has no reader left.
static bool controller_gone() { return ferror(stdout) || (input_at_eof() && output_closed()); }

static void poll_input() {
    // A report that could not be written: the search's answer would go nowhere either.
    if (ferror(stdout)) {
        SC.quit = SC.abort_search = true;
        return;
    }
    // A bounded number of lines per poll, and the clock read after each, so that no amount of
    // waiting input holds up a search: a timed one ends on time, any other one goes on.
    for (int n = 0; n < PollLines && !SC.abort_search; n++) {
        if (!input_available())
            return;
        if (input_at_eof()) {
            // Nothing can stop a search without a limit any more, so it ends here; one with a
            // limit runs to it, and what was read before the end runs after it, unless nobody
            // is left to read the answer.
            if (controller_gone())
                SC.quit = true;
            if (!SC.limited || SC.quit)
                SC.abort_search = true;
            return;
        }
        if (!loop_step()) {
            // "quit" or an empty line: the search unwinds through the flag and the program ends
            // without a "bestmove".
            SC.quit = SC.abort_search = true;
            return;
        }
        if (out_of_time())
            SC.abort_search = true;
    }
}

// After a search that must wait for "stop": its lines run as they would during the search, until
// "stop", "quit" or the end of input.
static void hold_until_stop() {
    while (!StopSeen && !SC.quit)
        if (!loop_step()) {
            if (!InputEnded)
                SC.quit = true;
            return;
        }
}

bool loop_step() {
    if (ferror(stdout))
        return false;
    std::string line;
    if (!SC.searching && !Waiting.empty()) {
        line.swap(Waiting.front());
        Waiting.pop_front();
        WaitingBytes -= waiting_cost(line);
    } else {
        switch (read_line(line)) {
        case LineRead::End:
            InputEnded = true;
            return false;
        case LineRead::TooLong:
            printf("loop_step(): a line longer than " FMT_U64 " characters skipped\n",
                   uint64_t(MaxLineLength));
            return true;
        case LineRead::Line:
            break;
        }
        // A tab separates words as a blank does.
        std::replace(line.begin(), line.end(), '\t', ' ');
    }
    if (SC.searching)
        if (const char *command = waiting_command(line)) {
            keep_for_later(line, command);
            return true;
        }
    return run_line(line);
}

// Bench

struct BenchPosition {
    const char *fen;
    int depth;
};

static const BenchPosition BenchPositions[] = {
    {"r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -", 12},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 11},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 12},
    {"4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19", 12},
    {"rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14", 12},
    {"r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14", 12},
    {"r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15", 12},
    {"r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13", 11},
    {"r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16", 12},
    {"4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17", 12},
    {"2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11", 12},
    {"r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16", 11},
    {"3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22", 12},
    {"r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18", 12},
    {"4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22", 12},
    {"3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26", 12},
    {"", 0},
};

uint64_t bench() {
    // The benchmark's own board: the game's position stays as it was.
    static Board BB;
    uint64_t total = 0;

    tt_resize(uint64_t(32) << 20);
    verbose = false;
    SC.searching = true;
    for (const BenchPosition *bp = BenchPositions; bp->fen[0] && !SC.quit; bp++) {
        printf("fen: %s, depth: %d\n", bp->fen, bp->depth);
        load_fen(&BB, bp->fen);
        id_loop(&BB, 0, 0, bp->depth);
        total += SC.node_count;
        tt_clear();
    }
    SC.searching = false;
    tt_free();
    apply_pending_hash();
    return total;
}

void reset_engine() {
    // A fresh process's position, without clearing a stack sized for the longest game.
    memset(static_cast<void *>(&Game), 0, offsetof(Board, game_stack) + sizeof(BoardState));
    Game.st = nullptr;
    Game.initialized = false;
    SC = SearchControl{};
    tt_reset();
    memset(history, 0, sizeof(history));
    for (const UciOption *o = Options; o->name; o++)
        option_set(o->name, o->default_value);
    HashPending = WaitingDropped = StopSeen = InputEnded = false;
    Waiting.clear();
    WaitingBytes = 0;
    set_search_poll(poll_input);
}

int run_program(int argc, char **argv) {
    init_bitboards();
    init_psq();
    init_zobrist();

    // The options have their values before anything can read them, the benchmark's poll included,
    // and replies go out at once so a controller can poll even then.
    setvbuf(stdout, nullptr, _IONBF, 0);
    reset_engine();

    if (argc == 2 && !strcmp(argv[1], "bench")) {
        const int64_t start = now_ms();
        const uint64_t nodes = bench();
        if (SC.quit)
            return 0;
        printf("nodes = " FMT_U64 "\ttime = %f\n", nodes, double(now_ms() - start) / 1000.0);
    } else
        printf("\n%s Zel by %s\n", EngineName, EngineAuthor);
    printf("Tolvane is free software under the GNU GPL version 3 or later; it comes with "
           "ABSOLUTELY NO WARRANTY.\n");

    while (loop_step()) {
    }
    tt_free();
    return 0;
}
