// input: the line reader that the command loop and the search's poll share, and the test for
// waiting input that lets the poll act without blocking. The per-platform back ends (POSIX,
// Windows and WebAssembly) stand side by side in input.cpp; what a line means is the command
// loop's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Lines are read whole up to this length, which counts neither the newline nor the carriage
// returns before it; a longer one is skipped whole.
constexpr size_t MaxLineLength = size_t(1) << 20;

enum class LineRead { Line, TooLong, End };

// Blocks until a whole line has arrived, or the input has ended.
LineRead read_line(std::string &line);
// Tests and fuzz targets feed the command loop from memory, `chunk` bytes per read, so that
// lines can arrive in pieces; the end of the data is the end of input.
void input_from_memory(const char *data, size_t size, size_t chunk = SIZE_MAX);
// A whole line or the end of input is waiting: the poll can act without blocking.
bool input_available();
bool input_at_eof();
// Standard output is a pipe that nobody reads any more (where the platform can tell).
bool output_closed();
// A write to standard output waits while the reader is slow. A launcher may hand over a
// non-blocking descriptor (a socket bridge gives one socket as both ends), on which a full pipe
// would fail the write, and a failed write ends the program.
void output_waits();
