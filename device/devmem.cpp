// Device memory access on the handheld: volatile loads and stores at the
// address itself, each through one of the probes of start.S, so that an
// address the system cannot map raises AccessFault here and the program
// goes on. Pages the system maps on first touch (committed memory, paged
// code) are mapped by the system before the probe sees anything; only a
// fault it does not resolve reaches the probe's handler.
//
// Every access is made in kernel mode, and the thread's own mode is put back
// after it (a fault included): the addresses the program reaches devices
// through are mostly the kernel's own uncached sections, which user mode
// cannot touch, and the other platforms reach any mapped address whatever
// the thread's mode.
//
// An access that is not naturally aligned is made of byte accesses, in
// address order, as on the simulated handheld. A write that crosses into a
// page that faults has written nothing: every byte's page is tried with a
// read first.
#include "platform/devmem.h"
#include "device/runtime.h"

namespace {

constexpr uint32_t kPage = 4096;

class Privileged {
  public:
    Privileged() : old_(SetKMode(TRUE)) {}
    ~Privileged() { SetKMode(old_); }
    Privileged(const Privileged&) = delete;
    Privileged& operator=(const Privileged&) = delete;

  private:
    BOOL old_;
};

uint8_t load8(uint32_t va) {
    uint8_t v = 0;
    if (deviceProbeRead8(va, &v)) throw dev::AccessFault{va, false};
    return v;
}

uint16_t load16(uint32_t va) {
    uint16_t v = 0;
    if (deviceProbeRead16(va, &v)) throw dev::AccessFault{va, false};
    return v;
}

uint32_t load32(uint32_t va) {
    uint32_t v = 0;
    if (deviceProbeRead32(va, &v)) throw dev::AccessFault{va, false};
    return v;
}

void store8(uint32_t va, uint8_t value) {
    if (deviceProbeWrite8(va, value)) throw dev::AccessFault{va, true};
}

// Little-endian value of size bytes at an address that is not aligned.
uint32_t loadBytes(uint32_t va, unsigned size) {
    uint32_t v = 0;
    for (unsigned i = 0; i < size; i++)
        v |= uint32_t(load8(va + i)) << (8 * i);
    return v;
}

void storeBytes(uint32_t va, uint32_t value, unsigned size) {
    // The bytes on the next page must be reachable before the first byte is
    // changed; that page is tried by writing back what it holds. Pages are
    // tried in address order, so the first byte's page comes first: a read
    // tells whether it is there at all.
    if ((va & (kPage - 1)) + size > kPage) {
        uint8_t first = 0;
        if (deviceProbeRead8(va, &first)) throw dev::AccessFault{va, true};
    }
    for (unsigned i = 1; i < size; i++) {
        if (((va + i) & (kPage - 1)) == 0) {
            uint8_t old = 0;
            if (deviceProbeRead8(va + i, &old)) throw dev::AccessFault{va + i, true};
            if (deviceProbeWrite8(va + i, old)) throw dev::AccessFault{va + i, true};
        }
    }
    for (unsigned i = 0; i < size; i++)
        store8(va + i, uint8_t(value >> (8 * i)));
}

} // namespace

namespace dev {

uint8_t read8(uint32_t va) {
    Privileged kernel;
    return load8(va);
}

uint16_t read16(uint32_t va) {
    Privileged kernel;
    return (va & 1) ? uint16_t(loadBytes(va, 2)) : load16(va);
}

uint32_t read32(uint32_t va) {
    Privileged kernel;
    return (va & 3) ? loadBytes(va, 4) : load32(va);
}

void write8(uint32_t va, uint8_t value) {
    Privileged kernel;
    store8(va, value);
}

void write16(uint32_t va, uint16_t value) {
    Privileged kernel;
    if (va & 1) {
        storeBytes(va, value, 2);
        return;
    }
    if (deviceProbeWrite16(va, value)) throw AccessFault{va, true};
}

void write32(uint32_t va, uint32_t value) {
    Privileged kernel;
    if (va & 3) {
        storeBytes(va, value, 4);
        return;
    }
    if (deviceProbeWrite32(va, value)) throw AccessFault{va, true};
}

// Word loads where the address is aligned, bytes at the ends; what was
// copied before a fault stays copied.
void copyFromDevice(void* dst, uint32_t va, size_t n) {
    Privileged kernel;
    auto* out = static_cast<uint8_t*>(dst);
    while (n > 0 && (va & 3)) {
        *out++ = load8(va++);
        n--;
    }
    for (; n >= 4; n -= 4, va += 4, out += 4) {
        const uint32_t w = load32(va);
        out[0] = uint8_t(w);
        out[1] = uint8_t(w >> 8);
        out[2] = uint8_t(w >> 16);
        out[3] = uint8_t(w >> 24);
    }
    while (n > 0) {
        *out++ = load8(va++);
        n--;
    }
}

void copyToDevice(uint32_t va, const void* src, size_t n) {
    Privileged kernel;
    const auto* in = static_cast<const uint8_t*>(src);
    while (n > 0 && (va & 3)) {
        store8(va++, *in++);
        n--;
    }
    for (; n >= 4; n -= 4, va += 4, in += 4) {
        const uint32_t w =
            uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
        if (deviceProbeWrite32(va, w)) throw AccessFault{va, true};
    }
    while (n > 0) {
        store8(va++, *in++);
        n--;
    }
}

} // namespace dev
