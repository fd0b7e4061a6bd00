// Physical memory mapping: a device virtual address through which a physical
// address can be read and written at once, from the kernel's uncached
// sections or from a window of the program's own address space.
#pragma once

#include <cstdint>

// 0 when the physical address cannot be reached.
uint32_t physMap(uint32_t pa);
void physUnmapAll();
// 32-bit read at a physical address; 0xFFFFFFFF when it cannot be mapped.
uint32_t physReadWord(uint32_t pa);
// Index of the first section descriptor of the level-1 table at table (a
// device address) mapping megabyte mb uncached (cached = false: C = B = 0)
// or cached (C = B = 1); -1 when none.
int32_t findSectionAlias(uint32_t table, uint32_t mb, bool cached);
