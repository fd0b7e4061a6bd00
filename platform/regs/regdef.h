// The form of the register map (platform/regs/): every register, block base
// and bit is declared once, by one of the macros below, and the same line
// reads as C++ in the program and the simulated handheld and as assembler
// in the ARM code (the .S files, assembled with the C preprocessor).
//
// The views of one declaration:
//   C++        pxa::NAME           the register's physical address
//              pxa::block::NAME    its offset in the block's window (for the
//                                  models of the simulated handheld and for
//                                  code that holds the block mapped)
//              pxa::NAME(n),       an indexed register (a channel's, a
//              pxa::block::NAME(n) bank's, a request's): address and offset
//   assembler  NAME                the physical address (an absolute symbol;
//                                  the handlers write NAME - BLOCK_BASE for
//                                  the offset), PREFIX_NAME for a constant
//                                  or a bit of a block
// An indexed register is no function in the assembler: there the first of
// each run has the manual's name (DDADR0; IPR0 and IPR32), and NAME_STRIDE
// is the step.
//
// A third view (REGS_CHECK) lists the declarations as records, for the
// check that no register is declared twice (tests/structure/register_map.py).
#pragma once

// clang-format off
#if defined(REGS_CHECK)

// One record per declaration, ended by ';': %kind, the name, the value's
// expression (an alias: the other name); an indexed register by the first
// of each run, as in the assembler.
#define REGS_BIT(n) (1 << (n))
#define REGS_CONST(ns, prefix, name, value) %const prefix##_##name (value) ;
#define REGS_BLOCK(name, address) %block name (address) ;
#define REGS_REG(blk, base, name, offset) %reg name (base + (offset)) ;
#define REGS_ALIAS(blk, name, other) %alias name other ;
#define REGS_ARRAY(blk, base, name, first, stride) %array name##0 (base + (first)) ;
#define REGS_ARRAY_FROM(blk, base, name, from, first, stride) %array name##from (base + (first)) ;
#define REGS_ARRAY2(blk, base, name, first, stride, split, second) \
    %array name##0 (base + (first)) ; %array name##split (base + (second)) ;
#define REGS_LAYOUT(ns, prefix, name, offset) %layout prefix##_##name (offset) ;
#define REGS_LAYOUT_ALIAS(ns, prefix, name, other) %alias prefix##_##name prefix##_##other ;
#define REGS_AT(name, base, ns, prefix, reg) %reg name (base + prefix##_##reg) ;
#define REGS_AT_ALIAS(name, other) %alias name other ;

#elif defined(__ASSEMBLER__)

// .equiv: a second definition of a symbol fails the assembly. An indexed
// register gives the address of the first of each run by the manual's name
// (DDADR0; IPR0 and IPR32) and its step (DDADR_STRIDE).
#define REGS_BIT(n) (1 << (n))
#define REGS_CONST(ns, prefix, name, value) .equiv prefix##_##name, value ;
#define REGS_BLOCK(name, address) .equiv name, address ;
#define REGS_REG(blk, base, name, offset) .equiv name, base + (offset) ;
#define REGS_ALIAS(blk, name, other) .equiv name, other ;
#define REGS_ARRAY(blk, base, name, first, stride) \
    .equiv name##0, base + (first) ; .equiv name##_STRIDE, stride ;
#define REGS_ARRAY_FROM(blk, base, name, from, first, stride) \
    .equiv name##from, base + (first) ; .equiv name##_STRIDE, stride ;
#define REGS_ARRAY2(blk, base, name, first, stride, split, second) \
    .equiv name##0, base + (first) ; .equiv name##split, base + (second) ; \
    .equiv name##_STRIDE, stride ;
#define REGS_LAYOUT(ns, prefix, name, offset) .equiv prefix##_##name, offset ;
#define REGS_LAYOUT_ALIAS(ns, prefix, name, other) .equiv prefix##_##name, prefix##_##other ;
#define REGS_AT(name, base, ns, prefix, reg) .equiv name, base + prefix##_##reg ;
#define REGS_AT_ALIAS(name, other) .equiv name, other ;
// clang-format on

#else

#include <cstdint>

#define REGS_BIT(n) (uint32_t(1) << (n))

// A constant or a bit of a block: ns::name (prefix_name for the assembler).
#define REGS_CONST(ns, prefix, name, value)                                                        \
    namespace ns {                                                                                 \
    constexpr uint32_t name = value;                                                               \
    }

// The base of an on-chip block: pxa::name.
#define REGS_BLOCK(name, address)                                                                  \
    namespace pxa {                                                                                \
    constexpr uint32_t name = address;                                                             \
    }

// A register of block blk at base: pxa::blk::name (offset), pxa::name (address).
#define REGS_REG(blk, base, name, offset)                                                          \
    namespace pxa {                                                                                \
    namespace blk {                                                                                \
    constexpr uint32_t name = offset;                                                              \
    }                                                                                              \
    constexpr uint32_t name = base + blk::name;                                                    \
    }

// A second name of a register of blk.
#define REGS_ALIAS(blk, name, other)                                                               \
    namespace pxa {                                                                                \
    namespace blk {                                                                                \
    constexpr uint32_t name = other;                                                               \
    }                                                                                              \
    constexpr uint32_t name = other;                                                               \
    }

// Registers n = 0, 1, ... stride bytes apart from first; blk::name_STRIDE
// is the step.
#define REGS_ARRAY(blk, base, name, first, stride)                                                 \
    REGS_ARRAY_FROM(blk, base, name, 0, first, stride)

// Registers n = from, from + 1, ... stride bytes apart from first.
#define REGS_ARRAY_FROM(blk, base, name, from, first, stride)                                      \
    namespace pxa {                                                                                \
    namespace blk {                                                                                \
    constexpr uint32_t name##_STRIDE = stride;                                                     \
    constexpr uint32_t name(unsigned n) {                                                          \
        return (first) + (stride) * (n - (from));                                                  \
    }                                                                                              \
    }                                                                                              \
    constexpr uint32_t name(unsigned n) {                                                          \
        return base + blk::name(n);                                                                \
    }                                                                                              \
    }

// Registers 0 .. split - 1 from first, split and up from second, stride
// bytes apart.
#define REGS_ARRAY2(blk, base, name, first, stride, split, second)                                 \
    namespace pxa {                                                                                \
    namespace blk {                                                                                \
    constexpr uint32_t name##_STRIDE = stride;                                                     \
    constexpr uint32_t name(unsigned n) {                                                          \
        return n < (split) ? (first) + (stride)*n : (second) + (stride) * (n - (split));           \
    }                                                                                              \
    }                                                                                              \
    constexpr uint32_t name(unsigned n) {                                                          \
        return base + blk::name(n);                                                                \
    }                                                                                              \
    }

// The layout of a block that has several instances (the UARTs, the SSP
// ports): pxa::ns::name, an offset from the instance's base.
#define REGS_LAYOUT(ns, prefix, name, offset)                                                      \
    namespace pxa::ns {                                                                            \
    constexpr uint32_t name = offset;                                                              \
    }
#define REGS_LAYOUT_ALIAS(ns, prefix, name, other)                                                 \
    namespace pxa::ns {                                                                            \
    constexpr uint32_t name = other;                                                               \
    }

// A register of one instance: pxa::name, the layout's register reg at base.
#define REGS_AT(name, base, ns, prefix, reg)                                                       \
    namespace pxa {                                                                                \
    constexpr uint32_t name = base + ns::reg;                                                      \
    }
#define REGS_AT_ALIAS(name, other)                                                                 \
    namespace pxa {                                                                                \
    constexpr uint32_t name = other;                                                               \
    }

#endif
