// The translation tables of the simulated handheld: the walker against
// hand-built descriptors of every kind, and the memory map built at power-on.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"
#include "sim/profile.h"
#include "tests/sim/sim_test_util.h"

namespace {

// Checks address translation in two ways: walkTables run alone over descriptors written by hand
// into scratch pages, and the live table a handheld has after power-on. MmuTest builds a new
// machine for each test, so pages mapped or allocated by one test do not reach the next. The bus
// and mmu references point into that machine, which therefore has to be declared before them. l1
// and findSection read raw descriptors through the bus, a second view of the table beside
// translate. ProfileMap does without the fixture because its machine takes the profile name from
// the test parameter.
class MmuTest : public ::testing::Test {
  protected:
    sim::Handheld machine{simtest::fastOptions()};
    sim::Bus& bus = machine.bus();
    sim::Mmu& mmu = machine.mmu();

    // Reads the table the MMU currently uses. An entry is 4 bytes and covers 1 MB, so the index is
    // the virtual address shifted right by 20: 0x80000000 is entry 0x800.
    uint32_t l1(uint32_t index) { return bus.read32(mmu.tableBase() + index * 4); }

    // The first uncached (or cached) section of the level-1 table that maps
    // the physical megabyte, as the program searches for it; -1 when none.
    int findSection(uint32_t mb, bool cached) {
        for (uint32_t i = 0; i < 4096; i++) {
            const uint32_t d = l1(i);
            // Type bits 2 mark a section, whose top 12 bits are the physical megabyte. Both C and
            // B must be set for cached and both clear for uncached; a section with just one of
            // them matches neither search.
            if ((d & 3) == 2 && (d >> 20) == mb && (d & 0xC) == (cached ? 0xCu : 0u)) return int(i);
        }
        return -1;
    }
};

// --- Walker ------------------------------------------------------------------

struct WalkCase {
    const char* what;
    uint32_t pid; // FCSE PID register
    uint32_t va;
    // Empty when the walk has to end in a fault.
    std::optional<uint32_t> pa;
};

// The scratch table is only passed to walkTables and not installed, so the machine goes on running
// on its own map.
TEST_F(MmuTest, WalkerResolvesEveryDescriptorKind) {
    // A scratch level-1 table (16 KB aligned), a coarse and a fine table.
    const uint32_t ttb = mmu.allocPages(4, 4);
    // A coarse table has 256 entries (1 KB) and a fine one 1024 (4 KB), so one page is large and
    // aligned enough for either.
    const uint32_t coarse = mmu.allocPages(1);
    const uint32_t fine = mmu.allocPages(1);
    ASSERT_NE(ttb, 0u);
    ASSERT_NE(coarse, 0u);
    ASSERT_NE(fine, 0u);
    // A zero descriptor has type bits 0, a fault. Clearing the tables keeps old page contents from
    // resolving an index that the test does not fill.
    for (uint32_t i = 0; i < 4096; i++)
        bus.write32(ttb + i * 4, 0);
    for (uint32_t i = 0; i < 1024; i++)
        bus.write32(coarse + i * 4, 0);
    for (uint32_t i = 0; i < 1024; i++)
        bus.write32(fine + i * 4, 0);

    // Bits 0 and 1 choose the kind of a level-1 entry: 0 fault, 1 coarse table, 2 section, 3 fine
    // table.
    auto setL1 = [&](uint32_t index, uint32_t d) { bus.write32(ttb + index * 4, d); };
    setL1(0x001, 0x12300000 | 0xC | 2); // section
    setL1(0x002, coarse | 0x10 | 1);    // coarse table
    setL1(0x003, fine | 0x10 | 3);      // fine table
    setL1(0x004, 0xFFFFFFFC);           // fault, whatever the upper bits hold
    setL1(0x020, 0x33300000 | 2);       // 32 MB: never relocated
    setL1(0x061, 0x22200000 | 2);       // slot 3's copy of megabyte 1
    // A large page spans 64 KB but a coarse entry covers 4 KB, so the descriptor is repeated 16
    // times. Address 0x0020FFFF uses the last copy, entry 15.
    for (uint32_t i = 0; i < 16; i++)
        bus.write32(coarse + i * 4, 0x45670000 | 1); // large page
    bus.write32(coarse + 0x15 * 4, 0x89ABC000 | 2);  // small page
    // A tiny page maps 1 KB while a coarse entry covers 4 KB, so address bits 10 and 11 drop out:
    // 0x00216FFF selects entry 0x16 and gives 0x11223C00 + 0x3FF = 0x11223FFF.
    bus.write32(coarse + 0x16 * 4, 0x11223C00 | 3);  // tiny page
    bus.write32(coarse + 0x17 * 4, 0x89ABC000);      // fault
    // Only entry 0 of the large page is filled, which is enough for the single probe at offset
    // 0x123.
    bus.write32(fine + 0 * 4, 0x55550000 | 1);       // large page
    // Fine entries cover 1 KB, so a 4 KB small page takes four. Address 0x00302ABC has offset
    // 0x2ABC, which selects entry 10 of the 8 to 11 filled here.
    for (uint32_t i = 8; i < 12; i++)
        bus.write32(fine + i * 4, 0x66666000 | 2); // small page
    bus.write32(fine + 12 * 4, 0x77777400 | 3);    // tiny page
    bus.write32(fine + 13 * 4, 0x77777400);        // fault

    // Slots are 32 MB, so slot 3 starts at 0x06000000. With this PID, 0x00100010 becomes
    // 0x06100010 and uses entry 0x061; without relocation it would hit entry 0x001 and give
    // 0x12300010 instead.
    const uint32_t slot3 = 3u << 25;
    const std::vector<WalkCase> cases = {
        {"section keeps 20 low bits", 0, 0x001ABCDE, 0x123ABCDE},
        {"coarse: large page keeps 16 low bits", 0, 0x00203ABC, 0x45673ABC},
        {"coarse: large page, last of its 16 entries", 0, 0x0020FFFF, 0x4567FFFF},
        {"coarse: small page keeps 12 low bits", 0, 0x00215DEF, 0x89ABCDEF},
        {"coarse: tiny page keeps 10 low bits", 0, 0x00216FFF, 0x11223FFF},
        {"coarse: level-2 fault", 0, 0x00217000, std::nullopt},
        {"fine: large page", 0, 0x00300123, 0x55550123},
        {"fine: small page", 0, 0x00302ABC, 0x66666ABC},
        {"fine: tiny page", 0, 0x003033FF, 0x777777FF},
        {"fine: level-2 fault", 0, 0x00303400, std::nullopt},
        {"level-1 fault", 0, 0x00400000, std::nullopt},
        {"FCSE relocates below 32 MB", slot3, 0x00100010, 0x22200010},
        {"FCSE leaves 32 MB and above", slot3, 0x02000010, 0x33300010},
        {"slot address used as given", slot3, 0x06100010, 0x22200010},
        {"slot address with pid 0", 0, 0x06100010, 0x22200010},
    };
    for (const WalkCase& c : cases) {
        EXPECT_EQ(sim::walkTables(bus, ttb, c.pid, c.va), c.pa) << c.what;
    }
    // The base register's low bits (cache attributes of the walk) do not matter.
    EXPECT_EQ(sim::walkTables(bus, ttb | 0x1B, 0, 0x001ABCDE), 0x123ABCDEu);
}

// --- The memory map built at power-on -----------------------------------------

TEST_F(MmuTest, EveryStaticBlockHasCachedAndUncachedSections) {
    // The expected map comes from the profile's own address table, so the test follows the profile
    // instead of repeating its numbers.
    const nlohmann::json& profile = machine.profile();
    std::vector<uint32_t> cachedOnly;
    // The profile lists byte addresses; the shift turns them into megabyte numbers that compare
    // with the top bits of a section.
    for (const auto& mb : profile["ramCachedOnlyMb"])
        cachedOnly.push_back(sim::u32(mb) >> 20);
    ASSERT_FALSE(profile["oemAddressTable"].empty());
    for (const auto& entry : profile["oemAddressTable"]) {
        const uint32_t va = sim::u32(entry["va"]), pa = sim::u32(entry["pa"]);
        for (uint32_t i = 0; i < sim::u32(entry["mb"]); i++) {
            const uint32_t mb = (pa >> 20) + i;
            const bool onlyCached =
                std::find(cachedOnly.begin(), cachedOnly.end(), mb) != cachedOnly.end();
            SCOPED_TRACE(entry["name"].get<std::string>() + " megabyte " + std::to_string(i));
            // findSection returns the lowest match, so this also fails if a second cached section
            // for the same megabyte sits at a lower index.
            EXPECT_EQ(findSection(mb, true), int((va >> 20) + i));
            // The uncached alias lies 0x20000000 above the cached address, 0x200 entries further
            // on: cached entry 0x800 pairs with uncached entry 0xA00.
            EXPECT_EQ(findSection(mb, false), onlyCached ? -1 : int(((va + 0x20000000) >> 20) + i));
            EXPECT_EQ(mmu.translate(va + (i << 20) + 0x1234), (mb << 20) + 0x1234);
        }
    }
}

TEST_F(MmuTest, RamIsCachedAt80000000AndUncachedAtA0000000) {
    EXPECT_EQ(mmu.translate(0x80000000), 0xA0000000u);
    // The last word before the cached-only megabyte, which shows that the ordinary mapping reaches
    // right up to it.
    EXPECT_EQ(mmu.translate(0x83EFFFFC), 0xA3EFFFFCu);
    EXPECT_EQ(mmu.translate(0xA0123456), 0xA0123456u);
    EXPECT_EQ(l1(0x800) & 0xC, 0xCu);
    EXPECT_EQ(l1(0xA00) & 0xC, 0x0u);
    // The check above would also pass for an empty entry, whose C and B are 0 too; the type bits
    // prove that a section is there.
    EXPECT_EQ(l1(0xA00) & 3, 2u);
    // The cached-only megabyte: reachable at 0x83F00000, with no uncached alias.
    EXPECT_EQ(mmu.translate(0x83F00010), 0xA3F00010u);
    EXPECT_EQ(mmu.translate(0xA3F00010), std::nullopt);
    EXPECT_EQ(findSection(0xA3F, false), -1);
}

TEST_F(MmuTest, KernelAreaVectorPageAndSlotsResolve) {
    EXPECT_EQ(mmu.tableBase(), mmu.l1TablePhys());
    // The hardware table base has to be 16 KB aligned, since 4096 entries of 4 bytes fill exactly
    // that much.
    EXPECT_EQ(mmu.tableBase() & 0x3FFF, 0u);
    EXPECT_EQ(mmu.translate(0xFFFF0000), mmu.vectorPagePhys());
    EXPECT_EQ(mmu.translate(0xFFFF0FFC), mmu.vectorPagePhys() + 0xFFC);
    // Just one 4 KB page is mapped at the vectors, so the next address faults.
    EXPECT_EQ(mmu.translate(0xFFFF1000), std::nullopt);
    EXPECT_EQ(mmu.translate(mmu.kernelCodeVirt()), mmu.kernelCodePhys());
    EXPECT_EQ(mmu.kernelCodeVirt(), 0x80000000 + (mmu.kernelCodePhys() - 0xA0000000));

    // The program's slot and the PID register that points at it.
    EXPECT_EQ(mmu.programSlot(), 6u);
    EXPECT_EQ(mmu.pidRegister(), 6u << 25);
    const uint32_t data = sim::Mmu::kProgramDataOffset;
    ASSERT_TRUE(mmu.translate(data).has_value());
    // The low address is relocated through the PID register and the slot address is used as given;
    // both must reach the same physical byte.
    EXPECT_EQ(mmu.translate(data), mmu.translate(mmu.programSlotBase() + data));
    // The other processes' slots have their own code pages, behind coarse tables.
    for (const auto& p : machine.profile()["processes"]) {
        const uint32_t slot = sim::u32(p["slot"]);
        if (slot == mmu.programSlot()) continue;
        SCOPED_TRACE(p["name"].get<std::string>());
        // A slot number shifted by 25 and back by 20 is the slot times 32, the index of its first
        // megabyte: slot 3 starts at entry 0x60.
        EXPECT_EQ(l1((slot << 25) >> 20) & 3, 1u);
        // The three probes fix the extent of the code: 0x10000 is the first page, 0x41FFC the last
        // word, and 0x42000 is already unmapped, which makes 50 pages.
        EXPECT_TRUE(mmu.translate((slot << 25) + 0x10000).has_value());
        EXPECT_TRUE(mmu.translate((slot << 25) + 0x41FFC).has_value());
        EXPECT_FALSE(mmu.translate((slot << 25) + 0x42000).has_value());
    }
}

TEST_F(MmuTest, MapPageRelocatesIntoTheProgramSlotAndTellsTheListener) {
    std::vector<std::pair<uint32_t, uint32_t>> changes;
    mmu.setMappingListener([&](uint32_t va, uint32_t size) { changes.push_back({va, size}); });
    const uint32_t pa = mmu.allocPages(2);
    ASSERT_NE(pa, 0u);
    ASSERT_TRUE(mmu.mapRange(0x01234000, pa, 2, false, false));
    // With the program in slot 6 the base is 0x0C000000, so this is 0x0D234000, the address the
    // listener has to be given in place of the low one.
    const uint32_t slotVa = mmu.programSlotBase() | 0x01234000;
    EXPECT_EQ(mmu.translate(0x01234ABC), pa + 0xABC);
    EXPECT_EQ(mmu.translate(slotVa + 0x1FFF), pa + 0x1FFF);
    auto t = mmu.translateDetailed(0x01234000);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->descriptor & 0xFFF, 0xFF2u); // AP 3 in every slice, C = B = 0, small page
    // Takes away the second page only; the checks below make sure that its neighbour stays mapped.
    mmu.unmapPage(0x01235000);
    EXPECT_TRUE(mmu.pageMapped(0x01234000));
    EXPECT_FALSE(mmu.pageMapped(0x01235000));
    // A section cannot be split into pages.
    EXPECT_FALSE(mmu.mapPage(0x80000000, pa, true, true));
    // The two-page range arrives as a single change of 0x2000 bytes, the unmap as one of 0x1000,
    // and the refused mapPage adds none.
    EXPECT_EQ(changes, (std::vector<std::pair<uint32_t, uint32_t>>{{slotVa, 0x2000},
                                                                   {slotVa + 0x1000, 0x1000}}));
}

