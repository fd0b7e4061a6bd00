// KMALLOC, VMALLOC, WMALLOC and WMALLOC2 on a handheld with little program
// memory: each ends where the kernel's commit budget and page allocator
// refuse, and all but WMALLOC2 give everything back.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "sim/hw/mmu.h"
#include "sim/os/kernel.h"
#include "tests/support/services_fixture.h"

namespace servicestest {
namespace {

std::string format(const char* f, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    char line[200];
    snprintf(line, sizeof line, f, a, b, c, d);
    return line;
}

class AllocTests : public ServicesTest {
  protected:
    // A handheld whose program memory is availPages pages.
    void startWith(uint32_t availPages) {
        start(patched("hw6515", {{"memory", {{"availPhys", availPages * 4096}}}}));
    }
    // Pages the program can still commit.
    static uint32_t remaining() {
        MEMORYSTATUS status{};
        status.dwLength = sizeof status;
        GlobalMemoryStatus(&status);
        return status.dwAvailPhys / 4096;
    }
    // The physical and virtual address a request of one page gets now.
    static std::pair<uint32_t, uint32_t> firstBlock() {
        ULONG pa = 0;
        const DWORD va = AllocPhysMem(4096, PAGE_EXECUTE_READWRITE, 0, 0, &pa);
        EXPECT_NE(va, 0u);
        FreePhysMem(va);
        return {pa, va};
    }
    uint32_t freePool() { return machine().mmu().freePageCount(); }

