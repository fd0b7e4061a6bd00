// The simulated Windows CE services: virtual memory windows, physical
// allocation, kernel mode, system information, text conversion, display
// escapes, threads and sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "sim/handheld.h"
#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"
#include "sim/os/kernel.h"
// The host's socket macros give way to the device library's names.
#undef htons
#undef ntohs
#undef AF_INET
#undef SOCK_STREAM
#undef SOL_SOCKET
#undef SO_KEEPALIVE
#undef SO_SNDTIMEO
#undef SO_RCVTIMEO
#undef IPPROTO_TCP
#undef TCP_NODELAY

#include "platform/wince.h"
#include "tests/sim/sim_test_util.h"

namespace {

// 64 KB is the step on which reservations start: even a one-byte reservation is checked below for
// a base that divides by this value.
constexpr DWORD kWindow = 0x10000;
// With PAGE_PHYSICAL, VirtualCopy takes its source as a physical address divided by 256, so
// callers shift it: 0x40E00000 is passed as 0x40E000.
constexpr DWORD kPhysNoCache = PAGE_READWRITE | PAGE_NOCACHE | PAGE_PHYSICAL;

// GoogleTest builds a new fixture object for each test, so every test gets its own handheld and
// its own page tables. The calls under test, such as VirtualAlloc, take no machine argument and
// act on the current handheld. The two references point into machine, so it has to be declared
// before them.
class KernelTest : public ::testing::Test {
  protected:
    sim::Handheld machine{simtest::fastOptions()};
    sim::Mmu& mmu = machine.mmu();
    sim::Kernel& kernel = machine.kernel();

