// Register map of the XScale PXA27x and PXA26x (PXA25x generation) processors:
// block base addresses, register offsets within a block and the bits the
// models act on. Names follow the processors' developer manuals.
#pragma once

#include <cstdint>

namespace sim::pxa {

// --- Block base addresses (physical) ----------------------------------------
constexpr uint32_t DMAC_BASE = 0x40000000;
constexpr uint32_t FFUART_BASE = 0x40100000;
constexpr uint32_t BTUART_BASE = 0x40200000;
constexpr uint32_t I2S_BASE = 0x40400000;
constexpr uint32_t UDC_BASE = 0x40600000;
constexpr uint32_t STUART_BASE = 0x40700000;
constexpr uint32_t OST_BASE = 0x40A00000;
constexpr uint32_t PWM0_BASE = 0x40B00000; // PWM2 at +0x10 on the PXA27x
constexpr uint32_t PWM1_BASE = 0x40C00000; // PWM3 at +0x10 on the PXA27x
constexpr uint32_t ICU_BASE = 0x40D00000;
constexpr uint32_t GPIO_BASE = 0x40E00000;
constexpr uint32_t PWR_BASE = 0x40F00000;
constexpr uint32_t SSP1_BASE = 0x41000000; // the SSP of the PXA26x
constexpr uint32_t CLKMGR_BASE = 0x41300000;
constexpr uint32_t NSSP_BASE = 0x41400000;   // PXA26x
constexpr uint32_t ASSP_BASE = 0x41500000;   // PXA26x
constexpr uint32_t HWUART_BASE = 0x41600000; // PXA26x
constexpr uint32_t SSP2_BASE = 0x41700000;   // PXA27x
constexpr uint32_t SSP3_BASE = 0x41900000;   // PXA27x
constexpr uint32_t LCD_BASE = 0x44000000;
constexpr uint32_t MEMCTL_BASE = 0x48000000;
constexpr uint32_t USBH_BASE = 0x4C000000; // PXA27x
// Blocks kept as plain registers.
constexpr uint32_t I2C_BASE = 0x40300000;
constexpr uint32_t AC97_BASE = 0x40500000;
constexpr uint32_t FICP_BASE = 0x40800000;
constexpr uint32_t RTC_BASE = 0x40900000;
constexpr uint32_t MMC_BASE = 0x41100000;
constexpr uint32_t KEYPAD_BASE = 0x41500000; // PXA27x (the ASSP's place on the PXA26x)

// Every on-chip block decodes a 64 KB window of its megabyte.
constexpr uint32_t BLOCK_WINDOW = 0x10000;

// --- Interrupt controller -----------------------------------------------------
namespace icu {
constexpr uint32_t ICIP = 0x00, ICMR = 0x04, ICLR = 0x08, ICFP = 0x0C, ICPR = 0x10, ICCR = 0x14,
                   ICHP = 0x18, IPR0 = 0x1C; // IPR0..IPR31 at IPR0 + 4n
constexpr uint32_t ICIP2 = 0x9C, ICMR2 = 0xA0, ICLR2 = 0xA4, ICFP2 = 0xA8, ICPR2 = 0xAC,
                   IPR32 = 0xB0; // IPR32..IPR39 at IPR32 + 4(n - 32)
constexpr uint32_t ICCR_DIM = 1u << 0;
constexpr uint32_t IPR_VAL = 1u << 31;
constexpr uint32_t ICHP_VAL_IRQ = 1u << 31, ICHP_VAL_FIQ = 1u << 15;
} // namespace icu

// Interrupt source numbers (bit n of ICPR, n - 32 of ICPR2).
namespace irq {
constexpr unsigned SSP3 = 0, MSL = 1, USBH2 = 2, USBH1 = 3, KEYPAD = 4, MEMSTK = 5, PWRI2C = 6,
                   OST_4_11 = 7, GPIO0 = 8, GPIO1 = 9, GPIO_X = 10, USBC = 11, PMU = 12, I2S = 13,
                   AC97 = 14, USIM = 15, SSP2 = 16, LCD = 17, I2C = 18, ICP = 19, STUART = 20,
                   BTUART = 21, FFUART = 22, MMC = 23, SSP1 = 24, DMA = 25, OST0 = 26, RTC_HZ = 30,
                   RTC_ALARM = 31, TPM = 32, CAMERA = 33;
constexpr unsigned HWUART_26X = 7, ASSP_26X = 15, NSSP_26X = 16; // PXA26x sources
constexpr unsigned COUNT_27X = 34, COUNT_26X = 32;
} // namespace irq

// --- GPIO -------------------------------------------------------------------
namespace gpio {
// Banks 0..2: word n of a group at group + 4n. Bank 3 (PXA27x) at its own address.
constexpr uint32_t GPLR0 = 0x00, GPDR0 = 0x0C, GPSR0 = 0x18, GPCR0 = 0x24, GRER0 = 0x30,
                   GFER0 = 0x3C, GEDR0 = 0x48, GAFR0_L = 0x54; // GAFR0_L..GAFR2_U: 6 words
constexpr uint32_t GAFR3_L = 0x6C, GAFR3_U = 0x70;
constexpr uint32_t GPLR3 = 0x100, GPDR3 = 0x10C, GPSR3 = 0x118, GPCR3 = 0x124, GRER3 = 0x130,
                   GFER3 = 0x13C, GEDR3 = 0x148;
constexpr unsigned COUNT_27X = 121, COUNT_26X = 85; // GPIO 0..120, GPIO 0..84
} // namespace gpio

// --- Clock manager ------------------------------------------------------------
namespace clk {
constexpr uint32_t CCCR = 0x00, CKEN = 0x04, OSCC = 0x08, CCSR = 0x0C;
constexpr uint32_t CCCR_A = 1u << 25;
constexpr uint32_t CCSR_CPLCK = 1u << 29, CCSR_PPLCK = 1u << 28;
constexpr uint32_t OSCC_OOK = 1u << 0, OSCC_OON = 1u << 1;
// CKEN bits (PXA27x)
constexpr uint32_t CKEN_PWM0 = 1u << 0, CKEN_PWM1 = 1u << 1, CKEN_AC97 = 1u << 2,
                   CKEN_SSP2 = 1u << 3, CKEN_SSP3 = 1u << 4, CKEN_STUART = 1u << 5,
                   CKEN_FFUART = 1u << 6, CKEN_BTUART = 1u << 7, CKEN_I2S = 1u << 8,
                   CKEN_OSTIM = 1u << 9, CKEN_USBH = 1u << 10, CKEN_USBC = 1u << 11,
                   CKEN_MMC = 1u << 12, CKEN_ICP = 1u << 13, CKEN_I2C = 1u << 14,
                   CKEN_PWI2C = 1u << 15, CKEN_LCD = 1u << 16, CKEN_MSL = 1u << 17,
                   CKEN_USIM = 1u << 18, CKEN_KEYB = 1u << 19, CKEN_SRAM = 1u << 20,
                   CKEN_MSTICK = 1u << 21, CKEN_MEMCLK = 1u << 22, CKEN_SSP1 = 1u << 23,
                   CKEN_QCIF = 1u << 24;
} // namespace clk

// --- OS timer -----------------------------------------------------------------
namespace ost {
constexpr uint32_t OSMR0 = 0x00, OSMR1 = 0x04, OSMR2 = 0x08, OSMR3 = 0x0C, OSCR0 = 0x10,
                   OSSR = 0x14, OWER = 0x18, OIER = 0x1C, OSNR = 0x20;
constexpr uint32_t OSCR4 = 0x40, OSMR4 = 0x80, OMCR4 = 0xC0; // channels 4..11 (PXA27x)
constexpr uint32_t OWER_WME = 1u << 0;
constexpr uint64_t HZ_27X = 3250000, HZ_26X = 3686400;
} // namespace ost

// --- LCD controller -------------------------------------------------------------
namespace lcd {
constexpr uint32_t LCCR0 = 0x00, LCCR1 = 0x04, LCCR2 = 0x08, LCCR3 = 0x0C, LCCR4 = 0x10,
                   LCCR5 = 0x14, FBR0 = 0x20, LCSR1 = 0x34, LCSR0 = 0x38, LIIDR = 0x3C,
                   TRGBR = 0x40, TCR = 0x44, OVL1C1 = 0x50, OVL1C2 = 0x60, OVL2C1 = 0x70,
                   OVL2C2 = 0x80, CCR = 0x90, CMDCR = 0x100, PRSR = 0x104, FBR5 = 0x110,
                   FBR6 = 0x114;
constexpr uint32_t FBR_COUNT_LOW = 5; // FBR0..FBR4 at FBR0 + 4n
// DMA channel n (0..6): descriptor address, source, id and command.
constexpr uint32_t FDADR0 = 0x200, FSADR0 = 0x204, FIDR0 = 0x208, LDCMD0 = 0x20C;
constexpr uint32_t CHANNEL_STRIDE = 0x10;
constexpr unsigned CHANNELS_27X = 7, CHANNELS_26X = 2;
constexpr uint32_t LCCR0_ENB = 1u << 0, LCCR0_LDM = 1u << 3, LCCR0_SFM = 1u << 4,
                   LCCR0_IUM = 1u << 5, LCCR0_EFM = 1u << 6, LCCR0_PAS = 1u << 7,
                   LCCR0_QDM = 1u << 10, LCCR0_BM = 1u << 20, LCCR0_OUM = 1u << 21;
constexpr uint32_t LCCR3_VSP = 1u << 20, LCCR3_HSP = 1u << 21;
constexpr uint32_t LCCR3_BPP_SHIFT = 24;
constexpr uint32_t BPP_16 = 4; // BPP field value for 16 bits per pixel
} // namespace lcd

// --- UARTs (16550 compatible, 32-bit spaced) -----------------------------------------
namespace uart {
constexpr uint32_t RBR = 0x00, THR = 0x00, DLL = 0x00, IER = 0x04, DLH = 0x04, IIR = 0x08,
                   FCR = 0x08, LCR = 0x0C, MCR = 0x10, LSR = 0x14, MSR = 0x18, SPR = 0x1C,
                   ISR = 0x20, FOR = 0x24, ABR = 0x28, ACR = 0x2C;
constexpr uint32_t LCR_DLAB = 1u << 7;
constexpr uint32_t IER_RAVIE = 1u << 0, IER_TIE = 1u << 1, IER_UUE = 1u << 6;
constexpr uint32_t FCR_TRFIFOE = 1u << 0;
constexpr uint32_t IIR_NOINT = 0x01, IIR_THRE = 0x02, IIR_RDA = 0x04, IIR_FIFOES = 0xC0;
constexpr uint32_t LSR_DR = 1u << 0, LSR_THRE = 1u << 5, LSR_TEMT = 1u << 6;
constexpr uint32_t CLOCK_HZ = 14745600;
} // namespace uart

// --- DMA controller -------------------------------------------------------------
namespace dma {
constexpr uint32_t DCSR0 = 0x000, DALGN = 0x0A0, DPCSR = 0x0A4, DRQSR0 = 0x0E0, DINT = 0x0F0,
                   DRCMR0 = 0x100, DDADR0 = 0x200, DSADR0 = 0x204, DTADR0 = 0x208, DCMD0 = 0x20C,
                   DRCMR64 = 0x1100;
constexpr unsigned CHANNELS_27X = 32, CHANNELS_26X = 16;
constexpr uint32_t DCSR_BUSERRINTR = 1u << 0, DCSR_STARTINTR = 1u << 1, DCSR_ENDINTR = 1u << 2,
                   DCSR_STOPINTR = 1u << 3, DCSR_STOPIRQEN = 1u << 29, DCSR_RUN = 1u << 31;
} // namespace dma

// --- Power manager ----------------------------------------------------------------
namespace pwr {
constexpr uint32_t PMCR = 0x00, PSSR = 0x04, PSPR = 0x08, PWER = 0x0C, PRER = 0x10, PFER = 0x14,
                   PEDR = 0x18, PCFR = 0x1C, PGSR0 = 0x20, PGSR1 = 0x24, PGSR2 = 0x28, PGSR3 = 0x2C,
                   RCSR = 0x30, PSLR = 0x34, PSTR = 0x38, PVCR = 0x40, PUCR = 0x4C, PKWR = 0x50,
                   PKSR = 0x54, PCMD0 = 0x80;
constexpr uint32_t PMFW_26X = 0x34;
constexpr uint32_t RCSR_HWR = 1u << 0;
} // namespace pwr

// --- Memory controller ------------------------------------------------------------
namespace memc {
constexpr uint32_t MDCNFG = 0x00, MDREFR = 0x04, MSC0 = 0x08, MSC1 = 0x0C, MSC2 = 0x10, MECR = 0x14,
                   SXCNFG = 0x1C, FLYCNFG = 0x20, MCMEM0 = 0x28, MCMEM1 = 0x2C, MCATT0 = 0x30,
                   MCATT1 = 0x34, MCIO0 = 0x38, MCIO1 = 0x3C, MDMRS = 0x40, BOOT_DEF = 0x44,
                   ARB_CNTL = 0x48, BSCNTR0 = 0x4C, BSCNTR1 = 0x50, LCDBSCNTR = 0x54,
                   MDMRSLP = 0x58, BSCNTR2 = 0x5C, BSCNTR3 = 0x60;
} // namespace memc

// --- USB host controller (OHCI register layout) ---------------------------------------
namespace uhc {
constexpr uint32_t UHCREV = 0x00, UHCHCON = 0x04, UHCCOMS = 0x08, UHCINTS = 0x0C, UHCINTE = 0x10,
                   UHCINTD = 0x14, UHCHCCA = 0x18, UHCPCED = 0x1C, UHCCHED = 0x20, UHCCCED = 0x24,
                   UHCBHED = 0x28, UHCBCED = 0x2C, UHCDHEAD = 0x30, UHCFMI = 0x34, UHCFMR = 0x38,
                   UHCFMN = 0x3C, UHCPERS = 0x40, UHCLS = 0x44, UHCRHDA = 0x48, UHCRHDB = 0x4C,
                   UHCRHS = 0x50, UHCRHPS1 = 0x54, UHCRHPS2 = 0x58, UHCRHPS3 = 0x5C, UHCSTAT = 0x60,
                   UHCHR = 0x64, UHCHIE = 0x68, UHCHIT = 0x6C;
constexpr uint32_t REVISION = 0x10; // OHCI 1.0
constexpr uint32_t COMS_HCR = 1u << 0;
constexpr uint32_t FMI_DEFAULT = 0x27782EDF; // FSLargestDataPacket 0x2778, interval 11999
} // namespace uhc

// --- USB device controller ----------------------------------------------------------
namespace udc {
constexpr uint32_t UDCCR = 0x00, UDCICR0 = 0x04, UDCICR1 = 0x08, UDCISR0 = 0x0C, UDCISR1 = 0x10,
                   UDCFNR = 0x14, UDCOTGICR = 0x18, UDCOTGISR = 0x1C, UP2OCR = 0x20, UP3OCR = 0x24;
} // namespace udc

// --- I2S controller -----------------------------------------------------------------
namespace i2s {
constexpr uint32_t SACR0 = 0x00, SACR1 = 0x04, SASR0 = 0x0C, SAIMR = 0x14, SAICR = 0x18,
                   SADIV = 0x60, SADR = 0x80;
constexpr uint32_t SASR0_TNF = 1u << 0;
constexpr uint32_t SADIV_RESET = 0x1A;
} // namespace i2s

// --- SSP ports ------------------------------------------------------------------------
namespace ssp {
constexpr uint32_t SSCR0 = 0x00, SSCR1 = 0x04, SSSR = 0x08, SSITR = 0x0C, SSDR = 0x10, SSTO = 0x28,
                   SSPSP = 0x2C, SSTSA = 0x30, SSRSA = 0x34, SSTSS = 0x38, SSACD = 0x3C;
constexpr uint32_t SSSR_TNF = 1u << 2;
} // namespace ssp

// --- PWM units: two per block, the second at +0x10 (PXA27x) ----------------------------
namespace pwm {
constexpr uint32_t PWM_CTRL = 0x00, PWM_PWDUTY = 0x04, PWM_PERVAL = 0x08;
constexpr uint32_t UNIT_STRIDE = 0x10;
} // namespace pwm

} // namespace sim::pxa
