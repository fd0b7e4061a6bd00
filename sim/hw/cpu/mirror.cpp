#include "sim/hw/cpu/mirror.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/handheld.h"
#include "sim/hw/bus.h"
#include "sim/hw/cpu/arm.h"
#include "sim/hw/mmu.h"

namespace sim {

using arm::kHighVectors;
using arm::kPageSize;
using arm::kSlotSize;

namespace {

// What a descriptor's access permissions field gives user mode.
uint32_t userPermissions(uint32_t ap) {
    switch (ap & 3) {
    case 3: return UC_PROT_ALL;
    case 2: return UC_PROT_READ | UC_PROT_EXEC;
    default: return UC_PROT_NONE; // supervisor only, or no access at all
    }
}

// A 4 KB page of a descriptor with four AP fields (bits 4..11): of a large
// page the field of its 16 KB subpage, of a small page the strictest of
// the four 1 KB subpages.
uint32_t largePageUser(uint32_t d, uint32_t va) {
    return userPermissions(d >> (4 + 2 * ((va >> 14) & 3)));
}
uint32_t smallPageUser(uint32_t d) {
    uint32_t ap = 3;
    for (unsigned i = 0; i < 4; i++)
        ap = std::min(ap, (d >> (4 + 2 * i)) & 3);
    return userPermissions(ap);
}

// The entry (start, region) of a map of regions that holds address, or null.
template <typename Regions> auto* regionHolding(Regions& regions, uint64_t address) {
    auto it = regions.upper_bound(address);
    if (it == regions.begin()) return static_cast<decltype(&*it)>(nullptr);
    --it;
    return address < it->first + it->second.size ? &*it : nullptr;
}

} // namespace

uint64_t TableMirror::mmioRead(uc_engine*, uint64_t offset, unsigned size, void* user) {
    auto* w = static_cast<MmioWindow*>(user);
    uint32_t pa = w->pa + uint32_t(offset);
    Bus& bus = w->mirror->m.bus();
    if (size == 8) return bus.read(pa, 4) | uint64_t(bus.read(pa + 4, 4)) << 32;
    return bus.read(pa, size);
}

void TableMirror::mmioWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value,
                            void* user) {
    auto* w = static_cast<MmioWindow*>(user);
    uint32_t pa = w->pa + uint32_t(offset);
    Bus& bus = w->mirror->m.bus();
    if (size == 8) {
        bus.write(pa, uint32_t(value), 4);
        bus.write(pa + 4, uint32_t(value >> 32), 4);
        return;
    }
    bus.write(pa, uint32_t(value), size);
}

void TableMirror::mapRun(const Run& run) {
    Region region{run.size, run.host, run.pa, nullptr, run.user};
    const uint32_t perms = run.user;
    uc_err err;
    if (run.host) {
        err = uc_mem_map_ptr(uc, run.start, run.size, perms, run.host);
    } else {
        region.window = std::make_unique<MmioWindow>(MmioWindow{this, run.pa});
        err = uc_mmio_map(uc, run.start, run.size, mmioRead, region.window.get(), mmioWrite,
                          region.window.get());
        if (err == UC_ERR_OK && perms != UC_PROT_ALL)
            uc_mem_protect(uc, run.start, run.size, perms);
    }
    if (err == UC_ERR_OK) {
        regions_.emplace(run.start, std::move(region));
    } else {
        std::fprintf(stderr, "cpu: cannot mirror %08llx+%llx: %s\n", (unsigned long long)run.start,
                     (unsigned long long)run.size, uc_strerror(err));
    }
}

// A finished run is mapped at once, or collected for a whole view.
void TableMirror::flushRun(Run& run) {
    if (run.size == 0) return;
    if (collected_)
        collected_->push_back(run);
    else
        mapRun(run);
    run = Run{};
}