    // A 64 KB window onto physical memory, as the program binds one.
    DWORD window(uint32_t pa) {
        // Reserving only claims addresses; the pages get their mapping from VirtualCopy below. The
        // caller gets 0 when either step fails, so one check covers both.
        const DWORD w = VirtualAlloc(0, kWindow, MEM_RESERVE, PAGE_NOACCESS);
        if (!w) return 0;
        if (!VirtualCopy(w, pa >> 8, kWindow, kPhysNoCache)) {
            // A failed copy leaves the reservation standing. It is given back here, or each failed
            // call would keep 64 KB of the program's slot.
            VirtualFree(w, 0, MEM_DECOMMIT);
            VirtualFree(w, 0, MEM_RELEASE);
            return 0;
        }
        return w;
    }
};

// --- Virtual memory ------------------------------------------------------------

TEST_F(KernelTest, ReservationsAreWindowsInTheProgramSlot) {
    const DWORD a = VirtualAlloc(0, kWindow, MEM_RESERVE, PAGE_NOACCESS);
    // One byte is asked for, to show that the base is still placed on a 64 KB boundary and not
    // directly behind the window before it.
    const DWORD b = VirtualAlloc(0, 1, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Both bounds lie inside the 32 MB slot of the program, which ends at 0x02000000.
    EXPECT_GE(a, 0x00400000u);
    EXPECT_LT(a, 0x01F00000u);
    EXPECT_EQ(a % kWindow, 0u);
    EXPECT_EQ(b % kWindow, 0u);
    EXPECT_NE(a, b);
    // Reserved, not committed: nothing is mapped yet.
    EXPECT_FALSE(mmu.translate(a).has_value());
    // Failure is address 0. An empty request fails, and so does 1 GB, which could never fit a 32
    // MB slot.
    EXPECT_EQ(VirtualAlloc(0, 0, MEM_RESERVE, PAGE_NOACCESS), 0u);
    EXPECT_EQ(VirtualAlloc(0, 0x40000000, MEM_RESERVE, PAGE_NOACCESS), 0u);
    EXPECT_EQ(VirtualAlloc(a, kWindow, MEM_RESERVE, PAGE_NOACCESS), 0u); // taken
}

TEST_F(KernelTest, WindowReachesARegisterBlockUncached) {
    const DWORD w = window(0x40E00000);
    ASSERT_NE(w, 0u);
    // The offsets take in the first word of the window and its last, 0xFFFC, so a mapping that
    // stops short of 64 KB is noticed.
    for (uint32_t off : {0u, 0x4u, 0x8000u, 0xFFFCu}) {
        auto t = mmu.translateDetailed(w + off);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->pa, 0x40E00000 + off);
        // Bits 2 and 3 of an ARM page descriptor are the bufferable and cacheable bits, and the
        // mask 0xC picks out both. A register access must reach the device each time and in order,
        // so both have to be clear.
        EXPECT_EQ(t->descriptor & 0xC, 0u); // neither cached nor buffered
        // The same physical address through the slot's own form.
        EXPECT_EQ(mmu.translate(mmu.programSlotBase() | (w + off)), 0x40E00000 + off);
    }
}

TEST_F(KernelTest, WindowReachesRamWithoutAnUncachedSection) {
    const DWORD w = window(0xA3F08000);
    ASSERT_NE(w, 0u);
    // Writing through the window and reading on the bus, then the other way round below, shows
    // that both reach the same memory and no copy stands between them.
    dev::write32(w + 0x10, 0xCAFEF00D);
    EXPECT_EQ(machine.bus().read32(0xA3F08010), 0xCAFEF00Du);
    // This is the last word of the window: 0xA3F08000 + 0xFFFC = 0xA3F17FFC.
    machine.bus().write32(0xA3F17FFC, 0x12345678);
    EXPECT_EQ(dev::read32(w + 0xFFFC), 0x12345678u);
    // And the same memory through the kernel's cached section.
    EXPECT_EQ(dev::read32(0x83F08010), 0xCAFEF00Du);
}

TEST_F(KernelTest, VirtualCopyFailsForUnbackedMemoryAndMapsNothing) {
    const DWORD w = VirtualAlloc(0, kWindow, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(w, 0u);
    EXPECT_FALSE(VirtualCopy(w, 0x30000000 >> 8, kWindow, kPhysNoCache));
    // All 16 pages are looked at, because a copy that fails halfway must not leave its first pages
    // mapped.
    for (uint32_t off = 0; off < kWindow; off += 0x1000)
        EXPECT_FALSE(mmu.pageMapped(w + off));
    // Outside any reservation, misaligned, or twice onto the same pages.
    EXPECT_FALSE(VirtualCopy(0x01E00000, 0x40E00000 >> 8, kWindow, kPhysNoCache));
    // 0x40E00100 survives the shift by 8 without loss, as 0x40E001, but it does not start a 4 KB
    // page and so cannot be mapped.
    EXPECT_FALSE(VirtualCopy(w, 0x40E00100 >> 8, kWindow, kPhysNoCache));
    // The same window now succeeds, which shows that the refused copies before it left the
    // reservation usable.
    EXPECT_TRUE(VirtualCopy(w, 0x40E00000 >> 8, kWindow, kPhysNoCache));
    EXPECT_FALSE(VirtualCopy(w, 0x40E00000 >> 8, kWindow, kPhysNoCache));
    EXPECT_THROW(dev::read32(0x01E00000), dev::AccessFault);
}

TEST_F(KernelTest, VirtualCopyFromAVirtualSource) {
    const DWORD w = VirtualAlloc(0, 0x2000, MEM_RESERVE, PAGE_NOACCESS);
    // Without PAGE_PHYSICAL the source is a virtual address and is passed unshifted. 0x80300000 is
    // the cached view of physical 0xA0300000, so offset 0x1004 of the window must lead to
    // 0xA0301004.
    ASSERT_TRUE(VirtualCopy(w, 0x80300000, 0x2000, PAGE_READWRITE));
    EXPECT_EQ(mmu.translate(w + 0x1004), 0xA0301004u);
    // PAGE_NOCACHE is not given here, so both the cacheable and the bufferable bit are set, the
    // opposite of the register window.
    EXPECT_EQ(mmu.translateDetailed(w)->descriptor & 0xC, 0xCu);
    const DWORD v = VirtualAlloc(0, 0x1000, MEM_RESERVE, PAGE_NOACCESS);
    EXPECT_FALSE(VirtualCopy(v, 0x70000000, 0x1000, PAGE_READWRITE)); // unmapped source
}

TEST_F(KernelTest, CommittedMemoryIsZeroedAndBackedByRam) {
    // MEM_COMMIT with address 0 reserves and commits in one call. 0x3000 bytes are three pages,
    // and each is checked for a mapping and for zeros.
    const DWORD a = VirtualAlloc(0, 0x3000, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(a, 0u);
    for (uint32_t off = 0; off < 0x3000; off += 0x1000) {
        auto pa = mmu.translate(a + off);
        ASSERT_TRUE(pa.has_value());
        EXPECT_GE(*pa, 0xA0200000u);
        EXPECT_EQ(dev::read32(a + off + 0x20), 0u);
    }
    // The word goes into the last committed page and is left there, so that the check for clearing
    // after the release has something to find.
    dev::write32(a + 0x2FFC, 77);
    EXPECT_EQ(dev::read32(a + 0x2FFC), 77u);
    EXPECT_FALSE(mmu.translate(a + 0x3000).has_value()); // reserved, not committed
    // Pages given back and handed out again are cleared once more.
    const uint32_t reused = *mmu.translate(a);
    ASSERT_TRUE(VirtualFree(a, 0, MEM_RELEASE));
    const DWORD b = VirtualAlloc(0, 0x3000, MEM_COMMIT, PAGE_READWRITE);
    // The zero read that follows proves clearing only if this is the page that held 77, so the
    // test stops here when the allocator hands out another one.
    ASSERT_EQ(mmu.translate(b + 0x2000), reused + 0x2000); // first fit: the same pages
    EXPECT_EQ(dev::read32(b + 0x2FFC), 0u);
    // Committing inside a reservation.
    const DWORD r = VirtualAlloc(0, 0x20000, MEM_RESERVE, PAGE_NOACCESS);
    // The result is the address of the committed page and not the base of the reservation. Only
    // the page at offset 0x11000 gains memory; its neighbour at 0x10000 stays unmapped.
    EXPECT_EQ(VirtualAlloc(r + 0x11000, 0x1000, MEM_COMMIT, PAGE_READWRITE), r + 0x11000);
    EXPECT_TRUE(mmu.pageMapped(r + 0x11000));
    EXPECT_FALSE(mmu.pageMapped(r + 0x10000));
    // A commit at a given address needs a reservation around it, and there is none at 0x01E00000.
    EXPECT_EQ(VirtualAlloc(0x01E00000, 0x1000, MEM_COMMIT, PAGE_READWRITE), 0u);
}

TEST_F(KernelTest, VirtualFreeLeaksNothingOverManyCycles) {
    // Settle the coarse tables the first window needs, then count.
    const DWORD first = window(0xA3F00000);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(VirtualFree(first, 0, MEM_DECOMMIT));
    ASSERT_TRUE(VirtualFree(first, 0, MEM_RELEASE));
    // Both counts are taken after one full cycle, so page tables that stay allocated for later use
    // are not mistaken for a leak.
    const uint32_t pages = mmu.freePageCount();
    const size_t reservations = kernel.reservationCount();
    for (int i = 0; i < 1000; i++) {
        // The source moves through eight physical bases, 0xA3F00000 to 0xA3F38000 in steps of 32
        // KB, so neighbouring windows overlap by half.
        const DWORD w = window(0xA3F00000 + (i % 8) * 0x8000);
        // A committed block lives beside the window in each round, so mapped pages and owned pages
        // are both given back. One page lost per round would leave the final count 1000 short.
        const DWORD c = VirtualAlloc(0, 0x5000, MEM_COMMIT, PAGE_READWRITE);
        ASSERT_NE(w, 0u);
        ASSERT_NE(c, 0u);
        ASSERT_TRUE(VirtualFree(w, 0, MEM_DECOMMIT));
        ASSERT_TRUE(VirtualFree(w, 0, MEM_RELEASE));
        ASSERT_TRUE(VirtualFree(c, 0, MEM_RELEASE)); // release decommits what is left
        ASSERT_FALSE(mmu.pageMapped(w));
    }
    EXPECT_EQ(mmu.freePageCount(), pages);
    EXPECT_EQ(kernel.reservationCount(), reservations);
    // Releasing twice, or with a size, fails.
    const DWORD w = VirtualAlloc(0, kWindow, MEM_RESERVE, PAGE_NOACCESS);
    // MEM_RELEASE frees a whole reservation and accepts only size 0. The refused call changes
    // nothing, as the release after it still succeeds.
    EXPECT_FALSE(VirtualFree(w, kWindow, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(w, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(w, 0, MEM_RELEASE));
}

TEST_F(KernelTest, AllocPhysMemIsContiguousAndMapped) {
    const uint32_t before = mmu.freePageCount();
    ULONG phys = 0;
    // 5 * 4096 + 1 = 20481 bytes, one more than five pages hold, so the request is rounded up to
    // six.
    const DWORD va = AllocPhysMem(5 * 4096 + 1, PAGE_READWRITE, 0, 0, &phys);
    ASSERT_NE(va, 0u);
    EXPECT_LT(va, 0x02000000u);
    EXPECT_EQ(phys % 4096, 0u);
    // With one physical base for all six pages, page i must lie at phys + i * 4096. A block put
    // together from scattered pages would fail here.
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(mmu.translate(va + i * 4096 + 8), phys + i * 4096 + 8);
    // The drop is exactly the six data pages; a page taken for page tables on top of them would
    // break this count.
    EXPECT_EQ(mmu.freePageCount(), before - 6);
    // Offset 0x5000 is the start of the sixth page, the one that exists only because of the
    // rounding.
    dev::write32(va + 0x5000, 0xDEADBEEF);
    EXPECT_EQ(machine.bus().read32(phys + 0x5000), 0xDEADBEEFu);
    EXPECT_FALSE(VirtualFree(va, 0, MEM_RELEASE)); // not a VirtualAlloc region
    EXPECT_TRUE(FreePhysMem(va));
    EXPECT_FALSE(FreePhysMem(va));
    EXPECT_FALSE(mmu.pageMapped(va));
    EXPECT_EQ(mmu.freePageCount(), before);
    // Aligned, and refused when RAM cannot hold it.
    const DWORD aligned = AllocPhysMem(4096, PAGE_READWRITE, 0xFFFF, 0, &phys);
    // The alignment argument is a mask of the low address bits that must be clear: 0xFFFF asks for
    // a 64 KB boundary.
    EXPECT_EQ(phys % 0x10000, 0u);
    EXPECT_TRUE(FreePhysMem(aligned));
    EXPECT_EQ(AllocPhysMem(0x08000000, PAGE_READWRITE, 0, 0, &phys), 0u);
    EXPECT_EQ(AllocPhysMem(0, PAGE_READWRITE, 0, 0, &phys), 0u);
}

// --- Kernel mode and permissions ------------------------------------------------------

TEST_F(KernelTest, KernelModeAndPermissionsArePerThread) {
    EXPECT_EQ(GetCurrentPermissions(), 1u << 5); // slot 6 is process 5
    // SetKMode returns the mode that was in force before the call, so the first call reports FALSE
    // and the second, which changes nothing, TRUE.
    EXPECT_FALSE(SetKMode(TRUE));
    EXPECT_TRUE(SetKMode(TRUE));
    EXPECT_TRUE(kernel.kernelMode());
    // SetProcPermissions likewise returns the mask it replaces, here still the one the thread
    // started with.
    EXPECT_EQ(SetProcPermissions(0xFFFFFFFF), 1u << 5);
    EXPECT_EQ(GetCurrentPermissions(), 0xFFFFFFFFu);
    // The new thread must see the starting values although its creator has raised both. It is a
    // plain host thread, so the defaults cannot depend on CreateThread.
    std::thread other([] {
        EXPECT_EQ(GetCurrentPermissions(), 1u << 5);
        EXPECT_FALSE(SetKMode(FALSE));
    });
    other.join();
    // TRUE as the old mode shows that the other thread's SetKMode(FALSE) did not reach this
    // thread.
    EXPECT_TRUE(SetKMode(FALSE));
    EXPECT_FALSE(kernel.kernelMode());
}

TEST_F(KernelTest, AFreshHandheldStartsTheThreadInUserMode) {
    // The raised mode and permissions are left in place on purpose, since the next test looks for
    // traces of them. The pair means something only when both run in this order in one process.
    SetKMode(TRUE);
    SetProcPermissions(0xFFFFFFFF);
    EXPECT_TRUE(kernel.kernelMode());
}
TEST_F(KernelTest, AFreshHandheldStartsTheThreadInUserModeAgain) {
    // The previous test left this thread in kernel mode on another handheld.
    EXPECT_FALSE(kernel.kernelMode());
    EXPECT_EQ(GetCurrentPermissions(), 1u << 5);
}

// --- System information -----------------------------------------------------------------

TEST_F(KernelTest, SystemInformationComesFromTheProfile) {
    OSVERSIONINFOW v{};
    // The caller states the size of the structure before the call, as the Win32 interface
    // requires.
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwMajorVersion, 4u);
    EXPECT_EQ(v.dwMinorVersion, 21u);
    EXPECT_EQ(v.dwBuildNumber, 1088u);
    EXPECT_EQ(v.dwPlatformId, 3u);

    SYSTEM_INFO si;
    GetSystemInfo(&si);
    EXPECT_EQ(si.dwPageSize, 4096u);
    EXPECT_EQ(si.lpMinimumApplicationAddress, 0x00010000u);
    EXPECT_EQ(si.lpMaximumApplicationAddress, 0x7FFFFFFFu);
    EXPECT_EQ(si.wProcessorArchitecture, 5);

    WCHAR buffer[128];
    // The size is given in bytes and not in characters: 128 wide characters are 256 bytes.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof buffer, buffer, 0));
    EXPECT_EQ(std::u16string(buffer), u"hp iPAQ hw6515");
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof buffer, buffer, 0));
    EXPECT_EQ(std::u16string(buffer), u"PocketPC");
    // 14 characters and the terminator need 30 bytes.
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, 30, buffer, 0));
    // 29 bytes is one short of the text with its terminator, and the call fails instead of cutting
    // the text. A null buffer and an unknown action fail too.
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, 29, buffer, 0));
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, 256, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfoW(12345, sizeof buffer, buffer, 0));

    MEMORYSTATUS ms;
    GlobalMemoryStatus(&ms);
    // The structure was not initialised, so the length must come from the call: eight fields of
    // four bytes are 32.
    EXPECT_EQ(ms.dwLength, 32u);
    EXPECT_EQ(ms.dwTotalPhys, 0x02F6D000u);
    EXPECT_EQ(ms.dwAvailPhys, 0x01A32000u);
    STORE_INFORMATION store;
    ASSERT_TRUE(GetStoreInformation(&store));
    EXPECT_EQ(store.dwStoreSize, 0x00E00000u);
    EXPECT_EQ(store.dwFreeSize, 0x00B9C000u);

    WCHAR name[200];
    // The ten characters of the path are counted without the terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, name, 200), 10u);
    EXPECT_EQ(std::u16string(name), u"\\brelk.exe");
    // Unlike SystemParametersInfoW, this call cuts the text to fit: room for four characters holds
    // three and the terminator, and 3 is returned.
    EXPECT_EQ(GetModuleFileNameW(nullptr, name, 4), 3u);
    EXPECT_EQ(std::u16string(name), u"\\br");
    EXPECT_EQ(PlatformConsolePort(), 9999u);
}

