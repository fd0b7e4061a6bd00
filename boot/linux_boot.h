// The Linux boot: BOOT2 (BOOTLINUX) loads the kernel and the initial RAM disk
// into one physically contiguous block (the kernel bundle), writes the boot
// tags in front of the kernel, prepares the preloader and its page list in a
// second block, stops the devices that could disturb memory and hands the
// machine to linux_start (memory/lowlevel.S), which never returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Sizes of one boot, all in bytes unless said otherwise.
struct BootLayout {
    uint32_t kernelSize;    // K
    uint32_t kernelArea;    // Kr: K rounded up to 4096
    uint32_t initrdSize;    // I
    uint32_t initrdArea;    // Ir: I rounded up to 4096
    uint32_t bundleSize;    // B = 4096 (tag page) + Kr + Ir
    uint32_t pageCount;     // N = B / 4096: entries of the page list
    uint32_t kernelPages;   // pages for tags + kernel: Kr / 4096 + 1
    uint32_t preloaderSize; // P: 0x100 + 4 N rounded up to 4096
};
BootLayout bootLayout(uint32_t kernelSize, uint32_t initrdSize);

// Where the preloader puts things, relative to the physical RAM address R.
constexpr uint32_t kTagListOffset = 0x100;
constexpr uint32_t kKernelOffset = 0x8000;
constexpr uint32_t kInitrdOffset = 0x408000; // kernel start + 4 MB
constexpr uint32_t kKernelLimitWithInitrd = kInitrdOffset - kKernelOffset;
constexpr uint32_t kTagPageSize = 4096;
// The preloader block: code at 0, the page list at 0x100.
constexpr uint32_t kPageListOffset = 0x100;

// Bytes of the tag list for a command line of the given length.
uint32_t tagListBytes(size_t cmdlineLength, bool withInitrd);

// Whether the preloader's page-by-page copy would overwrite something it
// still needs: a bundle page it has not read yet, or its own code and the
// part of the page list it has not read yet. The bundle is bundlePhys with
// pageCount pages; page 0 goes to R + 0x100, pages 1 .. kernelPages - 1 to
// R + 0x8000 upwards, the rest to R + 0x408000 upwards.
struct CopyHazard {
    enum Kind { None, BundlePage, Preloader } kind;
    uint32_t address; // the bundle page, or the preloader block
};
CopyHazard findCopyHazard(uint32_t ramAddress, uint32_t bundlePhys, uint32_t pageCount,
                          uint32_t kernelPages, uint32_t preloaderPhys);

// BOOT2 and BOOTLINUX.
void bootLinux();

// Reads count bytes of file into device memory at destination, in chunks of
// at most 16384 bytes, pausing BOOTSPD milliseconds at each tenth of total
// (the whole load) that done (the bytes of the load read so far) passes.
bool readWithPacing(FILE* file, uint32_t destination, uint32_t count, uint32_t total,
                    uint32_t& done);

// The tag list (ATAG_CORE, ATAG_CMDLINE, ATAG_MEM, ATAG_INITRD2 when
// initrdSize is not 0, ATAG_NONE) from the start of the tag page (a device
// address).
void writeTagList(uint32_t tagPage, uint32_t initrdPhys, uint32_t initrdSize);

// Device shutdown through the mapped register blocks (device addresses).
void stopDmaController(uint32_t dma);
void stopUsbDevice(uint32_t udc);

// Draws the pixel of the RAM page at physical address pa in the page map on
// the frame buffer at fb (bytes long); nothing outside the frame buffer.
void ramPageMapPixel(uint32_t fb, uint64_t bytes, uint32_t pa, uint16_t colour);
