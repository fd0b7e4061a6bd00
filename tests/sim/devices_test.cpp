/*
 * Checks the simulated PXA27x and PXA26x peripherals through the memory bus: a test writes
 * registers as a guest would, moves pins, interrupt lines or the simulated clock from the board
 * side, then reads the effect back. Most peripheral tests use a fixture that builds a fresh hw6515
 * machine with its profile quietened, while tests that depend on the wiring or reset values of a
 * profile build their own. Control often runs along a chain, such as pin to edge latch to
 * interrupt controller, and the tests look at each link. Order matters within a test, because
 * status bits stay latched until cleared and cases in a loop can share one machine. The last part
 * runs the same structural checks over four built-in profiles.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/hw/devices.h"
#include "sim/hw/devices/asic3.h"
#include "sim/hw/devices/clocks.h"
#include "sim/hw/devices/gpio.h"
#include "sim/hw/devices/irq.h"
#include "sim/hw/devices/uart.h"
#include "tests/sim/sim_test_util.h"

namespace {

// Physical block bases; the tests add register offsets to them. The bus takes physical addresses,
// so no page table is involved.
constexpr uint32_t GPIO = 0x40E00000, ICU = 0x40D00000, OST = 0x40A00000, CLK = 0x41300000,
                   LCD = 0x44000000, FFUART = 0x40100000, BTUART = 0x40200000, STUART = 0x40700000,
                   UHC = 0x4C000000, DMA = 0x40000000;

class Board : public ::testing::Test {
  protected:
    // Releases the old machine before the new one is made. Assigning alone would construct the
    // second while the first still lived. The edit callback changes the profile JSON that the
    // machine is built from.
    void build(const std::string& profile, const std::function<void(nlohmann::json&)>& edit = {}) {
        machine_.reset();
        machine_ = simtest::buildHandheld(profile, edit);
    }
    void SetUp() override {
        // A quiet board: no edge detection or inputs from the profile, and no
        // system tick served by the kernel.
        build("hw6515", [](nlohmann::json& p) {
            p["systemTick"] = false;
            // Without the profile's register list, tests begin from the device models' own reset
            // state, so masks and edge selections are those the test writes.
            p["registers"] = nlohmann::json::object();
            p["gpioInputs"] = nlohmann::json::object();
            // With irqGpio set, the ASIC3 interrupt drives processor GPIO 12, a pin the edge test
            // moves itself.
            p["asic3"].erase("irqGpio");
        });
    }
    uint32_t rd(uint32_t pa) { return machine_->bus().read32(pa); }
    void wr(uint32_t pa, uint32_t v) { machine_->bus().write32(pa, v); }
    uint16_t rd16(uint32_t pa) { return machine_->bus().read16(pa); }
    void wr16(uint32_t pa, uint16_t v) { machine_->bus().write16(pa, v); }
    sim::Devices& dev() { return machine_->devices(); }
    // Time is simulated: 1 ms is 1,000,000 ns on the machine's clock, which is why the timer tests
    // can expect exact tick counts.
    void advanceMs(uint64_t ms) { machine_->clock().advanceNs(ms * 1000000); }
    std::unique_ptr<sim::Handheld> machine_;
};

// --- GPIO -----------------------------------------------------------------------

struct DrivenPin {
    unsigned gpio;
    uint32_t gpdr, gpsr, gpcr, gplr; // register addresses of the pin's bank
};

// The pins sit at bank borders: 95 is bit 31 of bank 2, 96 is bit 0 of bank 3, and 120 is bit 24,
// the last pin. Banks 0 to 2 have their registers 4 bytes apart, but bank 3 lies 0x100 above bank
// 0, so the addresses are spelled out for each case.
TEST_F(Board, GpsrAndGpcrDriveOutputsAndGplr) {
    const std::vector<DrivenPin> cases = {
        {5, GPIO + 0x0C, GPIO + 0x18, GPIO + 0x24, GPIO + 0x00},
        {40, GPIO + 0x10, GPIO + 0x1C, GPIO + 0x28, GPIO + 0x04},
        {95, GPIO + 0x14, GPIO + 0x20, GPIO + 0x2C, GPIO + 0x08},
        {96, GPIO + 0x10C, GPIO + 0x118, GPIO + 0x124, GPIO + 0x100},
        {120, GPIO + 0x10C, GPIO + 0x118, GPIO + 0x124, GPIO + 0x100},
    };
    for (const DrivenPin& c : cases) {
        SCOPED_TRACE(c.gpio);
        const uint32_t bit = 1u << (c.gpio % 32);
        // Read and modify, so that the directions of other pins in the bank stay as they were; 96
        // and 120 share one register.
        wr(c.gpdr, rd(c.gpdr) | bit);
        wr(c.gpsr, bit);
        EXPECT_EQ(rd(c.gplr) & bit, bit);
        EXPECT_TRUE(dev().gpio().level(c.gpio));
        wr(c.gpcr, bit);
        EXPECT_EQ(rd(c.gplr) & bit, 0u);
        // An output ignores the external level; as an input it follows it.
        dev().setPin(c.gpio, true);
        EXPECT_EQ(rd(c.gplr) & bit, 0u);
        // The external level set while the pin was an output must have been remembered: switching
        // to input shows it high at once, with no new call to setPin.
        wr(c.gpdr, rd(c.gpdr) & ~bit);
        EXPECT_EQ(rd(c.gplr) & bit, bit);
        dev().setPin(c.gpio, false);
        EXPECT_EQ(rd(c.gplr) & bit, 0u);
        // GPSR and GPCR read 0; GPLR cannot be written.
        EXPECT_EQ(rd(c.gpsr), 0u);
        // The pin is now an input held low from outside, so a write that took effect would show as
        // a 1.
        wr(c.gplr, 0xFFFFFFFF);
        EXPECT_EQ(rd(c.gplr) & bit, 0u);
    }
    // Bank 3 has 25 pins: GPIO 121..127 never read high.
    wr(GPIO + 0x10C, 0xFFFFFFFF);
    wr(GPIO + 0x118, 0xFFFFFFFF);
    EXPECT_EQ(rd(GPIO + 0x100), 0x01FFFFFFu);
}

struct EdgeCase {
    const char* what;
    unsigned gpio;
    bool rising;  // edge register set: GRER, else GFER
    bool toLevel; // the pin goes to this level
    bool latches;
    // GPIO0 has source 8 and GPIO1 source 9 to themselves; the other pins share source 10.
    unsigned source; // interrupt source raised while latched
};

// Because many pins share source 10, each case has to clear its own latch before the next starts.
// A leftover latch would keep the source pending and break the cases that expect none.
TEST_F(Board, EdgesLatchInGedrAndRaiseTheGpioSources) {
    const std::vector<EdgeCase> cases = {
        {"rising on GPIO0", 0, true, true, true, 8},
        {"falling on GPIO1", 1, false, false, true, 9},
        {"rising on GPIO12", 12, true, true, true, 10},
        {"falling on GPIO33", 33, false, false, true, 10},
        {"rising on bank 3", 100, true, true, true, 10},
        {"rising edge not selected", 20, false, true, false, 10},
        {"falling edge not selected", 70, true, false, false, 10},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned bank = c.gpio / 32;
        const uint32_t bit = 1u << (c.gpio % 32);
        // GPIO 33 is bit 1 of bank 1, so its GFER is at 0x40 and its GEDR at 0x4C. GPIO 100 is bit
        // 4 of bank 3, with GRER at 0x130.
        const uint32_t off = bank == 3 ? 0x100 : 4 * bank;
        const uint32_t grer = GPIO + 0x30 + off, gfer = GPIO + 0x3C + off, gedr = GPIO + 0x48 + off;
        // Start at the other level without an edge selected.
        dev().setPin(c.gpio, !c.toLevel);
        // The selected edge need not be the one that follows. GPIO 20 gets its falling edge
        // selected and then rises, so nothing may latch.
        wr(c.rising ? grer : gfer, bit);
        // This is a true edge because the pin was parked at the opposite level first. Parking
        // happened before any edge was selected, so it could not latch by itself.
        dev().setPin(c.gpio, c.toLevel);
        EXPECT_EQ(rd(gedr) & bit, c.latches ? bit : 0u);
        // ICPR shows sources before masking, so the check works without enabling anything in ICMR.
        const uint32_t icpr = rd(ICU + 0x10);
        EXPECT_EQ((icpr >> c.source) & 1, c.latches ? 1u : 0u);
        // Write one to clear: the latch and the source go.
        wr(gedr, bit);
        EXPECT_EQ(rd(gedr) & bit, 0u);
        EXPECT_EQ((rd(ICU + 0x10) >> c.source) & 1, 0u);
        wr(grer, 0);
        wr(gfer, 0);
    }
}

TEST_F(Board, GafrHoldsAlternateFunctions) {
    wr(GPIO + 0x54, 0x80000001); // GAFR0_L
    wr(GPIO + 0x6C, 0x00000003); // GAFR3_L
    wr(GPIO + 0x70, 0x00000002); // GAFR3_U
    EXPECT_EQ(rd(GPIO + 0x54), 0x80000001u);
    EXPECT_EQ(rd(GPIO + 0x6C), 3u);
    EXPECT_EQ(rd(GPIO + 0x70), 2u);
}

// --- Interrupt controller ----------------------------------------------------------

struct IcuCase {
    // Sources 0 to 31 use the first register bank; 32 and 33 are bits 0 and 1 of the second.
    unsigned source;
    uint32_t icmr, iclr; // mask and level written to the source's bank
    uint32_t icip, icfp; // the source's bit expected in ICIP / ICFP
};

TEST_F(Board, IcipIsPendingAndMaskAndIrqLevelOnBothBanks) {
    const std::vector<IcuCase> cases = {
        {26, 1u << 26, 0, 1u << 26, 0},
        {26, 0, 0, 0, 0},
        {26, 1u << 26, 1u << 26, 0, 1u << 26},
        {3, 1u << 3, 0, 1u << 3, 0},
        {32, 1u << 0, 0, 1u << 0, 0},
        {33, 1u << 1, 1u << 1, 0, 1u << 1},
        {33, 0, 0, 0, 0},
    };
    for (const IcuCase& c : cases) {
        SCOPED_TRACE(c.source);
        const bool second = c.source >= 32;
        const uint32_t ip = second ? 0x9C : 0x00, mr = second ? 0xA0 : 0x04,
                       lr = second ? 0xA4 : 0x08, fp = second ? 0xA8 : 0x0C,
                       pr = second ? 0xAC : 0x10;
        // Both masks are cleared, not only the one about to be written. A mask left by an earlier
        // case in the other bank could otherwise let a second source reach the lines that
        // irqPending and fiqPending report.
        wr(ICU + 0x04, 0);
        wr(ICU + 0xA0, 0);
        wr(ICU + mr, c.icmr);
        wr(ICU + lr, c.iclr);
        ASSERT_TRUE(dev().setInterrupt(c.source, true));
        const uint32_t bit = 1u << (c.source % 32);
        // The pending bit is expected even in the cases with a zero mask; masking affects ICIP and
        // ICFP, not ICPR.
        EXPECT_EQ(rd(ICU + pr) & bit, bit);
        EXPECT_EQ(rd(ICU + ip) & bit, c.icip);
        EXPECT_EQ(rd(ICU + fp) & bit, c.icfp);
        EXPECT_EQ(dev().irqPending(), c.icip != 0);
        EXPECT_EQ(dev().fiqPending(), c.icfp != 0);
        dev().setInterrupt(c.source, false);
        EXPECT_EQ(rd(ICU + pr) & bit, 0u);
        EXPECT_FALSE(dev().irqPending());
        wr(ICU + lr, 0);
    }
    // Source numbers end at 33. A larger one is refused through the return value.
    EXPECT_FALSE(dev().setInterrupt(34, true));
}

TEST_F(Board, IchpNamesTheHighestPriorityPendingSource) {
    wr(ICU + 0x04, (1u << 26) | (1u << 10));
    dev().setInterrupt(26, true);
    dev().setInterrupt(10, true);
    // Priorities in source order: 10 before 26.
    EXPECT_EQ(rd(ICU + 0x18), 0x80000000u | (10u << 16));
    // A priority slot holds its source number in the low bits, with bit 31 making it valid. Both
    // sources are still pending, yet the answer changes to 0x801A0000, so priority is worked out
    // from the current slots.
    wr(ICU + 0x1C, 0x80000000u | 26); // IPR0: source 26 first
    EXPECT_EQ(rd(ICU + 0x18), 0x80000000u | (26u << 16));
}

TEST_F(Board, InterruptListenerSeesTheIrqLine) {
    std::vector<bool> seen;
    // The exact list expected below also proves what must not call the listener: neither
    // registering it nor writing the mask while nothing is pending adds an entry.
    dev().setInterruptListener([&](bool irq, bool) { seen.push_back(irq); });
    wr(ICU + 0x04, 1u << 13);
    dev().setInterrupt(13, true);
    dev().setInterrupt(13, false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// --- UARTs ------------------------------------------------------------------------

TEST_F(Board, UartLcrBit7SwitchesToTheDivisorLatches) {
    struct Port {
        uint32_t base;
        uint32_t divisor; // from the profile
    };
    for (const Port& p : {Port{FFUART, 8}, Port{BTUART, 96}, Port{STUART, 8}}) {
        SCOPED_TRACE(p.base);
        EXPECT_EQ(rd(p.base + 0x0C), 0x03u); // 8N1, latches closed
        EXPECT_EQ(rd(p.base + 0x04), 0x40u); // IER: unit enabled
        // Bits 5 and 6 of LSR report an empty transmitter, which is the idle state.
        EXPECT_EQ(rd(p.base + 0x14) & 0x60, 0x60u);
        // Setting bit 7 makes offsets 0x00 and 0x04 the low and high divisor bytes instead of the
        // data register and IER.
        wr(p.base + 0x0C, 0x83);
        EXPECT_EQ(rd(p.base + 0x00), p.divisor);
        // The profile divisors are all below 256, so the high byte is 0. Reading 0x40 here would
        // mean IER was still showing.
        EXPECT_EQ(rd(p.base + 0x04), 0u);
        wr(p.base + 0x00, 0x60);
        wr(p.base + 0x04, 0x01);
        EXPECT_EQ(rd(p.base + 0x00), 0x60u);
        EXPECT_EQ(rd(p.base + 0x04), 0x01u);
        wr(p.base + 0x0C, 0x03);
        // The 0x01 written at this same offset went to the divisor latch. IER must have kept its
        // own value underneath.
        EXPECT_EQ(rd(p.base + 0x04), 0x40u); // IER again, unchanged
        EXPECT_EQ(rd(p.base + 0x00), 0u);    // RBR: nothing received
    }
    // The two bytes combine as 0x01 << 8 | 0x60, which is 0x160 or 352.
    EXPECT_EQ(dev().stuart().divisor(), 0x160);
}

TEST_F(Board, UartTransmitsAndReceives) {
    wr(FFUART + 0x00, 'O');
    wr(FFUART + 0x00, 'K');
    EXPECT_EQ(dev().ffuart().transmitted(), "OK");
    // The byte arrives while its interrupt is still disabled. Enabling it afterwards must raise
    // source 22 for data already waiting, not just for later arrivals.
    dev().ffuart().receive("A");
    EXPECT_EQ(rd(FFUART + 0x14) & 1, 1u); // LSR DR
    wr(FFUART + 0x04, 0x41);              // UUE | RAVIE
    EXPECT_EQ((rd(ICU + 0x10) >> 22) & 1, 1u);
    EXPECT_EQ(rd(FFUART + 0x08) & 0x0F, 0x04u); // IIR: received data
    // Reading the data register consumes the byte, which drops both the data-ready bit and source
    // 22. IIR therefore has to be checked before this read.
    EXPECT_EQ(rd(FFUART + 0x00), uint32_t('A'));
    EXPECT_EQ(rd(FFUART + 0x14) & 1, 0u);
    EXPECT_EQ((rd(ICU + 0x10) >> 22) & 1, 0u);
}

// --- OS timer ---------------------------------------------------------------------

TEST_F(Board, OscrCountsAt3_25MHzAndMatchesRaiseSource26) {
    // The counter need not start at zero, so the test compares differences. At 3.25 MHz, 1 ms is
    // 3250 ticks.
    const uint32_t t0 = rd(OST + 0x10);
    advanceMs(1);
    EXPECT_EQ(rd(OST + 0x10) - t0, 3250u);
    advanceMs(1000);
    // Still measured from t0, so the first millisecond counts too: 1001 ms gives 3,253,250 ticks.
    // Rounding lost between two advances would show here.
    EXPECT_EQ(rd(OST + 0x10) - t0, 3250u * 1001);

    const uint32_t now = rd(OST + 0x10);
    // The match lies 16,250 ticks ahead. After 4 ms only 13,000 have passed and nothing may be
    // raised; the fifth millisecond reaches it exactly.
    wr(OST + 0x00, now + 5 * 3250); // OSMR0: 5 ms ahead
    wr(OST + 0x1C, 0x1);            // OIER
    advanceMs(4);
    EXPECT_EQ(rd(OST + 0x14), 0u);
    EXPECT_EQ((rd(ICU + 0x10) >> 26) & 1, 0u);
    advanceMs(1);
    EXPECT_EQ(rd(OST + 0x14), 1u);
    EXPECT_EQ((rd(ICU + 0x10) >> 26) & 1, 1u);
    wr(OST + 0x14, 1); // write one to clear
    EXPECT_EQ(rd(OST + 0x14), 0u);
    EXPECT_EQ((rd(ICU + 0x10) >> 26) & 1, 0u);
}

// Matches must be found from elapsed time, even when the clock leaps far over them. The 32-bit
// counter wraps after 2^32 / 3,250,000, about 1321.5 s.
TEST_F(Board, UnreadTimerMatchesAfterALongJump) {
    const uint32_t now = rd(OST + 0x10);
    // The product is 1,950,000,000 ticks, which still fits in 32 bits; a delay beyond about 1321 s
    // would not.
    wr(OST + 0x04, now + 3250u * 600000); // OSMR1: 600 s ahead
    wr(OST + 0x08, now - 1);              // OSMR2: just passed, a whole period ahead
    wr(OST + 0x1C, 0x6);
    machine_->clock().advanceNs(601ull * 1000000000); // no register read in between
    // At 601 s channel 1 has passed its match and raised source 27. Channel 2, one tick behind the
    // start, still waits for the counter to come round, so source 28 must stay low.
    EXPECT_EQ((rd(ICU + 0x10) >> 27) & 1, 1u);
    EXPECT_EQ((rd(ICU + 0x10) >> 28) & 1, 0u);
    machine_->clock().advanceNs(1400ull * 1000000000); // past a whole counter period
    // At 2001 s in total the counter has wrapped, so channel 2 has matched as well and bits 1 and
    // 2 are both set.
    EXPECT_EQ(rd(OST + 0x14), 0x6u);
}

TEST_F(Board, OscrWriteRestartsTheCountFromTheValue) {
    // Starts 256 ticks below the wrap. After 3250 ticks the counter has rolled over and reads
    // 2994, or 0xBB2.
    wr(OST + 0x10, 0xFFFFFF00);
    advanceMs(1);
    EXPECT_EQ(rd(OST + 0x10), uint32_t(0xFFFFFF00u + 3250));
}

// The blueangel profile selects the other processor family, whose timer runs at 3,686,400 ticks
// per second.
TEST(BoardPxa26x, OsTimerRunsAt3_6864MHz) {
    auto m = simtest::buildHandheld("blueangel");
    const uint32_t t0 = m->bus().read32(OST + 0x10);
    m->clock().advanceNs(1000000000);
    EXPECT_EQ(m->bus().read32(OST + 0x10) - t0, 3686400u);
}

// --- Plain registers --------------------------------------------------------------

TEST_F(Board, PlainRegistersHoldWhatIsWritten) {
    const std::vector<uint32_t> addresses = {
        0x48000008, // MSC0
        0x48000014, // MECR
        0x41700000, // SSCR0_P2
        0x41900004, // SSCR1_P3
        0x40C00018, // PWM_PERVAL3
        0x40B00014, // PWM_PWDUTY2
        0x40400004, // SACR1
        0x40400060, // SADIV
        0x40600024, // UP3OCR
        0x40600000, // UDCCR
        0x40F00020, // PGSR0
        0x40F0002C, // PGSR3
        0x40000204, // DSADR0
        0x4000020C, // DCMD0
        0x44000010, // LCCR4
        0x44000114, // FBR6
        0x4C000018, // UHCHCCA
        0x4C000054, // UHCRHPS1
    };
    for (uint32_t a : addresses) {
        SCOPED_TRACE(a);
        // The pattern differs in its two halves, so the halfword write below can show that it
        // replaces only the upper one and leaves 0x0F0C alone.
        wr(a, 0x5A5A0F0C);
        EXPECT_EQ(rd(a), 0x5A5A0F0Cu);
        machine_->bus().write16(a + 2, 0x1234);
        EXPECT_EQ(rd(a), 0x12340F0Cu);
    }
}

TEST_F(Board, StatusRegistersClearOnWrittenOnes) {
    wr(0x40F00030, 1); // RCSR: hardware reset bit clears
    EXPECT_EQ(rd(0x40F00030), 0u);
    EXPECT_EQ(rd(DMA + 0x00), 0x8u); // DCSR0: stopped
    // The channel is already stopped, so enabling the stop interrupt has to raise it at once. It
    // shows as bit 0 of DINT for channel 0 and as source 25 in the interrupt controller.
    wr(DMA + 0x00, 0x20000000);      // STOPIRQEN on a stopped channel
    EXPECT_EQ(rd(DMA + 0xF0), 1u);   // DINT
    EXPECT_EQ((rd(ICU + 0x10) >> 25) & 1, 1u);
    // Dropping the enable withdraws the request, so the DINT bit goes with it.
    wr(DMA + 0x00, 0);
    EXPECT_EQ(rd(DMA + 0xF0), 0u);
}

// The values follow the OHCI registers: revision 0x10 means 1.0, and the low byte at 0x48 is the
// number of root hub ports.
TEST_F(Board, UsbHostFollowsTheOhciLayout) {
    EXPECT_EQ(rd(UHC + 0x00), 0x10u);
    EXPECT_EQ(rd(UHC + 0x48) & 0xFF, 3u);
    const uint32_t f0 = rd(UHC + 0x3C);
    advanceMs(7);
    // The frame number advances once per millisecond and is 16 bits wide. The mask keeps the
    // expected value right across a wrap: from 0xFFFE, seven frames lead to 5.
    EXPECT_EQ(rd(UHC + 0x3C), (f0 + 7) & 0xFFFF);
    wr(UHC + 0x3C, 0); // read-only
    EXPECT_EQ(rd(UHC + 0x3C), (f0 + 7) & 0xFFFF);
}

// --- ASIC3 ------------------------------------------------------------------------

struct Asic3Address {
    uint32_t reg;    // register offset at bus shift 2
    uint32_t shift1; // bus offset at shift 1
};

TEST_F(Board, Asic3RegistersSitAtTheBusShiftSpreadAddresses) {
    const uint32_t base = 0x10000000;
    const std::vector<Asic3Address> cases = {
        {0x104, 0x82},   // bank B direction
        {0xA00, 0x500},  // CLOCK_CDEX
        {0x704, 0x382},  // LED0 period
        {0x504, 0x282},  // PWM0 period
        {0xC10, 0x608},  // OWM_CDIV
        {0x1100, 0x880}, // EXTCF_SEL
    };
    for (const Asic3Address& c : cases) {
        SCOPED_TRACE(c.reg);
        wr16(base + c.shift1, 0xBEEF);
        EXPECT_EQ(dev().asic3()->reg(c.reg), 0xBEEF);
        EXPECT_EQ(rd16(base + c.shift1), 0xBEEF);
    }
    // A word is two neighbouring registers on this 16-bit bus.
    wr(base + 0x500, 0x12345678);
    // The low half lands at bus offset 0x500, which is register 0xA00. The high half at 0x502
    // doubles to 0xA04, the next register.
    EXPECT_EQ(dev().asic3()->reg(0xA00), 0x5678);
    EXPECT_EQ(dev().asic3()->reg(0xA04), 0x1234);
    EXPECT_EQ(rd(base + 0x500), 0x12345678u);
    // The protection text, 24 bytes at 0x1000 >> 1.
    std::string text;
    for (uint32_t i = 0; i < 24; i++)
        text += char(machine_->bus().read8(base + 0x800 + i));
    EXPECT_EQ(text, "ASIC3 hw6500 series 2004");
    // The SDIO block beside it holds what is written.
    wr16(0x0C000000 + 0x81A, 0x00A5);
    EXPECT_EQ(rd16(0x0C000000 + 0x81A), 0x00A5);
}

// With shift 2 the bus offset equals the register number and each register takes a whole word.
// Only the low half is backed: the high half reads 0, and the 0xFFFF written there is dropped.
TEST(Asic3Shift2, RegistersOnePerWordWithTheHighHalfOpen) {
    auto m = simtest::buildHandheld("hw6515", [](nlohmann::json& p) {
        p["asic3"]["busShift"] = 2;
        // Clears the profile's ASIC3 values, as the test expects the bank B direction register to
        // read 0 before it is written.
        p["asic3"]["registers"] = nlohmann::json::object();
    });
    sim::Bus& bus = m->bus();
    const uint32_t base = 0x10000000;
    bus.write16(base + 0xA00, 0x1357);
    EXPECT_EQ(m->devices().asic3()->reg(0xA00), 0x1357);
    EXPECT_EQ(bus.read16(base + 0xA00), 0x1357);
    EXPECT_EQ(bus.read16(base + 0xA02), 0);
    EXPECT_EQ(bus.read32(base + 0xA00), 0x1357u);
    bus.write32(base + 0xA04, 0xFFFF2468);
    EXPECT_EQ(m->devices().asic3()->reg(0xA04), 0x2468);
    EXPECT_EQ(bus.read16(base + 0x104), 0);
    bus.write16(base + 0x104, 0x00F0); // bank B direction
    EXPECT_EQ(m->devices().asic3()->reg(0x104), 0x00F0);
}

TEST_F(Board, Asic3GpioStatusFollowsOutputsAndPins) {
    sim::Asic3& a = *dev().asic3();
    const uint32_t base = 0x10000000;
    // Register offsets within the bank are halved like the bank's own, since this board uses bus
    // shift 1.
    const uint32_t bankD = 0x300 >> 1;
    // ASIC3 pins are numbered 16 to a bank, so 52 is 3 * 16 + 4, pin 4 of bank D. It starts low so
    // that the later change is visible.
    dev().setAsic3Pin(52, false);
    wr16(base + bankD + (0x04 >> 1), 0x0001); // D0 output, D4 input
    wr16(base + bankD + (0x08 >> 1), 0x0001);
    // The mask 0x11 picks D0 and D4. D0 reads back its driven output while D4 shows the outside
    // level, so one status register mixes both.
    EXPECT_EQ(rd16(base + bankD + (0x30 >> 1)) & 0x11, 0x01);
    ASSERT_TRUE(dev().setAsic3Pin(52, true)); // D4
    EXPECT_EQ(rd16(base + bankD + (0x30 >> 1)) & 0x11, 0x11);
    EXPECT_TRUE(a.pinState(52));
    // Edge-triggered, rising, unmasked: the rise latches in IntStatus.
    wr16(base + bankD + (0x0C >> 1), 0x0010);
    wr16(base + bankD + (0x10 >> 1), 0x0010);
    // A 0 bit in the mask lets an interrupt through, so 0xFFEF opens D4 alone.
    wr16(base + bankD + (0x00 >> 1), 0xFFEF);
    // The pin was left high above and must fall before it can rise again. The fall itself must not
    // latch, since the rising edge is selected.
    dev().setAsic3Pin(52, false);
    EXPECT_EQ(rd16(base + bankD + (0x24 >> 1)) & 0x10, 0);
    dev().setAsic3Pin(52, true);
    EXPECT_EQ(rd16(base + bankD + (0x24 >> 1)) & 0x10, 0x10);
    EXPECT_TRUE(a.irqActive());
    wr16(base + bankD + (0x24 >> 1), 0); // writing 0 clears
    EXPECT_EQ(rd16(base + bankD + (0x24 >> 1)), 0);
    EXPECT_FALSE(a.irqActive());
    // Four banks of 16 pins give numbers 0 to 63; 64 is refused.
    EXPECT_FALSE(dev().setAsic3Pin(64, true));
}

// Keeps the profile unedited, because its wiring and edge selection are what is tested. The ASIC3
// interrupt has to raise GPIO 12, latch bit 12 of GEDR and from there reach source 10, the one
// shared by the higher pins.
TEST(Asic3Interrupt, DrivesTheProcessorGpioItIsWiredTo) {
    auto m = simtest::buildHandheld("hw6515"); // irqGpio 12, rising edge detect on GPIO 12
    sim::Bus& bus = m->bus();
    EXPECT_EQ(bus.read32(GPIO) >> 12 & 1, 0u);
    m->devices().setAsic3Pin(12, true); // bank A pin 12: edge triggered, unmasked
    m->devices().setAsic3Pin(12, false);
    EXPECT_EQ(bus.read32(GPIO) >> 12 & 1, 1u);
    EXPECT_EQ(bus.read32(GPIO + 0x48) >> 12 & 1, 1u);
    EXPECT_EQ((bus.read32(ICU + 0x10) >> 10) & 1, 1u);
}

// --- Reset values from the profile ---------------------------------------------------

struct ResetCase {
    const char* profile;
    uint32_t address;
    // Applied to the value read, not to the expected one, so an expected value may only have bits
    // inside the mask.
    uint32_t mask;
    uint32_t value;
};

TEST(ProfileResetValues, RunningStateOfEachBoard) {
    // Cases for one profile are kept together, because the loop below rebuilds the machine only
    // when the name changes. The LCD size fields hold the size minus one, so 240 pixels read as
    // 239.
    const std::vector<ResetCase> cases = {
        {"hw6515", CLK + 0x00, 0xFFFFFFFF, 0x02000210},  // CCCR
        {"hw6515", CLK + 0x0C, 0x7FF, 0x210},            // CCSR: L 16, 2N 4
        {"hw6515", CLK + 0x04, 0xFFFFFFFF, 0x00D9D9C1},  // CKEN
        {"hw6515", LCD + 0x00, 0x1, 0x1},                // LCCR0 ENB
        {"hw6515", LCD + 0x04, 0x3FF, 239},              // LCCR1 PPL
        {"hw6515", LCD + 0x08, 0x3FF, 239},              // LCCR2 LPP
        {"hw6515", LCD + 0x0C, 0x07000000, 0x04000000},  // LCCR3 BPP 16
        {"hw6515", LCD + 0x204, 0xFFFFFFFF, 0xA3C00000}, // FSADR0: the frame buffer
        {"hw6515", ICU + 0x04, 0xFFFFFFFF, 0x06E20F00},  // ICMR from "registers"
        {"hw6515", 0xA0320000, 0xFFFFFFFF, 0x00000A51},  // EGPIO word in RAM
        {"hw6515", GPIO + 0x00, 0x3, 0x3},               // power button inputs high
        {"universal", LCD + 0x04, 0x3FF, 639},
        {"universal", LCD + 0x08, 0x3FF, 479},
        {"universal", 0xA04D833C, 0xFFFFFFFF, 0x00041208},
        {"generic-pxa270", LCD + 0x04, 0x3FF, 319},
        {"generic-pxa270", LCD + 0x08, 0x3FF, 239},
        {"blueangel", CLK + 0x00, 0xFFFFFFFF, 0x00000241},
        {"blueangel", CLK + 0x0C, 0xFFFFFFFF, 0},   // no CCSR on the PXA26x
        {"blueangel", GPIO + 0x100, 0xFFFFFFFF, 0}, // no bank 3
        {"blueangel", LCD + 0x08, 0x3FF, 319},
        {"blueangel", 0x4C000000, 0xFFFFFFFF, 0}, // no USB host
    };
    std::string current;
    std::unique_ptr<sim::Handheld> m;
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.address));
        // Comparing a std::string with the name compares the text, not the pointer. The reads of
        // one group share a machine, which saves a build per row.
        if (current != c.profile) {
            m.reset();
            m = simtest::buildHandheld(c.profile);
            current = c.profile;
        }
        EXPECT_EQ(m->bus().read32(c.address) & c.mask, c.value);
    }
}

TEST(ProfileResetValues, FrameDescriptorPointsAtTheFrameBuffer) {
    auto m = simtest::buildHandheld("hw6515");
    sim::Bus& bus = m->bus();
    // The descriptor is four words: next descriptor, source address, frame id and command.
    const uint32_t desc = bus.read32(LCD + 0x200);
    EXPECT_EQ(desc, m->devices().frameDescriptor());
    EXPECT_EQ(bus.read32(desc), desc);            // loops on itself
    EXPECT_EQ(bus.read32(desc + 4), 0xA3C00000u); // source
    // The low 21 bits of the command word are the transfer length; the mask removes the flags
    // above them. At two bytes per pixel, 240 x 240 gives 115,200 bytes.
    EXPECT_EQ(bus.read32(desc + 12) & 0x1FFFFF, 240u * 240 * 2);
    EXPECT_EQ(bus.read32(LCD + 0x20C) & 0x1FFFFF, 240u * 240 * 2); // LDCMD0
}

TEST(ProfileResetValues, RegistersAsAnOrderedList) {
    auto m = simtest::buildHandheld("hw6515", [](nlohmann::json& p) {
        // The order carries meaning: 0x83 opens the divisor latches, 24 is written as a single
        // byte, and 0x03 closes them again. An object could not do this, since its keys are unique
        // and 0x4070000C is needed twice.
        p["registers"] = nlohmann::json::array({
            {{"address", "0x4070000C"}, {"value", "0x83"}},
            {{"address", "0x40700000"}, {"value", 24}, {"size", 1}},
            {{"address", "0x4070000C"}, {"value", "0x03"}},
        });
    });
    EXPECT_EQ(m->devices().stuart().divisor(), 24);
    EXPECT_EQ(m->bus().read32(STUART + 0x0C), 3u);
}

// Each edit spoils one setting of an otherwise good profile. The message must contain the given
// text, so whoever wrote the profile can find the key at fault.
TEST(ProfileErrors, BadValuesGiveClearErrors) {
    const std::vector<std::pair<std::function<void(nlohmann::json&)>, std::string>> cases = {
        {[](nlohmann::json& p) { p["cpu"]["family"] = "sa1100"; }, "cpu.family"},
        {[](nlohmann::json& p) { p["registers"] = 5; }, "registers"},
        {[](nlohmann::json& p) {
             p["registers"] = nlohmann::json::array({{{"value", 1}}});
         },
         "key 'registers[0].address': missing"},
        {[](nlohmann::json& p) {
             p["gpioInputs"] = {{"x", 1}};
         },
         "key 'gpioInputs': member name 'x' is not a number from 0 to 120"},
        {[](nlohmann::json& p) { p["asic3"]["busShift"] = 3; }, "busShift"},
        {[](nlohmann::json& p) { p["egpio"]["address"] = "0x10"; }, "egpio.address"},
        {[](nlohmann::json& p) { p["asic3"]["base"] = "0x00100000"; }, "overlaps"},
    };
    for (const auto& [edit, text] : cases) {
        SCOPED_TRACE(text);
        try {
            simtest::buildHandheld("hw6515", edit);
            // Reached only when the build wrongly succeeds; it records a failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

} // namespace

namespace {

// --- Built-in profiles ---------------------------------------------------------------

class BuiltInProfile : public ::testing::TestWithParam<std::string> {};

TEST_P(BuiltInProfile, BuildsAndMapsEveryBlock) {
    auto m = simtest::buildHandheld(GetParam());
    const nlohmann::json& p = m->profile();
    for (const char* key : {"oemInfo", "platformType", "ceVersion", "cpu", "ram", "flash", "memory",
                            "oemAddressTable", "ramCachedOnlyMb", "programSlot", "screen",
                            "processes", "modules", "power", "deviceFiles", "cp14"})
        EXPECT_TRUE(p.contains(key)) << key;
    EXPECT_EQ(p["platformType"], "PocketPC");

    // Every block on the bus has a section of the OEM address table.
    std::vector<std::pair<uint32_t, uint32_t>> sections; // pa, size
    // Sizes are given in megabytes, and shifting by 20 turns them into bytes.
    for (const nlohmann::json& e : p["oemAddressTable"])
        sections.emplace_back(sim::u32(e["pa"]), sim::u32(e["mb"]) << 20);
    for (const sim::Bus::Region& r : m->bus().regions()) {
        // A region has to fit inside a single section; two adjoining ones that cover it together
        // do not count. The sums are done in 64 bits so that an end at 4 GB does not wrap to 0.
        bool covered = false;
        for (auto [pa, size] : sections)
            covered = covered || (r.base >= pa && uint64_t(r.base) + r.size <= uint64_t(pa) + size);
        EXPECT_TRUE(covered) << r.name << " at " << std::hex << r.base;
    }

    // The frame buffer lies in RAM, above the kernel's first 2 MB and off the
    // megabyte that has no uncached alias.
    const uint32_t fb = sim::u32(p["screen"]["framebuffer"]);
    // Two bytes per pixel.
    const uint32_t bytes = sim::u32(p["screen"]["width"]) * sim::u32(p["screen"]["height"]) * 2;
    const uint32_t ram = m->devices().ramBase();
    EXPECT_GE(fb, ram + 0x200000);
    EXPECT_LE(uint64_t(fb) + bytes, uint64_t(ram) + m->devices().ramSize());
    for (const nlohmann::json& mb : p["ramCachedOnlyMb"]) {
        const uint32_t c = sim::u32(mb) & 0xFFF00000;
        // Both ranges exclude their end, so touching is allowed: the buffer may stop exactly where
        // the megabyte begins or start exactly where it ends.
        EXPECT_TRUE(fb + bytes <= c || fb >= c + 0x100000);
    }
    EXPECT_EQ(m->devices().frameBuffer(), fb);
    EXPECT_NE(m->devices().frameDescriptor(), 0u);
    // The ASIC3 is optional: its pointer is null when the profile has no such section, as the
    // accessor's other users must expect.
    EXPECT_EQ(m->devices().asic3() != nullptr, p.contains("asic3"));
}

INSTANTIATE_TEST_SUITE_P(All, BuiltInProfile,
                         ::testing::Values("hw6515", "universal", "blueangel", "generic-pxa270"),
                         [](const auto& info) {
                             std::string n = info.param;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so generic-pxa270 becomes generic_pxa270.
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

} // namespace
