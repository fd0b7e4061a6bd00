// WREG, WREG16, WREG8, WADDR and WADDR16: one physical register sampled once
// per tick, its changes reported as values or bit by bit, to the console.
#include <cstdint>

#include "output/output.h"
#include "platform/devmem.h"
#include "watch/settings.h"
#include "watch/watch.h"
#include "watch/watch_frame.h"

namespace {

// A register of 8, 16 or 32 bits and the texts of its value watch.
struct RegisterWidth {
    uint32_t (*read)(uint32_t va);
    const char16_t* begin;  // value, tick count
    const char16_t* change; // tick count, old value, new value
    const char16_t* end;
};

uint32_t read32(uint32_t va) {
    return dev::read32(va);
}
uint32_t read16(uint32_t va) {
    return dev::read16(va);
}
uint32_t read8(uint32_t va) {
    return dev::read8(va);
}

constexpr RegisterWidth kWord{read32, u"begin W=%08x %d", u"REG %08x %08x %08x", u"end  W=%08x %d"};
constexpr RegisterWidth kHalfword{read16, u"begin W=%04x %d", u"REG16 %08x %04x %04x",
                                  u"end  W=%04x %d"};
constexpr RegisterWidth kByte{read8, u"begin W=%02x %d", u"REG8 %08x %02x %02x", u"end  W=%02x %d"};

void watchValue(const RegisterWidth& width, uint32_t paddr, uint32_t seconds) {
    const uint32_t va = watchMap(paddr);
    if (!va) return;
    WatchPeriod watch(trimWatchPeriod(seconds));
    uint32_t value = width.read(va);
    conPrintf(width.begin, value, GetTickCount());
    watch.run([&] {
        const uint32_t now = width.read(va);
        if (now != value) {
            conPrintf(width.change, GetTickCount(), value, now);
            value = now;
        }
        return true;
    });
    const uint32_t last = width.read(va);
    conPrintf(width.end, last, GetTickCount());
}

// WADDR and WADDR16: the bits of the register, without those whose numbers
// are set in the first word of IGPIO.
void watchBits(bool halfword, uint32_t paddr, uint32_t seconds) {
    const uint32_t va = watchMap(paddr);
    if (!va) return;
    WatchPeriod watch(trimWatchPeriod(seconds));
    auto read = [&] { return halfword ? uint32_t(dev::read16(va)) : dev::read32(va); };
    const uint32_t* ignore = watchSettings.ignoredGpios;
    uint32_t value = read();
    if (halfword)
        conPrintf(u"begin W=%08x", value);
    else
        conPrintf(u"begin W=%08x %d", value, GetTickCount());
    watch.run([&] {
        const uint32_t now = read();
        if (now != value) {
            const uint32_t mask = halfword ? ignore[0] & 0xFFFF : ignore[0];
            forEachSetBit((value ^ now) & ~mask, [&](unsigned bit) {
                conPrintf(u"B%d %d %08x %08x", bit, now >> bit & 1, GetTickCount(), now);
            });
            value = now;
        }
        return true;
    });
    const uint32_t last = read();
    if (halfword)
        conPrintf(u"end  W=%08x", last);
    else
        conPrintf(u"end  W=%08x %d", last, GetTickCount());
}

} // namespace

void watchReg32(uint32_t paddr, uint32_t seconds) {
    watchValue(kWord, paddr, seconds);
}

void watchReg16(uint32_t paddr, uint32_t seconds) {
    watchValue(kHalfword, paddr, seconds);
}

void watchReg8(uint32_t paddr, uint32_t seconds) {
    watchValue(kByte, paddr, seconds);
}

void watchBits32(uint32_t paddr, uint32_t seconds) {
    watchBits(false, paddr, seconds);
}

void watchBits16(uint32_t paddr, uint32_t seconds) {
    watchBits(true, paddr, seconds);
}
