// Physical memory mapping: a device virtual address through which a physical
// address can be read and written at once, from the kernel's uncached
// sections or from a window of the program's own address space.
#pragma once

#include <cstdint>

// 0 when the physical address cannot be reached.
uint32_t physMap(uint32_t pa);
void physUnmapAll();
// 32-bit read at a physical address; 0xFFFFFFFF when it cannot be mapped.
uint32_t physReadWord(uint32_t pa);
// Index of the first section descriptor of the level-1 table at table (a
// device address) mapping megabyte mb uncached (cached = false: C = B = 0)
// or cached (C = B = 1); -1 when none.
int32_t findSectionAlias(uint32_t table, uint32_t mb, bool cached);

// The kernel-mode brackets, as scopes (left again on every way out, an
// access fault included).
//
// Kernel mode: on, and on leaving the thread's earlier mode put back (for
// the moments that mask interrupts or program the debug unit themselves).
class KernelMode {
  public:
    KernelMode();
    ~KernelMode();
    KernelMode(const KernelMode&) = delete;
    KernelMode& operator=(const KernelMode&) = delete;

  private:
    int32_t oldMode_;
};

// Coprocessor access: kernel mode on, interrupts masked; on leaving,
// interrupts unmasked and kernel mode off.
class CoprocAccess {
  public:
    CoprocAccess();
    ~CoprocAccess();
    CoprocAccess(const CoprocAccess&) = delete;
    CoprocAccess& operator=(const CoprocAccess&) = delete;
};

// Walking other processes: kernel mode on and access to every process slot;
// on leaving, the old permissions and then the old mode are restored.
class AllProcessAccess {
  public:
    AllProcessAccess();
    ~AllProcessAccess();
    AllProcessAccess(const AllProcessAccess&) = delete;
    AllProcessAccess& operator=(const AllProcessAccess&) = delete;

  private:
    int32_t oldMode_;
    uint32_t oldPermissions_;
};

// The first window-path and static-path internals, for the tests and for
// callers that want one path only.
uint32_t physMapStatic(uint32_t pa);
uint32_t physMapWindow(uint32_t pa);

// One entry of the window cache (entry 0 the most recently used); base 1
// marks an empty entry. For inspection only.
struct MapWindowEntry {
    uint32_t base;
    uint32_t window;
};
constexpr unsigned mapWindowCount = 8;
MapWindowEntry physWindowEntry(unsigned index);
// Forgets every cache without releasing anything: for a freshly started
// machine (the caches otherwise live for the whole run).
void physMapForget();
