// Address translation by walking the processor's translation tables.
#pragma once

#include <cstdint>

// Physical address of a virtual address; 0xFFFFFFFF when unmapped.
uint32_t virtToPhys(uint32_t va);
// A kernel address reaching the same memory through a cacheable, bufferable
// section; 0 when there is none.
uint32_t kernelCachedAlias(uint32_t va);

#include "output/output.h"

// The V2P and P2V variables.
uint32_t varV2p(bool write, const uint32_t* args, uint32_t value);
uint32_t varP2v(bool write, const uint32_t* args, uint32_t value);

// The MMU dumper: every mapping of the 4 GB address space.
int32_t dumpMmu(dumpPrinter printer, void* stream, const uint32_t* args);

// Whether the translation tables map every byte of [va, va + size) (size up
// to 2^32); *unmapped gets the first address they do not map. Used to refuse
// a range before anything of it is touched.
bool rangeMapped(uint32_t va, uint64_t size, uint32_t* unmapped);
