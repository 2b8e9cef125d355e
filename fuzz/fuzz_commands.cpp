// fuzz_commands: the command stream as a whole. The input is the command loop's input, line by
// line through loop_step, with the game position checked from scratch after every command. Only
// the work a line may ask for is bounded (search limits, perft depth, table size), so that one run
// stays short and small; the words themselves reach the engine as they came. The input is read a
// few bytes at a time or all at once, so lines also arrive in pieces, as they do through a pipe.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "defs.h"
#include "fuzz_check.h"
#include "input.h"
#include "movesort.h"
#include "search.h"
#include "tt.h"
#include "uci.h"
#include "uci_option.h"

namespace {

constexpr int64_t MaxPerftDepth = 3, MaxGoDepth = 5, MaxGoNodes = 4000, MaxHashMB = 16,
                  MaxFuzzThreads = 4;

std::vector<std::string> words_of(const char *line) {
    std::vector<std::string> words;
    std::string word;
    for (const char *s = line;; s++) {
        if (*s == ' ' || !*s) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (!*s)
                return words;
        } else
            word += *s;
    }
}

std::string join(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &w : words)
        line += (line.empty() ? "" : " ") + w;
    return line;
}

// A search limit the fuzzer wrote stays, made small; one that means none (a depth or node count of
// 0, or no number) becomes the bound, and a search without depth or node limit gets one, first,
// where no keyword before it can take it for its value. The keywords are parse_go's, each taking
// the next word as its value, whatever it is, as parse_go reads them.
std::string bound_go(std::vector<std::string> words) {
    static const char *const Keywords[] = {"wtime", "btime", "winc", "binc",     "movetime",
                                           "nodes", "depth", "mate", "movestogo"};
    bool limited = false;
    for (size_t i = 1; i < words.size(); i++) {
        bool keyword = false;
        for (const char *k : Keywords)
            keyword |= words[i] == k;
        if (!keyword || i + 1 >= words.size())
            continue;
        const int64_t v = read_number(words[i + 1].c_str());
        if (words[i] == "depth") {
            limited = true;
            if (v > MaxGoDepth || v == 0)
                words[i + 1] = std::to_string(MaxGoDepth);
        } else if (words[i] == "nodes") {
            limited = true;
            if (v > MaxGoNodes || v <= 0)
                words[i + 1] = std::to_string(MaxGoNodes);
        }
        i++;
    }
    if (!limited)
        words.insert(words.begin() + 1, {"depth", "3"});
    return join(words);
}

// A table size or a thread count beyond the bound is brought down to it. The name and the value
// are found as the command loop finds them (the first "name " and "value ") and the option as
// option_set finds it, without regard to case or the blanks around it: "hash" is the table too.
std::string bound_setoption(const std::string &text) {
    const size_t name = text.find("name "), value = text.find("value ");
    if (name == std::string::npos || value == std::string::npos || name > value)
        return "";
    if (value == 0 || name + 5 > value - 1)
        return "";
    const UciOption *o = option_named(text.substr(name + 5, value - 1 - (name + 5)).c_str());
    if (!o)
        return "";
    const int64_t v = read_number(text.c_str() + value + 6);
    if (!strcmp(o->name, "Hash") && v > MaxHashMB)
        return "setoption name Hash value " + std::to_string(MaxHashMB);
    if (!strcmp(o->name, "Threads") && v > MaxFuzzThreads)
        return "setoption name Threads value " + std::to_string(MaxFuzzThreads);
    return "";
}

// Returns the line the engine is to read instead of `raw`, or an empty string to keep it; the
// line is taken as the command loop reads it.
std::string bound_line(std::string raw) {
    fuzz_line_as_read(&raw);
    const char *line = raw.c_str();
    const std::vector<std::string> words = words_of(line);
    if (words.empty())
        return "";
    if (words[0] == "perft") {
        if (words.size() > 1 && read_number(words[1].c_str()) > MaxPerftDepth)
            return "perft " + std::to_string(MaxPerftDepth);
        return "";
    }
    if (words[0] == "go")
        return bound_go(words);
    if (words[0] == "setoption")
        return bound_setoption(line);
    return "";
}

// Cuts the input into lines where read_line would and bounds each line.
std::string bound_input(const uint8_t *data, size_t size) {
    std::string out;
    size_t i = 0;
    while (i < size) {
        const size_t start = i;
        while (i < size && data[i] != '\n')
            i++;
        const std::string piece(reinterpret_cast<const char *>(data + start), i - start);
        const bool newline = i < size;
        i += newline;
        const std::string line = bound_line(piece);
        out += line.empty() ? piece : line;
        if (newline)
            out += '\n';
    }
    return out;
}

// How many bytes each read takes: often few, so that lines arrive in pieces, both between
// commands and during a search's poll, where a piece must wait for the rest of its line.
size_t read_size(const uint8_t *data, size_t size) {
    if (size == 0 || data[0] & 1)
        return SIZE_MAX;
    return 1 + data[0] % 61;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!fuzz_init())
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input = bound_input(data, size);
    fuzz_fresh_engine();
    input_from_memory(input.data(), input.size(), read_size(data, size));

    const Board *B = &Game;
    while (true) {
        const bool more = loop_step();
        if (loop_searching())
            fuzz_fail("a command returned with the search flag set", nullptr);
        if (B->initialized) {
            fuzz_check_board(B, "after a command");
            if (B->st - B->game_stack > GameStackSize - 1 - SearchStackReserve)
                fuzz_fail("the moves of the game leave a search no room", B);
        }
        if (!more)
            break;
    }
    // As the program does at its end: a helper still parked when the fuzzer exits would keep the
    // exit waiting on the condition it sleeps on.
    search_threads(1);
    return 0;
}