    static const Lines& kernelAccessLines() {
        static const Lines lines = {"old permissions: 20 pid=6", "new permissions: ffffffff pid=6",
                                    "kernel mode1: no", "kernel mode2: yes"};
        return lines;
    }
};

TEST_F(AllocTests, KmallocEndsAtTheCommitBudget) {
    startWith(24);
    const uint32_t r = remaining();
    ASSERT_GT(r, 2u);
    const auto [pa, va] = firstBlock();
    const uint32_t pool = freePool(), used = kernel().pagesInUse();
    Lines expected = {"allocphysmem:"};
    for (uint32_t n = 1; n <= r; n++)
        expected.push_back(format("got a block of %d pages: paddr=%x vaddr=%x", n, pa, va));
    expected.push_back(format("KMALLOC of %d pages: paddr=%x vaddr=%x", r + 1, pa, 0));
    EXPECT_EQ(run("KMALLOC"), expected);
    EXPECT_EQ(freePool(), pool);
    EXPECT_EQ(kernel().pagesInUse(), used);
}

TEST_F(AllocTests, KmallocRefusedAtOnePage) {
    startWith(0);
    ASSERT_EQ(remaining(), 0u);
    EXPECT_EQ(run("KMALLOC"), (Lines{"allocphysmem:", "KMALLOC of 1 pages: paddr=0 vaddr=0"}));
}

// Each pass commits the page-address array and n pages, locks them and
// gives both back; the pass that cannot commit its n pages ends the test
// with the (unfilled) array.
TEST_F(AllocTests, VmallocEndsWhenThePagesCannotBeCommitted) {
    startWith(24);
    const uint32_t r = remaining();
    const uint32_t pool = freePool(), used = kernel().pagesInUse();
    const size_t reservations = kernel().reservationCount();
    const Lines out = run("VMALLOC");
    ASSERT_EQ(out.size(), size_t(1 + (r - 1) + 1 + r + 1));
    EXPECT_EQ(out[0], "allocvirtmem:");
    for (uint32_t n = 1; n < r; n++) {
        uint32_t pa0 = 0, va = 0;
        ASSERT_EQ(sscanf(out[n].c_str(), "got a block of %*d pages: paddr0=%x vaddr=%x", &pa0, &va),
                  2)
            << out[n];
        EXPECT_EQ(out[n], format("got a block of %d pages: paddr0=%x vaddr=%x , %d bytes", n, pa0,
                                 va, n * 4096));
        EXPECT_EQ(pa0 & 0xFFF, 0u);
        EXPECT_GE(pa0, 0xA0200000u);
        EXPECT_LT(pa0, 0xA4000000u);
    }
    EXPECT_EQ(out[r], format("vaddr failed: npages=%d", r));
    for (uint32_t i = 0; i < r; i++)
        EXPECT_EQ(out[r + 1 + i], format("ipage=%d of %d: : paddr=%x", i, r, 0));
    EXPECT_EQ(out.back(), format("found allocatable block of %d pages", r));
    EXPECT_EQ(freePool(), pool);
    EXPECT_EQ(kernel().pagesInUse(), used);
    EXPECT_EQ(kernel().lockedPages(), 0u);
    EXPECT_EQ(kernel().reservationCount(), reservations);
}

// The page lines of every pass, then its summary; the pages go back to the
// pool each time.
TEST_F(AllocTests, WmallocTakesAndGivesBackThePool) {
    startWith(12);
    const uint32_t r = remaining();
    const uint32_t pool = freePool(), used = kernel().pagesInUse();
    const Lines out = run("WMALLOC");
    Lines expected = {"allocmem with GetKPhys:"};
    expected.insert(expected.end(), kernelAccessLines().begin(), kernelAccessLines().end());
    size_t at = expected.size();
    ASSERT_GE(out.size(), at);
    EXPECT_EQ(Lines(out.begin(), out.begin() + long(at)), expected);
    for (uint32_t n = 1; n < r; n++) {
        uint32_t first = 0;
        for (uint32_t i = 0; i < n; i++, at++) {
            ASSERT_LT(at, out.size());
            uint32_t pa = 0;
            ASSERT_EQ(sscanf(out[at].c_str(), "ipage=%*d of %*d: : paddr=%x", &pa), 1) << out[at];
            EXPECT_EQ(out[at], format("ipage=%d of %d: : paddr=%x", i, n, pa));
            EXPECT_EQ(pa & 0xFFF, 0u);
            if (i == 0) first = pa;
        }
        ASSERT_LT(at, out.size());
        EXPECT_EQ(out[at++],
                  format("got a block of %d pages: paddr0=%x, %d bytes", n, first, n * 4096));
    }
    EXPECT_EQ(Lines(out.begin() + long(at), out.end()),
              (Lines{format("getkphys failed: npages=%d", r),
                     format("found allocatable block of %d pages", r)}));
    EXPECT_EQ(freePool(), pool);
    EXPECT_EQ(kernel().pagesInUse(), used);
    EXPECT_EQ(kernel().kphysPages(), 0u);
    // The thread keeps every process's access and kernel mode.
    EXPECT_EQ(GetCurrentPermissions(), 0xFFFFFFFFu);
    EXPECT_TRUE(SetKMode(FALSE));
}

// One page at a time until the pool refuses; the pages are kept.
TEST_F(AllocTests, Wmalloc2KeepsThePages) {
    startWith(12);
    const uint32_t r = remaining();
    const uint32_t pool = freePool(), used = kernel().pagesInUse();
    const Lines out = run("WMALLOC2");
    Lines expected = {"allocALLmem with GetKPhys:"};
    expected.insert(expected.end(), kernelAccessLines().begin(), kernelAccessLines().end());
    ASSERT_EQ(out.size(), expected.size() + (r - 1) + 1);
    EXPECT_EQ(Lines(out.begin(), out.begin() + long(expected.size())), expected);
    for (uint32_t n = 1; n < r; n++) {
        const std::string& line = out[expected.size() + n - 1];
        uint32_t pa = 0;
        ASSERT_EQ(sscanf(line.c_str(), "got a block of %*d pages: paddr0=%x", &pa), 1) << line;
        EXPECT_EQ(line, format("got a block of %d pages: paddr0=%x, %d bytes", n, pa, n * 4096));
    }
    EXPECT_EQ(out.back(), format("getkphys failed: npages=%d", r));
    // The word for the addresses went back; the r - 1 pages did not.
    EXPECT_EQ(kernel().kphysPages(), r - 1);
    EXPECT_EQ(freePool(), pool - (r - 1));
    EXPECT_EQ(kernel().pagesInUse(), used + (r - 1));
    EXPECT_EQ(remaining(), 1u);
    // A second run gets nothing more.
    const Lines again = run("WMALLOC2");
    EXPECT_EQ(again.back(), "getkphys failed: npages=1");
}

TEST_F(AllocTests, SilentWithoutConsole) {
    startWith(12);
    const uint32_t r = remaining();
    outputHook = nullptr;
    executeLine("WMALLOC2", 1);
    outputHook = memtest::record;
    EXPECT_EQ(memtest::console().take(), Lines{});
    EXPECT_EQ(kernel().kphysPages(), r - 1);
}

struct GoneCase {
    const char* command;
    const char* lastLine;
    friend void PrintTo(const GoneCase& c, std::ostream* out) {
        *out << c.command << " gone at \"" << c.lastLine << "\"";
    }
};

// The console's client leaves while a test holds memory: the line being
// printed is the last (the console hook throws), and whatever the pass held
// goes back all the same.
class AllocConsoleGone : public AllocTests, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(AllocConsoleGone, GivesBackWhatThePassHeld) {
    startWith(24);
    const uint32_t pool = freePool(), used = kernel().pagesInUse();
    const size_t reservations = kernel().reservationCount();
    {
        const memtest::ConsoleGoneAt gone(GetParam().lastLine, memtest::ConsoleGoneAt::startsWith);
        EXPECT_THROW(executeLine(GetParam().command, 7), OutputGone);
    }
    memtest::console().take();
    EXPECT_EQ(freePool(), pool);
    EXPECT_EQ(kernel().pagesInUse(), used);
    EXPECT_EQ(kernel().lockedPages(), 0u);
    EXPECT_EQ(kernel().kphysPages(), 0u);
    EXPECT_EQ(kernel().reservationCount(), reservations);
}

INSTANTIATE_TEST_SUITE_P(Lines, AllocConsoleGone,
                         ::testing::Values(GoneCase{"KMALLOC", "got a block of 3 pages"},
                                           GoneCase{"VMALLOC", "got a block of 3 pages"},
                                           GoneCase{"WMALLOC", "ipage=1 of 3"},
                                           GoneCase{"WMALLOC", "got a block of 3 pages"}));

} // namespace
} // namespace servicestest
