// The memory that the interrupt tracer's exception handlers share with the
// command thread, and the layout of the handler block. One header for both
// sides: the handlers (trace/handlers.S, through the preprocessor) and the
// program (C++).
//
// Data block, allocated in physical memory: three 4 KB stacks, then the trace
// area A. The IRQ stack grows down from A, the data-abort stack from
// A - 0x1000, the prefetch-abort stack from A - 0x2000.
//
// Trace area (32-bit words):
//   lost, unmatched, head, tail           counters of the ring
//   entries[8192]                         5 words each: time, pc, code, v1, v2
//   interrupt controller, GPIO registers  addresses the handlers read through
//   ignored sources[5]                    bit n of word k: source 32k + n
//   GPIO demultiplexing                   non-zero: split source 10 into edges
//   ignored pcs[64]                       word 0: 1 + count, then the pcs
//   breakpoint 0[4], breakpoint 1[4]      address, re-enable address, 2 regs
//   IRQ, abort, prefetch counts
//
// Handler block: seven slots, the three stubs (which reach the slots
// relative to the program counter), then the handler routines.
#pragma once

#ifdef __ASSEMBLER__
#define TRACE_CONST(name, value) .equ name, value
#else
#include <cstdint>
#define TRACE_CONST(name, value) constexpr uint32_t name = value;
#endif

// clang-format off
TRACE_CONST(TA_LOST,           0x00)
TRACE_CONST(TA_UNMATCHED,      0x04)
TRACE_CONST(TA_HEAD,           0x08)
TRACE_CONST(TA_TAIL,           0x0C)
TRACE_CONST(TA_ENTRIES,        0x10)
TRACE_CONST(TRACE_ENTRY_SIZE,  20)
TRACE_CONST(TRACE_RING_SIZE,   8192)
// The fields behind the ring are addressed from this base (an offset the
// processor can add in one instruction), plus a small offset each.
TRACE_CONST(TA_AFTER_RING,     0x28000)
TRACE_CONST(TB_ICU,            0x10)
TRACE_CONST(TB_GPIO,           0x14)
TRACE_CONST(TB_IGNORED,        0x18)
TRACE_CONST(TB_DEMUX,          0x2C)
TRACE_CONST(TB_IGNORED_PCS,    0x30)
TRACE_CONST(TB_BREAKPOINT0,    0x130)
TRACE_CONST(TB_BREAKPOINT1,    0x140)
TRACE_CONST(TB_IRQS,           0x150)
TRACE_CONST(TB_ABORTS,         0x154)
TRACE_CONST(TB_PREFETCHES,     0x158)
TRACE_CONST(TRACE_AREA_SIZE,   0x2815C)

// Words of the two lists copied into the trace area.
TRACE_CONST(TRACE_IGNORED_SOURCE_WORDS, 5)
TRACE_CONST(TRACE_IGNORED_PC_WORDS,     64)

// A breakpoint block: address, re-enable address, two register numbers.
TRACE_CONST(BP_ADDRESS,        0x0)
TRACE_CONST(BP_REENABLE,       0x4)
TRACE_CONST(BP_REG1,           0x8)
TRACE_CONST(BP_REG2,           0xC)

// Data block: the trace area behind the three stacks.
TRACE_CONST(TRACE_STACKS_SIZE, 0x3000)
TRACE_CONST(TRACE_ABORT_STACK, 0x1000) // below the area
TRACE_CONST(TRACE_PREFETCH_STACK, 0x2000)

// Handler block: seven slots in front of the stubs.
TRACE_CONST(SLOT_AREA,         0x00)
TRACE_CONST(SLOT_IRQ_HANDLER,  0x04)
TRACE_CONST(SLOT_ABORT_HANDLER, 0x08)
TRACE_CONST(SLOT_PREFETCH_HANDLER, 0x0C)
TRACE_CONST(SLOT_PREV_IRQ,     0x10)
TRACE_CONST(SLOT_PREV_ABORT,   0x14)
TRACE_CONST(SLOT_PREV_PREFETCH, 0x18)
TRACE_CONST(SLOTS_SIZE,        0x1C)

// Entry codes (any other code is the instruction of a data breakpoint).
TRACE_CONST(TRACE_CODE_IRQ,    0xFFFFFFFF)
TRACE_CONST(TRACE_CODE_INSN,   0xFFFFFFFE)

// The saved exception frame: r0..r12, then the exception's link register.
TRACE_CONST(FRAME_LR,          13 * 4)
// clang-format on

#ifndef __ASSEMBLER__
static_assert(TA_ENTRIES + TRACE_RING_SIZE * TRACE_ENTRY_SIZE == TA_AFTER_RING + TB_ICU);
static_assert(TB_IGNORED + TRACE_IGNORED_SOURCE_WORDS * 4 == TB_DEMUX);
static_assert(TB_IGNORED_PCS + TRACE_IGNORED_PC_WORDS * 4 == TB_BREAKPOINT0);
static_assert(TB_BREAKPOINT1 + 16 == TB_IRQS);
static_assert(TA_AFTER_RING + TB_PREFETCHES + 4 == TRACE_AREA_SIZE);
#endif
