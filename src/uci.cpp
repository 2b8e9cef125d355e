// uci: one table says what each command does between searches and while a search is on; a
// command that would act on what the search uses waits in a queue and runs once it has answered.
// The poll that the search calls every 512th node reads lines through the same loop.
#include "uci.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "eval.h"
#include "input.h"
#include "move.h"
#include "movegen.h"
#include "perft.h"
#include "search.h"
#include "strength.h"
#include "tt.h"
#include "uci_option.h"

Board Game;

// The command loop's own state; the search's is in SearchControl.
struct CommandLoop {
    bool searching;  // a search (the benchmark's included) is on, or its answer is held
    bool quit;       // the program is to end once the search has unwound
    bool stop_seen;  // "stop" came since the search began
    // A "setoption name Hash" that came during a search. The resize waits for the next "isready"
    // or "ucinewgame", which controllers send between games: right after a "bestmove" it would
    // run inside the clock of the next move, whose "go" may already be on its way.
    bool hash_pending;
    bool input_ended;      // the reader has met the end of input
    bool clear_pending;    // a "Clear Hash" came during a search: the table is emptied after it
    bool threads_pending;  // a "Threads" came during a search: applied as a new size of Hash is
    bool from_queue;       // the command running waited for a search's answer
    // A "go ponder": the search runs without its clock until "ponderhit" gives it the budget
    // worked out from that clock, counted from the "ponderhit".
    bool pondering;
    bool ponderhit_seen;
    int64_t ponder_budget;
    // Commands that wait for the search, in the order they came. A bound on what they cost keeps
    // a flood of them from using up memory: each costs its string and, when its text does not
    // fit inside the string, that block too.
    std::deque<std::string> waiting;
    size_t waiting_bytes;
    bool waiting_dropped;  // some command was dropped during this search: said once, not per line
};

static CommandLoop Loop;
static const size_t MaxWaitingBytes = size_t(64) << 20;

bool loop_searching() { return Loop.searching; }
bool loop_quitting() { return Loop.quit; }

