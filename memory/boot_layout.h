// Where the Linux boot puts the kernel, its tags and the initial RAM disk,
// and how the preloader block is laid out. One header for both sides: the
// preloader (memory/lowlevel.S, through the preprocessor), which copies the
// pages into place and enters the kernel, and the boot (boot/, C++), which
// plans the copy and checks it.
//
// Relative to the physical RAM address R (a multiple of the page size):
//   R + BOOT_TAGS_OFFSET     the tag list (the first page of the bundle)
//   R + BOOT_KERNEL_OFFSET   the kernel, where it is entered
//   kernel + BOOT_INITRD_GAP the initial RAM disk
// The preloader block: the preloader's code at 0, the page list (one
// physical address per page, in copy order) at BOOT_PAGE_LIST_OFFSET.
#pragma once

#ifdef __ASSEMBLER__
#define BOOT_CONST(name, value) .equ name, value
#else
#include <cstdint>
#define BOOT_CONST(name, value) constexpr uint32_t name = value;
#endif

// clang-format off
BOOT_CONST(BOOT_PAGE_SIZE,        0x1000)
BOOT_CONST(BOOT_TAGS_OFFSET,      0x100)
BOOT_CONST(BOOT_KERNEL_OFFSET,    0x8000)
BOOT_CONST(BOOT_INITRD_GAP,       0x400000)
BOOT_CONST(BOOT_PAGE_LIST_OFFSET, 0x100)
// clang-format on

#undef BOOT_CONST
