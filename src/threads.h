// threads: the helper threads of a parallel search, parked between searches and woken for each.
// What a helper does when woken is the search's business; this area only runs it and waits.
#pragma once

// The most threads a search may have, the main one included: one where the build has no threads
// (WebAssembly without shared memory), and in the WebAssembly build with threads as many as it has
// workers made for them before it starts (wasm/wasm.cmake).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr int MaxThreads = 1;
#elif defined(__EMSCRIPTEN__)
constexpr int MaxThreads = TOLVANE_WASM_THREADS;
#else
constexpr int MaxThreads = 256;
#endif

// Whether this build can run helper threads at all (a WebAssembly build without shared memory
// cannot).
bool threads_available();
// Makes `count` helpers, ending the ones beyond; each, when woken, runs work(its index, from 1).
// Returns the number it could make.
int helpers_resize(int count, void (*work)(int index));
int helper_count();
// Wakes every helper to run its work once; helpers_wait returns once all have finished.
void helpers_start();
void helpers_wait();
