// input: our own buffer lets the poll tell a whole line from the start of one, and what has
// been read ahead from what is still to come. Each platform (POSIX, Windows, WebAssembly)
// supplies two things: a read that blocks until bytes come, and a test, without blocking, that a
// read would return at once.
#include "input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>
#endif

// What has been read and not yet taken: InBuf[InStart, end). InScan: where the search for the
// next newline goes on, so a long line arriving in pieces is scanned once.
static std::string InBuf;
static size_t InStart = 0, InScan = 0;
static bool InEof = false;
// A line longer than MaxLineLength is being thrown away up to its newline.
static bool InSkipping = false;
// One read's worth: large enough that a long "position" line takes few reads.
static const size_t ReadChunk = size_t(1) << 16;

// A back end: a read that blocks until bytes come and returns how many (0 or less at the end of
// input), and a test, which must not block, that such a read would return at once.
struct InputBackEnd {
    int (*read)(char *buf, size_t size);
    bool (*readable)();
};

// Memory input: the end of the data is the end of input, and a read never blocks.
static const char *MemData = nullptr;
static size_t MemLeft = 0, MemChunk = 0;

static int read_memory(char *buf, size_t size) {
    const size_t n = std::min({size, MemLeft, MemChunk});
    memcpy(buf, MemData, n);
    MemData += n;
    MemLeft -= n;
    return int(n);
}

static bool memory_readable() { return true; }

static const InputBackEnd MemoryInput = {read_memory, memory_readable};

#if defined(_WIN32)

// Binary mode on both streams: the runtime's text mode would print "\r\n", and would take a
// Ctrl-Z byte in the input for its end. read_line takes off the "\r" of a "\r\n" itself.
static const bool BinaryStdio = _setmode(0, _O_BINARY) != -1 && _setmode(1, _O_BINARY) != -1;

static int read_stdin(char *buf, size_t size) { return _read(0, buf, unsigned(size)); }

static bool stdin_readable() {
    enum { Console, Pipe, DiskFile };
    static int kind = -1;
    static HANDLE handle;
    if (kind < 0) {
        DWORD mode;
        (void)BinaryStdio;
        handle = GetStdHandle(STD_INPUT_HANDLE);
        kind = GetConsoleMode(handle, &mode)           ? Console
               : GetFileType(handle) == FILE_TYPE_DISK ? DiskFile
                                                       : Pipe;
    }
    if (kind == Console)
        return _kbhit() != 0;
    if (kind == DiskFile)
        return true;  // reading a file never blocks; at its end the read says so
    DWORD available = 0;
    if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr))
        // Only a broken pipe is worth a read: it returns the end of input at once. Any other
        // failure must neither block nor swallow input.
        return GetLastError() == ERROR_BROKEN_PIPE;
    return available != 0;
}

bool output_closed() { return false; }

void output_waits() {}

#elif defined(__EMSCRIPTEN__)

// WebAssembly: the engine runs in a worker, and its input is what the worker's script
// (wasm/tolvane-io.js) hands over as Module.tolvaneInput. Shared memory: its read waits on a
// ring that the other side fills, and its test looks into the ring. Messages: a worker that runs
// takes none, so a read with nothing there sleeps (Asyncify: the worker goes back to its event
// loop) until a message brings bytes, and the test, every few milliseconds of search, gives the
// event loop a turn to take what came meanwhile. Each call hands the source a callback and the
// source calls it at once or after the sleep: Asyncify calls the import again when it comes back,
// and then nothing may happen before handleSleep, which returns what the callback was given.
// The build with threads reads only the ring, whose source always calls back at once: it has no
// Asyncify, and takes what the callback was given as it returns.
// Output that nobody reads shows as a failed write.
// clang-format off
#if defined(__EMSCRIPTEN_PTHREADS__)
EM_JS(int, read_stdin_js, (char *buf, int size), {
    var n = 0;
    Module.tolvaneInput.read(size, function(bytes) {
        HEAPU8.set(bytes, buf);
        n = bytes.length;
    });
    return n;
});

EM_JS(int, stdin_readable_js, (), {
    var ready = false;
    Module.tolvaneInput.readable(function(r) { ready = r; });
    return ready ? 1 : 0;
});
#else
EM_JS(int, read_stdin_js, (char *buf, int size), {
    return Asyncify.handleSleep(function(wake) {
        Module.tolvaneInput.read(size, function(bytes) {
            HEAPU8.set(bytes, buf);
            wake(bytes.length);
        });
    });
});

