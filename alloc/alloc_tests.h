// The physical memory allocation tests: how much memory the kernel hands out
// to a program, and where it lies. Each grows its request one page at a time
// until the kernel refuses, printing what it got on the console.
#pragma once

// KMALLOC: contiguous physical blocks (AllocPhysMem), each given back.
void kmallocTest();
// VMALLOC: committed virtual memory locked to physical pages, given back.
void vmallocTest();
// WMALLOC: pages of the kernel's free pool (GetKPhys), given back.
void wmallocTest();
// WMALLOC2: pages of the free pool one at a time, kept: the pool stays
// exhausted until the device restarts.
void wmalloc2Test();
