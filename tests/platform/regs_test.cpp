// The register map against the manuals: a dozen addresses and coprocessor
// register numbers written out here a second time, so that a mistake the
// program and the simulated handheld would share cannot hide.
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
#include "platform/regs/ssp.h"
#include "platform/regs/uart.h"
#include "platform/regs/udc.h"
#include "platform/regs/usbhost.h"
#include "platform/regs/xscale.h"

namespace {

TEST(RegisterMap, PxaAddressesAreTheManuals) {
    const struct {
        const char* name;
        uint32_t address, manual;
    } rows[] = {
        {"GPLR0", pxa::GPIO_BASE + pxa::gpio::GPLR0, 0x40E00000},
        {"GAFR0_L", pxa::GPIO_BASE + pxa::gpio::GAFR0_L, 0x40E00054},
        {"GPLR3", pxa::GPIO_BASE + pxa::gpio::GPLR3, 0x40E00100},
        {"ICMR", pxa::ICU_BASE + pxa::icu::ICMR, 0x40D00004},
        {"ICMR2", pxa::ICU_BASE + pxa::icu::ICMR2, 0x40D000A0},
        {"CCCR", pxa::CLKMGR_BASE + pxa::clk::CCCR, 0x41300000},
        {"CKEN", pxa::CLKMGR_BASE + pxa::clk::CKEN, 0x41300004},
        {"CCSR", pxa::CLKMGR_BASE + pxa::clk::CCSR, 0x4130000C},
        {"OSCR0", pxa::OST_BASE + pxa::ost::OSCR0, 0x40A00010},
        {"LCCR3", pxa::LCD_BASE + pxa::lcd::LCCR3, 0x4400000C},
        {"FDADR0", pxa::LCD_BASE + pxa::lcd::FDADR0, 0x44000200},
        {"STISR", pxa::STUART_BASE + pxa::uart::ISR, 0x40700020},
        {"FFLCR", pxa::FFUART_BASE + pxa::uart::LCR, 0x4010000C},
        {"PGSR0", pxa::PWR_BASE + pxa::pwr::PGSR0, 0x40F00020},
        {"MDREFR", pxa::MEMCTL_BASE + pxa::memc::MDREFR, 0x48000004},
        {"UP2OCR", pxa::UDC_BASE + pxa::udc::UP2OCR, 0x40600020},
        {"UHCRHDA", pxa::USBH_BASE + pxa::uhc::UHCRHDA, 0x4C000048},
        {"DRCMR64", pxa::DMAC_BASE + pxa::dma::DRCMR64, 0x40001100},
        {"SSCR0_P2", pxa::SSP2_BASE + pxa::ssp::SSCR0, 0x41700000},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.address, r.manual) << r.name;
}

TEST(RegisterMap, Asic3OffsetsAreTheChips) {
    EXPECT_EQ(asic3::GPIO_STATUS, 0x30u);
    EXPECT_EQ(asic3::GPIO_ALT_FUNCTION, 0x28u);
    EXPECT_EQ(asic3::CLOCK_CDEX, 0xA00u);
    EXPECT_EQ(asic3::HWPROTECT, 0x1000u);
}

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
    for (const auto& r : rows) {
        EXPECT_EQ(r.reg.cp, r.cp) << r.name;
        EXPECT_EQ(r.reg.crn, r.crn) << r.name;
        EXPECT_EQ(r.reg.crm, r.crm) << r.name;
        EXPECT_EQ(r.reg.opc2, r.opc2) << r.name;
    }
}

} // namespace
