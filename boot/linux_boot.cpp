// The Linux boot sequence (BOOT2, BOOTLINUX).
//
// Until interrupts are masked every failure ends the command with one
// message, gives both memory blocks back, closes the files, and Windows CE
// goes on. The checks that keep the preloader's copy from destroying what it
// still has to read, and the tag list inside its page, are all made before
// the first step that cannot be undone.
#include "boot/linux_boot.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/machine_identity.h"
#include "boot/machine.h"
#include "boot/settings.h"
#include "memory/coproc.h"
#include "memory/physmap.h"
#include "output/output.h"
#include "output/stop.h"
#include "platform/regs/clocks.h"
#include "platform/regs/dma.h"
#include "platform/regs/irq.h"
#include "platform/regs/udc.h"
#include "platform/regs/usbhost.h"
#include "platform/wince.h"

namespace {

constexpr uint32_t kPage = 4096;

// ARM Linux boot tags.
constexpr uint32_t ATAG_NONE = 0x00000000;
constexpr uint32_t ATAG_CORE = 0x54410001;
constexpr uint32_t ATAG_MEM = 0x54410002;
constexpr uint32_t ATAG_CMDLINE = 0x54410009;
constexpr uint32_t ATAG_INITRD2 = 0x54420005;
constexpr uint32_t kCoreWords = 5, kMemWords = 4, kInitrdWords = 4, kNoneBytes = 8;

// The registers the shutdown touches (physical addresses).
using pxa::CKEN, pxa::ICMR, pxa::ICMR2, pxa::UHCCOMS;

// DMA channels stopped, and the request-to-channel map cleared: DRCMR 0..63,
// 64..70 and 74.
constexpr uint32_t kDmaChannels = pxa::dma::CHANNELS_27X;
constexpr uint32_t kDmaRequests = 64, kDmaHighRequests = 7;
// No descriptor fetch, run bit clear; bus error, start and end interrupt
// status written 1 to clear.
constexpr uint32_t DCSR_STOPPED = pxa::dma::DCSR_NODESCFETCH | pxa::dma::DCSR_BUSERRINTR |
                                  pxa::dma::DCSR_STARTINTR | pxa::dma::DCSR_ENDINTR;

// Clocks switched off before the kernel starts.
constexpr uint32_t CKEN_BOOT_OFF = pxa::clk::CKEN_USBH | pxa::clk::CKEN_USBC | pxa::clk::CKEN_MMC |
                                   pxa::clk::CKEN_ICP | pxa::clk::CKEN_KEYB | pxa::clk::CKEN_SSP1 |
                                   pxa::clk::CKEN_QCIF;
static_assert(CKEN_BOOT_OFF == 0x01883C00);

// ASIC3 register at GPIO base + 0x184 and the bit cleared on machine 855.
constexpr uint32_t kAsic3BootRegister = 0x184;
constexpr uint16_t kAsic3BootBit = 1u << 12;

// Level-1 section descriptor of the identity section: access bits 11
// (read/write), domain 0, not cacheable, not bufferable.
constexpr uint32_t kIdentitySection = 0xC02;

// Machines whose DMA, USB device and USB host are stopped and whose
// standard UART clock is kept on for the kernel's console.
constexpr uint32_t kStopDeviceMachines[] = {855, 875, 959, 999, 1003};
constexpr uint32_t kAsic3Machine = 855;

// Colours of the RAM page map (RGB 5:6:5).
constexpr uint16_t kMapRam = 0x0000;
constexpr uint16_t kMapBundle = 0x001F;
constexpr uint16_t kMapStopped = 0x07E0;
constexpr uint16_t kMapReady = 0xF800;
constexpr uint32_t kMapOffset = 0x10000;
constexpr uint32_t kMapRamBase = 0xA0000000;

constexpr uint32_t kReadChunk = 16384;
// Longest file taken: far more than any such handheld's RAM, and small
// enough that every size of the layout stays a 32-bit number.
constexpr long kLongestFile = 0x40000000;

constexpr uint32_t kCurrentThreadPriority = 15;

uint32_t roundUpPage(uint32_t n) {
    return (n + kPage - 1) & ~(kPage - 1);
}

bool stopsDevices(uint32_t machineType) {
    return std::find(std::begin(kStopDeviceMachines), std::end(kStopDeviceMachines), machineType) !=
           std::end(kStopDeviceMachines);
}

// The length of an open file (seek to the end, tell, back to the start);
// false when it cannot be told or is beyond any RAM.
bool fileLength(FILE* f, uint32_t& length) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long n = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0 || n < 0 || n > kLongestFile) return false;
    length = uint32_t(n);
    return true;
}

