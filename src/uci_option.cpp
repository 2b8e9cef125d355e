// uci_option: values are heap copies owned by the table, replaced on every accepted setoption.
#include "uci_option.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

UciOption Options[] = {
    {"Hash", "32", "spin", "min 1 max 8192", nullptr},
    {"Verbose", "true", "check", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

bool verbose = true;

void option_set(const char *var, const char *val) {
    assert(var && val);
    for (UciOption *o = Options; o->name; o++)
        if (!strcmp(o->name, var)) {
            const size_t len = strlen(val) + 1;
            char *copy = static_cast<char *>(malloc(len));
            if (!copy)
                return;  // keep the old value rather than lose the option
            memcpy(copy, val, len);
            free(o->value);
            o->value = copy;
            if (!strcmp(var, "Verbose"))
                verbose = option_get_bool("Verbose");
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

bool option_get_bool(const char *name) {
    const char *v = option_get(name);
    return !strcmp(v, "true") || !strcmp(v, "yes") || !strcmp(v, "1");
}

void print_options() {
    for (const UciOption *o = Options; o->name; o++)
        if (o->extra)
            printf("option name %s type %s default %s %s\n", o->name, o->type, o->value, o->extra);
        else
            printf("option name %s type %s default %s\n", o->name, o->type, o->value);
}