EM_JS(int, stdin_readable_js, (), {
    return Asyncify.handleSleep(function(wake) {
        Module.tolvaneInput.readable(function(ready) { wake(ready ? 1 : 0); });
    });
});
#endif
// clang-format on

static int read_stdin(char *buf, size_t size) { return read_stdin_js(buf, int(size)); }

static bool stdin_readable() { return stdin_readable_js() != 0; }

bool output_closed() { return false; }

void output_waits() {}

#else

// timeout: nullptr to wait until input comes.
static bool stdin_ready(struct timeval *timeout) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(0, &set);
    return select(1, &set, nullptr, nullptr, timeout) > 0;
}

static int read_stdin(char *buf, size_t size) {
    while (true) {
        const ssize_t n = read(0, buf, size);
        if (n >= 0)
            return int(n);
        // A launcher may hand over its input non-blocking: nothing there yet is no end.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            stdin_ready(nullptr);
        else if (errno != EINTR)
            return -1;
    }
}

static bool stdin_readable() {
    struct timeval now = {0, 0};
    return stdin_ready(&now);
}

bool output_closed() {
    struct pollfd out = {1, POLLOUT, 0};
    return poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

// The flag belongs to the open descriptor, which standard input may share: the reader waits for
// input with select() whichever way it is set.
void output_waits() {
    const int flags = fcntl(1, F_GETFL);
    if (flags != -1 && (flags & O_NONBLOCK))
        fcntl(1, F_SETFL, flags & ~O_NONBLOCK);
}

#endif

static const InputBackEnd StdinInput = {read_stdin, stdin_readable};
static const InputBackEnd *Source = &StdinInput;

void input_from_memory(const char *data, size_t size, size_t chunk) {
    Source = &MemoryInput;
    MemData = data;
    MemLeft = size;
    MemChunk = chunk ? chunk : 1;
    InBuf.clear();
    InStart = InScan = 0;
    InEof = InSkipping = false;
}

// One read into the buffer. It blocks only when nothing is waiting, and the poll calls it only
// when something is.
static void fill_input() {
    if (InEof)
        return;
    if (InStart > 0) {
        InBuf.erase(0, InStart);
        InScan -= InStart;
        InStart = 0;
    }
    static char chunk[ReadChunk];
    const int n = Source->read(chunk, ReadChunk);
    if (n > 0)
        InBuf.append(chunk, size_t(n));
    else
        InEof = true;
}

// Carriage returns before a line's end are no part of it (scripts saved on Windows end their lines
// in "\r\n", some tools in more), and the limit counts the line without them; the reader keeps
// at most this many of them beyond the limit while it waits for the newline.
static const size_t MaxTrailingReturns = 4096;

// Where the text in InBuf[begin, end) ends once the carriage returns at its end are taken off.
static size_t without_returns(size_t begin, size_t end) {
    while (end > begin && InBuf[end - 1] == '\r')
        end--;
    return end;
}

// Where the next line's newline is, or npos. What cannot become a line of at most
// MaxLineLength characters is dropped as it comes, so the buffer stays bounded.
static size_t next_newline() {
    const size_t nl = InBuf.find('\n', InScan);
    if (nl != std::string::npos)
        return nl;
    const size_t pending = InBuf.size() - InStart;
    if (!InSkipping && pending > MaxLineLength &&
        (pending > MaxLineLength + MaxTrailingReturns ||
         without_returns(InStart, InBuf.size()) - InStart > MaxLineLength))
        InSkipping = true;
    if (InSkipping)
        InStart = InBuf.size();
    InScan = InBuf.size();
    return nl;
}

// A whole line is waiting (the last one may end with the input instead of a newline).
static bool line_waiting() {
    return next_newline() != std::string::npos || (InEof && (InStart < InBuf.size() || InSkipping));
}

LineRead read_line(std::string &line) {
    while (!line_waiting()) {
        if (InEof)
            return LineRead::End;
        fill_input();
    }
    const size_t nl = next_newline();
    const size_t end = nl == std::string::npos ? InBuf.size() : nl;
    const size_t len = without_returns(InStart, end) - InStart;
    // The newline may come in the same read as the bytes that overran the limit.
    const bool skipped = InSkipping || len > MaxLineLength;
    if (!skipped)
        line.assign(InBuf, InStart, len);
    InStart = InScan = nl == std::string::npos ? end : end + 1;
    InSkipping = false;
    return skipped ? LineRead::TooLong : LineRead::Line;
}

bool input_available() {
    if (line_waiting() || InEof)
        return true;
    if (!Source->readable())
        return false;
    fill_input();
    return line_waiting() || InEof;
}

bool input_at_eof() { return InEof && !line_waiting(); }