void TableMirror::addPage(Run& run, uint64_t va, uint32_t pa, uint32_t user) {
    uint8_t* host = m.bus().hostPointer(pa, kPageSize);
    bool extends = run.size != 0 && run.start + run.size == va &&
                   (host != nullptr) == (run.host != nullptr) && run.user == user;
    if (extends) extends = host ? host == run.host + run.size : pa == run.pa + run.size;
    if (!extends) {
        flushRun(run);
        run.start = va;
        run.host = host;
        run.pa = pa;
        run.user = user;
    }
    run.size += kPageSize;
}

// Mirrors [start, end) (page aligned) from the tables; nothing in the range
// may be mirrored yet.
void TableMirror::mapRange(uint64_t start, uint64_t end) {
    Bus& bus = m.bus();
    uint32_t ttb = m.mmu().tableBase() & 0xFFFFC000;
    uint32_t pid = m.mmu().pidRegister();
    Run run;
    uint64_t va = start;
    while (va < end) {
        uint32_t src = uint32_t(va);
        if (src < kSlotSize) src |= pid;
        uint64_t mbEnd = std::min<uint64_t>((va | 0xFFFFF) + 1, end);
        uint32_t l1 = bus.read32(ttb + (src >> 20) * 4);
        switch (l1 & 3) {
        case 0: // fault
            flushRun(run);
            va = mbEnd;
            continue;
        case 2: { // section
            const uint32_t user = userPermissions(l1 >> 10);
            for (; va < mbEnd; va += kPageSize)
                addPage(run, va, (l1 & 0xFFF00000) | (uint32_t(va) & 0x000FF000), user);
            continue;
        }
        case 1: { // coarse table: 256 entries of 4 KB
            uint32_t l2 = bus.read32((l1 & 0xFFFFFC00) + ((src >> 12) & 0xFF) * 4);
            switch (l2 & 3) {
            case 1:
                addPage(run, va, (l2 & 0xFFFF0000) | (src & 0xF000), largePageUser(l2, src));
                break;
            case 2: addPage(run, va, l2 & 0xFFFFF000, smallPageUser(l2)); break;
            case 3: // extended small page: one AP field
                addPage(run, va, l2 & 0xFFFFF000, userPermissions(l2 >> 4));
                break;
            default: flushRun(run); break;
            }
            break;
        }
        case 3: { // fine table: 1024 entries of 1 KB
            uint32_t l2 = bus.read32((l1 & 0xFFFFF000) + ((src >> 10) & 0x3FF) * 4);
            switch (l2 & 3) {
            case 1:
                addPage(run, va, (l2 & 0xFFFF0000) | (src & 0xF000), largePageUser(l2, src));
                break;
            case 2: addPage(run, va, l2 & 0xFFFFF000, smallPageUser(l2)); break;
            case 3:
                // Tiny pages: mirrored when the first one starts a page.
                if ((l2 & 0xC00) == 0)
                    addPage(run, va, l2 & 0xFFFFF000, userPermissions(l2 >> 4));
                else
                    flushRun(run);
                break;
            default: flushRun(run); break;
            }
            break;
        }
        }
        va += kPageSize;
    }
    flushRun(run);
}

// Code translated from a region goes with it: the same host memory may come
// back at the same place with other contents.
void TableMirror::unmapRegion(uint64_t start, const Region& region) {
    if (region.host) uc_ctl_remove_cache(uc, start, start + region.size);
    uc_mem_unmap(uc, start, region.size);
}

// Removes and rebuilds the mirror over [start, end), widened to whole
// mirrored regions.
void TableMirror::remapRange(uint64_t start, uint64_t end) {
    start &= ~uint64_t(kPageSize - 1);
    end = (end + kPageSize - 1) & ~uint64_t(kPageSize - 1);
    if (end > (uint64_t(1) << 32)) end = uint64_t(1) << 32;
    if (start >= end) return;
    auto it = regions_.upper_bound(start);
    if (it != regions_.begin()) --it;
    while (it != regions_.end() && it->first < end) {
        uint64_t rStart = it->first, rEnd = it->first + it->second.size;
        if (rEnd > start) {
            unmapRegion(rStart, it->second);
            start = std::min(start, rStart);
            end = std::max(end, rEnd);
            it = regions_.erase(it);
        } else {
            ++it;
        }
    }
    fetchPage_ = 1;
    forgetSearchedPages();
    mapRange(start, end);
}

