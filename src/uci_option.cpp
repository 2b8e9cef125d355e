// uci_option: values are heap copies owned by the table, replaced on every accepted setoption.
#include "uci_option.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "strength.h"
#include "threads.h"
#include "tt.h"

// The greatest number of lines the search reports: more than any position has legal moves.
static const int64_t MaxLines = 256;
// The time kept back from a clock, in milliseconds, at most.
static const int64_t MaxOverhead = 5000;

UciOption Options[] = {
    {"Threads", "1", "spin", 1, MaxThreads, nullptr},
    {"Hash", "32", "spin", 1, TTMaxMB, nullptr},
    {"Verbose", "true", "check", 0, 0, nullptr},
    {"Clear Hash", "", "button", 0, 0, nullptr},
    {"Ponder", "false", "check", 0, 0, nullptr},
    {"MultiPV", "1", "spin", 1, MaxLines, nullptr},
    {"Move Overhead", "25", "spin", 0, MaxOverhead, nullptr},
    {"UCI_LimitStrength", "false", "check", 0, 0, nullptr},
    {"UCI_Elo", "1500", "spin", MinElo, MaxElo, nullptr},
    {"Skill Level", "20", "spin", 0, MaxSkill, nullptr},
    {nullptr, nullptr, nullptr, 0, 0, nullptr},
};

bool verbose = true;

int64_t read_number(const char *s, bool *given) {
    while (*s == ' ')
        s++;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        s++;
    if (given)
        *given = *s >= '0' && *s <= '9';
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        v = v > (INT64_MAX - 9) / 10 ? INT64_MAX : v * 10 + (*s - '0');
    return negative ? -v : v;
}

static bool true_text(const char *v) {
    return !strcmp(v, "true") || !strcmp(v, "yes") || !strcmp(v, "1");
}

// The text without the blanks at its ends, as a view of at most `room` - 1 characters.
static const char *trimmed(const char *s, char *out, size_t room) {
    while (*s == ' ')
        s++;
    size_t len = strlen(s);
    while (len > 0 && s[len - 1] == ' ')
        len--;
    len = std::min(len, room - 1);
    memcpy(out, s, len);
    out[len] = '\0';
    return out;
}

static bool same_name(const char *a, const char *b) {
    for (; *a && *b; a++, b++)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

UciOption *find_option(const char *name) {
    for (UciOption *o = Options; o->name; o++)
        if (same_name(o->name, name))
            return o;
    return nullptr;
}

UciOption *option_named(const char *var) {
    char name[64];
    return find_option(trimmed(var, name, sizeof(name)));
}

const UciOption *option_set(const char *var, const char *val) {
    assert(var && val);
    char value[64];
    UciOption *o = option_named(var);
    if (!o)
        return nullptr;
    trimmed(val, value, sizeof(value));
    // What the value means, in the form the listing shows.
    char text[24];
    if (!strcmp(o->type, "spin")) {
        const int64_t v = read_number(value);
        snprintf(text, sizeof(text), "%" PRId64, v < o->min ? o->min : v > o->max ? o->max : v);
    } else if (!strcmp(o->type, "check"))
        snprintf(text, sizeof(text), "%s", true_text(value) ? "true" : "false");
    else
        text[0] = '\0';
    const size_t len = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(len));
    if (!copy)
        return o;  // keep the old value rather than lose the option
    memcpy(copy, text, len);
    free(o->value);
    o->value = copy;
    if (!strcmp(o->name, "Verbose"))
        verbose = true_text(copy);
    return o;
}

const char *option_get(const char *name) {
    if (const UciOption *o = find_option(name))
        return o->value;
    fprintf(stderr, "option_get(): unknown option \"%s\"\n", name);
    exit(EXIT_FAILURE);
}

bool option_get_bool(const char *name) { return true_text(option_get(name)); }

int64_t option_get_number(const char *name) { return read_number(option_get(name)); }

void print_options() {
    for (const UciOption *o = Options; o->name; o++)
        if (!strcmp(o->type, "spin"))
            printf("option name %s type spin default %s min %" PRId64 " max %" PRId64 "\n", o->name,
                   o->value, o->min, o->max);
        else if (!strcmp(o->type, "button"))
            printf("option name %s type button\n", o->name);
        else
            printf("option name %s type %s default %s\n", o->name, o->type, o->value);
}
