// uci_option: values are heap copies owned by the table, replaced on every accepted setoption.
#include "uci_option.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tt.h"

UciOption Options[] = {
    {"Hash", "32", "spin", 1, TTMaxMB, nullptr},
    {"Verbose", "true", "check", 0, 0, nullptr},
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

void option_set(const char *var, const char *val) {
    assert(var && val);
    for (UciOption *o = Options; o->name; o++)
        if (!strcmp(o->name, var)) {
            // What the value means, in the form the listing shows.
            char text[24];
            if (!strcmp(o->type, "spin")) {
                const int64_t v = read_number(val);
                snprintf(text, sizeof(text), "%" PRId64,
                         v < o->min   ? o->min
                         : v > o->max ? o->max
                                      : v);
            } else
                snprintf(text, sizeof(text), "%s", true_text(val) ? "true" : "false");
            const size_t len = strlen(text) + 1;
            char *copy = static_cast<char *>(malloc(len));
            if (!copy)
                return;  // keep the old value rather than lose the option
            memcpy(copy, text, len);
            free(o->value);
            o->value = copy;
            if (!strcmp(var, "Verbose"))
                verbose = true_text(copy);
            return;
        }
}

const char *option_get(const char *name) {
    for (const UciOption *o = Options; o->name; o++)
        if (!strcmp(o->name, name))
            return o->value;
    fprintf(stderr, "option_get(): unknown option \"%s\"\n", name);
    exit(EXIT_FAILURE);
}

bool option_get_bool(const char *name) { return true_text(option_get(name)); }

void print_options() {
    for (const UciOption *o = Options; o->name; o++)
        if (!strcmp(o->type, "spin"))
            printf("option name %s type spin default %s min %" PRId64 " max %" PRId64 "\n", o->name,
                   o->value, o->min, o->max);
        else
            printf("option name %s type %s default %s\n", o->name, o->type, o->value);
}
