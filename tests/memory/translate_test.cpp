// Address translation: V2P over every descriptor kind (the handheld's own
// tables and tables built by hand in scratch RAM), P2V, the relocation of
// the running process's addresses and the kernel's cached alias.
#include <gtest/gtest.h>

#include "memory/physmap.h"
#include "memory/translate.h"
#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"
#include "tests/memory/machine_fixture.h"

namespace memtest {
namespace {

// Translates addresses in both directions and compares the results with known mappings, with the
// simulator's own table walk and with level-2 tables built in scratch RAM. Most tests go through
// the expression evaluator, so V2P and P2V are exercised as a script would use them, while
// virtToPhys and kernelCachedAlias are called directly. The hand-built tables are linked into the
// machine's live level-1 table, so they take effect for the translations that follow.
class Translate : public MachineTest {
  protected:
    uint32_t l1(uint32_t i) { return machine().bus().read32(machine().mmu().tableBase() + 4 * i); }
    void setL1(uint32_t i, uint32_t d) {
        machine().bus().write32(machine().mmu().tableBase() + 4 * i, d);
    }
    // The first of three consecutive unmapped megabytes above 1 GB.
    uint32_t freeMegabytes() {
        for (uint32_t i = 0x500; i < 0x7FD; i++)
            if ((l1(i) & 3) == 0 && (l1(i + 1) & 3) == 0 && (l1(i + 2) & 3) == 0) return i;
        // The failure is only recorded, so a caller goes on with index 0.
        ADD_FAILURE() << "no free megabytes";
        return 0;
    }
    void put(uint32_t pa, uint32_t d) { machine().bus().write32(pa, d); }
};

std::string v2p(uint32_t va) {
    char b[32];
    snprintf(b, sizeof b, "V2P(0x%x)", va);
    return b;
}

TEST_F(Translate, SectionKeepsTwentyLowBits) {
    // Only the top 12 bits are replaced: megabyte 0x801 becomes 0xA01 and the offset 0x23456
    // stays.
    EXPECT_EQ(eval(v2p(0x80123456)), 0xA0123456u);
    EXPECT_EQ(eval(v2p(0xA3EFFFFF)), 0xA3EFFFFFu);
}

TEST_F(Translate, PhysicalToVirtualAndBack) {
    // Mixes register blocks with RAM, with offsets that must survive the round trip.
    for (uint32_t pa : {0x40E00000u, 0x40E0000Cu, 0x40100014u, 0x44000000u, 0xA0200000u,
                        0xA1234567u, 0xA3F00020u, 0xA3F0FFF0u}) {
        const uint32_t va = eval("P2V(" + std::to_string(pa) + ")");
        ASSERT_NE(va, 0u) << std::hex << pa;
        EXPECT_EQ(eval(v2p(va)), pa) << std::hex << pa;
        // The table walk is a second opinion: a P2V and a V2P wrong in the same way would still
        // agree with each other.
        EXPECT_EQ(virtToPhys(va), *sim::walkTables(machine().bus(), machine().mmu().tableBase(),
                                                   machine().mmu().pidRegister(), va));
    }
}

TEST_F(Translate, LowAddressesBelongToTheRunningProcess) {
    const uint32_t pid = eval("PID");
    const uint32_t va = sim::Mmu::kProgramDataOffset + 0x123;
    const uint32_t pa = eval(v2p(va));
    EXPECT_NE(pa, 0xFFFFFFFFu);
    // A process slot is 32 MB, so its number sits from bit 25 up. The plain low address and the
    // one with the slot number must reach the same memory.
    EXPECT_EQ(eval(v2p(va | (pid << 25))), pa);
    // The program's own scratch memory translates to what the kernel gave it.
    const Scratch s = scratch(0x1000);
    EXPECT_EQ(virtToPhys(s.va + 0x10), s.pa + 0x10);
}

TEST_F(Translate, UnmappedAddressGivesAllOnes) {
    const uint32_t i = freeMegabytes();
    EXPECT_EQ(eval(v2p((i << 20) + 0x1234)), 0xFFFFFFFFu);
    // This function reports failure as 0, unlike V2P with its all ones.
    EXPECT_EQ(kernelCachedAlias(i << 20), 0u);
}

TEST_F(Translate, EveryPageKindInCoarseAndFineTables) {
    const uint32_t i = freeMegabytes();
    const uint32_t v = i << 20, v1 = (i + 1) << 20;
    const Scratch coarse = scratch(0x1000), fine = scratch(0x1000);
    // Every entry not filled below must read as a fault.
    for (uint32_t j = 0; j < 1024; j++)
        put(fine.pa + 4 * j, 0);
    for (uint32_t j = 0; j < 256; j++)
        put(coarse.pa + 4 * j, 0);
    // All permission and cache bits are set to show that none of them leaks into the physical
    // address.
    put(coarse.pa + 0, 0xA0500000 | 0xFF0 | 0xC | 2); // small page
    for (uint32_t j = 16; j < 32; j++)
        put(coarse.pa + 4 * j, 0xA1230000 | 1);     // large
    put(coarse.pa + 4 * 40, 0xA2345C00 | 0x20 | 3); // tiny
    put(fine.pa + 4 * 5, 0xA3456400 | 3);           // tiny
    // A fine table has an entry per kilobyte, so a 64K page takes 64 of them and a 4K page four;
    // in a coarse table the 64K page takes 16.
    for (uint32_t j = 64; j < 128; j++)
        put(fine.pa + 4 * j, 0xA4560000 | 1); // large
    for (uint32_t j = 200; j < 204; j++)
        put(fine.pa + 4 * j, 0xA5678000 | 2); // small
    setL1(i, coarse.pa | 1);
    setL1(i + 1, fine.pa | 3);

    // The page kind decides how many low bits are kept: 12 for small, 16 for large, 10 for tiny.
    // So v + 0x28123 uses coarse entry 40 and keeps 0x123, giving 0xA2345C00 + 0x123 = 0xA2345D23.
    struct Case {
        uint32_t va, pa;
    } cases[] = {
        {v + 0xABC, 0xA0500ABC},    {v + 0x1ABCD, 0xA123ABCD},  // small, large
        {v + 0x28123, 0xA2345D23},  {v + 0x32000, 0xFFFFFFFF},  // tiny, fault
        {v1 + 0x1523, 0xA3456523},  {v1 + 0x14567, 0xA4564567}, // tiny, large
        {v1 + 0x323FF, 0xA56783FF}, {v1 + 0x33000, 0xFFFFFFFF}, // small, fault
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(v2p(c.va)), c.pa) << std::hex << c.va;
}

TEST_F(Translate, KernelCachedAliasFindsTheCachedRamSection) {
    const Scratch s = scratch(0x1000);
    const uint32_t alias = kernelCachedAlias(s.va + 0x44);
    // Cached RAM starts at 0x80000000 for physical 0xA0000000, so a page at 0xA0200000 would give
    // 0x80200044.
    EXPECT_EQ(alias, 0x80000000u + (s.pa - 0xA0000000u) + 0x44);
    EXPECT_EQ(virtToPhys(alias), s.pa + 0x44);
}

} // namespace
} // namespace memtest