// What bootLinux holds until it hands the machine over: on every way out
// before that, the files are closed and the blocks given back.
struct BootHoldings {
    FILE* kernel = nullptr;
    FILE* initrd = nullptr;
    uint32_t bundle = 0;
    uint32_t preloader = 0;

    BootHoldings() = default;
    BootHoldings(const BootHoldings&) = delete;
    BootHoldings& operator=(const BootHoldings&) = delete;
    ~BootHoldings() {
        closeKernel();
        closeInitrd();
        if (preloader) FreePhysMem(preloader);
        if (bundle) FreePhysMem(bundle);
    }
    void closeKernel() {
        if (kernel) crt::fclose(kernel);
        kernel = nullptr;
    }
    void closeInitrd() {
        if (initrd) crt::fclose(initrd);
        initrd = nullptr;
    }
    // From here on the blocks belong to the kernel being started.
    void handOver() {
        bundle = 0;
        preloader = 0;
    }
};

// Both ranges [a, a + an) and [b, b + bn) share a byte.
bool overlaps(uint64_t a, uint64_t an, uint64_t b, uint64_t bn) {
    return a < b + bn && b < a + an;
}

// Destination of page i of the list.
uint64_t copyDestination(uint32_t ramAddress, uint32_t i, uint32_t kernelPages) {
    if (i == 0) return uint64_t(ramAddress) + kTagListOffset;
    if (i < kernelPages) return uint64_t(ramAddress) + kKernelOffset + uint64_t(i - 1) * kPage;
    return uint64_t(ramAddress) + kInitrdOffset + uint64_t(i - kernelPages) * kPage;
}

// Colours the pixels of count pages from pa.
void colourPages(uint32_t fb, uint64_t bytes, uint32_t pa, uint32_t count, uint16_t colour) {
    for (uint32_t i = 0; i < count; i++)
        ramPageMapPixel(fb, bytes, pa + i * kPage, colour);
}

} // namespace

BootLayout bootLayout(uint32_t kernelSize, uint32_t initrdSize) {
    BootLayout l{};
    l.kernelSize = kernelSize;
    l.kernelArea = roundUpPage(kernelSize);
    l.initrdSize = initrdSize;
    l.initrdArea = roundUpPage(initrdSize);
    l.bundleSize = kTagPageSize + l.kernelArea + l.initrdArea;
    l.pageCount = l.bundleSize / kPage;
    l.kernelPages = l.kernelArea / kPage + 1;
    l.preloaderSize = roundUpPage(kPageListOffset + 4 * l.pageCount);
    return l;
}

uint32_t tagListBytes(size_t cmdlineLength, bool withInitrd) {
    const uint64_t cmdlineWords = (uint64_t(cmdlineLength) + 12) / 4;
    uint64_t bytes = 4 * (kCoreWords + cmdlineWords + kMemWords) + kNoneBytes;
    if (withInitrd) bytes += 4 * kInitrdWords;
    return uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFF));
}