TEST_F(KernelTest, SystemTimeIsTheProfilesBootTimeOnTheFastClock) {
    SYSTEMTIME t;
    GetSystemTime(&t);
    EXPECT_EQ(t.wYear, 2006);
    EXPECT_EQ(t.wMonth, 7);
    EXPECT_EQ(t.wDay, 10);
    EXPECT_EQ(t.wDayOfWeek, 1); // a Monday
    EXPECT_EQ(t.wHour, 17);
    EXPECT_EQ(t.wMinute, 2);
    EXPECT_EQ(t.wSecond, 0);
    // The fast clock moves by exactly the time slept, so the result can be compared to the
    // millisecond: 17:02:00.000 plus 61.5 seconds is 17:03:01.500.
    Sleep(61500);
    GetSystemTime(&t);
    EXPECT_EQ(t.wMinute, 3);
    EXPECT_EQ(t.wSecond, 1);
    EXPECT_EQ(t.wMilliseconds, 500);

    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&t, &ft));
    const uint64_t v = uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
    // The value counts units of 100 ns since the start of 1601. Here that is 12797024581.5
    // seconds, or 148113 whole days and 61381.5 seconds, which is 17:03:01.500.
    EXPECT_EQ(v, 127970245815000000ULL);
    SYSTEMTIME bad = t;
    bad.wMonth = 2;
    bad.wDay = 29; // 2006 is no leap year
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
    SYSTEMTIME epoch{1601, 1, 1, 1, 0, 0, 0, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
    // Or-ing the halves gives 0 only when both are 0, so one comparison checks the whole 64-bit
    // value.
    EXPECT_EQ(ft.dwLowDateTime | ft.dwHighDateTime, 0u);
}

