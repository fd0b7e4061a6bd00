// Device memory access of the simulated handheld: every access is translated
// through the processor's current tables and reaches RAM or a register model
// over the bus.
#include "platform/devmem.h"

#include <cstring>
#include <mutex>

#include "sim/handheld.h"
#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"

namespace {

// A range the machine's access filter refuses faults like an unmapped one.
void confined(sim::Handheld& m, uint32_t va, uint32_t pa, uint32_t size, bool write) {
    const sim::Handheld::AccessFilter& filter = m.accessFilter();
    if (filter && !filter(pa, size, write)) throw dev::AccessFault{va, write};
}

sim::Handheld& machineOrFault(uint32_t va, bool write) {
    sim::Handheld* m = sim::Handheld::current();
    if (!m) throw dev::AccessFault{va, write};
    return *m;
}

uint32_t physical(sim::Handheld& m, uint32_t va, bool write, uint32_t size = 1) {
    auto pa = m.mmu().translate(va);
    if (!pa) throw dev::AccessFault{va, write};
    confined(m, va, *pa, size, write);
    return *pa;
}

// Little-endian access of size bytes; an access that crosses a 1 KB boundary
// (the smallest mapping) is split into bytes, each translated on its own.
uint32_t readValue(uint32_t va, unsigned size) {
    sim::Handheld& m = machineOrFault(va, false);
    std::lock_guard lock(m.machineLock());
    if ((va & 0x3FF) + size <= 0x400) return m.bus().read(physical(m, va, false, size), size);
    uint32_t v = 0;
    for (unsigned i = 0; i < size; i++)
        v |= uint32_t(m.bus().read8(physical(m, va + i, false))) << (8 * i);
    return v;
}

void writeValue(uint32_t va, uint32_t value, unsigned size) {
    sim::Handheld& m = machineOrFault(va, true);
    std::lock_guard lock(m.machineLock());
    if ((va & 0x3FF) + size <= 0x400) {
        m.bus().write(physical(m, va, true, size), value, size);
        return;
    }
    // Translate every byte first, so that a fault writes nothing.
    uint32_t pa[4];
    for (unsigned i = 0; i < size; i++)
        pa[i] = physical(m, va + i, true);
    for (unsigned i = 0; i < size; i++)
        m.bus().write8(pa[i], uint8_t(value >> (8 * i)));
}

// Walks va..va+n mapping by mapping, each piece under the machine lock:
// move(machine, pa, done, chunk) copies the chunk bytes at physical address
// pa, done bytes into the copy. A piece that is not mapped faults; the pieces
// before it have been copied.
template <class Move> void eachMapping(uint32_t va, size_t n, bool write, Move move) {
    size_t done = 0;
    while (n > 0) {
        sim::Handheld& m = machineOrFault(va, write);
        std::lock_guard lock(m.machineLock());
        auto t = m.mmu().translateDetailed(va);
        if (!t) throw dev::AccessFault{va, write};
        // Up to the end of the mapping that holds va.
        size_t chunk = t->size - (va & (t->size - 1));
        if (chunk > n) chunk = n;
        confined(m, va, t->pa, uint32_t(chunk), write);
        move(m, t->pa, done, chunk);
        done += chunk;
        va += uint32_t(chunk);
        n -= chunk;
    }
}

} // namespace

namespace dev {

uint8_t read8(uint32_t va) {
    return uint8_t(readValue(va, 1));
}
uint16_t read16(uint32_t va) {
    return uint16_t(readValue(va, 2));
}
uint32_t read32(uint32_t va) {
    return readValue(va, 4);
}
void write8(uint32_t va, uint8_t value) {
    writeValue(va, value, 1);
}
void write16(uint32_t va, uint16_t value) {
    writeValue(va, value, 2);
}
void write32(uint32_t va, uint32_t value) {
    writeValue(va, value, 4);
}

void copyFromDevice(void* dst, uint32_t va, size_t n) {
    uint8_t* out = static_cast<uint8_t*>(dst);
    eachMapping(va, n, false, [&](sim::Handheld& m, uint32_t pa, size_t done, size_t chunk) {
        if (!m.bus().copyOut(out + done, pa, uint32_t(chunk))) {
            for (size_t i = 0; i < chunk; i++)
                out[done + i] = m.bus().read8(pa + uint32_t(i));
        }
    });
}

void copyToDevice(uint32_t va, const void* src, size_t n) {
    const uint8_t* in = static_cast<const uint8_t*>(src);
    eachMapping(va, n, true, [&](sim::Handheld& m, uint32_t pa, size_t done, size_t chunk) {
        if (uint8_t* host = m.bus().hostPointer(pa, uint32_t(chunk))) {
            std::memcpy(host, in + done, chunk);
        } else {
            for (size_t i = 0; i < chunk; i++)
                m.bus().write8(pa + uint32_t(i), in[done + i]);
        }
    });
}

} // namespace dev