TEST_F(MmuTest, AllocatorIsContiguousFirstFitAndNeverHandsOutReservedPages) {
    // Counts are compared with this starting value because the pool's size depends on what
    // power-on has already taken.
    const uint32_t before = mmu.freePageCount();
    const uint32_t a = mmu.allocPages(3);
    const uint32_t b = mmu.allocPages(5);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(b, a + 3 * 4096);
    EXPECT_GE(a, 0xA0200000u); // beyond the kernel area
    EXPECT_EQ(mmu.freePageCount(), before - 8);
    mmu.freePages(a, 3);
    // Three pages were freed and two are taken, so the new block starts at the old address and one
    // page of the hole is left.
    EXPECT_EQ(mmu.allocPages(2), a); // first fit takes the hole again
    const uint32_t aligned = mmu.allocPages(1, 16);
    // Alignment is counted in pages: 16 pages are 64 KB.
    EXPECT_EQ((aligned - 0xA0000000) % (16 * 4096), 0u);
    // Zero is the failure value, for an empty request as well as for one larger than the pool.
    EXPECT_EQ(mmu.allocPages(0), 0u);
    EXPECT_EQ(mmu.allocPages(before + 1), 0u);
    // The kernel area and the frame buffer never enter the pool.
    const uint32_t count = mmu.freePageCount();
    // Freeing pages that were not handed out by the pool must be ignored; otherwise a later
    // allocation could overwrite the kernel area or the screen.
    mmu.freePages(0xA0000000, 16);
    mmu.freePages(mmu.frameBufferPhys(), mmu.frameBufferPages());
    EXPECT_EQ(mmu.freePageCount(), count);
    EXPECT_EQ(mmu.frameBufferPhys(), 0xA3C00000u);
    // 240 x 240 pixels of 2 bytes are 115200 bytes, a little over 28 pages, so rounding up gives
    // 29.
    EXPECT_EQ(mmu.frameBufferPages(), (240u * 240 * 2 + 4095) / 4096);
}