// --- Code page conversion -------------------------------------------------------------------

TEST_F(KernelTest, WideToAnsiFollowsThePlatformRules) {
    char out[16];
    BOOL usedDefault = FALSE;
    // Euro sign and e-acute exist in the code page; omega does not.
    const WCHAR text[] = u"\u20ACa\u00E9\u03A9";
    // A null buffer of size 0 asks for the space needed. Length -1 means the text is terminated
    // and its terminator counts: four characters and one make 5.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, " ", nullptr), 5);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, " ", &usedDefault), 5);
    // The literal is split after \x80 because the letter a is a hex digit and would be read as
    // part of the escape. The explicit length 5 keeps the zero byte in the comparison.
    EXPECT_EQ(std::string(out, 5), std::string("\x80"
                                               "a\xE9 \0",
                                               5));
    EXPECT_TRUE(usedDefault);
    // With a length of 2 only the euro sign and the a are converted, and no terminator is added.
    // The flag, still TRUE from the call before, has to be reset to FALSE.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 2, out, sizeof out, nullptr, &usedDefault), 2);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 4, " ", nullptr), 0); // too small
    // When the caller gives no default character, a question mark replaces what the code page
    // lacks.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u03A9", 1, out, 4, nullptr, nullptr), 1);
    EXPECT_EQ(out[0], '?');
    // UTF-8: the terminator is counted.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"hp iPAQ hw6515", -1, nullptr, 0, nullptr, nullptr),
              15);
    // The bytes add up as 3 for the euro sign, 1 for a, 2 each for e-acute and omega, and 1 for
    // the terminator: 9.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr), 9);
    EXPECT_EQ(std::string(out), "\xE2\x82\xAC"
                                "a\xC3\xA9\xCE\xA9");
    // The character takes two wide characters, a surrogate pair, which must be joined into one
    // sequence of four bytes; with the terminator that is 5.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\U0001F600", -1, out, sizeof out, nullptr, nullptr),
              5);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, nullptr, -1, out, sizeof out, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(1234, 0, text, -1, out, sizeof out, nullptr, nullptr), 0);
}

