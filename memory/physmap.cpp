// Physical memory mapping: the kernel's uncached static sections, found in
// the level-1 translation table, or 64 KB windows of the program's own
// address space bound with VirtualCopy; and the kernel-mode brackets.
#include "memory/physmap.h"

#include "memory/coproc.h"
#include "platform/thread.h"
#include "platform/wince.h"

namespace {

// Level-1 descriptor fields.
constexpr uint32_t kDescKindMask = 3;
constexpr uint32_t kDescSection = 2;
constexpr uint32_t kDescCB = 0xC;

constexpr uint32_t kWindowSize = 0x10000; // what one window spans
constexpr uint32_t kWindowKey = 0x8000;   // what one window is keyed by
constexpr DWORD kWindowProtect = PAGE_READWRITE | PAGE_NOCACHE | PAGE_PHYSICAL; // 0x604

// The level-1 table as seen through the kernel's own uncached section, once
// found; 0 before.
uint32_t l1TableView = 0;
bool aliasSearchDone = false;

// Per physical megabyte: 0 not looked up, < 0 no uncached kernel section,
// n > 0 virtual section n maps it.
int16_t sectionCache[4096];

struct MapWindow {
    uint32_t base = 1; // 1: empty
    uint32_t window = 0;
};
MapWindow windows[mapWindowCount];

// The caches are shared by the command threads: each look-up and change is
// made whole under this lock (recursive: the static path may open a window
// onto the table).
plat::RecursiveMutex cacheLock;

void releaseWindow(uint32_t window) {
    if (window == 0) return;
    VirtualFree(window, 0, MEM_DECOMMIT);
    VirtualFree(window, 0, MEM_RELEASE);
}

uint32_t tableBase() {
    return cpRead(15, 2) & 0xFFFFC000;
}

} // namespace

int32_t findSectionAlias(uint32_t table, uint32_t mb, bool cached) {
    // One bulk read of the 16 KB table instead of 4096 single reads.
    uint32_t copy[4096];
    dev::copyFromDevice(copy, table, sizeof copy);
    const uint32_t want = cached ? kDescCB : 0;
    for (uint32_t i = 0; i < 4096; i++) {
        uint32_t d = copy[i];
        if ((d & kDescKindMask) == kDescSection && (d >> 20) == mb && (d & kDescCB) == want)
            return int32_t(i);
    }
    return -1;
}

uint32_t physMapStatic(uint32_t pa) {
    plat::Lock guard(cacheLock);
    const uint32_t mb = pa >> 20;
    if (sectionCache[mb] != 0)
        return sectionCache[mb] < 0 ? 0 : (uint32_t(sectionCache[mb]) << 20) | (pa & 0xFFFFF);

    uint32_t t = l1TableView;
    if (t == 0) {
        uint32_t b = tableBase();
        t = physMapWindow(b);
        if (t == 0) return 0;
        if (!aliasSearchDone) {
            aliasSearchDone = true;
            int32_t a = findSectionAlias(t, b >> 20, false);
            if (a >= 0) {
                // From now on the table is read through the kernel's own
                // mapping, which no window eviction can take away.
                l1TableView = (uint32_t(a) << 20) | (b & 0xFFFFF);
                t = l1TableView;
            }
        }
    }
    int32_t s = findSectionAlias(t, mb, false);
    sectionCache[mb] = int16_t(s < 0 ? -1 : s);
    return s < 0 ? 0 : (uint32_t(s) << 20) | (pa & 0xFFFFF);
}

uint32_t physMapWindow(uint32_t pa) {
    plat::Lock guard(cacheLock);
    pa &= ~3u;
    const uint32_t base = pa & ~(kWindowKey - 1);
    const uint32_t offset = pa & (kWindowKey - 1);

    unsigned k = 0;
    while (k < mapWindowCount && windows[k].base != 1 && windows[k].base != base)
        k++;
    if (k == mapWindowCount) {
        // All eight hold other blocks: the least recently used one goes.
        k = mapWindowCount - 1;
        releaseWindow(windows[k].window);
        windows[k] = MapWindow{};
    }
    if (k > 0) {
        MapWindow entry = windows[k];
        for (unsigned i = k; i > 0; i--)
            windows[i] = windows[i - 1];
        windows[0] = entry;
    }
    MapWindow& w = windows[0];
    if (w.base == 1) {
        w.base = base;
        w.window = VirtualAlloc(0, kWindowSize, MEM_RESERVE, PAGE_NOACCESS);
        if (w.window != 0 && !VirtualCopy(w.window, base >> 8, kWindowSize, kWindowProtect)) {
            releaseWindow(w.window);
            w.window = 0;
        }
    }
    if (w.window == 0) {
        w = MapWindow{};
        return 0;
    }
    return w.window + offset;
}

uint32_t physMap(uint32_t pa) {
    uint32_t v = physMapStatic(pa);
    if (v != 0) return v;
    return physMapWindow(pa);
}

uint32_t physReadWord(uint32_t pa) {
    uint32_t v = physMap(pa);
    if (v == 0) return 0xFFFFFFFF;
    try {
        return dev::read32(v);
    } catch (const dev::AccessFault&) {
        return 0xFFFFFFFF;
    }
}

void physUnmapAll() {
    plat::Lock guard(cacheLock);
    for (MapWindow& w : windows) {
        releaseWindow(w.window);
        w = MapWindow{};
    }
}

void physMapForget() {
    plat::Lock guard(cacheLock);
    for (MapWindow& w : windows)
        w = MapWindow{};
    for (int16_t& e : sectionCache)
        e = 0;
    l1TableView = 0;
    aliasSearchDone = false;
}

MapWindowEntry physWindowEntry(unsigned index) {
    if (index >= mapWindowCount) return {1, 0};
    plat::Lock guard(cacheLock);
    return {windows[index].base, windows[index].window};
}

KernelMode::KernelMode() : oldMode_(SetKMode(TRUE)) {}

KernelMode::~KernelMode() {
    SetKMode(oldMode_);
}

CoprocAccess::CoprocAccess() {
    SetKMode(TRUE);
    cli();
}

CoprocAccess::~CoprocAccess() {
    sti();
    SetKMode(FALSE);
}

AllProcessAccess::AllProcessAccess() {
    oldMode_ = SetKMode(TRUE);
    oldPermissions_ = SetProcPermissions(0xFFFFFFFF);
}

AllProcessAccess::~AllProcessAccess() {
    SetProcPermissions(oldPermissions_);
    SetKMode(oldMode_);
}
