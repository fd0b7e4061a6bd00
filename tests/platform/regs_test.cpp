// The register map against the manuals: addresses, indexed registers and
// coprocessor register numbers written out here a second time, so that a
// mistake the program, the simulated handheld and the ARM code would share
// (they all read the one map) cannot hide.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/regs/asic3.h"
#include "platform/regs/clocks.h"
#include "platform/regs/dma.h"
#include "platform/regs/gpio.h"
#include "platform/regs/irq.h"
#include "platform/regs/lcd.h"
#include "platform/regs/memctl.h"
#include "platform/regs/ostimer.h"
#include "platform/regs/power.h"
#include "platform/regs/pwm.h"
#include "platform/regs/ssp.h"
#include "platform/regs/uart.h"
#include "platform/regs/udc.h"
#include "platform/regs/usbhost.h"
#include "platform/regs/xscale.h"

namespace {

// Samples the ends of indexed runs and the places where their spacing breaks. IPR(31) is
// 0x40D0001C + 31 * 4 = 0x40D00098, but IPR(32) jumps to 0x40D000B0 instead of 0x40D0009C. OSMR,
// FBR and DRCMR jump likewise at 4, 5 and 64. GAFR counts half-banks, so GAFR(7) is the upper half
// of bank 3. The PWM rows put units 1 and 3 in the 0x40C00000 block, and units 2 and 3 0x10 above
// their block's start.
TEST(RegisterMap, PxaAddressesAreTheManuals) {
    const struct {
        const char* name;
        // The manual column must stay a literal typed from the manual; filling it from the map
        // would compare the map with itself.
        uint32_t address, manual;
    } rows[] = {
        {"GPLR0", pxa::GPLR0, 0x40E00000},
        {"GEDR2", pxa::GEDR2, 0x40E00050},
        {"GAFR0_L", pxa::GAFR(0), 0x40E00054},
        {"GAFR3_U", pxa::GAFR(7), 0x40E00070},
        {"GPLR3", pxa::GPLR3, 0x40E00100},
        {"GEDR3", pxa::GEDR3, 0x40E00148},
        {"ICMR", pxa::ICMR, 0x40D00004},
        {"ICMR2", pxa::ICMR2, 0x40D000A0},
        {"IPR0", pxa::IPR(0), 0x40D0001C},
        {"IPR31", pxa::IPR(31), 0x40D00098},
        {"IPR32", pxa::IPR(32), 0x40D000B0},
        {"CCCR", pxa::CCCR, 0x41300000},
        {"CKEN", pxa::CKEN, 0x41300004},
        {"CCSR", pxa::CCSR, 0x4130000C},
        {"OSMR3", pxa::OSMR(3), 0x40A0000C},
        {"OSCR0", pxa::OSCR0, 0x40A00010},
        {"OSMR4", pxa::OSMR(4), 0x40A00080},
        {"OSCR11", pxa::OSCR(11), 0x40A0005C},
        {"OMCR4", pxa::OMCR(4), 0x40A000C0},
        {"LCCR3", pxa::LCCR3, 0x4400000C},
        {"FBR4", pxa::FBR(4), 0x44000030},
        {"FBR5", pxa::FBR(5), 0x44000110},
        {"FDADR0", pxa::FDADR(0), 0x44000200},
        {"LDCMD6", pxa::LDCMD(6), 0x4400026C},
        {"STISR", pxa::STISR, 0x40700020},
        {"FFLCR", pxa::FFLCR, 0x4010000C},
        {"BTDLH", pxa::BTDLH, 0x40200004},
        {"HWACR", pxa::HWACR, 0x4160002C},
        {"PGSR0", pxa::PGSR(0), 0x40F00020},
        {"PGSR3", pxa::PGSR(3), 0x40F0002C},
        {"PCMD31", pxa::PCMD(31), 0x40F000FC},
        {"MDREFR", pxa::MDREFR, 0x48000004},
        {"UP2OCR", pxa::UP2OCR, 0x40600020},
        {"UHCRHDA", pxa::UHCRHDA, 0x4C000048},
        {"UHCRHPS1", pxa::UHCRHPS(1), 0x4C000054},
        {"UHCRHPS3", pxa::UHCRHPS(3), 0x4C00005C},
        {"DCSR31", pxa::DCSR(31), 0x4000007C},
        {"DRQSR2", pxa::DRQSR(2), 0x400000E8},
        {"DRCMR63", pxa::DRCMR(63), 0x400001FC},
        {"DRCMR64", pxa::DRCMR(64), 0x40001100},
        {"DRCMR74", pxa::DRCMR(74), 0x40001128},
        {"DDADR0", pxa::DDADR(0), 0x40000200},
        {"DCMD31", pxa::DCMD(31), 0x400003FC},
        {"SSCR0_P2", pxa::SSCR0_P2, 0x41700000},
        {"SSACD_P3", pxa::SSACD_P3, 0x4190003C},
        {"PWM_CTRL0", pxa::PWM_CTRL(0), 0x40B00000},
        {"PWM_PWDUTY1", pxa::PWM_PWDUTY(1), 0x40C00004},
        {"PWM_PERVAL2", pxa::PWM_PERVAL(2), 0x40B00018},
        {"PWM_CTRL3", pxa::PWM_CTRL(3), 0x40C00010},
    };
    // EXPECT rather than ASSERT, so one run lists every wrong row by name.
    for (const auto& r : rows)
        EXPECT_EQ(r.address, r.manual) << r.name;
}

// The offset a model of the block decodes is the address less the block's
// base, for plain and indexed registers alike.
TEST(RegisterMap, OffsetsAreAddressesInTheBlock) {
    // Both sides come from the map here, so this proves only that its addresses and offsets agree
    // with each other. Absolute values rest on the test above.
    const struct {
        const char* name;
        // The difference is unsigned: an address below its base wraps to a huge number and fails
        // the comparison instead of passing unnoticed.
        uint32_t address, base, offset;
    } rows[] = {
        {"ICMR2", pxa::ICMR2, pxa::ICU_BASE, pxa::icu::ICMR2},
        {"IPR39", pxa::IPR(39), pxa::ICU_BASE, pxa::icu::IPR(39)},
        {"GPLR(3)", pxa::GPLR(3), pxa::GPIO_BASE, pxa::gpio::GPLR(3)},
        {"GEDR(1)", pxa::GEDR(1), pxa::GPIO_BASE, pxa::gpio::GEDR1},
        {"DRCMR(70)", pxa::DRCMR(70), pxa::DMAC_BASE, pxa::dma::DRCMR(70)},
        {"DTADR(5)", pxa::DTADR(5), pxa::DMAC_BASE, pxa::dma::DTADR(5)},
        {"FSADR(2)", pxa::FSADR(2), pxa::LCD_BASE, pxa::lcd::FSADR(2)},
        {"UHCCOMS", pxa::UHCCOMS, pxa::USBH_BASE, pxa::uhc::UHCCOMS},
        {"PMFW", pxa::PMFW_26X, pxa::PWR_BASE, pxa::pwr::PMFW_26X},
        {"STLCR", pxa::STLCR, pxa::STUART_BASE, pxa::uart::LCR},
        {"SSSR_P1", pxa::SSSR_P1, pxa::SSP1_BASE, pxa::ssp::SSSR},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.address - r.base, r.offset) << r.name;
    // Banks 0..2 of a group one word apart, bank 3 on its own.
    EXPECT_EQ(pxa::GPDR(2), pxa::GPDR0 + 2 * pxa::gpio::BANK_STRIDE);
    // Bank 3 cannot follow the stride: GPLR3 sits at 0x40E00100, where three words after GPLR0
    // would be 0x40E0000C. The function has to choose a separate case for index 3.
    EXPECT_EQ(pxa::GPDR(3), pxa::GPDR3);
    // The second names of a UART register share its address.
    EXPECT_EQ(pxa::FFTHR, pxa::FFRBR);
    // The divisor latch shares the data register's address; the DLAB bit of the line control
    // register decides which of them an access reaches.
    EXPECT_EQ(pxa::FFDLL, pxa::FFRBR);
    // Told apart by direction: a write goes to the FIFO control, a read returns the interrupt
    // identification.
    EXPECT_EQ(pxa::FFFCR, pxa::FFIIR);
}

// These are offsets within the chip, with no base address added. GPIO banks lie 0x100 apart, so
// bank D, index 3, has its status at 3 * 0x100 + 0x30 = 0x330, and bank B its interrupt status at
// 0x100 + 0x24 = 0x124.
TEST(RegisterMap, Asic3OffsetsAreTheChips) {
    const struct {
        const char* name;
        uint32_t offset, chip;
    } rows[] = {
        {"GPIO_STATUS", asic3::GPIO_STATUS, 0x30},
        {"GPIO_ALT_FUNCTION", asic3::GPIO_ALT_FUNCTION, 0x28},
        {"bank D GPIO_STATUS", asic3::GPIO(3, asic3::GPIO_STATUS), 0x330},
        {"bank B GPIO_INT_STATUS", asic3::GPIO(1, asic3::GPIO_INT_STATUS), 0x124},
        {"PWM1 PERIODTIME", asic3::PWM(1, asic3::PWM_PERIODTIME), 0x604},
        {"LED2 DUTYTIME", asic3::LED(2, asic3::LED_DUTYTIME), 0x908},
        {"CLOCK_CDEX", asic3::CLOCK_CDEX, 0xA00},
        {"HWPROTECT", asic3::HWPROTECT, 0x1000},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.offset, r.chip) << r.name;
}

// The four numbers are operand fields of the ARM coprocessor move instructions, so a wrong one
// silently reaches another register. Some rows differ in CRm alone: DBR0 and DBR1 have 0 and 3,
// and the two CCNT rows have 1 and 0 because the PXA25x numbers its counter differently.
TEST(RegisterMap, CoprocessorRegistersAreTheCoresManuals) {
    const struct {
        const char* name;
        xscale::CoprocRegister reg;
        unsigned cp, crn, crm, opc2;
    } rows[] = {
        {"CCLKCFG", xscale::cp14::CCLKCFG, 14, 6, 0, 0},
        {"PWRMODE", xscale::cp14::PWRMODE, 14, 7, 0, 0},
        {"PMNC", xscale::cp14::PMNC, 14, 0, 1, 0},
        {"CCNT", xscale::cp14::CCNT, 14, 1, 1, 0},
        {"CCNT (PXA25x)", xscale::cp14::CCNT_GEN1, 14, 1, 0, 0},
        {"DCSR", xscale::cp14::DCSR, 14, 10, 0, 0},
        {"DBR0", xscale::cp15::DBR0, 15, 14, 0, 0},
        {"DBR1", xscale::cp15::DBR1, 15, 14, 3, 0},
        {"DBCON", xscale::cp15::DBCON, 15, 14, 4, 0},
        {"IBCR0", xscale::cp15::IBCR0, 15, 14, 8, 0},
        {"IBCR1", xscale::cp15::IBCR1, 15, 14, 9, 0},
        {"FSR", xscale::cp15::FSR, 15, 5, 0, 0},
        {"PID", xscale::cp15::PID, 15, 13, 0, 0},
    };
    // Each number gets its own check, so that a failure tells which field is wrong and not merely
    // which register.
    for (const auto& r : rows) {
        EXPECT_EQ(r.reg.cp, r.cp) << r.name;
        EXPECT_EQ(r.reg.crn, r.crn) << r.name;
        EXPECT_EQ(r.reg.crm, r.crm) << r.name;
        // Every row expects 0 here, so this catches a stray opc2 but not one mixed up with CRm
        // unless CRm is wrong too.
        EXPECT_EQ(r.reg.opc2, r.opc2) << r.name;
    }
}

} // namespace