TEST_F(KernelTest, AnsiAndUtf8ToWide) {
    WCHAR out[16];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0,
                                  "\x80"
                                  "b\xFF",
                                  -1, nullptr, 0),
              4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0,
                                  "\x80"
                                  "b\xFF",
                                  -1, out, 16),
              4);
    EXPECT_EQ(std::u16string(out), u"\u20ACb\u00FF");
    // Four bytes become three characters: C3 A9 is e-acute, FF can start no sequence and becomes
    // U+FFFD, and z stands for itself. The explicit length leaves out a terminator.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9\xFFz", 4, out, 16), 3);
    EXPECT_EQ(std::u16string(out, 3), u"\u00E9\uFFFDz");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, out, 2), 0);
    // An overlong lead byte (C0) is one bad byte; its continuation byte is another.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC0\x80z", 3, out, 16), 3);
    EXPECT_EQ(std::u16string(out, 3), u"\uFFFD\uFFFDz");
}

// --- Display escapes ---------------------------------------------------------------------------

TEST_F(KernelTest, RawFrameBufferIsMappedInTheProgramSlot) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    RawFrameBufferInfo raw{};
    ASSERT_EQ(
        ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw, reinterpret_cast<char*>(&raw)), 1);
    EXPECT_EQ(raw.wFormat, 1);
    EXPECT_EQ(raw.wBPP, 16);
    EXPECT_EQ(raw.cxStride, 2);
    EXPECT_EQ(raw.cyStride, 480);
    EXPECT_EQ(raw.cxPixels, 240);
    EXPECT_EQ(raw.cyPixels, 240);
    // A slot is 32 MB, or 2 to the power 25, so the shift leaves the slot number of the address.
    EXPECT_EQ(raw.pFramePointer >> 25, mmu.programSlot());
    EXPECT_EQ(mmu.translate(raw.pFramePointer), 0xA3C00000u);
    // 240 rows of 480 bytes are 115200 bytes, so this offset is that of the last 16-bit pixel; the
    // mapping has to reach the end of the frame.
    EXPECT_EQ(mmu.translate(raw.pFramePointer + 240 * 480 - 2), 0xA3C00000u + 240 * 480 - 2);
    dev::write16(raw.pFramePointer + 2, 0xF800);
    EXPECT_EQ(machine.bus().read16(0xA3C00002), 0xF800);

    GXDeviceInfo gx{};
    gx.idVersion = 100;
    ASSERT_EQ(ExtEscape(dc, GETGXINFO, 0, nullptr, sizeof gx, reinterpret_cast<char*>(&gx)), 1);
    EXPECT_EQ(gx.pvFrameBuffer, raw.pFramePointer); // mapped once
    EXPECT_EQ(gx.cbStride, 480u);
    EXPECT_EQ(gx.cxWidth, 240u);
    EXPECT_EQ(gx.cyHeight, 240u);
    EXPECT_EQ(gx.cBPP, 16u);
    EXPECT_EQ(gx.ffFormat, 0xA0u); // direct, 565
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);

    GXDeviceInfo old{};
    old.idVersion = 99;
    EXPECT_EQ(ExtEscape(dc, GETGXINFO, 0, nullptr, sizeof old, reinterpret_cast<char*>(&old)), 0);
    EXPECT_EQ(old.pvFrameBuffer, 0u);
    gx.idVersion = 100;
    EXPECT_EQ(ExtEscape(dc, GETGXINFO, 0, nullptr, 100, reinterpret_cast<char*>(&gx)), 0);
    EXPECT_EQ(ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, 20, reinterpret_cast<char*>(&raw)), 0);
    EXPECT_EQ(ExtEscape(dc, 0x1234, 0, nullptr, sizeof raw, reinterpret_cast<char*>(&raw)), 0);
    EXPECT_EQ(ExtEscape(nullptr, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw,
                        reinterpret_cast<char*>(&raw)),
              0);
}

