// Kernel objects of the simulated handheld: critical sections, events and
// waits, thread-local slots; and the process heap a loaded executable gets
// in guest memory.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/hw/cpu.h"
#include "sim/os/exe_process.h"
#include "sim/os/objects.h"
#include "tests/support/handheld_fixture.h"

namespace {

TEST(CriticalSection, TheOwnerMayTakeItAgainOthersWaitUntilItIsLeft) {
    CRITICAL_SECTION s;
    InitializeCriticalSection(&s);
    EnterCriticalSection(&s);
    EnterCriticalSection(&s);
    EXPECT_EQ(s.LockCount, 2u);
    BOOL other = TRUE;
    std::thread([&] { other = TryEnterCriticalSection(&s); }).join();
    EXPECT_EQ(other, FALSE);
    LeaveCriticalSection(&s);
    LeaveCriticalSection(&s);
    EXPECT_EQ(s.LockCount, 0u);
    EXPECT_EQ(s.OwnerThread, 0u);
    std::thread([&] {
        other = TryEnterCriticalSection(&s);
        if (other) LeaveCriticalSection(&s);
    }).join();
    EXPECT_EQ(other, TRUE);
    DeleteCriticalSection(&s);
}

TEST(Event, AutoResetReleasesOneWaitManualResetStaysSetTimeoutsEnd) {
    sim::Handheld machine{testsupport::fastOptions()};
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 1), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 1), WAIT_TIMEOUT);
    std::thread setter([&] { EventModify(manual, EVENT_SET); });
    EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EventModify(manual, EVENT_RESET);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(automatic));
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), 6u);
    CloseHandle(manual);
}

// On the fast clock a wait that runs out has let the handheld's time pass
// too: a program that measures its waits with the tick count sees them end.
TEST(Event, ATimeoutOnTheFastClockMovesTheTickCountOn) {
    sim::Handheld machine{testsupport::fastOptions()};
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(never, nullptr);
    const DWORD before = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(never, 20), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount() - before, 20u);
    // A wait that is satisfied takes nothing of the handheld's time.
    EventModify(never, EVENT_SET);
    const DWORD set = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(never, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount(), set);
    CloseHandle(never);
}

TEST(ThreadLocalSlots, EachThreadHasItsOwnValue) {
    const DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int mine = 0, theirs = 0;
    EXPECT_TRUE(TlsSetValue(slot, &mine));
    std::thread([&] {
        EXPECT_EQ(TlsGetValue(slot), nullptr);
        TlsSetValue(slot, &theirs);
    }).join();
    EXPECT_EQ(TlsGetValue(slot), &mine);
    EXPECT_FALSE(TlsSetValue(TLS_OUT_OF_INDEXES, &mine));
}

TEST(GuestHeap, BlocksAreAlignedReusedAfterFreeAndZeroedOnRequest) {
    sim::Handheld machine{testsupport::fastOptions()};
    sim::GuestHeap heap(machine);
    sim::GuestMemory memory(machine);
    const uint32_t a = heap.allocate(10, false);
    const uint32_t b = heap.allocate(100000, false);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(a % 8, 0u);
    EXPECT_GE(b, a + 16);
    memory.write32(a, 0x12345678);
    EXPECT_TRUE(heap.release(a));
    EXPECT_FALSE(heap.release(a));
    EXPECT_FALSE(heap.release(b + 8));
    const uint32_t c = heap.allocate(16, true);
    EXPECT_EQ(c, a);
    EXPECT_EQ(memory.read32(c), 0u);
    // Freed neighbours merge: a block as large as both fits where they were.
    EXPECT_TRUE(heap.release(c));
    EXPECT_TRUE(heap.release(b));
    EXPECT_EQ(heap.allocate(100016, false), a);
}

} // namespace
