// uci_option: the option table with values held as text, the flags that follow the options the
// search reads, and the protocol's numbers. What a change of an option does beyond its value (a
// new table size, a cleared table) is decided by the command loop in uci.
#pragma once

#include <cstdint>

// A spin option keeps the number it means within its range, a check option "true" or "false", so
// that the "uci" listing always shows values a controller can read back. A button has no value:
// setting it is pressing it.
struct UciOption {
    const char *name, *default_value, *type;
    int64_t min, max;  // a spin option's range
    char *value;
};

extern UciOption Options[];
// The "Verbose" option as the flag that the search reads: option_set keeps the two in step, and
// only the benchmark turns the flag off behind the option, for its own quiet run.
extern bool verbose;

// The protocol's numbers: leading blanks, an optional sign, digits; anything else reads as 0.
// Saturates instead of overflowing. `given`, when asked for, tells a number from text that is
// none, as a clock must be to count.
int64_t read_number(const char *s, bool *given = nullptr);

// The option of that name, compared as the protocol compares names: without regard to case.
UciOption *find_option(const char *name);
// The option a command names, as option_set reads the name: also without the blanks at its ends.
UciOption *option_named(const char *var);
// Returns the option that took the value, or nullptr for a name that is no option. The name and
// the value are taken without the blanks at their ends.
const UciOption *option_set(const char *var, const char *val);
const char *option_get(const char *name);
bool option_get_bool(const char *name);
int64_t option_get_number(const char *name);
void print_options();
