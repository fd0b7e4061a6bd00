// Device snapshots: blocks captured with PWF on one handheld, loaded into
// another before it starts, decode to the same dumps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/harness/snapshot.h"
#include "tests/dumpers/dumper_fixture.h"

namespace {

using dumptest::DumperTest;
using memtest::Lines;

// Tests that register blocks saved from one simulated handheld can be loaded into another and give
// the same dumps there. The table of blocks drives both halves: its commands produce the text to
// compare, and its addresses and sizes produce the captures. The other tests cover captures that
// cannot be loaded, captures named in a profile file, and the ADDRESS=FILE notation.
struct Block {
    const char* name;
    uint32_t address, size;
    // Empty for ffuart, btuart and usbhost, which add no text to dumps() themselves but are still
    // captured and loaded like the rest.
    std::vector<const char*> dumps; // dumps that decode it
};

// The blocks a porter captures, and the dumps that read only them.
const std::vector<Block> kBlocks = {
    {"gpio", 0x40E00000, 0x150, {"DUMP GPIO", "DUMP GPIOST"}},
    {"clocks", 0x41300000, 0x10, {"DUMP PXA27xCKEN"}},
    {"lcd", 0x44000000, 0x260, {"DUMP PXA27xLCCR"}},
    {"ffuart", 0x40100000, 0x30, {}},
    {"btuart", 0x40200000, 0x30, {}},
    {"stuart", 0x40700000, 0x30, {"DUMP PXA27xSERIAL"}},
    {"usbhost", 0x4C000000, 0x70, {}},
    {"udc", 0x40600000, 0x420, {"DUMP PXA27xUSB"}},
    {"asic3", 0x10000000, 0x1000, {"DUMP ASIC3GPIO"}},
};

class Snapshots : public DumperTest {
  protected:
    // The source handheld: the universal board, with state a capture must
    // carry over: latched edges, an output driven, a divisor latch left open.
    std::string source() {
        // In the last value, 0x83, bit 7 is set, which makes the first two UART registers show the
        // divisor latch instead of their usual contents.
        return patchedProfile("universal",
                              {{"registers",
                                {{"0x40E00048", "0x00000003"},     // GEDR0: edges latched
                                 {"0x40E0000C", "0x00000100"},     // GPDR0: GPIO 8 an output
                                 {"0x40E00018", "0x00000100"},     // GPSR0: and driven high
                                 {"0x41300004", "0x00500241"},     // CKEN
                                 {"0x4010000C", "0x00000083"}}}}); // FFUART LCR: DLAB open
    }
    // Runs the commands in table order and puts a heading such as "== DUMP GPIO" before each
    // result, so a mismatch between two handhelds shows which dump it belongs to.
    Lines dumps() {
        Lines out;
        for (const Block& b : kBlocks)
            for (const char* d : b.dumps) {
                const Lines l = run(d);
                out.push_back(std::string("== ") + d);
                out.insert(out.end(), l.begin(), l.end());
            }
        return out;
    }
};

TEST_F(Snapshots, CapturedBlocksDecodeTheSameOnAnotherHandheld) {
    start(source());
    // Taken while the source handheld is still running; the captures below must also be made
    // before the next start() replaces it.
    const Lines original = dumps();
    std::vector<sim::Snapshot> snapshots;
    for (const Block& b : kBlocks) {
        const std::string file = std::string(b.name) + ".bin";
        char line[128];
        // For the first block this gives PWF "gpio.bin" 0x40E00000 0x150.
        snprintf(line, sizeof line, "PWF \"%s\" 0x%08X 0x%X", file.c_str(), b.address, b.size);
        EXPECT_EQ(run(line), Lines{}) << line;
        snapshots.push_back({b.address, root() / file});
    }

    start("hw6515");
    const Lines plain = dumps();
    // If both boards printed the same without snapshots, the final comparison would pass even when
    // loading did nothing.
    ASSERT_NE(plain, original) << "the two handhelds must differ for the test to mean anything";

    start("hw6515", snapshots);
    EXPECT_EQ(dumps(), original);
}

TEST_F(Snapshots, BadCapturesAreRefusedWithTheirName) {
    writeFile("small.bin", std::string(16, '\0'));
    struct Case {
        sim::Snapshot snapshot;
        std::string error;
    };
    const std::string missing = (root() / "missing.bin").string();
    const std::string small = (root() / "small.bin").string();
    // The cases are a file that was never written, an address outside the board's memory, and a
    // block that starts 8 bytes below the 4 GB limit but is 16 bytes long.
    const std::vector<Case> cases = {
        {{0x40E00000, missing}, "snapshot '" + missing + "' at 0x40E00000: cannot open the file"},
        {{0x50000000, small},
         "snapshot '" + small +
             "' at 0x50000000: 16 bytes do not all lie on this handheld's RAM, flash or register "
             "blocks"},
        {{0xFFFFFFF8, small},
         "snapshot '" + small + "' at 0xFFFFFFF8: runs past the end of the address space"},
    };
    for (const Case& c : cases) {
        sim::Options o = testsupport::fastOptions();
        o.snapshots = {c.snapshot};
        try {
            // The constructor loads the snapshots, so the refusal comes from here; reaching the
            // next line means the bad capture was accepted.
            sim::Handheld h(o);
            ADD_FAILURE() << "loaded " << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

TEST(SnapshotSpec, AProfileFilesCapturesLieBesideIt) {
    testsupport::TempDir dir("snapshot-profile");
    // The explicit length keeps the final zero byte, which would otherwise end the literal after
    // three. Read as a little-endian word, 41 02 50 00 is 0x00500241.
    dir.write("cken.bin", std::string("\x41\x02\x50\x00", 4));
    nlohmann::json p = sim::loadProfile("hw6515");
    // The file is named without a directory and must be found next to board.json.
    p["snapshots"] = {{{"address", "0x41300004"}, {"file", "cken.bin"}}};
    dir.write("board.json", p.dump());
    sim::Options o = testsupport::fastOptions();
    o.profile = (dir.path() / "board.json").string();
    sim::Handheld h(o);
    EXPECT_EQ(h.bus().read32(0x41300004), 0x00500241u);

    p["snapshots"] = {{{"address", "0x41300004"}}};
    // Overwrites the same board.json, so the options prepared above now lead to the faulty entry.
    dir.write("board.json", p.dump());
    try {
        sim::Handheld bad(o);
        ADD_FAILURE() << "a snapshot without a file was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "profile: snapshots[0]: expected {\"address\": ..., \"file\": \"...\"}");
    }
}

TEST(SnapshotSpec, AddressEqualsFile) {
    // Only the first equals sign separates the parts, so a file name may contain one.
    const sim::Snapshot s = sim::parseSnapshot("0x40E00000=gpio=1.bin");
    EXPECT_EQ(s.address, 0x40E00000u);
    EXPECT_EQ(s.file, "gpio=1.bin");
    for (const char* bad : {"gpio.bin", "=gpio.bin", "0x40E00000=", "zz=gpio.bin"}) {
        try {
            sim::parseSnapshot(bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            // Three of the specs lack the sign, the address or the file; only "zz=gpio.bin" has
            // both parts and fails on the number instead.
            const std::string why = std::string(bad) == "zz=gpio.bin"
                                        ? "the address is no 32-bit number"
                                        : "expected ADDRESS=FILE";
            EXPECT_EQ(std::string(e.what()), "snapshot '" + std::string(bad) + "': " + why);
        }
    }
}

} // namespace