// The emulator's own copy of a coprocessor 15 register (table base, PID).
void TableMirror::setEmulatorRegister(unsigned crn, uint32_t value) {
    uc_arm_cp_reg r{};
    r.cp = 15, r.crn = crn, r.val = value;
    uc_reg_write(uc, UC_ARM_REG_CP_REG, &r);
}

bool TableMirror::sameBacking(const Region& region, const Run& run) {
    if (region.size != run.size || (region.host != nullptr) != (run.host != nullptr)) return false;
    return region.host ? region.host == run.host : region.pa == run.pa;
}

// Brings the emulator's map to the view in wanted (runs in ascending order,
// disjoint). A region that the view maps the same way stays mapped: only
// its translated code is dropped, as if it had been mapped anew. Unmapping
// a region costs a TLB flush per page, so for the physical view a region
// that no physical run overlaps is hidden (no access allowed, its
// translations dropped) instead, and comes back as it was when the tables
// map it the same way again. The result is the map a rebuild from nothing
// gives.
void TableMirror::showView(const std::vector<Run>& wanted, bool hideRest) {
    auto overlapsWanted = [&wanted](uint64_t start, uint64_t end) {
        auto it = std::upper_bound(wanted.begin(), wanted.end(), start,
                                   [](uint64_t a, const Run& r) { return a < r.start; });
        if (it != wanted.begin() && std::prev(it)->start + std::prev(it)->size > start) return true;
        return it != wanted.end() && it->start < end;
    };
    std::map<uint64_t, Region> visible = std::move(regions_), hidden = std::move(hidden_);
    regions_.clear();
    hidden_.clear();
    std::vector<const Run*> missing;
    for (const Run& run : wanted) {
        if (auto it = visible.find(run.start);
            it != visible.end() && sameBacking(it->second, run)) {
            if (run.host) uc_ctl_remove_cache(uc, run.start, run.start + run.size);
            auto kept = visible.extract(it);
            setUserPermissions(run.start, kept.mapped(), run.user);
            regions_.insert(std::move(kept));
        } else if (auto h = hidden.find(run.start);
                   h != hidden.end() && sameBacking(h->second, run)) {
            auto shown = hidden.extract(h);
            shown.mapped().user = run.user;
            uc_mem_protect(uc, run.start, run.size, run.user);
            regions_.insert(std::move(shown));
        } else {
            missing.push_back(&run);
        }
    }
    for (auto* from : {&visible, &hidden}) {
        for (auto& [start, region] : *from) {
            if (hideRest && !overlapsWanted(start, start + region.size)) {
                if (from == &visible) {
                    if (region.host) uc_ctl_remove_cache(uc, start, start + region.size);
                    uc_mem_protect(uc, start, region.size, UC_PROT_NONE);
                }
                hidden_.emplace(start, std::move(region));
            } else {
                unmapRegion(start, region);
            }
        }
    }
    for (const Run* run : missing)
        mapRun(*run);
    pending_.clear(); // the view is built from the tables as they stand
    fetchPage_ = 1;
    forgetSearchedPages();
    vectorsPresent_ = isMirrored(kHighVectors);
}

bool TableMirror::hiddenAt(uint64_t address) const {
    return !hidden_.empty() && regionHolding(hidden_, address);
}

bool TableMirror::refusesAt(uint64_t address, bool store, bool user) const {
    if (hiddenAt(address)) return true;
    if (!user) return false;
    const auto* held = regionHolding(regions_, address);
    return held && (held->second.user & (store ? UC_PROT_WRITE : UC_PROT_READ)) == 0;
}

// A kept region whose pages the tables now give user mode other rights.
void TableMirror::setUserPermissions(uint64_t start, Region& region, uint32_t user) {
    if (region.user == user) return;
    uc_mem_protect(uc, start, region.size, user);
    region.user = user;
}

