// uci_option: the option table ("Hash", "Verbose") with values held as text, and the verbose
// flag that follows "Verbose". What a change of the table's size does is decided by the command
// loop in main.
#pragma once

struct UciOption {
    const char *name, *default_value, *type, *extra;
    char *value;
};

extern UciOption Options[];
// The "Verbose" option as the flag that the search reads: option_set keeps the two in step, and
// only the benchmark turns the flag off behind the option, for its own quiet run.
extern bool verbose;

void option_set(const char *var, const char *val);
const char *option_get(const char *name);
bool option_get_bool(const char *name);
void print_options();
