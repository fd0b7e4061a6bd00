// The mirror of the translation tables in Unicorn's address space.
//
// Unicorn's MMU stays off, so its address space holds the device's virtual
// addresses directly. Every page that the translation tables in simulated
// RAM map is mirrored at its virtual address: RAM and flash onto the bus's
// host storage, register blocks (and physical addresses that nothing backs)
// through callbacks into the bus. Unicorn 2.0.1 does not apply the fast
// context switch extension with its MMU off, so addresses below 32 MB are
// mirrored from the slot that the PID register selects. Runs of pages with
// contiguous backing are mapped as one region.
//
// With the MMU off (control register bit M clear) the core sees the physical
// address space instead: RAM, flash and the register blocks at their
// physical addresses, as the bus holds them. A TLB invalidation makes the
// mirror follow the tables as they now stand, so that an entry the code has
// written into the table takes effect then, and only then, as on the chip.
// A change of view keeps every region that the new view maps the same way
// and unmaps only what it must (unmapping costs the emulator a TLB flush per
// page): the regions of the tables' view that no physical region overlaps
// are hidden while the MMU is off (no access allowed, faults reported as
// protection faults that the core treats as unmapped) and shown again when
// the tables map them the same way.
//
// A change of the tables made while the core is not running (a kernel
// service mapping or freeing pages) is applied when the core next runs, or
// when the mirror is next asked about an address: a burst of changes, such
// as allocating and freeing blocks of growing size, then costs one rebuild of
// the ranges they touched rather than one each. During a run a change is
// applied at once.
//
// User mode sees less. In the tables' view each page allows user mode what
// the access permissions (AP) of its descriptor give it: the kernel's
// sections and the vector page nothing, the kernel's data page reading (a
// small page's four subpages the strictest of them; the domains are taken
// as clients, as the platform's kernel sets them up). Each region is mapped
// in the emulator with user mode's permissions; an access they refuse is a
// protection fault, which the core lets a privileged mode's access complete
// and turns into a permission abort for user mode's. The emulator keeps the
// translations of user mode apart from the privileged modes' ones (its TLBs
// and translated code are per privilege), so nothing changes in the map
// when the core changes mode: an interrupt taken from user mode costs
// nothing here.
//
// The mirror also keeps track of the code Unicorn has translated from it, so
// that an instruction cache invalidation (or a region going away) drops the
// translations that have become stale.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace sim {

class Handheld;

class TableMirror {
  public:
    explicit TableMirror(Handheld& machine) : m(machine) {}
    void attach(uc_engine* engine) { uc = engine; }

    // Rebuilds the whole mirror from the tables (new table base).
    void remapAll();
    // The PID register changed: the relocated range follows the new slot.
    void remapSlotZero();
    // The tables changed over [va, va + size).
    void onMappingChanged(uint32_t va, uint32_t size);
    // The core runs from beginRun to endRun: the mirror is brought up to
    // date first, and changes during the run are applied at once.
    void beginRun();
    void endRun() { running_ = false; }
    // Table base and PID as the mirror was last built from.
    uint32_t mirroredTtb() const { return mirroredTtb_; }
    uint32_t mirroredPid() const { return mirroredPid_; }
    // Remaps what a new table base or PID, a TLB invalidation or a change of
    // the MMU's state needs.
    void follow();

    // The MMU as the control register has it; takes effect at follow().
    void setMmuEnabled(bool on) { mmuEnabled_ = on; }
    bool mmuEnabled() const { return mmuEnabled_; }
    // Whether the core sees the physical address space (MMU off).
    bool physical() const { return physical_; }
    // The TLBs were invalidated: the next follow() reads the tables anew.
    void invalidateTlb() { tlbStale_ = true; }

    bool mirrored(uint64_t va);
    // A region of the tables' view is kept at address while the MMU is off:
    // the emulator reports an access there as a protection fault.
    bool hiddenAt(uint64_t address) const;
    // Whether an access (a store, or a load; of user mode, or of a
    // privileged mode) at address faults: a hidden region, or one that user
    // mode may not use that way.
    bool refusesAt(uint64_t address, bool store, bool user) const;
    bool vectorsPresent() {
        if (!pending_.empty()) catchUp(); // asked before every block
        return vectorsPresent_;
    }
    // Host storage behind a mirrored memory address, or null.
    uint8_t* hostAt(uint32_t va);
    // Instruction word at a mirrored memory address (not registers).
    bool fetch(uint64_t va, uint32_t& word);

