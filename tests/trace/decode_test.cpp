// WI without a handheld: the kinds of access named in data breakpoint lines,
// and the debug unit's registers and breakpoint blocks for the settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "trace/wi.h"

namespace {

// One ARM instruction word and the text accessName must give for it; an encoding without a name
// still yields a string, "?", not null.
struct Access {
    uint32_t insn;
    const char* name;
};

class AccessName : public ::testing::TestWithParam<Access> {};

TEST_P(AccessName, NamesTheTransfer) {
    // STREQ compares the characters, since both sides are C strings and equal text may sit at
    // different addresses.
    EXPECT_STREQ(accessName(GetParam().insn), GetParam().name);
}

// Neighbouring cases differ by few bits, so each pins one part of the decoding: bit 22 turns ldr
// (0xE5910000) into ldrb (0xE5D10000), and bit 20 tells that ldr from str (0xE5810000). The ldrd
// word 0xE1C100D0 is the ldrsb word 0xE1D100D0 with bit 20 clear, so looking at the low bits alone
// would misname it.
INSTANTIATE_TEST_SUITE_P(Cases, AccessName,
                         ::testing::Values(Access{0xE5910000, "ldr"},  // ldr r0, [r1]
                                           Access{0xE5D10000, "ldrb"}, // ldrb r0, [r1]
                                           Access{0xE5810000, "str"},  // str r0, [r1]
                                           Access{0xE5C10000, "strb"}, // strb r0, [r1]
                                           Access{0xE7910002, "ldr"},  // ldr r0, [r1, r2]
                                           Access{0xE1D100B0, "ldrh"}, // ldrh r0, [r1]
                                           Access{0xE1D100D0, "ldrsb"}, Access{0xE1D100F0, "ldrsh"},
                                           Access{0xE1C100B0, "strh"},
                                           Access{0xE1010092, "swp?"}, // swp r0, r2, [r1]
                                           Access{0xE1C100D0, "?"},    // ldrd: no name
                                           Access{0xE8910001, "?"},    // ldmia r1, {r0}
                                           Access{0xED910100, "?"}));  // ldc p1, c0, [r1]

TraceSettings defaults() {
    return TraceSettings{};
}

// The change is a plain function pointer, so the lambdas in the table cannot capture anything. The
// expected values are positional: dbr0, dbr1, dbcon, ibcr0, ibcr1, tracing; a reordering of
// DebugUnitValues must be followed in every row.
struct Unit {
    const char* what;
    void (*change)(TraceSettings&);
    DebugUnitValues expected;
};

class DebugUnitSettings : public ::testing::TestWithParam<Unit> {};

TEST_P(DebugUnitSettings, GiveTheRegisters) {
    TraceSettings s = defaults();
    GetParam().change(s);
    const DebugUnitValues d = debugUnitValues(s);
    const DebugUnitValues& e = GetParam().expected;
    EXPECT_EQ(d.tracing, e.tracing);
    EXPECT_EQ(d.dbr0, e.dbr0);
    EXPECT_EQ(d.dbr1, e.dbr1);
    EXPECT_EQ(d.dbcon, e.dbcon);
    EXPECT_EQ(d.ibcr0, e.ibcr0);
    EXPECT_EQ(d.ibcr1, e.ibcr1);
}

// The first data breakpoint's type fills dbcon bits 0-1 and the second's bits 2-3: type 2 with
// trace2Type 1 gives 2 | 1 << 2 = 6, and traceType 7 is cut to 3. An armed instruction breakpoint
// is its address with bit 0 set, so 0x1000 becomes 0x1001.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebugUnitSettings,
    ::testing::Values(
        Unit{"defaults: nothing", [](TraceSettings&) {}, {0, 0, 0, 0, 0, false}},
        Unit{"TRACE",
             [](TraceSettings& s) { s.trace = 0xA6E00000; },
             {0xA6E00000, 0, 2, 0, 0, true}},
        Unit{"TRACETYPE keeps two bits",
             [](TraceSettings& s) { s.trace = 0x1000, s.traceType = 7; },
             {0x1000, 0, 3, 0, 0, true}},
        Unit{"TRACE2 with its type",
             [](TraceSettings& s) { s.trace = 0x1000, s.trace2 = 0x2000, s.trace2Type = 1; },
             {0x1000, 0x2000, 0x6, 0, 0, true}},
        Unit{"a mask sets TRACE2 aside",
             [](TraceSettings& s) {
                 // The mask takes over dbr1 and sets bit 8 of dbcon: 0x100 | 2 = 0x102. Type 3
                 // would add 0xC if TRACE2 still counted.
                 s.trace = 0x1000, s.traceMask = 0xFF, s.trace2 = 0x2000, s.trace2Type = 3;
             },
             {0x1000, 0xFF, 0x102, 0, 0, true}},
        Unit{"no TRACE: no data breakpoint at all",
             [](TraceSettings& s) { s.traceMask = 0xFF, s.trace2 = 0x2000; },
             {0, 0, 0, 0, 0, false}},
        Unit{"INSN", [](TraceSettings& s) { s.insn = 0x8C01F2A4; }, {0, 0, 0, 0x8C01F2A5, 0, true}},
        Unit{"INSN2 without INSN arms nothing",
             [](TraceSettings& s) { s.insn2 = 0x2000; },
             {0, 0, 0, 0, 0, false}},
        Unit{"INSN and INSN2",
             [](TraceSettings& s) { s.insn = 0x1000, s.insn2 = 0x2000; },
             {0, 0, 0, 0x1001, 0x2001, true}},
        Unit{"INSN2 where INSN moves to is not armed",
             [](TraceSettings& s) { s.insn = 0x1000, s.insn2 = 0x1004; },
             {0, 0, 0, 0x1001, 0, true}},
        Unit{"INSN2 at INSN is not armed",
             [](TraceSettings& s) { s.insn = 0x1000, s.insn2 = 0x1000; },
             {0, 0, 0, 0x1001, 0, true}}),
    [](const auto& info) {
        // Googletest accepts only letters, digits and underscores here and needs unique names, so
        // two descriptions must differ in more than punctuation.
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(BreakpointBlocks, ReenableAddressOffOrOnTheBreakpointIsTheNextInstruction) {
    TraceSettings s = defaults();
    s.insn = 0x1000, s.insnReg1 = 13, s.insnReg2 = 14;
    // Here the re-enable address equals the breakpoint, which must give 0x3000 + 4, as leaving it
    // unset does for the first block.
    s.insn2 = 0x3000, s.insn2Reenable = 0x3000;
    BreakpointBlock b0, b1;
    breakpointBlocks(s, b0, b1);
    EXPECT_EQ(b0.address, 0x1000u);
    EXPECT_EQ(b0.reenable, 0x1004u);
    EXPECT_EQ(b0.reg1, 13u);
    EXPECT_EQ(b0.reg2, 14u);
    EXPECT_EQ(b1.reenable, 0x3004u);
    // An explicit address elsewhere is kept as given, and the second call must overwrite the
    // 0x1004 left in b0.
    s.insnReenable = 0x1010;
    breakpointBlocks(s, b0, b1);
    EXPECT_EQ(b0.reenable, 0x1010u);
}

} // namespace