CopyHazard findCopyHazard(uint32_t ramAddress, uint32_t bundlePhys, uint32_t pageCount,
                          uint32_t kernelPages, uint32_t preloaderPhys) {
    const uint64_t bundle = bundlePhys;
    const uint64_t code = preloaderPhys;
    const uint64_t list = code + kPageListOffset;
    for (uint32_t i = 0; i < pageCount; i++) {
        const uint64_t to = copyDestination(ramAddress, i, kernelPages);
        const uint64_t from = bundle + uint64_t(i) * kPage;
        // The preloader's code runs until the jump into the kernel; page list
        // words i + 1 onwards are still to be read.
        if (overlaps(to, kPage, code, kPageListOffset) ||
            overlaps(to, kPage, list + 4 * (uint64_t(i) + 1), 4 * uint64_t(pageCount - i - 1)))
            return {CopyHazard::Preloader, preloaderPhys};
        // The page itself is copied upwards word by word: a destination
        // above its source inside it overwrites words not yet read.
        if (to > from && to < from + kPage) return {CopyHazard::BundlePage, uint32_t(from)};
        // The pages after it have not been read yet.
        const uint64_t unread = from + kPage;
        const uint64_t unreadBytes = uint64_t(pageCount - i - 1) * kPage;
        if (overlaps(to, kPage, unread, unreadBytes)) {
            const uint64_t first = std::max(to, unread);
            const uint64_t page = bundle + (first - bundle) / kPage * kPage;
            return {CopyHazard::BundlePage, uint32_t(page)};
        }
    }
    return {CopyHazard::None, 0};
}

void ramPageMapPixel(uint32_t fb, uint64_t bytes, uint32_t pa, uint16_t colour) {
    // Pages below 0xA0000000 wrap round to huge offsets, beyond any frame
    // buffer.
    const uint64_t offset = kMapOffset + 2 * uint64_t(uint32_t(pa - kMapRamBase) / kPage);
    if (offset + 2 > bytes) return;
    dev::write16(fb + uint32_t(offset), colour);
}

bool readWithPacing(FILE* file, uint32_t destination, uint32_t count, uint32_t total,
                    uint32_t& done) {
    const uint32_t pause = bootSettings.bootSpeed;
    uint64_t step = total ? uint64_t(done) * 10 / total : 0;
    std::vector<char> chunk(kReadChunk);
    while (count != 0) {
        stopIfRequested();
        const size_t got = std::fread(chunk.data(), 1, std::min(count, kReadChunk), file);
        if (got == 0) return false;
        dev::copyToDevice(destination, chunk.data(), got);
        count -= uint32_t(got);
        destination += uint32_t(got);
        done += uint32_t(got);
        const uint64_t target = total ? uint64_t(done) * 10 / total : 0;
        while (step < target) {
            step++;
            sleepOrStop(pause);
        }
    }
    return true;
}

void writeTagList(uint32_t tagPage, uint32_t initrdPhys, uint32_t initrdSize) {
    const char* cmdline = bootSettings.cmdline.text();
    const size_t length = std::strlen(cmdline);
    uint32_t tag = tagPage;

    dev::write32(tag, kCoreWords);
    dev::write32(tag + 4, ATAG_CORE);
    dev::write32(tag + 8, 0);      // flags
    dev::write32(tag + 12, kPage); // page size
    dev::write32(tag + 16, 0);     // root device
    tag += 4 * kCoreWords;

    const uint32_t cmdlineWords = uint32_t((length + 12) / 4);
    dev::write32(tag, cmdlineWords);
    dev::write32(tag + 4, ATAG_CMDLINE);
    dev::copyToDevice(tag + 8, cmdline, length + 1);
    tag += 4 * cmdlineWords;

    dev::write32(tag, kMemWords);
    dev::write32(tag + 4, ATAG_MEM);
    dev::write32(tag + 8, machineIdentity.ramSize);
    dev::write32(tag + 12, bootSettings.ramAddress);
    tag += 4 * kMemWords;

    if (initrdSize != 0) {
        dev::write32(tag, kInitrdWords);
        dev::write32(tag + 4, ATAG_INITRD2);
        dev::write32(tag + 8, initrdPhys);
        dev::write32(tag + 12, initrdSize);
        tag += 4 * kInitrdWords;
    }

    dev::write32(tag, 0);
    dev::write32(tag + 4, ATAG_NONE);
}

