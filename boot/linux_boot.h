// The Linux boot: BOOT2 (BOOTLINUX) loads the kernel and the initial RAM disk
// into one physically contiguous block (the kernel bundle), writes the boot
// tags in front of the kernel, prepares the preloader and its page list in a
// second block, stops the devices that could disturb memory and hands the
// machine to linux_start (memory/lowlevel.S), which never returns.
//
// The boot is planned before it is made: the plan (BootPlan) is worked out
// from the file sizes, the settings and the two blocks' physical addresses
// alone, and holds everything the preloader's copy relies on (the layout,
// the tag list, the page list) and every reason to refuse. bootLinux then
// carries it out, and only its last steps cannot be undone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "memory/boot_layout.h"

// --- The plan ---------------------------------------------------------------------

// Sizes of one boot, all in bytes unless said otherwise.
struct BootLayout {
    uint32_t kernelSize;    // K
    uint32_t kernelArea;    // Kr: K rounded up to a page
    uint32_t initrdSize;    // I
    uint32_t initrdArea;    // Ir: I rounded up to a page
    uint32_t bundleSize;    // B = one page (tags) + Kr + Ir
    uint32_t pageCount;     // N = B / page: entries of the page list
    uint32_t kernelPages;   // pages for tags + kernel: Kr / page + 1
    uint32_t preloaderSize; // P: the page list's offset + 4 N, rounded up to a page

    // Where the kernel and the initrd are read to in the bundle, behind the
    // tag page.
    uint32_t kernelInBundle() const { return BOOT_PAGE_SIZE; }
    uint32_t initrdInBundle() const { return BOOT_PAGE_SIZE + kernelArea; }
    // What is asked of AllocPhysMem for each block: a page more than it
    // needs, less one byte.
    uint32_t bundleRequest() const { return bundleSize + BOOT_PAGE_SIZE - 1; }
    uint32_t preloaderRequest() const { return preloaderSize + BOOT_PAGE_SIZE - 1; }
};
BootLayout bootLayout(uint32_t kernelSize, uint32_t initrdSize);

// Where the initrd goes, relative to the physical RAM address; a kernel
// longer than the gap would be overwritten by it.
constexpr uint32_t kInitrdOffset = BOOT_KERNEL_OFFSET + BOOT_INITRD_GAP;

// ARM Linux boot tags.
constexpr uint32_t ATAG_NONE = 0x00000000;
constexpr uint32_t ATAG_CORE = 0x54410001;
constexpr uint32_t ATAG_MEM = 0x54410002;
constexpr uint32_t ATAG_CMDLINE = 0x54410009;
constexpr uint32_t ATAG_INITRD2 = 0x54420005;

// One boot tag: its size in words (the two header words included), its
// code, then the data: 32-bit words, or a text with its terminating zero
// (padded to a word, the padding left as it is).
struct BootTag {
    uint32_t code;
    std::vector<uint32_t> words;
    std::optional<std::string> text;

    // The size field: 2 + the data's words; 0 for ATAG_NONE, which ends the
    // list.
    uint32_t sizeWords() const;
    // The room it takes: 4 bytes a word, the two header words of ATAG_NONE.
    uint64_t bytes() const;
};

// ATAG_CORE (flags 0, page size, root device 0), ATAG_CMDLINE, ATAG_MEM
// (size, start), ATAG_INITRD2 (start, exact size) when there is an initrd,
// ATAG_NONE.
struct TagList {
    std::vector<BootTag> tags;
    uint64_t bytes() const;
};
TagList bootTags(const std::string& cmdline, uint32_t ramSize, uint32_t ramAddress,
                 uint32_t initrdPhys, uint32_t initrdSize);

// Whether the preloader's page-by-page copy would overwrite something it
// still needs: a bundle page it has not read yet, or its own code and the
// part of the page list it has not read yet. The bundle is bundlePhys with
// pageCount pages; page 0 goes to R + BOOT_TAGS_OFFSET, pages 1 ..
// kernelPages - 1 to R + BOOT_KERNEL_OFFSET upwards, the rest to R +
// kInitrdOffset upwards.
struct CopyHazard {
    enum Kind { None, BundlePage, Preloader } kind;
    uint32_t address; // the bundle page, or the preloader block
};
CopyHazard findCopyHazard(uint32_t ramAddress, uint32_t bundlePhys, uint32_t pageCount,
                          uint32_t kernelPages, uint32_t preloaderPhys);

// Why a boot is refused while nothing has been done that cannot be undone.
struct BootRefusal {
    enum Kind {
        EmptyKernel,          // no kernel bytes and no initrd
        KernelOverInitrd,     // value: the kernel's size
        TagsTooLong,          // value: the bytes the tags need
        RamAddressOffPage,    // value: RAMADDR
        PreloaderMissing,     // the program's preloader code is not there
        BundlePage,           // value: the bundle page overwritten before it is read
        PreloaderOverwritten, // value: the preloader block
        Unmappable,           // value: a physical address the hand-over must write
    } kind;
    uint32_t value = 0;
    bool operator==(const BootRefusal&) const = default;
};

// What the plan is made from: the settings and the sizes of the files.
struct BootRequest {
    uint32_t ramAddress; // RAMADDR
    uint32_t ramSize;    // RAMSIZE
    std::string cmdline; // CMDLINE
    uint32_t kernelSize;
    uint32_t initrdSize; // 0: no initrd
};

struct BootPlan {
    uint32_t ramAddress = 0;
    BootLayout layout{};
    TagList tags;
    // What the layout alone rules out, found before any block is taken.
    std::optional<BootRefusal> refusal;

    // Filled by place(): the two blocks, the page list (the bundle's pages
    // in copy order), and what the copy would overwrite.
    uint32_t bundlePhys = 0;
    uint32_t preloaderPhys = 0;
    std::vector<uint32_t> pageList;
    CopyHazard hazard{CopyHazard::None, 0};

    uint32_t kernelPhys() const { return ramAddress + BOOT_KERNEL_OFFSET; }
    uint32_t initrdPhys() const { return ramAddress + kInitrdOffset; }
    bool hasInitrd() const { return layout.initrdSize != 0; }

    // The page list and the copy hazard for the two blocks; a hazard becomes
    // the refusal.
    void place(uint32_t bundle, uint32_t preloader);
};
BootPlan planBoot(const BootRequest& request);

// --- Carrying it out ------------------------------------------------------------------

// BOOT2 and BOOTLINUX.
void bootLinux();

// The console line of a refusal, as an error alert (the kernel's name for
// EmptyKernel).
void reportRefusal(const BootRefusal& refusal, const char* kernelName);

// Reads count bytes of file into device memory at destination, in chunks of
// at most 16384 bytes, pausing BOOTSPD milliseconds at each tenth of total
// (the whole load) that done (the bytes of the load read so far) passes.
bool readWithPacing(FILE* file, uint32_t destination, uint32_t count, uint32_t total,
                    uint32_t& done);

// Writes the tag list from the start of the tag page (a device address).
void writeTagList(uint32_t tagPage, const TagList& tags);

// Device shutdown through the mapped register blocks (device addresses).
void stopDmaController(uint32_t dma);
void stopUsbDevice(uint32_t udc);

// Draws the pixel of the RAM page at physical address pa in the page map on
// the frame buffer at fb (bytes long); nothing outside the frame buffer.
void ramPageMapPixel(uint32_t fb, uint64_t bytes, uint32_t pa, uint16_t colour);
