/*
 * Routes physical accesses to host memory or to a register block's Device. Attaching keeps the
 * regions sorted by base and free of overlaps, which the binary search in find relies on. Reads
 * and writes try the largest memory region first, then the search, then a bytewise split across
 * neighbouring regions, and only then count as unbacked. Pointers returned by find point into the
 * region vector, so a later attach may invalidate them.
 */
#include "sim/hw/bus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sim/hw/host_pages.h"

namespace sim {

namespace {

// Unbacked accesses are reported to stderr: the first few, then one in
// every thousand, so a program that polls a missing block cannot flood it.
constexpr uint64_t kLogFirst = 20;
constexpr uint64_t kLogEvery = 1000;

// Assembles the value from bytes, so neither the alignment of p nor the host's byte order matters.
uint32_t loadLe(const uint8_t* p, unsigned size) {
    switch (size) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    default:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

void storeLe(uint8_t* p, uint32_t v, unsigned size) {
    p[0] = uint8_t(v);
    if (size >= 2) p[1] = uint8_t(v >> 8);
    if (size >= 4) {
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

} // namespace

Bus::Bus(Handheld& machine) : machine_(machine) {}

void Bus::attach(Region region) {
    if (region.size == 0) throw std::runtime_error("bus: region " + region.name + " is empty");
    // Computed in 64 bits because a region may end exactly at 2^32: base 0xFFFF0000 with size
    // 0x10000 would wrap to 0 in 32 bits and defeat the overlap test.
    const uint64_t end = uint64_t(region.base) + region.size;
    if (end > (1ull << 32))
        throw std::runtime_error("bus: region " + region.name + " runs past the address space");
    for (const Region& r : regions_) {
        const uint64_t rEnd = uint64_t(r.base) + r.size;
        // Both ranges are half-open, so a region may start exactly where another ends.
        if (region.base < rEnd && r.base < end)
            throw std::runtime_error("bus: region " + region.name + " at " + hex(region.base) +
                                     " overlaps " + r.name + " at " + hex(r.base));
    }
    auto at = std::upper_bound(regions_.begin(), regions_.end(), region.base,
                               [](uint32_t base, const Region& r) { return base < r.base; });
    regions_.insert(at, std::move(region));
}

void Bus::attachMemory(const std::string& name, uint32_t base, uint32_t size, uint8_t* host,
                       bool anonymous) {
    if (!host) throw std::runtime_error("bus: memory " + name + " has no storage");
    attach(Region{name, base, size, host, nullptr, anonymous});
    // Runs only after attach has accepted the region, so a throw leaves the fast path as it was.
    // On equal sizes the region attached first keeps it.
    if (size > fastSize_) {
        fastBase_ = base;
        fastSize_ = size;
        fastHost_ = host;
        fastAnonymous_ = anonymous;
    }
}

void Bus::attachDevice(const std::string& name, uint32_t base, uint32_t size, Device& device) {
    attach(Region{name, base, size, nullptr, &device, false});
}

const Bus::Region* Bus::find(uint32_t pa) const {
    // The last region whose base is at or below pa (plain pointers: this is
    // on the path of every register access).
    const Region* lo = regions_.data();
    size_t n = regions_.size();
    // Every region before lo has a base at or below pa, and every one from lo + n on has a base
    // above it. With bases 0, 0x40000000 and 0xA0000000 and pa 0x40000010, the first probe moves
    // lo to index 2, the second sets n to 0, and lo[-1] is the 0x40000000 region.
    while (n > 0) {
        const size_t half = n / 2;
        if (lo[half].base <= pa) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    if (lo == regions_.data()) return nullptr;
    const Region& r = lo[-1];
    return pa - r.base < r.size ? &r : nullptr;
}

// The region holding all of [pa, pa + size), or null.
const Bus::Region* Bus::findRange(uint32_t pa, uint32_t size) const {
    const Region* r = find(pa);
    if (!r) return nullptr;
    // The 64-bit sum keeps a large size from wrapping round and seeming to fit.
    return uint64_t(pa - r->base) + size <= r->size ? r : nullptr;
}

bool Bus::backed(uint32_t pa, uint32_t size) const {
    uint64_t a = pa;
    const uint64_t end = uint64_t(pa) + size;
    if (end > (1ull << 32)) return false;
    // Hops from the end of one region to the next, so the cost depends on the regions crossed, not
    // on size. The 64-bit cursor can reach 2^32 and end the loop.
    while (a < end) {
        const Region* r = find(uint32_t(a));
        if (!r) return false;
        a = uint64_t(r->base) + r->size;
    }
    return true;
}

uint8_t* Bus::hostPointer(uint32_t pa, uint32_t size) const {
    // One unsigned comparison covers both bounds: a pa below fastBase_ wraps to an offset of at
    // least fastSize_, since no region runs past 2^32. Before any memory is attached fastSize_ is
    // 0, so the test fails.
    if (pa - fastBase_ < fastSize_ && uint64_t(pa - fastBase_) + size <= fastSize_)
        return fastHost_ + (pa - fastBase_);
    const Region* r = findRange(pa, size);
    return r && r->host ? r->host + (pa - r->base) : nullptr;
}

bool Bus::copyOut(uint8_t* dst, uint32_t pa, uint32_t size) const {
    const uint8_t* host = nullptr;
    bool anonymous = false;
    if (pa - fastBase_ < fastSize_ && uint64_t(pa - fastBase_) + size <= fastSize_) {
        host = fastHost_ + (pa - fastBase_);
        anonymous = fastAnonymous_;
    } else if (const Region* r = findRange(pa, size); r && r->host) {
        host = r->host + (pa - r->base);
        anonymous = r->anonymous;
    } else {
        return false;
    }
    if (anonymous)
        copyAnonymous(dst, host, size);
    else
        std::memcpy(dst, host, size);
    return true;
}

void Bus::unbackedAccess(const char* what, uint32_t pa, unsigned size, uint32_t value) {
    // Counts every unbacked access, including those not printed; after the first 20, lines appear
    // at 1000, 2000 and so on.
    const uint64_t n = ++unbacked_;
    if (n <= kLogFirst || n % kLogEvery == 0) {
        if (*what == 'w')
            std::fprintf(stderr,
                         "bus: %s of %u byte(s) to unbacked address 0x%08X dropped (0x%X)"
                         " [%llu unbacked accesses]\n",
                         what, size, pa, value, (unsigned long long)n);
        else
            std::fprintf(stderr,
                         "bus: %s of %u byte(s) at unbacked address 0x%08X reads 0"
                         " [%llu unbacked accesses]\n",
                         what, size, pa, (unsigned long long)n);
    }
}

uint32_t Bus::read(uint32_t pa, unsigned size) {
    // Any size other than 1 or 2 is treated as 4, so the alignment mask and byte loops below
    // always get a power of two.
    if (size != 1 && size != 2) size = 4;
    // RAM first: this is the path of every memory command and table walk.
    if (pa - fastBase_ < fastSize_ && uint64_t(pa - fastBase_) + size <= fastSize_)
        return loadLe(fastHost_ + (pa - fastBase_), size);
    const Region* r = findRange(pa, size);
    if (!r) {
        // Every byte must be backed, otherwise the whole access reads 0 and counts once. Requiring
        // size > 1 also ends the recursion, as the split parts are single bytes.
        if (size > 1 && backed(pa, size)) {
            // Straddles two regions: byte by byte, little-endian.
            uint32_t v = 0;
            for (unsigned i = 0; i < size; i++)
                v |= read(pa + i, 1) << (8 * i);
            return v;
        }
        unbackedAccess("read", pa, size, 0);
        return 0;
    }
    if (r->host) return loadLe(r->host + (pa - r->base), size);
    const uint32_t offset = pa - r->base;
    // Size is a power of two, so size - 1 masks the misaligned bits: offset 6 with size 4 gives 2,
    // and the device sees four one-byte reads at 6, 7, 8 and 9.
    if (offset & (size - 1)) {
        // A misaligned register access reaches the bytes one at a time.
        uint32_t v = 0;
        for (unsigned i = 0; i < size; i++)
            v |= r->device->read(offset + i, 1) << (8 * i);
        return v;
    }
    return r->device->read(offset, size);
}

void Bus::write(uint32_t pa, uint32_t value, unsigned size) {
    if (size != 1 && size != 2) size = 4;
    // Cuts the value to the access width, so a device is never handed stray upper bits.
    if (size == 1) value &= 0xFF;
    if (size == 2) value &= 0xFFFF;
    if (pa - fastBase_ < fastSize_ && uint64_t(pa - fastBase_) + size <= fastSize_) {
        storeLe(fastHost_ + (pa - fastBase_), value, size);
        return;
    }
    const Region* r = findRange(pa, size);
    if (!r) {
        // A write that is only partly backed is dropped whole; none of its bytes is stored.
        if (size > 1 && backed(pa, size)) {
            for (unsigned i = 0; i < size; i++)
                write(pa + i, (value >> (8 * i)) & 0xFF, 1);
            return;
        }
        unbackedAccess("write", pa, size, value);
        return;
    }
    if (r->host) {
        storeLe(r->host + (pa - r->base), value, size);
        return;
    }
    const uint32_t offset = pa - r->base;
    if (offset & (size - 1)) {
        // The device receives separate one-byte writes in ascending order, lowest byte first, so
        // any side effect of a write happens once per byte.
        for (unsigned i = 0; i < size; i++)
            r->device->write(offset + i, (value >> (8 * i)) & 0xFF, 1);
        return;
    }
    r->device->write(offset, value, size);
}

} // namespace sim