void stopDmaController(uint32_t dma) {
    using namespace pxa::dma;
    dev::write32(dma + DINT, 0);
    dev::write32(dma + DALGN, 0);
    for (uint32_t c = 0; c < kDmaChannels; c++) {
        dev::write32(dma + DDADR(c), pxa::dma::DDADR_STOP);
        dev::write32(dma + DCMD(c), 0);
    }
    dev::write32(dma + DPCSR, 0);
    for (uint32_t c = 0; c < kDmaChannels; c++)
        dev::write32(dma + DCSR(c), DCSR_STOPPED);
    for (uint32_t i = 0; i < kDmaRequests; i++)
        dev::write32(dma + DRCMR(i), 0);
    for (uint32_t i = 0; i < kDmaHighRequests; i++)
        dev::write32(dma + DRCMR(64 + i), 0);
    dev::write32(dma + DRCMR(74), 0);
}

void stopUsbDevice(uint32_t udc) {
    dev::write32(udc + pxa::udc::UDCCR, 0);
}

void bootLinux() {
    if (!resolveBootMachineType()) return;
    const uint32_t machineType = bootSettings.machineType;
    const uint32_t ramAddress = bootSettings.ramAddress;
    const uint32_t ramSize = machineIdentity.ramSize;
    // Copies: the settings stay as they are while the command runs.
    const std::string kernelName = bootSettings.kernel.text();
    const std::string initrdName = bootSettings.initrd.text();
    BootHoldings held;

    char kernelPath[100];
    makeProgramPath(kernelName.c_str(), kernelPath, sizeof kernelPath);
    held.kernel = crt::fopen(kernelPath, "rb");
    uint32_t kernelSize = 0;
    if (!held.kernel || !fileLength(held.kernel, kernelSize)) {
        conAlert(u"<0>Failed to load kernel %hs", kernelPath);
        return;
    }
    uint32_t initrdSize = 0;
    if (!initrdName.empty()) {
        char initrdPath[100];
        makeProgramPath(initrdName.c_str(), initrdPath, sizeof initrdPath);
        // A name that does not open means no initial RAM disk.
        held.initrd = crt::fopen(initrdPath, "rb");
        if (held.initrd && !fileLength(held.initrd, initrdSize)) {
            conAlert(u"<0>Failed to load initrd %hs", initrdPath);
            return;
        }
    }

    const BootLayout l = bootLayout(kernelSize, initrdSize);
    conPrintf(u"kernel size: %d (%d) initrd size: %d (%d)", l.kernelSize, l.kernelArea,
              l.initrdSize, l.initrdArea);
    conPrintf(u"total size: %d  kbsize: %d ", l.kernelSize + l.initrdSize, l.bundleSize);
    conPrintf(u"Destination physical kernel address: %08x", ramAddress + kKernelOffset);

    // What the preloader would get wrong, refused while nothing has been done.
    if (l.kernelSize == 0 && l.initrdSize == 0) {
        conAlert(u"<0>Cannot boot: kernel `%hs' is empty and there is no initrd",
                 kernelName.c_str());
        return;
    }
    if (l.initrdSize != 0 && l.kernelSize > kKernelLimitWithInitrd) {
        conAlert(u"<0>Cannot boot: the kernel (%d bytes) is larger than 4 MB, and the initrd "
                 u"placed 4 MB after its start would overwrite it",
                 l.kernelSize);
        return;
    }
    const uint32_t tagBytes =
        tagListBytes(std::strlen(bootSettings.cmdline.text()), l.initrdSize != 0);
    if (tagBytes > kTagPageSize) {
        conAlert(u"<0>Cannot boot: the boot tags need %d bytes, more than their page of 4096 "
                 u"(CMDLINE too long)",
                 tagBytes);
        return;
    }
    if (ramAddress % kPage != 0) {
        conAlert(u"<0>Cannot boot: RAMADDR %08x is not a multiple of 4096", ramAddress);
        return;
    }

    ForcePageout();
    ULONG bundlePhys = 0;
    held.bundle = AllocPhysMem(l.bundleSize + kPage - 1, PAGE_EXECUTE_READWRITE, 0, 0, &bundlePhys);
    if (!held.bundle) {
        conPrintf(u"FATAL: Not enough memory %d for the kernel bundle!", l.bundleSize + kPage - 1);
        return;
    }
    conPrintf(u"kernel bundle physical/virtual address: %08x / %08x", bundlePhys, held.bundle);

    uint32_t done = 0;
    const uint32_t total = l.kernelSize + l.initrdSize;
    if (!readWithPacing(held.kernel, held.bundle + kTagPageSize, l.kernelSize, total, done)) {
        conAlert(u"<0>Error reading kernel `%hs'", kernelName.c_str());
        return;
    }
    held.closeKernel();
    if (l.initrdSize != 0) {
        if (!readWithPacing(held.initrd, held.bundle + kTagPageSize + l.kernelArea, l.initrdSize,
                            total, done)) {
            conAlert(u"<0>Error reading initrd `%hs'", initrdName.c_str());
            return;
        }
    }
    held.closeInitrd();

    ForcePageout();
    ULONG preloaderPhys = 0;
    held.preloader =
        AllocPhysMem(l.preloaderSize + kPage - 1, PAGE_EXECUTE_READWRITE, 0, 0, &preloaderPhys);
    if (!held.preloader) {
        conPrintf(u"FATAL: Not enough memory %d for preloader!", l.preloaderSize + kPage - 1);
        return;
    }
    conPrintf(u"Preloader physical/virtual address: %08x / %08x", preloaderPhys, held.preloader);
    const uint32_t code = cpu::routine("linux_preloader");
    const uint32_t codeEnd = cpu::routine("linux_preloader_end");
    if (code == 0 || codeEnd <= code || codeEnd - code > kPageListOffset) {
        conAlert(u"<0>Cannot boot: the preloader code is missing");
        return;
    }
    std::vector<uint8_t> preloaderCode(codeEnd - code);
    dev::copyFromDevice(preloaderCode.data(), code, preloaderCode.size());
    dev::copyToDevice(held.preloader, preloaderCode.data(), preloaderCode.size());

    const CopyHazard hazard =
        findCopyHazard(ramAddress, bundlePhys, l.pageCount, l.kernelPages, preloaderPhys);
    if (hazard.kind == CopyHazard::BundlePage) {
        conAlert(u"<0>Cannot boot: the copy into place would overwrite bundle page %08x "
                 u"before reading it",
                 hazard.address);
        return;
    }
    if (hazard.kind == CopyHazard::Preloader) {
        conAlert(u"<0>Cannot boot: the copy into place would overwrite the preloader at %08x",
                 hazard.address);
        return;
    }

    const uint32_t frameBufferPhys = queryFrameBuffer();
    const FrameBufferInfo fbInfo = frameBufferInfo;
    conPrintf(u"VRAM virtual: 0x%08x (0x%08x) phy: 0x%08x  w=%d h=%d b=%d", fbInfo.address,
              physMap(frameBufferPhys), frameBufferPhys, fbInfo.width, fbInfo.height, fbInfo.bpp);
    const uint32_t fb = fbInfo.address;
    const uint64_t fbBytes = uint64_t(fbInfo.width) * fbInfo.height * fbInfo.bpp / 8;
    if (fb) colourPages(fb, fbBytes, kMapRamBase, ramSize / kPage, kMapRam);

    std::vector<uint32_t> pageList(l.pageCount);
    for (uint32_t i = 0; i < l.pageCount; i++) {
        stopIfRequested();
        const uint32_t pa = bundlePhys + kPage * i;
        pageList[i] = pa;
        if (fb) {
            ramPageMapPixel(fb, fbBytes, pa, kMapBundle);
            conPrintf(u"ptable: page=%d of %d pfnn=%d 0x%08x", i, l.pageCount,
                      (pa - kMapRamBase) / kPage, pa);
        }
    }
    dev::copyToDevice(held.preloader + kPageListOffset, pageList.data(), 4 * pageList.size());

    const uint32_t initrdPhys = ramAddress + kInitrdOffset;
    if (l.initrdSize != 0) conPrintf(u"Destination physical initrd address: %08x", initrdPhys);
    writeTagList(held.bundle, initrdPhys, l.initrdSize);

    conPrintf(u"Goodbye wince ...");
    sleepOrStop(3000);

    const uint32_t icmr = physMap(ICMR);
    const uint32_t icmr2 = physMap(ICMR2);
    const uint32_t dma = physMap(pxa::DMAC_BASE);
    const uint32_t udc = physMap(pxa::UDC_BASE);
    const uint32_t l1Phys = varMmu(false, nullptr, 0);
    const uint32_t l1 = physMap(l1Phys);
    const uint32_t cken = physMap(CKEN);
    const uint32_t uhccoms = physMap(UHCCOMS);
    const uint32_t asic3Phys = machineIdentity.asic3.gpioBase;
    const uint32_t asic3 = machineType == kAsic3Machine ? physMap(asic3Phys) : 1;
    // Past the masking of interrupts a register that cannot be reached
    // would stop the handheld half-way; refuse now instead.
    const struct {
        uint32_t mapped, phys;
    } maps[] = {{icmr, ICMR}, {icmr2, ICMR2}, {dma, pxa::DMAC_BASE}, {udc, pxa::UDC_BASE},
                {l1, l1Phys}, {cken, CKEN},   {uhccoms, UHCCOMS},    {asic3, asic3Phys}};
    for (const auto& m : maps) {
        if (m.mapped == 0) {
            conAlert(u"<0>Cannot boot: physical address %08x cannot be mapped", m.phys);
            return;
        }
    }

    logAppend(u"RAM: 0x%08x@", ramSize);
    SetThreadPriority(GetCurrentThread(), kCurrentThreadPriority);
    SetProcPermissions(0xFFFFFFFF);
    SetKMode(TRUE);
    conPrintf(u"last message: mmu= 0x%08x icmr= 0x%08x dma= 0x%08x udc= 0x%08x", l1, icmr, dma,
              udc);
    conPrintf(u"disabling interrupts ...");
    // The last moment a stop from the console is taken.
    sleepOrStop(3000);

    // From here on nothing returns: Windows CE stops with the interrupts.
    held.handOver();
    cli();
    dev::write32(icmr, 0);
    dev::write32(icmr2, 0);
    dev::write32(cken, dev::read32(cken) & ~CKEN_BOOT_OFF);
    if (stopsDevices(machineType)) {
        stopDmaController(dma);
        stopUsbDevice(udc);
        dev::write32(uhccoms, pxa::uhc::COMS_HCR);
        dev::write32(cken, dev::read32(cken) | pxa::clk::CKEN_STUART);
    }
    if (fb) colourPages(fb, fbBytes, bundlePhys, l.pageCount, kMapStopped);

    // Everything the preloader and the kernel read has been written: the
    // bundle, the tag page, the preloader block.
    cpuFlushCache();
    dev::write32(l1 + 4 * (preloaderPhys >> 20), (preloaderPhys & 0xFFF00000) | kIdentitySection);
    if (fb) colourPages(fb, fbBytes, bundlePhys, l.pageCount, kMapReady);

    if (machineType == kAsic3Machine) {
        const uint32_t reg = asic3 + kAsic3BootRegister;
        dev::write16(reg, dev::read16(reg) & uint16_t(~kAsic3BootBit));
        dev::write32(cken, dev::read32(cken) & ~pxa::clk::CKEN_PWM1);
        dev::write32(cken, dev::read32(cken) & ~pxa::clk::CKEN_LCD);
    }
    linux_start(machineType, l.pageCount, ramAddress, preloaderPhys, l.kernelPages);
}
