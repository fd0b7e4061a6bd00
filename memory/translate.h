// Address translation by walking the processor's translation tables.
#pragma once

#include <cstdint>

// Physical address of a virtual address; 0xFFFFFFFF when unmapped.
uint32_t virtToPhys(uint32_t va);
// A kernel address reaching the same memory through a cacheable, bufferable
// section; 0 when there is none.
uint32_t kernelCachedAlias(uint32_t va);
