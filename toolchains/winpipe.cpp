// winpipe: starts a Windows console program with its standard input on a Win32 anonymous pipe and
// copies our own standard input into that pipe, so the program polls the same kind of pipe that a
// chess GUI gives it. Under wine a Unix pipe is no named pipe and cannot be peeked; this can.
// Usage: winpipe PROGRAM [ARGUMENT...]. Output and errors go straight through; the exit status is
// the program's.
#include <windows.h>

#include <cstdio>

// The rest of our command line after our own name, parsed as the runtime parses argv[0]: up to
// the closing quote when quoted, else up to the first blank.
static wchar_t *child_command_line() {
    wchar_t *s = GetCommandLineW();
    if (*s == L'"') {
        for (s++; *s && *s != L'"'; s++) {
        }
        if (*s)
            s++;
    } else
        while (*s && *s != L' ' && *s != L'\t')
            s++;
    while (*s == L' ' || *s == L'\t')
        s++;
    return s;
}

// Handles that the program may inherit; a missing standard handle stays missing.
static HANDLE inheritable(DWORD which) {
    HANDLE h = GetStdHandle(which), dup = nullptr;
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return h;
    const HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, h, self, &dup, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return h;
    return dup;
}

// Passes every read on at once, whatever its size: two lines that arrive in one write reach the
// program in one write too. Closing the pipe at our end of input shows the program a broken pipe,
// as a GUI that exits does.
static DWORD WINAPI copy_input(void *param) {
    const HANDLE pipe = static_cast<HANDLE>(param);
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buf[4096];
    DWORD n;
    while (ReadFile(in, buf, sizeof(buf), &n, nullptr) && n > 0) {
        DWORD done = 0, written;
        for (; done < n; done += written)
            if (!WriteFile(pipe, buf + done, n - done, &written, nullptr))
                break;
        if (done < n)
            break;
    }
    CloseHandle(pipe);
    return 0;
}

int main() {
    wchar_t *command = child_command_line();
    if (!*command) {
        fprintf(stderr, "usage: winpipe PROGRAM [ARGUMENT...]\n");
        return 2;
    }

    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) {
        fprintf(stderr, "winpipe: CreatePipe failed (error %lu)\n", GetLastError());
        return 2;
    }
    // Only the program's end is inherited: a write end left open in the program would keep it
    // from ever seeing the end of its input.
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = read_end;
    si.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    si.hStdError = inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "winpipe: cannot start %ls (error %lu)\n", command, GetLastError());
        return 2;
    }
    CloseHandle(read_end);
    CloseHandle(pi.hThread);

    // The copier may stay blocked on our input after the program has ended; returning from main
    // ends it with the process.
    const HANDLE copier = CreateThread(nullptr, 0, copy_input, write_end, 0, nullptr);
    if (!copier) {
        fprintf(stderr, "winpipe: CreateThread failed (error %lu)\n", GetLastError());
        TerminateProcess(pi.hProcess, 2);
        return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(pi.hProcess, &status);
    return int(status);
}