// --- Every built-in handheld ---------------------------------------------------

class ProfileMap : public ::testing::TestWithParam<std::string> {};

// Repeats the main map checks for each built-in profile, with expected values read from that
// profile, and then goes through the platform calls a program would use.
TEST_P(ProfileMap, BuildsACompleteMap) {
    sim::Options o = simtest::fastOptions();
    o.profile = GetParam();
    sim::Handheld machine(o);
    sim::Bus& bus = machine.bus();
    sim::Mmu& mmu = machine.mmu();
    const nlohmann::json& profile = machine.profile();
    auto l1 = [&](uint32_t i) { return bus.read32(mmu.tableBase() + i * 4); };

    std::vector<uint32_t> cachedOnly;
    // The key may be absent from a profile. Indexing a const json object with a missing key is
    // undefined, so value() supplies an empty list.
    for (const auto& mb : profile.value("ramCachedOnlyMb", nlohmann::json::array()))
        cachedOnly.push_back(sim::u32(mb) >> 20);
    for (const auto& entry : profile["oemAddressTable"]) {
        const uint32_t va = sim::u32(entry["va"]), pa = sim::u32(entry["pa"]);
        for (uint32_t i = 0; i < sim::u32(entry["mb"]); i++) {
            SCOPED_TRACE(entry["name"].get<std::string>() + " megabyte " + std::to_string(i));
            const uint32_t mb = (pa >> 20) + i;
            const bool onlyCached =
                std::find(cachedOnly.begin(), cachedOnly.end(), mb) != cachedOnly.end();
            // The mask keeps the section base, C, B and the type and leaves out domain and access
            // bits. 0xE is C and B plus section type 2; the uncached alias below has type 2 alone.
            EXPECT_EQ(l1((va >> 20) + i) & 0xFFF0000F, (mb << 20) | 0xE);
            if (!onlyCached) {
                EXPECT_EQ(l1(((va + 0x20000000) >> 20) + i) & 0xFFF0000F, (mb << 20) | 0x2);
            }
        }
    }
    EXPECT_EQ(mmu.translate(0xFFFF0000), mmu.vectorPagePhys());
    EXPECT_EQ(mmu.translate(mmu.kernelCodeVirt()), mmu.kernelCodePhys());
    EXPECT_EQ(mmu.pidRegister(), mmu.programSlot() << 25);
    EXPECT_TRUE(mmu.translate(sim::Mmu::kProgramDataOffset).has_value());

    RawFrameBufferInfo raw{};
    ASSERT_EQ(ExtEscape(GetDC(nullptr), GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw,
                        reinterpret_cast<char*>(&raw)),
              1);
    // The driver reports a virtual frame pointer, so it has to be translated before it can be
    // compared with the profile's physical address.
    EXPECT_EQ(mmu.translate(raw.pFramePointer), sim::u32(profile["screen"]["framebuffer"]));

    // A window onto the last 64 KB of RAM.
    const uint32_t ramEnd = sim::u32(profile["ram"]["base"]) + sim::u32(profile["ram"]["size"]);
    const DWORD w = VirtualAlloc(0, 0x10000, MEM_RESERVE, PAGE_NOACCESS);
    // The source is passed as a physical address divided by 256. With RAM ending at 0xA4000000,
    // for example, 0xA3FF0000 is passed as 0xA3FF00.
    ASSERT_TRUE(VirtualCopy(w, (ramEnd - 0x10000) >> 8, 0x10000, 0x604));
    EXPECT_EQ(mmu.translate(w + 0xFFFC), ramEnd - 4);
    // The permission mask has one bit per slot, starting with slot 1 at bit 0, so slot 6 gives
    // 0x20.
    EXPECT_EQ(GetCurrentPermissions(), 1u << (mmu.programSlot() - 1));
}

INSTANTIATE_TEST_SUITE_P(Builtin, ProfileMap, ::testing::ValuesIn(sim::builtinProfileNames()),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so other
                             // characters are replaced. Two profiles whose names differ only in
                             // such characters would clash. The cast is needed because isalnum is
                             // undefined for negative char values.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(uint8_t(c))) c = '_';
                             return name;
                         });

} // namespace