// --- Threads -----------------------------------------------------------------------------------

// The ends of threads as the kernel reports them to its listener.
struct Ended {
    // Guards count and accepted, which the listener writes while the test waits for them on its
    // own thread.
    std::mutex lock;
    std::condition_variable cv;
    int count = 0;
    bool accepted = false;

    // The listener keeps a pointer to this object, so the object must stay alive for as long as
    // the kernel can still report a thread's end.
    explicit Ended(sim::Kernel& kernel) {
        kernel.setThreadExitListener([this](bool threadAccepted) {
            std::lock_guard g(lock);
            count++;
            accepted = threadAccepted;
            cv.notify_all();
        });
    }
    // Waits (with a guard time) until n threads have ended.
    bool waitFor(int n) {
        std::unique_lock g(lock);
        // The predicate is also tested before the first wait, so a thread that ended earlier is
        // not missed. It asks for exactly n: more ends than expected let the wait run out and
        // return false.
        return cv.wait_for(g, std::chrono::seconds(10), [&] { return count == n; });
    }
};

// Packs two findings into one number: bit 0 is set if the thread began in kernel mode, bit 1 if it
// began with the default permissions. A correct start gives 2.
DWORD threadBody(LPVOID p) {
    auto* flags = static_cast<std::atomic<int>*>(p);
    *flags = (SetKMode(TRUE) ? 1 : 0) | (GetCurrentPermissions() == 1u << 5 ? 2 : 0);
    return 0;
}

