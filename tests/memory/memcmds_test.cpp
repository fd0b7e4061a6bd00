// The memory commands and variables through the command language: dumps to
// the console and to files, fills, memory images and single accesses, with
// the failures a user can run into.
#include <gtest/gtest.h>

#include <cstring>

#include "memory/memcmds.h"
#include "memory/physmap.h"
#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"
#include "sim/os/kernel.h"
#include "tests/memory/machine_fixture.h"
#include "tests/support/file_size_limit.h"

namespace memtest {
namespace {

constexpr uint32_t kCachedOnlyMb = 0xA3F00000; // reached through windows only
constexpr uint32_t kGpdr0 = 0x40E0000C;        // GPIO direction register, read/write

class MemoryCommands : public MachineTest {
  protected:
    // The base SetUp must run first: it creates the machine whose kernel scratch() asks for memory
    // and whose bus the loop writes to.
    void SetUp() override {
        MachineTest::SetUp();
        // 128 KB is enough to hold a 64 KB boundary with room on both sides, wherever the kernel
        // places the block. The block is contiguous, so an offset means the same byte from va and
        // from pa.
        ram_ = scratch(0x20000);
        // "Hello" + padding, "abcd", control and high bytes, "1234".
        const uint32_t words[] = {0x6c6c6548, 0x0000006f, 0x64636261, 0x7e7f2019, 0x34333231};
        for (uint32_t i = 0; i < 5; i++)
            machine().bus().write32(ram_.pa + 4 * i, words[i]);
    }
    static std::string num(uint32_t v) { return "0x" + hex(v); }
    uint32_t ramWord(uint32_t pa) { return machine().bus().read32(pa); }
    // Reads by physical address on the bus, so the result does not depend on the program mappings
    // or the command under test.
    std::string ramBytes(uint32_t pa, uint32_t n) {
        std::string s(n, '\0');
        for (uint32_t i = 0; i < n; i++)
            s[i] = char(machine().bus().read8(pa + i));
        return s;
    }
    Scratch ram_;
};

const std::string kRow0 = " | 6c6c6548 0000006f 64636261 7e7f2019 | Hello...abcd. .~";
// Nine spaces stand for one absent word, its separator and eight digits, and keep the text column
// in place on short rows.
const std::string kFiller = "         ";

struct SizeCase {
    uint32_t size;
    std::vector<std::string> rows; // row texts after the row address ("" = no address)
};

// Sizes round up to whole words: 5 bytes print two words and eight characters, and 20 bytes print
// a full row plus a row of one word.
const SizeCase kSizes[] = {
    {0, {" | "}},
    {5, {" | 6c6c6548 0000006f" + kFiller + kFiller + " | Hello..."}},
    {16, {kRow0}},
    {20, {kRow0, " | 34333231" + kFiller + kFiller + kFiller + " | 1234"}},
};

// Rows are 16 bytes apart, so the second row of a dump at 0x1000 starts with 00001010. The single
// row of an empty dump carries no address.
std::vector<std::string> withAddresses(const SizeCase& c, uint32_t address) {
    std::vector<std::string> out;
    for (size_t i = 0; i < c.rows.size(); i++)
        out.push_back(c.size == 0 ? c.rows[i] : hex(address + 16 * uint32_t(i)) + c.rows[i]);
    return out;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string s;
    for (const std::string& r : rows)
        s += r + "\n";
    return s;
}

TEST_F(MemoryCommands, ConsoleDumpsOfEverySize) {
    for (const SizeCase& c : kSizes) {
        EXPECT_EQ(run("VD " + num(ram_.va) + " " + std::to_string(c.size)),
                  withAddresses(c, ram_.va))
            << c.size;
        // A physical dump goes chunk by chunk: a size of 0 has no chunk and
        // prints nothing.
        EXPECT_EQ(run("PD " + num(ram_.pa) + " " + std::to_string(c.size)),
                  c.size == 0 ? Lines{} : withAddresses(c, ram_.pa))
            << c.size;
    }
}

TEST_F(MemoryCommands, FileDumpsOfEverySizeAreAppended) {
    std::string expected;
    for (const SizeCase& c : kSizes) {
        // The same file name is used in every pass, so expected has to grow with it. The first
        // pass, of size 0, already adds the bare " | " row to v.txt, while p.txt gets nothing from
        // it.
        EXPECT_EQ(run("VDUMP \"v.txt\" " + num(ram_.va) + " " + std::to_string(c.size)), Lines{});
        EXPECT_EQ(run("pdu \"p.txt\" " + num(ram_.pa) + " " + std::to_string(c.size)), Lines{});
        expected += joined(withAddresses(c, ram_.va));
        EXPECT_EQ(readFile("v.txt"), expected) << c.size;
    }
    std::string physical;
    for (const SizeCase& c : kSizes)
        if (c.size != 0) physical += joined(withAddresses(c, ram_.pa));
    EXPECT_EQ(readFile("p.txt"), physical);
}

TEST_F(MemoryCommands, EmptyPhysicalDumpOpensNoFile) {
    // Unlike this, a virtual dump of size 0 writes a row and VWF of size 0 creates an empty file.
    EXPECT_EQ(run("PDUMP \"none.txt\" " + num(ram_.pa) + " 0"), Lines{});
    EXPECT_FALSE(fileExists("none.txt"));
}

TEST_F(MemoryCommands, FileNameWithoutPunctuationNeedsNoQuotes) {
    EXPECT_EQ(run("VDU plain " + num(ram_.va) + " 16"), Lines{});
    EXPECT_EQ(readFile("plain"), hex(ram_.va) + kRow0 + "\n");
}

TEST_F(MemoryCommands, PhysicalDumpStartsANewRowAtA64KBoundary) {
    // Finds the first 64 KB boundary above the start of the block: 0xA0012000 gives 0xA0020000,
    // and an aligned start gives the next boundary, not itself.
    const uint32_t boundary = (ram_.pa + 0x10000) & ~0xFFFFu;
    ASSERT_LT(boundary + 8, ram_.pa + 0x20000);
    const uint32_t words[] = {0x41414141, 0x42424242, 0x43434343, 0x44444444};
    for (uint32_t i = 0; i < 4; i++)
        machine().bus().write32(boundary - 8 + 4 * i, words[i]);
    const Lines expected = {
        hex(boundary - 8) + " | 41414141 42424242" + kFiller + kFiller + " | AAAABBBB",
        hex(boundary) + " | 43434343 44444444" + kFiller + kFiller + " | CCCCDDDD",
    };
    // Sixteen bytes would normally fill one row. Here the chunk ends after eight of them, so the
    // dump must show two half rows, each with its own address and padding.
    EXPECT_EQ(run("PD " + num(boundary - 8) + " 16"), expected);
    EXPECT_EQ(run("PDUMP \"b.txt\" " + num(boundary - 8) + " 16"), Lines{});
    EXPECT_EQ(readFile("b.txt"), joined(expected));
}

TEST_F(MemoryCommands, PhysicalDumpThroughAWindow) {
    machine().bus().write32(kCachedOnlyMb + 0x40, 0x64636261);
    EXPECT_EQ(
        run("PD " + num(kCachedOnlyMb + 0x40) + " 4"),
        Lines{hex(kCachedOnlyMb + 0x40) + " | 64636261" + kFiller + kFiller + kFiller + " | abcd"});
}

TEST_F(MemoryCommands, LargeConsoleDumpGoesOutRowByRow) {
    const Lines out = run("PD " + num(ram_.pa) + " 0x20000");
    // 0x20000 bytes at 16 per row are 0x2000 rows, and the last one starts 0x1FFF0 into the block.
    // The ASSERT protects the indexing below.
    ASSERT_EQ(out.size(), 0x2000u);
    EXPECT_EQ(out[0], hex(ram_.pa) + kRow0);
    EXPECT_EQ(out[0x1FFF].substr(0, 8), hex(ram_.pa + 0x1FFF0));
}

// The last 32 KB block of the physical address space cannot have a 64 KB
// window, and there is no kernel section there: every form says so once,
// however large the size or count (none wraps around to address 0).
TEST_F(MemoryCommands, UnreachablePhysicalAddressStopsTheCommand) {
    const Lines alert = {"[Error] line 7: Cannot map physical address fffffff0"};
    // Address plus size passes 4 GB here, so an end address computed in 32 bits would land near 0
    // and the range would look short or empty.
    EXPECT_EQ(run("PD 0xFFFFFFF0 0x100"), alert);
    EXPECT_EQ(run("PDUMP \"top.txt\" 0xFFFFFFF0 0xFFFFFFFF"), alert);
    EXPECT_EQ(run("PFB 0xFFFFFFF0 0xFFFFFFFF 0xAA"), alert);
    // 0x40000000 words are exactly 4 GB, which is 0 as a 32-bit byte count; the alert must still
    // appear instead of a fill that seems to have nothing to do.
    EXPECT_EQ(run("PFW 0xFFFFFFF0 0x40000000 0xAA"), alert);
    EXPECT_EQ(run("PWF \"top.bin\" 0xFFFFFFF0 0x20"), alert);
    EXPECT_EQ(run("SET PMW(0xFFFFFFF0) 1"), alert);
    // The read yields all ones in addition to the alert. eval() leaves console lines in place, so
    // they are taken separately.
    EXPECT_EQ(eval("PMB(0xFFFFFFF0)"), 0xFFFFFFFFu);
    EXPECT_EQ(console().take(), alert);
    EXPECT_FALSE(fileExists("top.txt"));
    EXPECT_FALSE(fileExists("top.bin"));
}

// A range that begins where physMap reaches and runs on to where it does not
// is refused before anything is written.
TEST_F(MemoryCommands, PartlyUnreachablePhysicalRangeWritesNothing) {
    // The last RAM megabyte is reached through windows; the second 32 KB
    // chunk lies beyond the end of RAM, where the bus has nothing.
    const uint32_t last = 0xA3FFFFF0;
    const uint32_t before = ramWord(last);
    // 0x2004 words are 0x8010 bytes. The first 32 KB chunk ends at 0xA3FFFFF0 + 0x8000 =
    // 0xA4007FF0, the address in the alert. The complaint is thus about the second chunk, and the
    // unchanged word afterwards shows that the first was not filled before the check.
    EXPECT_EQ(run("PFW " + num(last) + " 0x2004 0x12345678"),
              Lines{"[Error] line 7: Cannot map physical address a4007ff0"});
    EXPECT_EQ(ramWord(last), before);
    EXPECT_EQ(run("PWF \"part.bin\" " + num(last) + " 0x8010"),
              Lines{"[Error] line 7: Cannot map physical address a4007ff0"});
    EXPECT_FALSE(fileExists("part.bin"));
}

struct FillCase {
    const char* keyword;
    uint32_t count;
    std::string bytes; // the first 8 bytes afterwards (all 0xEE before)
};

TEST_F(MemoryCommands, FillsStoreUnitsOfTheirWidth) {
    // The count is in units, not bytes: VFH with 3 changes six bytes. The value 0x12345678 is cut
    // to its low 8 or 16 bits and stored low byte first, so a halfword appears as 78 56.
    const FillCase cases[] = {
        {"VFB", 3, "\x78\x78\x78\xEE\xEE\xEE\xEE\xEE"},
        {"VFH", 3, "\x78\x56\x78\x56\x78\x56\xEE\xEE"},
        {"VFW", 1, "\x78\x56\x34\x12\xEE\xEE\xEE\xEE"},
        {"VFW", 0, "\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE"},
        {"PFB", 2, "\x78\x78\xEE\xEE\xEE\xEE\xEE\xEE"},
        {"pfh", 1, "\x78\x56\xEE\xEE\xEE\xEE\xEE\xEE"},
        {"PFW", 2, "\x78\x56\x34\x12\x78\x56\x34\x12"},
    };
    for (const FillCase& c : cases) {
        // The background is rewritten for each case, so a store beyond the count shows as a byte
        // that is no longer 0xEE.
        for (uint32_t i = 0; i < 8; i++)
            machine().bus().write8(ram_.pa + i, 0xEE);
        // Only a capital V selects the virtual address; "pfh" falls to the physical one as
        // intended, but a virtual case added in lower case would get the wrong address.
        const uint32_t address = c.keyword[0] == 'V' ? ram_.va : ram_.pa;
        EXPECT_EQ(run(std::string(c.keyword) + " " + num(address) + " " + std::to_string(c.count) +
                      " 0x12345678"),
                  Lines{});
        EXPECT_EQ(ramBytes(ram_.pa, 8), c.bytes) << c.keyword << " " << c.count;
    }
}

TEST_F(MemoryCommands, PhysicalFillOverSeveralChunks) {
    // A guard word directly behind the fill: 0x3000 words are 0xC000 bytes, more than one 32 KB
    // chunk, and the last chunk must not run over its end.
    machine().bus().write32(ram_.pa + 0xC000, 0x01020304);
    EXPECT_EQ(run("PFW " + num(ram_.pa) + " 0x3000 0xA5A5F00F"), Lines{});
    for (uint32_t i = 0; i < 0x3000; i++)
        ASSERT_EQ(ramWord(ram_.pa + 4 * i), 0xA5A5F00Fu) << i;
    EXPECT_EQ(ramWord(ram_.pa + 0xC000), 0x01020304u);
}

TEST_F(MemoryCommands, MemoryImagesHoldTheMemory) {
    // The multiplier is odd, so every word differs and a piece that is skipped, repeated or
    // misplaced changes the image.
    for (uint32_t i = 0; i < 0x9000; i += 4)
        machine().bus().write32(ram_.pa + i, i * 0x01010101u + 7);
    // Starting at +4 keeps the range off a page start, and 0x8ffc bytes exceed one 32 KB chunk, so
    // the pieces have to join without a gap. "\v.bin" and "v.bin" name the same file in the root.
    EXPECT_EQ(run("VWF \"\\v.bin\" " + num(ram_.va + 4) + " 0x8ffc"), Lines{});
    EXPECT_EQ(run("PWF \"p.bin\" " + num(ram_.pa + 4) + " 0x8ffc"), Lines{});
    EXPECT_EQ(run("VWF \"empty.bin\" " + num(ram_.va) + " 0"), Lines{});
    const std::string memory = ramBytes(ram_.pa + 4, 0x8ffc);
    EXPECT_EQ(readFile("v.bin"), memory);
    EXPECT_EQ(readFile("p.bin"), memory);
    EXPECT_TRUE(fileExists("empty.bin"));
    EXPECT_EQ(readFile("empty.bin"), "");
    // An image replaces the old file.
    EXPECT_EQ(run("VWF \"v.bin\" " + num(ram_.va) + " 3"), Lines{});
    // The old image had 0x8ffc bytes; three remaining bytes prove that it was truncated rather
    // than overwritten in place or appended to.
    EXPECT_EQ(readFile("v.bin"), ramBytes(ram_.pa, 3));
}

// Pieces that lie in one page go to the file straight from memory, others
// (across pages, or registers) through a copy: the bytes are the same.
TEST_F(MemoryCommands, MemoryImagesOfWholePagesAndOfRegisters) {
    for (uint32_t i = 0; i < 0x3000; i += 4)
        machine().bus().write32(ram_.pa + i, i * 0x00010001u + 3);
    EXPECT_EQ(run("VWF \"pages.bin\" " + num(ram_.va) + " 0x3000"), Lines{});
    EXPECT_EQ(readFile("pages.bin"), ramBytes(ram_.pa, 0x3000));
    EXPECT_EQ(run("PWF \"ppages.bin\" " + num(ram_.pa + 0x1000) + " 0x1800"), Lines{});
    EXPECT_EQ(readFile("ppages.bin"), ramBytes(ram_.pa + 0x1000, 0x1800));
    // The GPIO direction registers, as a 32-bit read of each word gives them.
    machine().bus().write32(0x40E0000C, 0x12345678);
    EXPECT_EQ(run("PWF \"regs.bin\" 0x40E0000C 4"), Lines{});
    EXPECT_EQ(readFile("regs.bin"), std::string("\x78\x56\x34\x12", 4));
}

TEST_F(MemoryCommands, ShortWriteClosesTheFile) {
    FILE* f = std::fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    // Writes to /dev/full fail for lack of space. Without buffering the failure appears at the
    // write itself; a buffered stream could hold data back and report it only at a later flush.
    // setvbuf has to come before any other use of the stream.
    setvbuf(f, nullptr, _IONBF, 0);
    EXPECT_FALSE(fileWriteChunks(f, ram_.va, 5000));
    EXPECT_EQ(console().take(), Lines{"[Error] Short write detected while writing to file"});
}

// A disk that fills up during a dump or an image: one alert, naming the
// file for the dumps; the file keeps what reached it.
TEST_F(MemoryCommands, WritesThatFailAreReported) {
    // In bytes, and less than every command below produces: the images are 0x2000 bytes and the
    // dumps, as text, longer still.
    constexpr rlim_t kRoom = 1000;
    const struct {
        std::string line;
        const char* file;
        Lines alert;
    } cases[] = {
        {"VDUMP \"v.txt\" " + num(ram_.va) + " 0x2000",
         "v.txt",
         {"[Error] Write to file failed", "v.txt"}},
        {"PDUMP \"p.txt\" " + num(ram_.pa) + " 0x2000",
         "p.txt",
         {"[Error] Write to file failed", "p.txt"}},
        {"VWF \"v.bin\" " + num(ram_.va) + " 0x2000",
         "v.bin",
         {"[Error] Short write detected while writing to file"}},
        {"PWF \"p.bin\" " + num(ram_.pa) + " 0x2000",
         "p.bin",
         {"[Error] Short write detected while writing to file"}},
    };
    for (const auto& c : cases) {
        Lines alert;
        {
            // The inner block ends the limit's lifetime before the checks, so it covers the
            // command alone.
            const testsupport::FileSizeLimit full(kRoom);
            alert = run(c.line);
        }
        EXPECT_EQ(alert, c.alert) << c.line;
        // The exact size shows that the partial file is neither removed nor cut back after the
        // failure.
        EXPECT_EQ(readFile(c.file).size(), kRoom) << c.line;
    }
}

TEST_F(MemoryCommands, FilesThatCannotBeOpened) {
    EXPECT_EQ(run("VDUMP \"\\nodir\\d.txt\" " + num(ram_.va) + " 16"),
              (Lines{"[Error] Cannot open output file", "\\nodir\\d.txt"}));
    // The range spans several chunks, yet one alert is expected: the command must give up at the
    // first chunk instead of trying to open the file again for the next.
    EXPECT_EQ(run("PDUMP \"\\nodir\\d.txt\" " + num(ram_.pa) + " 0x20000"),
              (Lines{"[Error] Cannot open output file", "\\nodir\\d.txt"}));
    EXPECT_EQ(run("VWF \"\\nodir\\i.bin\" " + num(ram_.va) + " 16"),
              Lines{"[Error] Cannot write file \\nodir\\i.bin"});
    EXPECT_EQ(run("PWF \"\" " + num(ram_.pa) + " 16"), Lines{"[Error] Cannot write file "});
}

TEST_F(MemoryCommands, MissingArgumentsNameTheSyntax) {
    // The cases stop after different numbers of arguments, and the alert names the whole syntax
    // each time, not the argument that is absent.
    const struct {
        const char* line;
        const char* alert;
    } cases[] = {
        {"VD", "[Error] line 7: Expected  <vaddr> <size>"},
        {"PD 0x1000", "[Error] line 7: Expected  <vaddr> <size>"},
        {"VDUMP \"f.txt\" 0x1000", "[Error] line 7: Expected <fname> <vaddr> <size>"},
        {"pdump", "[Error] line 7: Expected <fname> <vaddr> <size>"},
        {"VFB 1 2", "[Error] line 7: Expected <addr> <size> <value>"},
        {"PFW", "[Error] line 7: Expected <addr> <size> <value>"},
        {"PWF \"f.bin\" 1", "[Error] line 7: Expected <filename> <address> <size>"},
        {"VWF", "[Error] line 7: Expected <filename> <address> <size>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.line), Lines{c.alert}) << c.line;
    // The file name was already given in these lines, so this shows that no file is created before
    // all the arguments have been read.
    EXPECT_FALSE(fileExists("f.txt"));
    EXPECT_FALSE(fileExists("f.bin"));
}

class UnmappedVirtual : public MemoryCommands {
  protected:
    // An address that no table maps.
    uint32_t unmapped() {
        // Steps by 1 MB, the size of a section. V2P gives all ones for an unmapped address and
        // must print nothing, since eval() does not clear the console and the next run() would
        // return its lines too. The added 0x40 lets the tests see that the alert names the exact
        // address.
        for (uint32_t va = 0x50000000; va < 0x80000000; va += 0x100000)
            if (eval("V2P(" + num(va) + ")") == 0xFFFFFFFF) return va + 0x40;
        // ADD_FAILURE marks the test as failed but does not leave the function, so a value still
        // has to be returned.
        ADD_FAILURE();
        return 0;
    }
};

TEST_F(UnmappedVirtual, EveryFormStopsWithOneAlert) {
    const uint32_t va = unmapped();
    // Reads, writes, dumps, images and variables share this one text, which names the address and
    // not the command. run() returns everything printed, so the comparison also excludes a partial
    // row.
    const Lines fault = {"[Error] line 7: Access fault at address " + hex(va)};
    EXPECT_EQ(run("VD " + num(va) + " 32"), fault);
    EXPECT_EQ(run("VDUMP \"u.txt\" " + num(va) + " 32"), fault);
    EXPECT_EQ(run("VFW " + num(va) + " 4 1"), fault);
    EXPECT_EQ(run("VWF \"u.bin\" " + num(va) + " 32"), fault);
    EXPECT_EQ(run("PRINT \"%x\" VMW(" + num(va) + ")"), fault);
    EXPECT_EQ(run("SET VMB(" + num(va) + ") 1"), fault);
    EXPECT_FALSE(fileExists("u.txt"));
    EXPECT_FALSE(fileExists("u.bin"));
}

TEST_F(UnmappedVirtual, RangeRunningIntoUnmappedMemoryWritesNothing) {
    // The program's own data pages end where nothing is mapped.
    const uint32_t pid = eval("PID");
    // A program slot is 32 MB, so the process number shifted by 25 is its base: slot 5 starts at
    // 0x0A000000. The loop then goes page by page and leaves end at the first unmapped address.
    uint32_t end = (pid << 25) + sim::Mmu::kProgramDataOffset;
    while (eval("V2P(" + num(end) + ")") != 0xFFFFFFFF)
        end += 0x1000;
    // Two words fit before end, so a 16-byte access starts in valid memory and fails at its third
    // word.
    const uint32_t start = end - 8;
    const uint32_t before = eval("VMW(" + num(start) + ")");
    // The alert gives the first address that fails, end, not the start of the range. The word at
    // start must keep its old value, so the whole range is checked before the first store.
    EXPECT_EQ(run("VFW " + num(start) + " 4 0x12345678"),
              Lines{"[Error] line 7: Access fault at address " + hex(end)});
    EXPECT_EQ(eval("VMW(" + num(start) + ")"), before);
    // Reading follows the same rule: the two readable words are not shown.
    EXPECT_EQ(run("VD " + num(start) + " 16"),
              Lines{"[Error] line 7: Access fault at address " + hex(end)});
}

TEST_F(MemoryCommands, VariablesAccessRam) {
    const std::string pa = num(ram_.pa), va = num(ram_.va);
    EXPECT_EQ(run("SET PMW(" + pa + ") 0x11223344"), Lines{});
    EXPECT_EQ(ramWord(ram_.pa), 0x11223344u);
    EXPECT_EQ(eval("PMW(" + pa + ")"), 0x11223344u);
    EXPECT_EQ(eval("PMH(" + pa + "+2)"), 0x1122u);
    EXPECT_EQ(eval("PMB(" + pa + "+1)"), 0x33u);
    EXPECT_EQ(run("SET PMH(" + pa + ") 0xABCDBEEF"), Lines{});
    EXPECT_EQ(run("SET PMB(" + pa + "+3) 0x99"), Lines{});
    // Starting from 0x11223344, the halfword store keeps only 0xBEEF of its value and gives
    // 0x1122BEEF; the byte store at +3 then replaces the top byte with 0x99.
    EXPECT_EQ(ramWord(ram_.pa), 0x9922BEEFu);

    EXPECT_EQ(eval("VMW(" + va + ")"), 0x9922BEEFu);
    EXPECT_EQ(eval("VMH(" + va + "+2)"), 0x9922u);
    EXPECT_EQ(eval("VMB(" + va + ")"), 0xEFu);
    EXPECT_EQ(run("SET VMW(" + va + "+4) 0xCAFEBABE"), Lines{});
    EXPECT_EQ(run("SET VMH(" + va + "+4) 0x1234"), Lines{});
    EXPECT_EQ(run("SET VMB(" + va + "+7) 0x56"), Lines{});
    // The three stores overlap: 0xCAFEBABE becomes 0xCAFE1234 through the low halfword, then
    // 0x56FE1234 through the byte at +7, the top one. FE surviving shows that narrow stores leave
    // their neighbours alone.
    EXPECT_EQ(ramWord(ram_.pa + 4), 0x56FE1234u);
}

TEST_F(MemoryCommands, VariablesAccessARegisterBlock) {
    // The old value is kept because the test drives a real direction register of the model; the
    // last line puts it back.
    const uint32_t old = eval("PMW(" + num(kGpdr0) + ")");
    EXPECT_EQ(run("SET PMW(" + num(kGpdr0) + ") 0x00F0000F"), Lines{});
    EXPECT_EQ(machine().bus().read32(kGpdr0), 0x00F0000Fu);
    EXPECT_EQ(eval("PMW(" + num(kGpdr0) + ")"), 0x00F0000Fu);
    // P2V gives the program address of the same register, so a value stored through one view must
    // be read back through the other, in both directions.
    const uint32_t va = eval("P2V(" + num(kGpdr0) + ")");
    EXPECT_EQ(eval("VMW(" + num(va) + ")"), 0x00F0000Fu);
    EXPECT_EQ(run("SET VMW(" + num(va) + ") 0x0000FF00"), Lines{});
    EXPECT_EQ(eval("PMW(" + num(kGpdr0) + ")"), 0x0000FF00u);
    run("SET PMW(" + num(kGpdr0) + ") " + num(old));
}

TEST_F(MemoryCommands, ByteThroughAWindowIsTheRoundedDownWord) {
    machine().bus().write32(kCachedOnlyMb, 0x44332211);
    // The byte at offset 1 is 0x22, but through a window the address is rounded down to the word
    // and its low byte, 0x11, is returned. The address in the next line is not read that way and
    // gives its actual byte.
    EXPECT_EQ(eval("PMB(" + num(kCachedOnlyMb + 1) + ")"), 0x11u);
    EXPECT_EQ(eval("PMB(" + num(0xA0300001) + ")"), uint32_t(machine().bus().read8(0xA0300001)));
}

} // namespace
} // namespace memtest