void TableMirror::remapAll() {
    physical_ = false;
    tlbStale_ = false;
    mirroredTtb_ = m.mmu().tableBase();
    mirroredPid_ = m.mmu().pidRegister();
    setEmulatorRegister(2, mirroredTtb_);
    setEmulatorRegister(13, mirroredPid_);
    std::vector<Run> wanted;
    collected_ = &wanted;
    pending_.clear();
    mapRange(0, uint64_t(1) << 32);
    collected_ = nullptr;
    showView(wanted, false);
}

void TableMirror::remapSlotZero() {
    mirroredPid_ = m.mmu().pidRegister();
    setEmulatorRegister(13, mirroredPid_);
    remapRange(0, kSlotSize);
}

// The MMU off: every region of the bus at its physical address, widened to
// whole pages (register blocks answer through the bus, which reads 0 where
// nothing is).
void TableMirror::mapPhysical() {
    physical_ = true;
    tlbStale_ = false;
    std::vector<Run> wanted;
    uint64_t mappedEnd = 0;
    for (const Bus::Region& r : m.bus().regions()) {
        uint64_t start = std::max<uint64_t>(r.base & ~(kPageSize - 1), mappedEnd);
        uint64_t end = (uint64_t(r.base) + r.size + kPageSize - 1) & ~uint64_t(kPageSize - 1);
        if (start >= end) continue;
        Run run;
        run.start = start;
        run.size = end - start;
        run.host = r.host && start == r.base && end == uint64_t(r.base) + r.size ? r.host : nullptr;
        run.pa = uint32_t(start);
        wanted.push_back(run);
        mappedEnd = end;
    }
    showView(wanted, true);
}

void TableMirror::follow() {
    catchUp();
    if (!mmuEnabled_) {
        if (!physical_) mapPhysical();
        tlbStale_ = false;
    } else if (physical_ || tlbStale_ || m.mmu().tableBase() != mirroredTtb_)
        remapAll();
    else if (m.mmu().pidRegister() != mirroredPid_)
        remapSlotZero();
}

void TableMirror::onMappingChanged(uint32_t va, uint32_t size) {
    if (!uc || physical_) return;
    auto changed = [this](uint64_t start, uint64_t end) {
        if (running_)
            remapRange(start, end);
        else
            addPending(start, end);
    };
    uint64_t end = uint64_t(va) + std::max<uint32_t>(size, 1);
    changed(va, end);
    uint32_t pid = m.mmu().pidRegister();
    uint32_t slotBase = m.mmu().programSlot() << 25;
    if (va < kSlotSize) {
        // A slot-0 address names the page in the program's slot.
        if (slotBase) changed(uint64_t(va) | slotBase, end | slotBase);
        if (pid && pid != slotBase) changed(uint64_t(va) | pid, end | pid);
    } else if (pid && (va & ~(kSlotSize - 1)) == pid) {
        // A page of the running slot is also seen below 32 MB.
        changed(va & (kSlotSize - 1), (va & (kSlotSize - 1)) + (end - va));
    }
    if (running_) vectorsPresent_ = isMirrored(kHighVectors);
}

void TableMirror::beginRun() {
    catchUp();
    running_ = true;
}

void TableMirror::addPending(uint64_t start, uint64_t end) {
    auto it = pending_.upper_bound(start);
    if (it != pending_.begin()) {
        auto before = std::prev(it);
        if (before->second >= start) {
            start = before->first;
            end = std::max(end, before->second);
            pending_.erase(before);
        }
    }
    while (it != pending_.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = pending_.erase(it);
    }
    pending_.emplace(start, end);
}

void TableMirror::catchUp() {
    if (pending_.empty()) return;
    const std::map<uint64_t, uint64_t> ranges = std::move(pending_);
    pending_.clear();
    for (const auto& [start, end] : ranges)
        remapRange(start, end);
    vectorsPresent_ = isMirrored(kHighVectors);
}

bool TableMirror::mirrored(uint64_t va) {
    catchUp();
    return isMirrored(va);
}