TEST_F(KernelTest, CreateThreadStartsInUserModeAndReportsItsEnd) {
    Ended ended(kernel);
    SetKMode(TRUE); // the creator's mode is not inherited
    // The body can store only 0 to 3, so -1 shows that it has not run.
    std::atomic<int> flags{-1};
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, threadBody, &flags, 0, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    // Closing the handle does not end the thread. Its end is learned from the listener, which
    // needs no handle.
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    // The thread writes to flags on this stack, so its end has to be awaited before the value is
    // read or the test returns.
    ASSERT_TRUE(ended.waitFor(1));
    EXPECT_EQ(flags.load(), 2);
    EXPECT_FALSE(ended.accepted);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

// --- Sockets -----------------------------------------------------------------------------------

uint16_t testPort() {
    // The process id spreads concurrent test runs over ports 20000 to 39999: id 45000 gives 25000.
    // The other socket tests add 1 and 2 to keep off each other's ports.
    return uint16_t(20000 + getpid() % 20000);
}

ws::sockaddr_in loopback(uint16_t port) {
    ws::sockaddr_in a{};
    a.sin_family = ws::AF_INET;
    a.sin_port = ws::htons(port);
    a.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
    return a;
}

// Plays the outside peer with the host's own sockets, so that the device library is tested against
// something other than itself. Returns -1 if the connection fails.
int connectTo(uint16_t port) {
    int fd = ::socket(PF_INET, ::SOCK_STREAM, 0);
    ::sockaddr_in a{};
    a.sin_family = PF_INET;
    // Swaps the two bytes into network order on a little-endian host: port 20000 is 0x4E20 and is
    // stored as 0x204E.
    a.sin_port = uint16_t((port >> 8) | (port << 8));
    // Stored on a little-endian host, the bytes read 7F 00 00 01, which is 127.0.0.1.
    a.sin_addr.s_addr = uint32_t(0x0100007F);
    if (::connect(fd, reinterpret_cast<::sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(KernelTest, LoopbackRoundTripAndSendToAClosedPeer) {
    ws::WSADATA data;
    ASSERT_EQ(ws::WSAStartup(0x0101, &data), 0);
    const uint16_t port = testPort();
    const ws::sockaddr_in address = loopback(port);
    ws::SOCKET listener = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ASSERT_NE(listener, ws::INVALID_SOCKET);
    ASSERT_EQ(ws::bind(listener, &address, sizeof address), 0);
    ASSERT_EQ(ws::listen(listener, 1), 0);
    // A second listener on a port in LISTEN fails.
    ws::SOCKET second = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    EXPECT_EQ(ws::bind(second, &address, sizeof address), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::closesocket(second), 0);

    int client = -1;
    // The client connects from a second thread because accept blocks this one.
    std::thread connector([&] { client = connectTo(port); });
    ws::sockaddr_in peer{};
    int length = sizeof peer;
    ws::SOCKET conn = ws::accept(listener, &peer, &length);
    // The join comes before client is read, since the other thread writes it.
    connector.join();
    ASSERT_NE(conn, ws::INVALID_SOCKET);
    ASSERT_GE(client, 0);
    EXPECT_EQ(std::string(ws::inet_ntoa(peer.sin_addr)), "127.0.0.1");
    EXPECT_EQ(ws::closesocket(listener), 0);
    // While the connection is open the port stays taken.
    ws::SOCKET again = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    EXPECT_EQ(ws::bind(again, &address, sizeof address), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::closesocket(again), 0);

    ASSERT_EQ(::send(client, "ping", 4, 0), 4);
    char buffer[8] = {};
    ASSERT_EQ(ws::recv(conn, buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    ASSERT_EQ(ws::send(conn, "pong!", 5, 0), 5);
    // MSG_WAITALL makes the host wait for all five bytes, even if they arrive in pieces.
    ASSERT_EQ(::recv(client, buffer, 5, MSG_WAITALL), 5);
    EXPECT_EQ(std::string(buffer, 5), "pong!");

    // The peer goes; sending on must fail, not end the process.
    ::close(client);
    int result = 0;
    // The first sends after the peer has closed may still succeed, as the data is only queued
    // until the peer's reset arrives. The loop therefore allows up to 100 tries.
    for (int i = 0; i < 100 && result != ws::SOCKET_ERROR; i++)
        result = ws::send(conn, "x", 1, 0);
    EXPECT_EQ(result, ws::SOCKET_ERROR);
    EXPECT_EQ(ws::recv(conn, buffer, sizeof buffer, 0) <= 0, true);
    EXPECT_EQ(ws::closesocket(conn), 0);
    EXPECT_EQ(ws::closesocket(conn), ws::SOCKET_ERROR);

    // After the connection has ended, a new listener takes the port at once.
    ws::SOCKET next = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    EXPECT_EQ(ws::bind(next, &address, sizeof address), 0);
    EXPECT_EQ(ws::listen(next, 1), 0);
    EXPECT_EQ(ws::closesocket(next), 0);
    EXPECT_EQ(ws::WSACleanup(), 0);
}

// Takes one connection and closes both sockets itself, so the test that starts it does not close
// the listener. The argument points into that test's stack, which the test keeps alive by waiting
// for the thread's end.
DWORD acceptOnce(LPVOID p) {
    const ws::SOCKET listener = *static_cast<ws::SOCKET*>(p);
    ws::SOCKET conn = ws::accept(listener, nullptr, nullptr);
    ws::closesocket(listener);
    if (conn != ws::INVALID_SOCKET) ws::closesocket(conn);
    return 0;
}

TEST_F(KernelTest, ThreadThatAcceptedAConnectionSaysSo) {
    Ended ended(kernel);
    const uint16_t port = uint16_t(testPort() + 1);
    const ws::sockaddr_in address = loopback(port);
    ws::SOCKET listener = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ASSERT_EQ(ws::bind(listener, &address, sizeof address), 0);
    ASSERT_EQ(ws::listen(listener, 1), 0);
    ASSERT_NE(CreateThread(nullptr, 0, acceptOnce, &listener, 0, nullptr), nullptr);
    // This can succeed before the thread has reached accept, because the listening socket queues
    // the connection.
    const int client = connectTo(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(ended.waitFor(1));
    // The report must be true although the thread had already closed the connection when it ended.
    EXPECT_TRUE(ended.accepted);
    ::close(client);
}

TEST_F(KernelTest, ShutdownUnblocksAThreadWaitingForAConnection) {
    Ended ended(kernel);
    const ws::sockaddr_in address = loopback(uint16_t(testPort() + 2));
    ws::SOCKET listener = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ASSERT_EQ(ws::bind(listener, &address, sizeof address), 0);
    ASSERT_EQ(ws::listen(listener, 1), 0);
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        EXPECT_EQ(ws::accept(listener, nullptr, nullptr), ws::INVALID_SOCKET);
        done = true;
    });
    // Give the waiter a moment to block; correctness does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The shutdown has to come before the join: it is what makes the blocked accept return
    // INVALID_SOCKET, and without it the waiter would never finish.
    kernel.shutdown();
    waiter.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(ended.count, 0); // the listener is gone after shutdown
    // The program still owns its socket after the shutdown and can close it.
    EXPECT_EQ(ws::closesocket(listener), 0);
}

// --- Without a handheld
// ---------------------------------------------------------------------------

TEST(NoHandheld, EveryCallFailsCleanly) {
    // The checks below hold only with no handheld alive, so those of earlier tests must have been
    // destroyed by now.
    ASSERT_EQ(sim::Handheld::current(), nullptr);
    EXPECT_EQ(VirtualAlloc(0, 0x10000, MEM_RESERVE, PAGE_NOACCESS), 0u);
    EXPECT_FALSE(VirtualCopy(0x10000, 0x400000, 0x10000, kPhysNoCache));
    EXPECT_FALSE(VirtualFree(0x10000, 0, MEM_RELEASE));
    ULONG phys = 0;
    EXPECT_EQ(AllocPhysMem(4096, PAGE_READWRITE, 0, 0, &phys), 0u);
    EXPECT_FALSE(SetKMode(TRUE));
    EXPECT_EQ(GetTickCount(), 0u);
    EXPECT_EQ(GetDC(nullptr), nullptr);
    WCHAR buffer[64];
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof buffer, buffer, 0));
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 64), 0u);
    // The body would write through its null argument, so this also relies on the thread not being
    // started at all.
    EXPECT_EQ(CreateThread(nullptr, 0, threadBody, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0), ws::INVALID_SOCKET);
    EXPECT_EQ(ws::send(3, "x", 1, 0), ws::SOCKET_ERROR);
    EXPECT_THROW(dev::read32(0x80000000), dev::AccessFault);
    EXPECT_EQ(crt::fopen("\\default.txt", "r"), nullptr);
    // These two return nothing to compare; the test is that they come back without a clock to wait
    // on.
    Sleep(10);
    SleepTillTick();
}

} // namespace
