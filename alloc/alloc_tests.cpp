// The allocation tests. Every refusal of the kernel is the expected end of a
// test and is printed, never alerted. The tests leave nothing behind but
// what WMALLOC2 keeps, however they end (a stop, a console that has gone);
// WMALLOC and WMALLOC2 leave the thread with access to every process and in
// kernel mode.
#include "alloc/alloc_tests.h"

#include <cstdint>
#include <utility>

#include "memory/coproc.h"
#include "output/output.h"
#include "output/stop.h"
#include "platform/wince.h"

namespace {

constexpr uint32_t kPage = 4096;
// Beyond this many pages a request's byte count no longer fits 32 bits.
constexpr uint32_t kMostPages = 0xFFFFF;

// The process identifier as the PID variable shows it.
uint32_t pid() {
    return varPid(false, nullptr, 0);
}

// Gives back committed memory: decommit, then release; false when the
// release fails.
bool release(DWORD va) {
    VirtualFree(va, 0, MEM_DECOMMIT);
    return VirtualFree(va, 0, MEM_RELEASE) != FALSE;
}

// What a pass holds, given back when the pass ends however it ends: a line
// that cannot be printed (the console's client has gone) or a stop ends the
// test there, and the memory goes back as at the pass's own end.

// Committed memory (VirtualAlloc); giveBack reports whether the release
// worked.
class Committed {
  public:
    explicit Committed(DWORD va) : va_(va) {}
    ~Committed() {
        if (va_) release(va_);
    }
    Committed(const Committed&) = delete;
    Committed& operator=(const Committed&) = delete;
    DWORD va() const { return va_; }
    bool giveBack() { return release(std::exchange(va_, 0)); }

