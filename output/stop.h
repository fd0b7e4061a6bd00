// Stopping a long command before its end. A command that runs for long (a
// watch, a trace, a sleep, a memory dump, an allocation test) asks at each of
// its passes whether it is to stop. The answer comes from the stop source of
// the thread it runs on: the remote console installs one on its thread, so
// that the client can stop the command it is running (Ctrl-C, telnet's
// Interrupt Process or Break) and a client that leaves stops it too. A thread
// without a source (the dialog's, and every script it runs) is never asked to
// stop.
#pragma once

#include <cstdint>

// Thrown at a long command's pass when its thread was asked to stop. It
// unwinds the command (and a script running it) the way any exception does,
// so whatever the command holds is given back on the way out; the one that
// installed the stop source catches it.
struct CommandStopped {};

// Where a thread's stop requests come from. Asked only on the thread that
// installed it, possibly at every pass of a command: it must be cheap.
class StopSource {
  public:
    virtual bool stopRequested() = 0;

  protected:
    ~StopSource() = default;
};

// Makes source the calling thread's stop source while the object lives.
class StopScope {
  public:
    explicit StopScope(StopSource& source);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

  private:
    StopSource* previous_;
};

// Whether the command running on the calling thread is to stop.
bool stopRequested();

// The pass of a long command: throws CommandStopped when it is to stop.
void stopIfRequested();

// Sleep for a command: ms milliseconds, or less when a stop is requested
// meanwhile. A thread that has a stop source sleeps in slices and asks
// between them (the total counted on the tick count, so the slices do not add
// up to more than ms); any other thread sleeps once, as Sleep does. True
// when the time has passed, false when the sleep was cut short by a stop.
bool sleepUnlessStopped(uint32_t ms);

// The same, throwing CommandStopped when cut short.
void sleepOrStop(uint32_t ms);
