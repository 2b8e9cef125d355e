// threads: each helper waits on one condition for the next start, so between searches none uses
// the processor. A helper's stack is made as large as the main thread's, for the search's frames.
#include "threads.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)

bool threads_available() { return false; }
int helpers_resize(int, void (*)(int)) { return 0; }
int helper_count() { return 0; }
void helpers_start() {}
void helpers_wait() {}

#else

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <vector>

// A search 128 plies deep, with its internal deepening at each ply, needs a few megabytes.
static const size_t HelperStack = size_t(16) << 20;

struct Helper {
    pthread_t thread;
    int index;
    // The starts counted when it was made: a helper that gets the lock only after the next start
    // must still run for it.
    unsigned starts_seen;
};

static std::mutex Lock;
static std::condition_variable Wake, Done;
// Counts the starts, so that a helper runs once per start; `Ending` tells them to return.
static unsigned Starts = 0;
static int Running = 0;
static bool Ending = false;
static std::vector<Helper *> Helpers;
static void (*Work)(int index) = nullptr;

static void *helper_main(void *arg) {
    const Helper *h = static_cast<const Helper *>(arg);
    std::unique_lock<std::mutex> lock(Lock);
    unsigned seen = h->starts_seen;
    while (true) {
        Wake.wait(lock, [&] { return Ending || Starts != seen; });
        if (Ending)
            return nullptr;
        seen = Starts;
        lock.unlock();
        Work(h->index);
        lock.lock();
        if (--Running == 0)
            Done.notify_all();
    }
}

static void end_helpers() {
    std::vector<Helper *> ending;
    {
        std::lock_guard<std::mutex> lock(Lock);
        ending.swap(Helpers);
        Ending = true;
    }
    Wake.notify_all();
    for (Helper *h : ending) {
        pthread_join(h->thread, nullptr);
        delete h;
    }
    std::lock_guard<std::mutex> lock(Lock);
    Ending = false;
}

bool threads_available() { return true; }

int helpers_resize(int count, void (*work)(int index)) {
    if (count < 0)
        count = 0;
    // Every helper ends and the wanted ones are made anew: one kept would have to tell an end
    // meant for the others from its own.
    end_helpers();
    Work = work;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, HelperStack);
    std::lock_guard<std::mutex> lock(Lock);
    for (int i = 0; i < count; i++) {
        Helper *h = new Helper{pthread_t(), i + 1, Starts};
        if (pthread_create(&h->thread, &attr, helper_main, h)) {
            delete h;
            break;
        }
        Helpers.push_back(h);
    }
    pthread_attr_destroy(&attr);
    return int(Helpers.size());
}

int helper_count() {
    std::lock_guard<std::mutex> lock(Lock);
    return int(Helpers.size());
}

void helpers_start() {
    {
        std::lock_guard<std::mutex> lock(Lock);
        if (Helpers.empty())
            return;
        Running = int(Helpers.size());
        Starts++;
    }
    Wake.notify_all();
}

void helpers_wait() {
    std::unique_lock<std::mutex> lock(Lock);
    Done.wait(lock, [] { return Running == 0; });
}

#endif
