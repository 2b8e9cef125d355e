// uci_option: the option table ("Hash", "Verbose") with values held as text, and the verbose
// flag. What a change of option does (table resize) is decided by the command loop in main.
#pragma once

struct UciOption {
    const char *name, *default_value, *type, *extra;
    char *value;
};

extern UciOption Options[];
extern bool verbose;

void option_set(const char *var, const char *val);
const char *option_get(const char *name);
bool option_get_bool(const char *name);
void print_options();
