/*
 * Keeps each thread's current stop source, which scopes install and restore in nested order, and
 * lets commands poll it directly or between slices of a sleep.
 */
#include "output/stop.h"

#include <algorithm>

#include "platform/wince.h"

namespace {

thread_local StopSource* threadSource = nullptr;

// The longest slice of a stoppable sleep: how late a stop may come.
constexpr uint32_t kSliceMs = 50;

} // namespace

StopScope::StopScope(StopSource& source) : previous_(threadSource) {
    threadSource = &source;
}

StopScope::~StopScope() {
    threadSource = previous_;
}

bool stopRequested() {
    return threadSource && threadSource->stopRequested();
}

void stopIfRequested() {
    if (stopRequested()) throw CommandStopped{};
}

bool sleepUnlessStopped(uint32_t ms) {
    if (!threadSource) {
        Sleep(ms);
        return true;
    }
    if (ms == 0) {
        if (stopRequested()) return false;
        Sleep(0);
        return true;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        // Asked before the time check, so a stop arriving in the last slice still returns false.
        if (stopRequested()) return false;
        // Unsigned subtraction stays right when the tick count wraps.
        const uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= ms) return true;
        // For 120 ms: about 50, 50, then 20.
        Sleep(std::min(ms - elapsed, kSliceMs));
    }
}

void sleepOrStop(uint32_t ms) {
    if (!sleepUnlessStopped(ms)) throw CommandStopped{};
}