    // Whether a word is a coprocessor instruction that the core serves
    // itself (set by the core).
    void setTrapTest(bool (*isTrapped)(void* context, uint32_t word), void* context) {
        isTrapped_ = isTrapped;
        trapContext_ = context;
    }
    // Whether the word at va may be a served coprocessor instruction. A page
    // is searched once, when code first runs from it, and again after its
    // translations were dropped or made anew.
    bool mayTrap(uint32_t va) {
        if ((va & ~kCodePageMask) != trapPage_) enterCodePage(va & ~kCodePageMask);
        if (!trapWords_) return false;
        uint32_t word = (va & kCodePageMask) >> 2;
        return (*trapWords_)[word >> 6] >> (word & 63) & 1;
    }
    // The emulator translated a block: its pages are searched anew.
    void onTranslated(uint64_t pc, uint32_t size);

    // Instruction cache invalidation: everything, or the line at va.
    void invalidateAllCode() { codeStale_ = true; }
    void invalidateCodeLine(uint32_t va) { staleLines_.push_back(va & ~31u); }
    // Drops the translations made stale (outside the emulation).
    void dropStaleCode();

  private:
    static constexpr uint32_t kCodePageMask = 0xFFF;
    static constexpr uint32_t kPageWords = 1024;
    void enterCodePage(uint32_t page);
    using TrapWords = std::array<uint64_t, kPageWords / 64>;
    void searchWords(std::unique_ptr<TrapWords>& words, const uint8_t* host, uint32_t from,
                     uint32_t to);
    void forgetSearchedPages();

    struct MmioWindow {
        TableMirror* mirror;
        uint32_t pa;
    };
    struct Region {
        uint64_t size;
        uint8_t* host; // memory: host storage; registers: null
        uint32_t pa;   // registers: the physical address of the start
        std::unique_ptr<MmioWindow> window;
        uint32_t user = UC_PROT_ALL; // what user mode may do (UC_PROT_*)
    };
    // A run of pages being collected: contiguous addresses, same backing,
    // same permissions for user mode.
    struct Run {
        uint64_t start = 0, size = 0;
        uint8_t* host = nullptr;
        uint32_t pa = 0;
        uint32_t user = UC_PROT_ALL;
    };

    static uint64_t mmioRead(uc_engine*, uint64_t offset, unsigned size, void* user);
    static void mmioWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user);
    void mapRun(const Run& run);
    void flushRun(Run& run);
    void addPage(Run& run, uint64_t va, uint32_t pa, uint32_t user);
    void setUserPermissions(uint64_t start, Region& region, uint32_t user);
    void mapRange(uint64_t start, uint64_t end);
    void unmapRegion(uint64_t start, const Region& region);
    void remapRange(uint64_t start, uint64_t end);
    void setEmulatorRegister(unsigned crn, uint32_t value);
    static bool sameBacking(const Region& region, const Run& run);
    void showView(const std::vector<Run>& wanted, bool hideRest);
    void mapPhysical();
    bool isMirrored(uint64_t va) const;
    // Changes not yet applied: [start, end) ranges, merged.
    void addPending(uint64_t start, uint64_t end);
    void catchUp();

    Handheld& m;
    uc_engine* uc = nullptr;
    std::map<uint64_t, Region> regions_;
    // Regions of the tables' view kept, without access, while the MMU is
    // off.
    std::map<uint64_t, Region> hidden_;
    std::vector<Run>* collected_ = nullptr; // runs of a whole view being collected
    uint32_t mirroredTtb_ = 0, mirroredPid_ = 0;
    bool vectorsPresent_ = false;
    bool mmuEnabled_ = true;
    bool physical_ = false;
    bool tlbStale_ = false;
    bool running_ = false;
    std::map<uint64_t, uint64_t> pending_; // start -> end, disjoint, not adjacent
    uint32_t fetchPage_ = 1;               // never a page address: empty cache
    uint8_t* fetchHost_ = nullptr;
    // Translated code that an instruction cache invalidation has made
    // stale: everything, or single lines. Dropped outside the emulation.
    bool codeStale_ = false;
    std::vector<uint32_t> staleLines_;
    // Pages the core has executed from: what a whole-cache invalidation
    // must drop (cheaper than flushing every translation).
    std::set<uint32_t> codePages_;
    // Pages searched for served coprocessor instructions: page -> the words
    // that hold one (null: none).
    std::map<uint32_t, std::unique_ptr<TrapWords>> searched_;
    uint32_t trapPage_ = 1; // never a page address: nothing searched yet
    // The pages last entered and their words: each is in codePages_ and
    // searched_ as it stands (forgotten with them, and after a new search).
    struct RecentPage {
        uint32_t page = 1; // never a page address
        const TrapWords* words = nullptr;
    };
    std::array<RecentPage, 4> recent_{};
    unsigned recentNext_ = 0;
    const TrapWords* trapWords_ = nullptr;
    bool (*isTrapped_)(void*, uint32_t) = nullptr;
    void* trapContext_ = nullptr;
};

} // namespace sim