  private:
    DWORD va_;
};

// Pages given to LockPages, unlocked once whether the lock worked or not
// (as the test reports both).
class Locked {
  public:
    Locked(DWORD va, DWORD bytes) : va_(va), bytes_(bytes) {}
    ~Locked() {
        if (pending_) UnlockPages(va_, bytes_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool unlock() { return std::exchange(pending_, false) && UnlockPages(va_, bytes_); }

  private:
    DWORD va_, bytes_;
    bool pending_ = true;
};

// Pages taken by GetKPhys, their addresses in the array at pages.
class KernelPages {
  public:
    KernelPages(DWORD pages, uint32_t n) : pages_(pages), n_(n) {}
    ~KernelPages() {
        if (held_) GiveKPhys(pages_, n_);
    }
    KernelPages(const KernelPages&) = delete;
    KernelPages& operator=(const KernelPages&) = delete;
    bool giveBack() { return std::exchange(held_, false) && GiveKPhys(pages_, n_); }

  private:
    DWORD pages_;
    uint32_t n_;
    bool held_ = true;
};

// A block of AllocPhysMem.
struct PhysBlock {
    DWORD va;
    ~PhysBlock() { FreePhysMem(va); }
};

// The array of n words for the page addresses; 0 after its failure line.
DWORD commitPageArray(uint32_t n) {
    const DWORD pages = VirtualAlloc(0, n * 4, MEM_COMMIT, PAGE_READWRITE);
    if (!pages) conPrintf(u"vaddra failed: npages=%d", n);
    return pages;
}

// The physical address of the page whose frame number LockPages stored.
uint32_t frameAddress(uint32_t frame) {
    return frame << dev::read32(UserKInfoAddress(KINX_PFN_SHIFT));
}

void printPageArray(DWORD pages, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        conPrintf(u"ipage=%d of %d: : paddr=%x", i, n, dev::read32(pages + i * 4));
}

// Access to every process and kernel mode, with the lines that show them.
void takeKernelAccess() {
    conPrintf(u"old permissions: %x pid=%d", GetCurrentPermissions(), pid());
    SetProcPermissions(0xFFFFFFFF);
    conPrintf(u"new permissions: %x pid=%d", GetCurrentPermissions(), pid());
    conPrintf(u"kernel mode1: %hs", SetKMode(TRUE) ? "yes" : "no");
    conPrintf(u"kernel mode2: %hs", SetKMode(TRUE) ? "yes" : "no");
}

} // namespace

void kmallocTest() {
    conPrintf(u"allocphysmem:");
    ForcePageout();
    uint32_t n = 1;
    ULONG pa = 0;
    DWORD va = AllocPhysMem(n * kPage, PAGE_EXECUTE_READWRITE, 0, 0, &pa);
    while (va) {
        {
            const PhysBlock block{va};
            conPrintf(u"got a block of %d pages: paddr=%x vaddr=%x", n, pa, va);
        }
        stopIfRequested();
        ForcePageout();
        n++;
        va = n <= kMostPages ? AllocPhysMem(n * kPage, PAGE_EXECUTE_READWRITE, 0, 0, &pa) : 0;
    }
    conPrintf(u"KMALLOC of %d pages: paddr=%x vaddr=%x", n, pa, 0);
}

void vmallocTest() {
    conPrintf(u"allocvirtmem:");
    ForcePageout();
    uint32_t n = 1;
    for (bool last = false; !last && n <= kMostPages;) {
        stopIfRequested();
        Committed pages(commitPageArray(n));
        if (!pages.va()) break;
        Committed va(VirtualAlloc(0, n * kPage, MEM_COMMIT, PAGE_READWRITE));
        if (!va.va()) {
            conPrintf(u"vaddr failed: npages=%d", n);
            printPageArray(pages.va(), n);
            pages.giveBack();
            break;
        }
        Locked lock(va.va(), n * kPage);
        if (!LockPages(va.va(), n * kPage, pages.va(), LOCKFLAG_WRITE))
            conPrintf(u"LockPages failed: npages=%d", n);
        conPrintf(u"got a block of %d pages: paddr0=%x vaddr=%x , %d bytes", n,
                  frameAddress(dev::read32(pages.va())), va.va(), n * kPage);
        if (!lock.unlock()) conPrintf(u"UnlockPages failed: npages=%d", n);
        if (!va.giveBack()) conPrintf(u"Vvadr failed: npages=%d", n);
        if (!pages.giveBack()) {
            conPrintf(u"Vvadra failed: npages=%d", n);
            last = true;
        }
        n++;
        ForcePageout();
    }
    conPrintf(u"found allocatable block of %d pages", n);
}

void wmallocTest() {
    conPrintf(u"allocmem with GetKPhys:");
    takeKernelAccess();
    ForcePageout();
    uint32_t n = 1;
    for (bool last = false; !last && n <= kMostPages;) {
        stopIfRequested();
        Committed pages(commitPageArray(n));
        if (!pages.va()) break;
        if (!GetKPhys(pages.va(), n)) {
            conPrintf(u"getkphys failed: npages=%d", n);
            pages.giveBack();
            break;
        }
        KernelPages taken(pages.va(), n);
        printPageArray(pages.va(), n);
        conPrintf(u"got a block of %d pages: paddr0=%x, %d bytes", n, dev::read32(pages.va()),
                  n * kPage);
        if (!taken.giveBack()) {
            conPrintf(u"givekphys failed: npages=%d", n);
            pages.giveBack();
            break;
        }
        if (!pages.giveBack()) {
            conPrintf(u"Wvadra failed: npages=%d", n);
            last = true;
        }
        n++;
        ForcePageout();
    }
    conPrintf(u"found allocatable block of %d pages", n);
}

void wmalloc2Test() {
    conPrintf(u"allocALLmem with GetKPhys:");
    takeKernelAccess();
    ForcePageout();
    uint32_t n = 1;
    // The word that receives each page's address, in the program's memory
    // where the kernel writes it; given back at the end, unlike the pages.
    const DWORD word = commitPageArray(n);
    if (!word) return;
    struct Given {
        DWORD va;
        ~Given() { release(va); }
    } back{word};
    while (GetKPhys(word, 1)) {
        conPrintf(u"got a block of %d pages: paddr0=%x, %d bytes", n, dev::read32(word), n * kPage);
        n++;
        stopIfRequested();
    }
    conPrintf(u"getkphys failed: npages=%d", n);
}
