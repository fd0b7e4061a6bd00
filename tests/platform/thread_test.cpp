// The platform's threads, locks and steady clock.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace {

// Made before any constructor of this file runs: the locks are constant
// initialised.
constinit plat::Mutex earlyLock;
constinit plat::RecursiveMutex earlyRecursive;

// The increment is a separate read and write, so without exclusion steps would get lost and the
// total fall below 4 * 20000 = 80000.
TEST(PlatformThreads, MutexKeepsCountersWhole) {
    plat::Mutex m;
    uint64_t counter = 0;
    std::vector<plat::Thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; i++) {
                plat::Lock guard(m);
                counter++;
            }
        });
    for (plat::Thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000u);
}

TEST(PlatformThreads, ConstantInitialisedLocksWork) {
    { plat::Lock guard(earlyLock); }
    // Both guards live in one thread; a lock that did not count its owner's entries would block on
    // the second.
    plat::Lock outer(earlyRecursive);
    plat::Lock inner(earlyRecursive);
    SUCCEED();
}

// Two locks need two unlocks: the mutex must stay held after the first and become free only after
// the second.
TEST(PlatformThreads, RecursiveMutexIsFreeAfterEveryUnlock) {
    plat::RecursiveMutex m;
    m.lock();
    m.lock();
    m.unlock();
    std::atomic<bool> taken{false};
    plat::Thread other([&] {
        plat::Lock guard(m);
        taken = true;
    });
    // Still held once by this thread: the other one waits.
    for (int i = 0; i < 1000 && !taken; i++)
        std::this_thread::yield();
    // A correct mutex cannot fail here. One freed too early is caught only if the other thread got
    // to run during the yields.
    EXPECT_FALSE(taken);
    m.unlock();
    other.join();
    EXPECT_TRUE(taken);
}

TEST(PlatformThreads, LockLetsGoAndTakesBack) {
    plat::Mutex m;
    plat::Lock guard(m);
    // Needed before the join below: the other thread wants the same mutex, and joining it while
    // holding the lock would never return.
    guard.unlock();
    bool ran = false;
    plat::Thread other([&] {
        plat::Lock g(m);
        ran = true;
    });
    other.join();
    guard.lock();
    EXPECT_TRUE(ran);
}

TEST(PlatformThreads, CondVarWakesTheWaiter) {
    plat::Mutex m;
    plat::CondVar cv;
    bool ready = false, seen = false;
    plat::Thread waiter([&] {
        plat::Lock guard(m);
        // The flag, not the wakeup, decides. If the notify comes before this thread waits, ready
        // is already true and the wait is skipped.
        while (!ready)
            cv.wait(guard);
        seen = true;
    });
    {
        // Setting the flag under the mutex keeps it from changing between the waiter's test and
        // its wait, which would lose the wakeup.
        plat::Lock guard(m);
        ready = true;
    }
    cv.notifyOne();
    waiter.join();
    EXPECT_TRUE(seen);
}

TEST(PlatformThreads, NotifyAllWakesEveryWaiter) {
    plat::Mutex m;
    plat::CondVar cv;
    bool go = false;
    int woken = 0;
    std::vector<plat::Thread> threads;
    for (int t = 0; t < 3; t++)
        threads.emplace_back([&] {
            plat::Lock guard(m);
            while (!go)
                cv.wait(guard);
            woken++;
        });
    {
        plat::Lock guard(m);
        go = true;
    }
    // A single notifyOne could leave two of the threads waiting, and the joins below would hang.
    cv.notifyAll();
    for (plat::Thread& t : threads)
        t.join();
    EXPECT_EQ(woken, 3);
}

TEST(PlatformThreads, WaitUntilReturnsOnceTheTimeHasCome) {
    plat::Mutex m;
    plat::CondVar cv;
    plat::Lock guard(m);
    const auto until = plat::SteadyClock::now() + std::chrono::milliseconds(20);
    // Nobody notifies, so only the deadline ends the wait. The loop allows for a wait that returns
    // early.
    while (plat::SteadyClock::now() < until)
        cv.waitUntil(guard, until);
    EXPECT_GE(plat::SteadyClock::now(), until);
}

TEST(PlatformThreads, SteadyClockNeverGoesBack) {
    auto last = plat::SteadyClock::now();
    for (int i = 0; i < 1000; i++) {
        const auto now = plat::SteadyClock::now();
        EXPECT_GE(now, last);
        last = now;
    }
}

TEST(PlatformThreads, ThreadIdsDifferAndStay) {
    const plat::ThreadId mine = plat::currentThreadId();
    EXPECT_EQ(plat::currentThreadId(), mine);
    plat::Mutex m;
    // Equal ids collapse into one entry, so this thread and three workers give 4 only if all
    // differ.
    std::set<plat::ThreadId> ids{mine};
    std::vector<plat::Thread> threads;
    for (int t = 0; t < 3; t++)
        threads.emplace_back([&] {
            plat::Lock guard(m);
            ids.insert(plat::currentThreadId());
        });
    for (plat::Thread& t : threads)
        t.join();
    EXPECT_EQ(ids.size(), 4u);
}

// Ownership passes from a to b by construction and from b to c by assignment; the body must still
// run just once.
TEST(PlatformThreads, MovedThreadIsJoinedByItsNewOwner) {
    std::atomic<int> runs{0};
    plat::Thread a([&] { runs++; });
    EXPECT_TRUE(a.joinable());
    plat::Thread b(std::move(a));
    EXPECT_FALSE(a.joinable());
    ASSERT_TRUE(b.joinable());
    plat::Thread c;
    c = std::move(b);
    c.join();
    EXPECT_FALSE(c.joinable());
    EXPECT_EQ(runs, 1);
}

} // namespace