bool TableMirror::isMirrored(uint64_t va) const {
    return regionHolding(regions_, va) != nullptr;
}

uint8_t* TableMirror::hostAt(uint32_t va) {
    catchUp();
    const auto* held = regionHolding(regions_, va);
    if (!held || !held->second.host) return nullptr;
    return held->second.host + (va - held->first);
}

bool TableMirror::fetch(uint64_t va, uint32_t& word) {
    catchUp();
    uint32_t page = uint32_t(va) & ~(kPageSize - 1);
    if (page != fetchPage_) {
        const auto* held = regionHolding(regions_, va);
        if (!held || !held->second.host) return false;
        fetchPage_ = page;
        fetchHost_ = held->second.host + (page - held->first);
        codePages_.insert(page);
    }
    std::memcpy(&word, fetchHost_ + (uint32_t(va) & (kPageSize - 1)), 4);
    return true;
}

void TableMirror::dropStaleCode() {
    catchUp();
    if (codeStale_) {
        for (uint32_t page : codePages_)
            if (isMirrored(page)) uc_ctl_remove_cache(uc, page, uint64_t(page) + kPageSize);
        codePages_.clear();
        fetchPage_ = 1; // pages executed from again are recorded again
    } else {
        for (uint32_t line : staleLines_)
            if (isMirrored(line)) uc_ctl_remove_cache(uc, line, uint64_t(line) + 32);
    }
    if (codeStale_ || !staleLines_.empty()) forgetSearchedPages();
    codeStale_ = false;
    staleLines_.clear();
}

void TableMirror::forgetSearchedPages() {
    searched_.clear();
    recent_.fill(RecentPage{});
    trapPage_ = 1;
}

// Marks the served coprocessor instructions among the words [from, to) of a
// page whose host storage is host.
void TableMirror::searchWords(std::unique_ptr<TrapWords>& words, const uint8_t* host, uint32_t from,
                              uint32_t to) {
    for (uint32_t i = from; i < to; i++) {
        uint32_t word;
        std::memcpy(&word, host + 4 * i, 4);
        const uint64_t bit = uint64_t(1) << (i & 63);
        if (isTrapped_(trapContext_, word)) {
            if (!words) words = std::make_unique<TrapWords>();
            (*words)[i >> 6] |= bit;
        } else if (words) {
            (*words)[i >> 6] &= ~bit;
        }
    }
}

void TableMirror::enterCodePage(uint32_t page) {
    catchUp();
    trapPage_ = page;
    // Code that calls across pages comes back to the same few.
    for (const RecentPage& r : recent_) {
        if (r.page == page) {
            trapWords_ = r.words;
            return;
        }
    }
    codePages_.insert(page);
    auto [it, fresh] = searched_.try_emplace(page);
    if (fresh && isTrapped_) {
        if (const uint8_t* host = hostAt(page)) searchWords(it->second, host, 0, kPageWords);
    }
    trapWords_ = it->second.get();
    recent_[recentNext_++ % recent_.size()] = RecentPage{page, trapWords_};
}

// A block the emulator has just translated may hold what the page held
// when it was searched no more: its words are searched again.
void TableMirror::onTranslated(uint64_t pc, uint32_t size) {
    if (!isTrapped_) return;
    catchUp(); // before the look-ups: a catch-up forgets the searched pages
    const uint64_t end = pc + size;
    for (uint64_t at = pc & ~3ull; at < end;) {
        const uint32_t page = uint32_t(at) & ~kCodePageMask;
        const uint64_t pageEnd = std::min<uint64_t>(uint64_t(page) + kPageSize, end);
        auto it = searched_.find(page);
        if (it != searched_.end()) {
            if (const uint8_t* host = hostAt(page))
                searchWords(it->second, host, (uint32_t(at) & kCodePageMask) >> 2,
                            uint32_t((pageEnd - page + 3) >> 2));
        }
        at = pageEnd;
    }
    recent_.fill(RecentPage{}); // a search may have given a page its words
    trapPage_ = 1;
}

} // namespace sim
