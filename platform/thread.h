// Threads, locks and the steady clock of the platform.
//
// The program's own threads and the locks they share go through these
// classes, never through the C++ library's threads and mutexes: on the
// handheld they are the operating system's threads and critical sections.
// Every lock is made by the platform when it is first taken, so a lock works
// at any point of start-up, static constructors of other files included.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>

namespace plat {

// Room for the platform's own lock or condition object.
struct alignas(8) NativeStorage {
    unsigned char bytes[64];
};

// A lock that one thread holds at a time. Taking it again on the thread that
// holds it is a fault of the caller (use RecursiveMutex).
class Mutex {
  public:
    constexpr Mutex() noexcept = default;
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();

  private:
    friend class CondVar;
    std::atomic<uint32_t> state_{0};
    NativeStorage native_{};
};

// A lock that the thread holding it may take again; it is free once every
// lock() has its unlock().
class RecursiveMutex {
  public:
    constexpr RecursiveMutex() noexcept = default;
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock();
    void unlock();

  private:
    std::atomic<uint32_t> state_{0};
    NativeStorage native_{};
};

// Holds a lock from its construction to its end; unlock() and lock() let go
// of it and take it back in between.
template <class M> class Lock {
  public:
    explicit Lock(M& m) : m_(m) { m_.lock(); }
    ~Lock() {
        if (held_) m_.unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() {
        m_.lock();
        held_ = true;
    }
    void unlock() {
        held_ = false;
        m_.unlock();
    }
    M& mutex() const { return m_; }

  private:
    M& m_;
    bool held_ = true;
};

// The platform's steady clock: it never goes back and never jumps.
struct SteadyClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<SteadyClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

// Threads waiting for a change that another thread makes under a Mutex. A
// wait may also end without a notification: waiters check their condition.
class CondVar {
  public:
    constexpr CondVar() noexcept = default;
    ~CondVar();
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;

    // Lets go of the lock while it waits, holds it again on return.
    void wait(Lock<Mutex>& lock);
    // As wait, at most until the time given.
    void waitUntil(Lock<Mutex>& lock, SteadyClock::time_point until);
    void notifyOne();
    void notifyAll();

    // Waits until ready() holds (checked with the lock held).
    template <class Ready> void wait(Lock<Mutex>& lock, Ready ready) {
        while (!ready())
            wait(lock);
    }
    // As wait, at most until the time given; the last ready().
    template <class Ready>
    bool waitUntil(Lock<Mutex>& lock, SteadyClock::time_point until, Ready ready) {
        while (!ready()) {
            if (SteadyClock::now() >= until) return ready();
            waitUntil(lock, until);
        }
        return true;
    }
    template <class Rep, class Period, class Ready>
    bool waitFor(Lock<Mutex>& lock, std::chrono::duration<Rep, Period> time, Ready ready) {
        return waitUntil(lock, SteadyClock::now() + time, ready);
    }

  private:
    std::atomic<uint32_t> state_{0};
    NativeStorage native_{};
};

// A thread of the program that another thread waits for (join) before the
// Thread goes. A Thread that goes, or is replaced, while it could still be
// joined ends the program, as a forgotten thread would run on with nothing
// of its owner left.
class Thread {
  public:
    Thread() noexcept = default;
    // Starts body on a new thread; a thread the platform cannot start is an
    // exception (std::system_error).
    explicit Thread(std::function<void()> body);
    // A thread still running must be joined before its Thread goes.
    ~Thread() {
        if (native_) std::terminate();
    }
    Thread(Thread&& other) noexcept : native_(other.native_) { other.native_ = nullptr; }
    Thread& operator=(Thread&& other) noexcept {
        if (native_) std::terminate();
        native_ = other.native_;
        other.native_ = nullptr;
        return *this;
    }

    bool joinable() const noexcept { return native_ != nullptr; }
    // Waits until the thread has ended.
    void join();

  private:
    void* native_ = nullptr;
};

// A number that names the calling thread, unique among the program's
// threads for as long as the program runs.
using ThreadId = uint64_t;
ThreadId currentThreadId();

} // namespace plat
