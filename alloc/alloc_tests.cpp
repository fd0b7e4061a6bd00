// The allocation tests. Every refusal of the kernel is the expected end of a
// test and is printed, never alerted. The tests leave nothing behind but
// what WMALLOC2 keeps; WMALLOC and WMALLOC2 leave the thread with access to
// every process and in kernel mode.
#include "alloc/alloc_tests.h"

#include <cstdint>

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
        conPrintf(u"got a block of %d pages: paddr=%x vaddr=%x", n, pa, va);
        FreePhysMem(va);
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
        const DWORD pages = commitPageArray(n);
        if (!pages) break;
        const DWORD va = VirtualAlloc(0, n * kPage, MEM_COMMIT, PAGE_READWRITE);
        if (!va) {
            conPrintf(u"vaddr failed: npages=%d", n);
            printPageArray(pages, n);
            release(pages);
            break;
        }
        if (!LockPages(va, n * kPage, pages, LOCKFLAG_WRITE))
            conPrintf(u"LockPages failed: npages=%d", n);
        conPrintf(u"got a block of %d pages: paddr0=%x vaddr=%x , %d bytes", n,
                  frameAddress(dev::read32(pages)), va, n * kPage);
        if (!UnlockPages(va, n * kPage)) conPrintf(u"UnlockPages failed: npages=%d", n);
        if (!release(va)) conPrintf(u"Vvadr failed: npages=%d", n);
        if (!release(pages)) {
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
        const DWORD pages = commitPageArray(n);
        if (!pages) break;
        if (!GetKPhys(pages, n)) {
            conPrintf(u"getkphys failed: npages=%d", n);
            release(pages);
            break;
        }
        printPageArray(pages, n);
        conPrintf(u"got a block of %d pages: paddr0=%x, %d bytes", n, dev::read32(pages),
                  n * kPage);
        if (!GiveKPhys(pages, n)) {
            conPrintf(u"givekphys failed: npages=%d", n);
            release(pages);
            break;
        }
        if (!release(pages)) {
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
