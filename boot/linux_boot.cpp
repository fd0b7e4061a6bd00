// The Linux boot sequence (BOOT2, BOOTLINUX): the plan, then its execution.
//
// Until interrupts are masked every failure ends the command with one
// message, gives both memory blocks back, closes the files, and Windows CE
// goes on. The checks that keep the preloader's copy from destroying what it
// still has to read, and the tag list inside its page, are all made on the
// plan, before the first step that cannot be undone.
#include "boot/linux_boot.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/machine_identity.h"
#include "board/machines.h"
#include "boot/machine.h"
#include "boot/settings.h"
#include "memory/coproc.h"
#include "memory/physmap.h"
#include "output/output.h"
#include "output/program.h"
#include "output/stop.h"
#include "platform/regs/clocks.h"
#include "platform/regs/dma.h"
#include "platform/regs/irq.h"
#include "platform/regs/udc.h"
#include "platform/regs/usbhost.h"
#include "platform/wince.h"

namespace {

constexpr uint32_t kPage = BOOT_PAGE_SIZE;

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

// Level-1 section descriptor of the identity section: access bits 11
// (read/write), domain 0, not cacheable, not bufferable.
constexpr uint32_t kIdentitySection = 0xC02;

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

// ATAG_CORE's data: flags, page size, root device.
constexpr uint32_t kCoreFlags = 0, kCoreRootDevice = 0;
// ATAG_NONE takes its two header words, its size field says 0.
constexpr uint32_t kNoneBytes = 8;

uint32_t roundUpPage(uint32_t n) {
    return (n + kPage - 1) & ~(kPage - 1);
}

// Both ranges [a, a + an) and [b, b + bn) share a byte.
bool overlaps(uint64_t a, uint64_t an, uint64_t b, uint64_t bn) {
    return a < b + bn && b < a + an;
}

// Destination of page i of the list.
uint64_t copyDestination(uint32_t ramAddress, uint32_t i, uint32_t kernelPages) {
    if (i == 0) return uint64_t(ramAddress) + BOOT_TAGS_OFFSET;
    if (i < kernelPages) return uint64_t(ramAddress) + BOOT_KERNEL_OFFSET + uint64_t(i - 1) * kPage;
    return uint64_t(ramAddress) + kInitrdOffset + uint64_t(i - kernelPages) * kPage;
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

// The RAM page map on the frame buffer; nothing is drawn without one.
struct PageMap {
    uint32_t fb;    // virtual address, 0: none
    uint64_t bytes; // of the frame buffer

    void pixel(uint32_t pa, uint16_t colour) const {
        if (fb) ramPageMapPixel(fb, bytes, pa, colour);
    }
    void pages(uint32_t pa, uint32_t count, uint16_t colour) const {
        if (!fb) return;
        for (uint32_t i = 0; i < count; i++)
            ramPageMapPixel(fb, bytes, pa + i * kPage, colour);
    }
};

// The registers the hand-over writes, as device addresses.
struct HandOverRegisters {
    uint32_t icmr, icmr2, dma, udc, l1, cken, uhccoms;
    uint32_t asic3; // ASIC3GPIOBASE, mapped only for a machine with an ASIC3 boot bit
};

// Maps every register the hand-over writes: past the masking of interrupts
// a register that cannot be reached would stop the handheld half-way.
std::optional<HandOverRegisters> mapHandOverRegisters(const BootQuirks& quirks,
                                                      BootRefusal& refusal) {
    HandOverRegisters r{};
    r.icmr = physMap(ICMR);
    r.icmr2 = physMap(ICMR2);
    r.dma = physMap(pxa::DMAC_BASE);
    r.udc = physMap(pxa::UDC_BASE);
    const uint32_t l1Phys = varMmu(false, nullptr, 0);
    r.l1 = physMap(l1Phys);
    r.cken = physMap(CKEN);
    // The USB host is stopped only where the boot stops devices (a PXA26x has
    // none to map); likewise the ASIC3 register only where its bit is cleared.
    r.uhccoms = quirks.stopsDevices ? physMap(UHCCOMS) : 1;
    const uint32_t asic3Phys = machineIdentity.asic3.gpioBase;
    r.asic3 = quirks.asic3BootBit ? physMap(asic3Phys) : 1;
    const struct {
        uint32_t mapped, phys;
    } maps[] = {{r.icmr, ICMR}, {r.icmr2, ICMR2}, {r.dma, pxa::DMAC_BASE}, {r.udc, pxa::UDC_BASE},
                {r.l1, l1Phys}, {r.cken, CKEN},   {r.uhccoms, UHCCOMS},    {r.asic3, asic3Phys}};
    for (const auto& m : maps) {
        if (m.mapped == 0) {
            refusal = {BootRefusal::Unmappable, m.phys};
            return std::nullopt;
        }
    }
    return r;
}

// The steps that cannot be undone: Windows CE stops with the interrupts,
// the devices that could disturb memory are stopped (the machine's row says
// which), the preloader's megabyte is mapped onto itself and linux_start
// enters it.
[[noreturn]] void handOver(const BootPlan& plan, uint32_t machineType, const BootQuirks& quirks,
                           const HandOverRegisters& r, const PageMap& map) {
    const BootLayout& l = plan.layout;
    cli();
    dev::write32(r.icmr, 0);
    dev::write32(r.icmr2, 0);
    dev::write32(r.cken, dev::read32(r.cken) & ~CKEN_BOOT_OFF);
    if (quirks.stopsDevices) {
        stopDmaController(r.dma);
        stopUsbDevice(r.udc);
        dev::write32(r.uhccoms, pxa::uhc::COMS_HCR);
        dev::write32(r.cken, dev::read32(r.cken) | pxa::clk::CKEN_STUART);
    }
    map.pages(plan.bundlePhys, l.pageCount, kMapStopped);

    // Everything the preloader and the kernel read has been written: the
    // bundle, the tag page, the preloader block.
    cpuFlushCache();
    dev::write32(r.l1 + 4 * (plan.preloaderPhys >> 20),
                 (plan.preloaderPhys & 0xFFF00000) | kIdentitySection);
    map.pages(plan.bundlePhys, l.pageCount, kMapReady);

    if (quirks.asic3BootBit) {
        const uint32_t reg = r.asic3 + kAsic3BootRegister;
        dev::write16(reg, dev::read16(reg) & uint16_t(~quirks.asic3BootBit));
        dev::write32(r.cken, dev::read32(r.cken) & ~pxa::clk::CKEN_PWM1);
        dev::write32(r.cken, dev::read32(r.cken) & ~pxa::clk::CKEN_LCD);
    }
    linux_start(machineType, l.pageCount, plan.ramAddress, plan.preloaderPhys, l.kernelPages);
}

// Opens the kernel and the initrd and takes their sizes; false after the
// alert when the kernel does not open or a size cannot be told. A set
// initrd name that does not open means no initial RAM disk.
bool openFiles(BootHoldings& held, const std::string& kernelName, const std::string& initrdName,
               uint32_t& kernelSize, uint32_t& initrdSize) {
    char kernelPath[100];
    makeProgramPath(kernelName.c_str(), kernelPath, sizeof kernelPath);
    held.kernel = crt::fopen(kernelPath, "rb");
    if (!held.kernel || !fileLength(held.kernel, kernelSize)) {
        conAlert(u"<0>Failed to load kernel %hs", kernelPath);
        return false;
    }
    initrdSize = 0;
    if (!initrdName.empty()) {
        char initrdPath[100];
        makeProgramPath(initrdName.c_str(), initrdPath, sizeof initrdPath);
        held.initrd = crt::fopen(initrdPath, "rb");
        if (held.initrd && !fileLength(held.initrd, initrdSize)) {
            conAlert(u"<0>Failed to load initrd %hs", initrdPath);
            return false;
        }
    }
    return true;
}

// Reads the kernel and the initrd into the bundle, closing each file once
// read; false after the alert when a read fails.
bool loadBundle(BootHoldings& held, const BootLayout& l, const std::string& kernelName,
                const std::string& initrdName) {
    uint32_t done = 0;
    const uint32_t total = l.kernelSize + l.initrdSize;
    if (!readWithPacing(held.kernel, held.bundle + l.kernelInBundle(), l.kernelSize, total, done)) {
        conAlert(u"<0>Error reading kernel `%hs'", kernelName.c_str());
        return false;
    }
    held.closeKernel();
    if (l.initrdSize != 0 &&
        !readWithPacing(held.initrd, held.bundle + l.initrdInBundle(), l.initrdSize, total, done)) {
        conAlert(u"<0>Error reading initrd `%hs'", initrdName.c_str());
        return false;
    }
    held.closeInitrd();
    return true;
}

// Copies the program's preloader code to the start of its block; false when
// the code is not there or would run into the page list.
bool copyPreloaderCode(uint32_t block) {
    const uint32_t code = cpu::routine("linux_preloader");
    const uint32_t codeEnd = cpu::routine("linux_preloader_end");
    if (code == 0 || codeEnd <= code || codeEnd - code > BOOT_PAGE_LIST_OFFSET) return false;
    std::vector<uint8_t> preloaderCode(codeEnd - code);
    dev::copyFromDevice(preloaderCode.data(), code, preloaderCode.size());
    dev::copyToDevice(block, preloaderCode.data(), preloaderCode.size());
    return true;
}

// The RAM page map on the frame buffer the display driver reports (after
// the line that describes it), all of RAM drawn in its colour.
PageMap pageMap(uint32_t ramSize) {
    const BootFrameBuffer fb = queryFrameBuffer();
    const FrameBufferGeometry& g = fb.geometry;
    conPrintf(u"VRAM virtual: 0x%08x (0x%08x) phy: 0x%08x  w=%d h=%d b=%d", g.address,
              physMap(fb.phys), fb.phys, g.width, g.height, g.bpp);
    const PageMap map{g.address, uint64_t(g.width) * g.height * g.bpp / 8};
    map.pages(kMapRamBase, ramSize / kPage, kMapRam);
    return map;
}

// The plan into the two blocks: the page list behind the preloader's code
// (each page drawn and listed on the console when there is a page map), the
// tags at the start of the bundle.
void writePlan(const BootPlan& plan, const BootHoldings& held, const PageMap& map) {
    const uint32_t pages = plan.layout.pageCount;
    for (uint32_t i = 0; i < pages; i++) {
        stopIfRequested();
        const uint32_t pa = plan.pageList[i];
        if (map.fb) {
            map.pixel(pa, kMapBundle);
            conPrintf(u"ptable: page=%d of %d pfnn=%d 0x%08x", i, pages, (pa - kMapRamBase) / kPage,
                      pa);
        }
    }
    dev::copyToDevice(held.preloader + BOOT_PAGE_LIST_OFFSET, plan.pageList.data(),
                      4 * plan.pageList.size());
    if (plan.hasInitrd())
        conPrintf(u"Destination physical initrd address: %08x", plan.initrdPhys());
    writeTagList(held.bundle, plan.tags);
}

} // namespace

// --- The plan ---------------------------------------------------------------------

BootLayout bootLayout(uint32_t kernelSize, uint32_t initrdSize) {
    BootLayout l{};
    l.kernelSize = kernelSize;
    l.kernelArea = roundUpPage(kernelSize);
    l.initrdSize = initrdSize;
    l.initrdArea = roundUpPage(initrdSize);
    l.bundleSize = kPage + l.kernelArea + l.initrdArea;
    l.pageCount = l.bundleSize / kPage;
    l.kernelPages = l.kernelArea / kPage + 1;
    l.preloaderSize = roundUpPage(BOOT_PAGE_LIST_OFFSET + 4 * l.pageCount);
    return l;
}

uint32_t BootTag::sizeWords() const {
    if (code == ATAG_NONE) return 0;
    const uint64_t data = text ? (uint64_t(text->size()) + 1 + 3) / 4 : words.size();
    return uint32_t(std::min<uint64_t>(2 + data, 0xFFFFFFFF));
}

uint64_t BootTag::bytes() const {
    return code == ATAG_NONE ? kNoneBytes : 4 * uint64_t(sizeWords());
}

uint64_t TagList::bytes() const {
    uint64_t n = 0;
    for (const BootTag& t : tags)
        n += t.bytes();
    return n;
}

TagList bootTags(const std::string& cmdline, uint32_t ramSize, uint32_t ramAddress,
                 uint32_t initrdPhys, uint32_t initrdSize) {
    TagList list;
    list.tags.push_back({ATAG_CORE, {kCoreFlags, kPage, kCoreRootDevice}, std::nullopt});
    list.tags.push_back({ATAG_CMDLINE, {}, cmdline});
    list.tags.push_back({ATAG_MEM, {ramSize, ramAddress}, std::nullopt});
    if (initrdSize != 0)
        list.tags.push_back({ATAG_INITRD2, {initrdPhys, initrdSize}, std::nullopt});
    list.tags.push_back({ATAG_NONE, {}, std::nullopt});
    return list;
}

CopyHazard findCopyHazard(uint32_t ramAddress, uint32_t bundlePhys, uint32_t pageCount,
                          uint32_t kernelPages, uint32_t preloaderPhys) {
    const uint64_t bundle = bundlePhys;
    const uint64_t code = preloaderPhys;
    const uint64_t list = code + BOOT_PAGE_LIST_OFFSET;
    for (uint32_t i = 0; i < pageCount; i++) {
        const uint64_t to = copyDestination(ramAddress, i, kernelPages);
        const uint64_t from = bundle + uint64_t(i) * kPage;
        // The preloader's code runs until the jump into the kernel; page list
        // words i + 1 onwards are still to be read.
        if (overlaps(to, kPage, code, BOOT_PAGE_LIST_OFFSET) ||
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

BootPlan planBoot(const BootRequest& request) {
    BootPlan plan;
    plan.ramAddress = request.ramAddress;
    plan.layout = bootLayout(request.kernelSize, request.initrdSize);
    const BootLayout& l = plan.layout;
    plan.tags = bootTags(request.cmdline, request.ramSize, request.ramAddress, plan.initrdPhys(),
                         l.initrdSize);

    // What the preloader would get wrong.
    const uint64_t tagBytes = plan.tags.bytes();
    if (l.kernelSize == 0 && l.initrdSize == 0)
        plan.refusal = BootRefusal{BootRefusal::EmptyKernel};
    else if (l.initrdSize != 0 && l.kernelSize > BOOT_INITRD_GAP)
        plan.refusal = BootRefusal{BootRefusal::KernelOverInitrd, l.kernelSize};
    else if (tagBytes > kPage)
        plan.refusal = BootRefusal{BootRefusal::TagsTooLong,
                                   uint32_t(std::min<uint64_t>(tagBytes, 0xFFFFFFFF))};
    else if (request.ramAddress % kPage != 0)
        plan.refusal = BootRefusal{BootRefusal::RamAddressOffPage, request.ramAddress};
    return plan;
}

void BootPlan::place(uint32_t bundle, uint32_t preloader) {
    bundlePhys = bundle;
    preloaderPhys = preloader;
    pageList.resize(layout.pageCount);
    for (uint32_t i = 0; i < layout.pageCount; i++)
        pageList[i] = bundle + kPage * i;
    hazard = findCopyHazard(ramAddress, bundle, layout.pageCount, layout.kernelPages, preloader);
    if (hazard.kind == CopyHazard::BundlePage)
        refusal = BootRefusal{BootRefusal::BundlePage, hazard.address};
    else if (hazard.kind == CopyHazard::Preloader)
        refusal = BootRefusal{BootRefusal::PreloaderOverwritten, hazard.address};
}

// --- Carrying it out ------------------------------------------------------------------

void reportRefusal(const BootRefusal& r, const char* kernelName) {
    switch (r.kind) {
    case BootRefusal::EmptyKernel:
        conAlert(u"<0>Cannot boot: kernel `%hs' is empty and there is no initrd", kernelName);
        break;
    case BootRefusal::KernelOverInitrd:
        conAlert(u"<0>Cannot boot: the kernel (%d bytes) is larger than 4 MB, and the initrd "
                 u"placed 4 MB after its start would overwrite it",
                 r.value);
        break;
    case BootRefusal::TagsTooLong:
        conAlert(u"<0>Cannot boot: the boot tags need %d bytes, more than their page of 4096 "
                 u"(CMDLINE too long)",
                 r.value);
        break;
    case BootRefusal::RamAddressOffPage:
        conAlert(u"<0>Cannot boot: RAMADDR %08x is not a multiple of 4096", r.value);
        break;
    case BootRefusal::PreloaderMissing:
        conAlert(u"<0>Cannot boot: the preloader code is missing");
        break;
    case BootRefusal::BundlePage:
        conAlert(u"<0>Cannot boot: the copy into place would overwrite bundle page %08x "
                 u"before reading it",
                 r.value);
        break;
    case BootRefusal::PreloaderOverwritten:
        conAlert(u"<0>Cannot boot: the copy into place would overwrite the preloader at %08x",
                 r.value);
        break;
    case BootRefusal::Unmappable:
        conAlert(u"<0>Cannot boot: physical address %08x cannot be mapped", r.value);
        break;
    }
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

void writeTagList(uint32_t tagPage, const TagList& list) {
    uint32_t tag = tagPage;
    for (const BootTag& t : list.tags) {
        dev::write32(tag, t.sizeWords());
        dev::write32(tag + 4, t.code);
        if (t.text) {
            dev::copyToDevice(tag + 8, t.text->c_str(), t.text->size() + 1);
        } else {
            for (size_t i = 0; i < t.words.size(); i++)
                dev::write32(tag + 8 + 4 * uint32_t(i), t.words[i]);
        }
        tag += uint32_t(t.bytes());
    }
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
    const BootQuirks quirks = machineRow(machineType).boot;
    // Copies: the settings stay as they are while the command runs.
    const std::string kernelName = bootSettings.kernel.text();
    const std::string initrdName = bootSettings.initrd.text();
    BootRequest request{bootSettings.ramAddress, machineIdentity.ramSize,
                        bootSettings.cmdline.text(), 0, 0};
    BootHoldings held;
    if (!openFiles(held, kernelName, initrdName, request.kernelSize, request.initrdSize)) return;

    BootPlan plan = planBoot(request);
    const BootLayout& l = plan.layout;
    conPrintf(u"kernel size: %d (%d) initrd size: %d (%d)", l.kernelSize, l.kernelArea,
              l.initrdSize, l.initrdArea);
    conPrintf(u"total size: %d  kbsize: %d ", l.kernelSize + l.initrdSize, l.bundleSize);
    conPrintf(u"Destination physical kernel address: %08x", plan.kernelPhys());
    if (plan.refusal) return reportRefusal(*plan.refusal, kernelName.c_str());

    ForcePageout();
    ULONG bundlePhys = 0;
    held.bundle = AllocPhysMem(l.bundleRequest(), PAGE_EXECUTE_READWRITE, 0, 0, &bundlePhys);
    if (!held.bundle) {
        conPrintf(u"FATAL: Not enough memory %d for the kernel bundle!", l.bundleRequest());
        return;
    }
    conPrintf(u"kernel bundle physical/virtual address: %08x / %08x", bundlePhys, held.bundle);
    if (!loadBundle(held, l, kernelName, initrdName)) return;

    ForcePageout();
    ULONG preloaderPhys = 0;
    held.preloader =
        AllocPhysMem(l.preloaderRequest(), PAGE_EXECUTE_READWRITE, 0, 0, &preloaderPhys);
    if (!held.preloader) {
        conPrintf(u"FATAL: Not enough memory %d for preloader!", l.preloaderRequest());
        return;
    }
    conPrintf(u"Preloader physical/virtual address: %08x / %08x", preloaderPhys, held.preloader);
    if (!copyPreloaderCode(held.preloader))
        return reportRefusal({BootRefusal::PreloaderMissing}, kernelName.c_str());
    plan.place(bundlePhys, preloaderPhys);
    if (plan.refusal) return reportRefusal(*plan.refusal, kernelName.c_str());

    const PageMap map = pageMap(request.ramSize);
    writePlan(plan, held, map);

    conPrintf(u"Goodbye wince ...");
    sleepOrStop(3000);

    BootRefusal unmapped{BootRefusal::Unmappable};
    const std::optional<HandOverRegisters> regs = mapHandOverRegisters(quirks, unmapped);
    if (!regs) return reportRefusal(unmapped, kernelName.c_str());

    logAppend(u"RAM: 0x%08x@", request.ramSize);
    SetThreadPriority(GetCurrentThread(), kCurrentThreadPriority);
    const DWORD permissions = SetProcPermissions(0xFFFFFFFF);
    const BOOL mode = SetKMode(TRUE);
    // The last moment a stop from the console is taken, and the last lines
    // a console whose client has gone can end the command at: the thread
    // goes back to the mode and permissions it had, as after a refusal.
    try {
        conPrintf(u"last message: mmu= 0x%08x icmr= 0x%08x dma= 0x%08x udc= 0x%08x", regs->l1,
                  regs->icmr, regs->dma, regs->udc);
        conPrintf(u"disabling interrupts ...");
        sleepOrStop(3000);
    } catch (...) {
        SetKMode(mode);
        SetProcPermissions(permissions);
        throw;
    }

    // From here on nothing returns.
    held.handOver();
    handOver(plan, machineType, quirks, *regs, map);
}