static int read_int32(const char *s) {
    const int64_t v = read_number(s);
    return int(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

// Words are split at blanks; the line reader has made every tab a blank before.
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

// The table

// mb: the "Hash" option's value, which its range already bounds.
static void resize_table(int64_t mb) {
    if (!tt_resize(uint64_t(mb) << 20)) {
        const uint64_t in_use = (TT.count * sizeof(TTSlot)) >> 20;
        printf("info string hash table of %" PRId64 " MB could not be allocated, using " FMT_U64
               " MB\n",
               mb, in_use);
        // The listing shows the size in use, which is what the next resize compares against.
        char text[24];
        snprintf(text, sizeof(text), FMT_U64, in_use ? in_use : 1);
        option_set("Hash", text);
    }
}

// The listing shows the number of threads in use when fewer could be had.
static void set_threads(int64_t count) {
    const int made = search_threads(int(count));
    if (made != count) {
        printf("info string %" PRId64 " threads could not be started, using %d\n", count, made);
        char text[24];
        snprintf(text, sizeof(text), "%d", made);
        option_set("Threads", text);
    }
}

void apply_pending_hash() {
    if (Loop.hash_pending) {
        Loop.hash_pending = false;
        resize_table(option_get_number("Hash"));
    }
}

static void apply_pending_threads() {
    if (Loop.threads_pending) {
        Loop.threads_pending = false;
        set_threads(option_get_number("Threads"));
    }
}

// The table is allocated by the first command that is not yet a move's work, so that the first
// "go" does not pay for it out of its clock.
static void ensure_table() {
    if (!TT.count)
        resize_table(option_get_number("Hash"));
}

// "isready" and "ucinewgame" between searches, which controllers send before a game: the table
// takes the size it was last given, and the search the threads.
static void table_for_the_game() {
    apply_pending_hash();
    apply_pending_threads();
    ensure_table();
}

// setoption

// Stores the option; returns it, or nullptr when the line names none. A button is named without
// a value.
static const UciOption *set_option(char *text) {
    char *name = strstr(text, "name "), *value = strstr(text, "value ");
    if (!name || (value && name > value))
        return nullptr;
    name += 5;
    if (!value) {
        const UciOption *o = find_option(name);
        return o && !strcmp(o->type, "button") ? option_set(name, "") : nullptr;
    }
    value[-1] = '\0';
    value += 6;
    return option_set(name, value);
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

// What a "go" asks for. A clock counts only when it was given as a number: a clock at zero and a
// missing one mean different things.
struct GoLimits {
    int time[2] = {0, 0}, inc[2] = {0, 0};
    bool clock_given[2] = {false, false};
    int movetime = 0, depth = 0, movestogo = 0, mate = 0;
    uint64_t nodes = 0;
    bool infinite = false, ponder = false;
    int move_count = 0;
    Move moves[MaxMoves];  // searchmoves
};

// The share of the clock that the overhead is reckoned against: what "Move Overhead" keeps back
// beyond this comes off every move's share.
static const int64_t BaseOverhead = 25;

// The milliseconds the side to move may spend on this move: of its clock, min(inc + time/40,
// time - overhead) at the default overhead, or the move time when no clock is given. With
// `movestogo` the clock is spread over the moves left to the control, most of it but never all:
// the last move before the control may spend nine tenths of what is left. A larger overhead takes
// its excess off each move's share, down to half the share, and never reaches into the last
// `overhead` milliseconds of the clock. -1 stands for a budget already spent, 0 for no limit by
// the clock. `spent`: what the move's clock has already lost before the search (the table's
// resize), taken off a timed budget so that a large table cannot make the engine overstep.
static int64_t move_budget(const GoLimits &go, int us, int64_t overhead, int64_t spent) {
    const int64_t time = go.time[us], inc = go.inc[us];
    int64_t budget;
    if (!go.clock_given[us])
        // No clock, whatever its increment: only the move time can limit the search.
        budget = go.movetime;
    else if (time + inc < 1)
        // A clock at or below zero (controllers send a negative one after an overstep) has no
        // time left.
        budget = -1;
    else {
        const int64_t share =
            go.movestogo > 0 ? inc + time * 9 / (10 * int64_t(go.movestogo)) : inc + time / 40;
        budget = std::min(std::max(share + BaseOverhead - overhead, share / 2), time - overhead);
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

static void set_clock(GoLimits *go, int color, const char *value) {
    bool given;
    const int64_t v = read_number(value, &given);
    go->time[color] = int(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    go->clock_given[color] = given;
}

static const GoKeyword GoKeywords[] = {
    {"wtime", [](GoLimits *go, const char *v) { set_clock(go, White, v); }},
    {"btime", [](GoLimits *go, const char *v) { set_clock(go, Black, v); }},
    {"winc", [](GoLimits *go, const char *v) { go->inc[White] = read_int32(v); }},
    {"binc", [](GoLimits *go, const char *v) { go->inc[Black] = read_int32(v); }},
    {"movetime", [](GoLimits *go, const char *v) { go->movetime = read_int32(v); }},
    {"nodes", [](GoLimits *go, const char *v) { go->nodes = uint64_t(read_number(v)); }},
    {"depth", [](GoLimits *go, const char *v) { go->depth = read_int32(v); }},
    {"movestogo", [](GoLimits *go, const char *v) { go->movestogo = read_int32(v); }},
    {"mate", [](GoLimits *go, const char *v) { go->mate = read_int32(v); }},
};

static const GoKeyword *go_keyword(const char *word) {
    for (const GoKeyword &k : GoKeywords)
        if (!strcmp(word, k.word))
            return &k;
    return nullptr;
}

// Whether the search's answer waits for the controller: an infinite search, one without any
// limit, and a pondering one answer only when told, even when their iterations have ended by
// themselves (a mate found, a single move, a depth reached). A mate search without other limits
// answers once it has its mate.
static bool answer_held(const GoLimits &go) {
    if (Loop.pondering || go.infinite)
        return true;
    return !SC.limited && !(go.mate > 0 && SC.mate_found);
}

// After a search that must wait: the search is still on for the command loop, and lines run as
// they would during it, until "stop", a "ponderhit" that leaves a search with limits, "quit" or
// the end of input.
static void hold_answer(const GoLimits &go) {
    while (!Loop.stop_seen && !Loop.quit && answer_held(go))
        if (!loop_step()) {
            if (!Loop.input_ended)
                Loop.quit = true;
            return;
        }
}

// A word after "searchmoves" that names a legal move of the game's position.
static bool read_search_move(GoLimits *go, const char *word) {
    if (!Game.initialized || !move_text_ok(word) || strlen(word) > 5)
        return false;
    const Move m = string_to_move(&Game, word);
    if (!move_is_legal(&Game, m))
        return false;
    if (go->move_count < MaxMoves)
        go->moves[go->move_count++] = m;
    return true;
}

// started: when the "go" arrived.
static void parse_go(char *cursor, int64_t started) {
    static GoLimits go;
    go = GoLimits{};
    bool in_moves = false;  // reading the moves after "searchmoves"
    while (char *word = next_word(&cursor)) {
        if (in_moves) {
            if (read_search_move(&go, word))
                continue;
            // The list ends at the first word that is no legal move: a keyword goes on as one.
            in_moves = false;
            if (!go_keyword(word) && strcmp(word, "infinite") && strcmp(word, "ponder") &&
                strcmp(word, "searchmoves")) {
                printf("parse_go(): searchmoves: \"%s\" is no legal move here\n", word);
                continue;
            }
        }
        if (const GoKeyword *k = go_keyword(word)) {
            const char *value = next_word(&cursor);
            if (!value) {
                printf("parse_go(): missing argument for \"%s\"\n", word);
                return;
            }
            k->set(&go, value);
        } else if (!strcmp(word, "infinite"))
            go.infinite = true;
        else if (!strcmp(word, "ponder"))
            go.ponder = true;
        else if (!strcmp(word, "searchmoves"))
            in_moves = true;
        else
            printf("parse_go(): unknown parameter \"%s\"\n", word);
    }

    if (!Game.initialized) {
        printf("parse_go(): no position has been loaded\n");
        printf("bestmove 0000\n");
        return;
    }

    SearchLimits limits;
    const int64_t overhead = option_get_number("Move Overhead");
    if (go.ponder) {
        // The clock is the player's after the expected reply: it starts at "ponderhit", which
        // has none of the table's resize to pay for.
        Loop.pondering = true;
        Loop.ponderhit_seen = false;
        Loop.ponder_budget = move_budget(go, Game.turn, overhead, 0);
    } else
        limits.time_ms = move_budget(go, Game.turn, overhead, now_ms() - started);
    limits.nodes = go.nodes;
    limits.depth = go.depth;
    limits.mate = std::max(go.mate, 0);
    limits.lines = int(option_get_number("MultiPV"));
    limits.elo = level_elo(option_get_bool("UCI_LimitStrength"), int(option_get_number("UCI_Elo")),
                           int(option_get_number("Skill Level")));
    limits.moves = go.moves;
    limits.move_count = go.move_count;
    const Move best = id_loop(&Game, limits);
    hold_answer(go);
    Loop.pondering = false;
    if (Loop.quit)
        return;
    char text[8];
    move_to_string(&Game, best, text, false);
    // The reply the variation expects, for the controller to ponder on.
    if (best != NoMove && SC.pv_len >= 2 && SC.pv[0] == best) {
        char reply[8];
        move_to_string(&Game, SC.pv[1], reply, false);
        printf("bestmove %s ponder %s\n", text, reply);
    } else
        printf("bestmove %s\n", text);
}

Move loop_search(Board *B, int64_t time_ms, uint64_t max_nodes, int depth) {
    Loop.searching = true;
    const Move best = id_loop(B, time_ms, max_nodes, depth);
    Loop.searching = false;
    return best;
}

// perft

static bool perft_poll();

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
    // Commands that come meanwhile are read as during a search, so that "quit" is heard.
    Loop.searching = true;
    const uint64_t total = perft_divide(&Game, unsigned(depth), perft_poll);
    Loop.searching = false;
    if (Loop.quit)
        return;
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

// The commands. Each handler gets the rest of the line after the command word and the one blank
// after it, and returns false when the program is to end.

static bool do_nothing(char *) { return true; }

static bool uci_listing(char *) {
    printf("id name %s\n", EngineName);
    printf("id author %s\n", EngineAuthor);
    print_options();
    printf("uciok\n");
    return true;
}

static bool isready_between(char *) {
    table_for_the_game();
    printf("readyok\n");
    return true;
}

// During a search the table stays as it is; the search itself has one.
static bool isready_during(char *) {
    printf("readyok\n");
    return true;
}

static bool setoption_between(char *rest) {
    const UciOption *o = set_option(rest);
    // Right after a search has answered, the next move's clock may already run: a new size waits
    // as it does during the search.
    if (o && !strcmp(o->name, "Hash")) {
        if (Loop.from_queue)
            Loop.hash_pending = true;
        else
            resize_table(option_get_number("Hash"));
    } else if (o && !strcmp(o->name, "Threads")) {
        if (Loop.from_queue)
            Loop.threads_pending = true;
        else
            set_threads(option_get_number("Threads"));
    } else if (o && !strcmp(o->name, "Clear Hash"))
        tt_clear();
    return true;
}

// The running search keeps its table: a new size waits for the next game, and the table is
// emptied once the search has answered.
static bool setoption_during(char *rest) {
    const UciOption *o = set_option(rest);
    if (o && !strcmp(o->name, "Hash"))
        Loop.hash_pending = true;
    else if (o && !strcmp(o->name, "Threads"))
        Loop.threads_pending = true;
    else if (o && !strcmp(o->name, "Clear Hash"))
        Loop.clear_pending = true;
    return true;
}

static bool ucinewgame_between(char *) {
    table_for_the_game();
    return true;
}

static bool position_between(char *rest) {
    ensure_table();
    handle_position(rest);
    return true;
}

static bool go_between(char *rest) {
    const int64_t started = now_ms();
    ensure_table();
    // Threads set while the last search ran start now at the latest; what it costs comes off this
    // move's clock.
    apply_pending_threads();
    Loop.searching = true;
    Loop.stop_seen = Loop.waiting_dropped = false;
    parse_go(rest, started);
    Loop.searching = false;
    if (Loop.clear_pending) {
        Loop.clear_pending = false;
        tt_clear();
    }
    return !Loop.quit;
}

static bool stop_during(char *) {
    SC.abort_search = true;
    Loop.stop_seen = true;
    return true;
}

// The expected reply came: the pondering search goes on as the timed one it now is, its budget
// counted from here.
static bool ponderhit_during(char *) {
    if (!Loop.pondering)
        return true;
    Loop.pondering = false;
    Loop.ponderhit_seen = true;
    if (Loop.ponder_budget != 0) {
        SC.time_allowed = now_ms() - SC.start_time + std::max<int64_t>(Loop.ponder_budget, 0);
        if (Loop.ponder_budget < 0 || SC.time_allowed == 0)
            SC.time_allowed = -1;
        SC.limited = true;
    }
    return true;
}

static bool quit(char *) { return false; }

static bool eval_between(char *) {
    handle_eval();
    return true;
}

static bool perft_between(char *rest) {
    handle_perft(rest);
    return !Loop.quit;
}

// What a command does while a search is on, that is while the poll reads it or while the answer
// of a search without limits is held.
enum class During {
    Acts,     // at once, with its handler for that time
    Waits,    // it would act on what the search uses: it waits for the search's answer, then runs
              // as between searches
    InOrder,  // at once, unless commands already wait: then it waits too, so that it meets the
              // commands before it done and the ones after it not yet begun
};

struct Command {
    const char *word;
    bool (*between)(char *rest);  // between searches, and when it ran from the queue
    During during;
    bool (*in_search)(char *rest);  // during a search, for Acts and InOrder
};

// clang-format off
static const Command Commands[] = {
    {"uci",        uci_listing,        During::Acts,    uci_listing},
    {"isready",    isready_between,    During::Acts,    isready_during},
    {"setoption",  setoption_between,  During::InOrder, setoption_during},
    {"ucinewgame", ucinewgame_between, During::InOrder, do_nothing},
    {"position",   position_between,   During::Waits,   nullptr},
    {"go",         go_between,         During::Waits,   nullptr},
    // Between searches a "stop" has nothing to stop: the next search starts afresh.
    {"stop",       do_nothing,         During::Acts,    stop_during},
    {"quit",       quit,               During::Acts,    quit},
    {"eval",       eval_between,       During::Waits,   nullptr},
    {"perft",      perft_between,      During::Waits,   nullptr},
    // Between searches there is nothing to ponder on.
    {"ponderhit",  do_nothing,         During::Acts,    ponderhit_during},
};
// clang-format on

// The command that the line's first word names, read without splitting the line, which may have
// to wait whole. The line ends at its first zero byte, as it does for the handlers.
static const Command *find_command(const std::string &line) {
    const std::string_view text(line.c_str());
    const size_t begin = text.find_first_not_of(' ');
    if (begin == text.npos)
        return nullptr;
    const std::string_view word = text.substr(begin, text.find(' ', begin) - begin);
    for (const Command &c : Commands)
        if (word == c.word)
            return &c;
    return nullptr;
}

static bool must_wait(const Command *c) {
    return c->during == During::Waits || (c->during == During::InOrder && !Loop.waiting.empty());
}

static size_t waiting_cost(const std::string &line) {
    static const size_t InlineCapacity = std::string().capacity();
    const size_t block = line.capacity() > InlineCapacity ? line.capacity() + 1 + 16 : 0;
    return sizeof(std::string) + block;
}

static void keep_for_later(std::string &line, const char *command) {
    const size_t cost = waiting_cost(line);
    // Once one command is dropped, every later one is: a command kept after a dropped one would
    // act on what the dropped one should have changed.
    if (Loop.waiting_dropped || Loop.waiting_bytes + cost > MaxWaitingBytes) {
        if (!Loop.waiting_dropped)
            printf("loop_step(): too many commands waiting for the search, \"%s\" and the "
                   "rest until it ends dropped\n",
                   command);
        Loop.waiting_dropped = true;
        return;
    }
    Loop.waiting_bytes += cost;
    Loop.waiting.emplace_back();
    Loop.waiting.back().swap(line);
}

// A word as the messages quote it: the bytes that a terminal would take for something else (a
// carriage return, an escape sequence, a byte-order mark) are written out as escapes.
static void print_quoted(const char *word) {
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(word); *p; p++)
        if (*p == '\r')
            printf("\\r");
        else if (*p == '\\' || *p == '"')
            printf("\\%c", *p);
        else if (*p < 0x20 || *p >= 0x7f)
            printf("\\x%02x", *p);
        else
            putchar(*p);
}

static bool run_line(std::string &text, const Command *c) {
    char *cursor = &text[0];
    const char *word = next_word(&cursor);
    if (!word)
        return false;
    if (!c) {
        printf("loop_step(): unknown command \"");
        print_quoted(word);
        printf("\"\n");
        return true;
    }
    return Loop.searching ? c->in_search(cursor) : c->between(cursor);
}

bool loop_step() {
    if (ferror(stdout))
        return false;
    std::string line;
    Loop.from_queue = !Loop.searching && !Loop.waiting.empty();
    if (Loop.from_queue) {
        line.swap(Loop.waiting.front());
        Loop.waiting.pop_front();
        Loop.waiting_bytes -= waiting_cost(line);
    } else {
        switch (read_line(line)) {
        case LineRead::End:
            Loop.input_ended = true;
            return false;
        case LineRead::TooLong:
            printf("loop_step(): a line longer than " FMT_U64 " characters skipped\n",
                   uint64_t(MaxLineLength));
            return true;
        case LineRead::Line:
            break;
        }
        // A tab separates words as a blank does, and so does a zero byte, which would otherwise
        // end the line where it stands.
        std::replace(line.begin(), line.end(), '\t', ' ');
        std::replace(line.begin(), line.end(), '\0', ' ');
    }
    const Command *c = find_command(line);
    if (Loop.searching && c && must_wait(c)) {
        keep_for_later(line, c->word);
        return true;
    }
    return run_line(line, c);
}

// The poll

// Lines the poll runs before the search goes on, however many more are waiting.
static const int PollLines = 64;

// Standard output no longer reaches anyone: a write to it has failed (the controller has gone
// and a broken pipe does not end the program by itself), or, once the input has ended too, the
// pipe has no reader left.
static bool controller_gone() { return ferror(stdout) || (input_at_eof() && output_closed()); }

// Runs the lines that wait through the command loop, whose table keeps for later what would act
// on what the search uses: a bounded number of them, and only while `more` holds before each, so
// that no amount of waiting input holds up the work that polls. Returns false at the end of input
// (setting `Loop.quit` when nobody is left to read an answer) and when a line ended the program:
// "quit" or an empty line, after which the work unwinds and the program ends.
static bool run_waiting_lines(bool (*more)()) {
    // A report that could not be written: any answer would go nowhere either.
    if (ferror(stdout)) {
        Loop.quit = true;
        return false;
    }
    for (int n = 0; n < PollLines && more(); n++) {
        if (!input_available())
            return true;
        if (input_at_eof()) {
            if (controller_gone())
                Loop.quit = true;
            return false;
        }
        if (!loop_step()) {
            Loop.quit = true;
            return false;
        }
    }
    return true;
}

// The clock is read before each line: a timed search ends on time, however much input waits.
static bool search_goes_on() {
    if (out_of_time())
        SC.abort_search = true;
    return !SC.abort_search;
}

// The search's poll. At the end of input nothing can stop a search without a limit any more, so
// it ends there; one with a limit runs to it, and what was read before the end runs after it,
// unless nobody is left to read the answer.
static void poll_input() {
    if (!run_waiting_lines(search_goes_on) && (!SC.limited || Loop.quit))
        SC.abort_search = true;
}

static bool always() { return true; }

// Perft's poll: it is no search, and "stop" does not cut it short; the program's end does, and a
// count with nobody left to read it.
static bool perft_poll() {
    run_waiting_lines(always);
    return !Loop.quit;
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
    Loop = CommandLoop{};
    search_threads(1);
    set_search_poll(poll_input);
}
