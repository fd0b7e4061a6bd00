@ lowlevel.S - processor routines of the program (ARMv5TE, ARM state, XScale).
@
@ Plain functions with the ARM calling convention: arguments in r0..r3,
@ result in r0, return through lr with "mov pc, lr" (the routines are
@ entered from ARM code only).
@
@ Reading or writing coprocessor 15 and the mask bits of the CPSR needs a
@ privileged mode: the callers switch the thread into kernel mode first.

#include "memory/boot_layout.h"
#include "platform/regs/psr.h"
#include "platform/regs/xscale.h"

        .text
        .arm

@ ---------------------------------------------------------------------------
@ Coprocessor 15 reads
@ ---------------------------------------------------------------------------

@ uint32_t cp15_0(void): main ID register (implementer, architecture,
@ core generation, core revision, product number, product revision).
        .global cp15_0
cp15_0:
        mrc     p15, 0, r0, c0, c0, 0
        mov     pc, lr

@ uint32_t cp15_2(void): translation table base (bits 31..14: physical
@ address of the 16 KB level-1 descriptor table).
        .global cp15_2
cp15_2:
        mrc     p15, 0, r0, c2, c0, 0
        mov     pc, lr

@ uint32_t cp15_13(void): process ID register of the fast context switch
@ extension (bits 31..25: the slot that addresses below 32 MB relocate to).
        .global cp15_13
cp15_13:
        mrc     p15, 0, r0, c13, c0, 0
        mov     pc, lr

@ ---------------------------------------------------------------------------
@ Coprocessor 14 reads
@ ---------------------------------------------------------------------------

@ uint32_t cp14_6(void): core clock configuration (CLKCFG on the PXA27x:
@ bit 1 turbo, bit 3 fast bus; CCLKCFG on the PXA26x: bit 0 turbo).
        .global cp14_6
cp14_6:
        mrc     p14, 0, r0, c6, c0, 0
        mov     pc, lr

@ ---------------------------------------------------------------------------
@ Program status register and interrupt masking
@ ---------------------------------------------------------------------------

@ void cli(void): mask IRQ (bit 7) and FIQ (bit 6). Unconditional: the
@ previous state is not kept.
        .global cli
cli:
        mrs     r0, cpsr
        orr     r0, r0, #(PSR_I | PSR_F)
        msr     cpsr_c, r0
        mov     pc, lr

@ void sti(void): unmask IRQ and FIQ.
        .global sti
sti:
        mrs     r0, cpsr
        bic     r0, r0, #(PSR_I | PSR_F)
        msr     cpsr_c, r0
        mov     pc, lr

@ uint32_t cpuGetPSR(void): the current program status register.
        .global cpuGetPSR
cpuGetPSR:
        mrs     r0, cpsr
        mov     pc, lr

@ ---------------------------------------------------------------------------
@ Cache and TLB flush
@ ---------------------------------------------------------------------------

@ void cpuFlushCache(void): write back and invalidate the data cache by
@ allocating 1024 lines of 32 bytes of scratch memory (the XScale line
@ allocate operation evicts whatever the line held, writing dirty data
@ back), then drain the write buffer, invalidate both TLBs, invalidate both
@ caches and the branch target buffer, and wait until the coprocessor
@ changes have taken effect.
        .global cpuFlushCache
cpuFlushCache:
        adrl    r0, junkdata
        mov     r1, #1024
1:      mcr     p15, 0, r0, c7, c2, 5   @ allocate line in the data cache
        add     r0, r0, #32
        subs    r1, r1, #1
        bne     1b
        mcr     p15, 0, r0, c7, c10, 4  @ drain write buffer
        mcr     p15, 0, r0, c8, c7, 0   @ invalidate I and D TLBs
        mcr     p15, 0, r0, c7, c7, 0   @ invalidate I and D caches and the BTB
        @ CPWAIT: a coprocessor read, a use of its result and a branch to
        @ the next instruction make sure the operations are complete.
        mrc     p15, 0, r0, c2, c0, 0
        mov     r0, r0
        sub     pc, pc, #4
        mov     pc, lr

@ ---------------------------------------------------------------------------
@ Performance monitor and debug unit (interrupt and memory-access tracing)
@ ---------------------------------------------------------------------------

@ void pmuStart(void): count every event (EVTSEL = 0xFFFFFFFF), no
@ performance monitor interrupts (INTEN = 0), then PMNC = 0xF: enable,
@ reset the event counters and the clock counter, clock counter once every
@ 64 processor cycles.
        .global pmuStart
pmuStart:
        mvn     r0, #0
        mcr     p14, 0, r0, c8, c1, 0   @ EVTSEL
        mov     r0, #0
        mcr     p14, 0, r0, c4, c1, 0   @ INTEN
        mov     r0, #(CP14_PMNC_E | CP14_PMNC_P | CP14_PMNC_C | CP14_PMNC_D)
        mcr     p14, 0, r0, c0, c1, 0   @ PMNC
        mov     pc, lr

@ void pmuStop(void): PMNC = 0, every counter stopped.
        .global pmuStop
pmuStop:
        mov     r0, #0
        mcr     p14, 0, r0, c0, c1, 0
        mov     pc, lr

@ void setDataBreakpoints(dbr0, dbr1, dbcon): the comparators are disabled
@ while their addresses change, then DBCON is written and DCSR set to
@ global enable in monitor mode (debug events become aborts).
        .global setDataBreakpoints
setDataBreakpoints:
        mov     r3, #0
        mcr     p15, 0, r3, c14, c4, 0  @ DBCON = 0
        mcr     p15, 0, r0, c14, c0, 0  @ DBR0
        mcr     p15, 0, r1, c14, c3, 0  @ DBR1
        mcr     p15, 0, r2, c14, c4, 0  @ DBCON
        mov     r3, #CP14_DCSR_GE
        mcr     p14, 0, r3, c10, c0, 0  @ DCSR: GE, monitor mode
        mov     pc, lr

@ void clearDataBreakpoints(void): DBCON = 0 and DCSR = 0 (no debug events).
        .global clearDataBreakpoints
clearDataBreakpoints:
        mov     r0, #0
        mcr     p15, 0, r0, c14, c4, 0
        mcr     p14, 0, r0, c10, c0, 0
        mov     pc, lr

@ void setInsnBreakpoint0(value) / setInsnBreakpoint1(value): IBCR0 / IBCR1;
@ bit 0 enables the breakpoint at the address in bits 31..1.
        .global setInsnBreakpoint0
setInsnBreakpoint0:
        mcr     p15, 0, r0, c14, c8, 0
        mov     pc, lr

        .global setInsnBreakpoint1
setInsnBreakpoint1:
        mcr     p15, 0, r0, c14, c9, 0
        mov     pc, lr

@ ---------------------------------------------------------------------------
@ Coprocessor write table
@ ---------------------------------------------------------------------------

@ 256 entries of two instructions, coprocessor-major: entry cp * 16 + reg
@ moves r2 (the third argument) to coprocessor cp, register reg (opcode 0,
@ CRm 0, opcode2 0) and returns. The moves are written as words so that
@ every coprocessor number assembles, whether or not the assembler knows
@ the coprocessor:
@   mcr p<cp>, 0, r2, c<reg>, c0, 0  =  0xEE002010 | reg << 16 | cp << 8
        .align  3
        .global cpWriteTable
cpWriteTable:
        .irp    cp, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        .irp    reg, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        .word   0xEE002010 | (\reg << 16) | (\cp << 8)
        mov     pc, lr
        .endr
        .endr

@ ---------------------------------------------------------------------------
@ Linux hand-off
@ ---------------------------------------------------------------------------

@ CPWAIT: a coprocessor 15 read, a use of its result and a branch to the
@ next instruction; follows every CP15 write whose effect later
@ instructions depend on.
        .macro  cpwait
        mrc     p15, 0, r0, c2, c0, 0
        mov     r0, r0
        sub     pc, pc, #4
        .endm

@ void linux_start(machine type, pages, RAM physical address, preloader
@ physical address, pages for tags + kernel (on the stack)): leaves the
@ program for the preloader. Interrupts are masked and the data cache has
@ been written back by the caller; the level-1 table holds a section that
@ maps the preloader's megabyte onto itself, which the TLB invalidation
@ below brings into effect. The caches are invalidated without a write
@ back. Never returns.
        .global linux_start
linux_start:
        mov     r9, r0                  @ machine type, for the kernel's r1
        ldr     r4, [sp]                @ pages for tags + kernel
        mov     r0, #0
        mcr     p15, 0, r0, c7, c10, 4  @ drain write buffer
        mcr     p15, 0, r0, c8, c7, 0   @ invalidate I and D TLBs
        mcr     p15, 0, r0, c7, c7, 0   @ invalidate I and D caches and the BTB
        cpwait
        mov     pc, r3                  @ into the preloader, identity-mapped

@ The preloader: 36 instructions, position-independent (no literal pool, no
@ absolute address), copied to the start of a physically contiguous block
@ whose page list follows at BOOT_PAGE_LIST_OFFSET (memory/boot_layout.h
@ has the layout of the block and of the destination). Entered at its
@ identity-mapped address with r9 = machine type, r1 = pages in the list,
@ r2 = physical RAM address R (a multiple of the page size), r4 = pages for
@ tags + kernel. It switches the MMU and the caches off, copies the first
@ page to R + BOOT_TAGS_OFFSET, the next r4 - 1 pages to R +
@ BOOT_KERNEL_OFFSET upwards and the rest to BOOT_INITRD_GAP after the
@ kernel's start upwards, and enters the kernel at R + BOOT_KERNEL_OFFSET
@ with r0 = 0, r1 = machine type, r2 = R + BOOT_TAGS_OFFSET (the tag list).
@ Uses r0, r2, r3, r5, r7, r8, r10; r6, r11 and r12 are left alone.
@
@ The copy tells the tag page from the others by one bit of the destination
@ pointer: BOOT_TAGS_OFFSET is a single bit below the page size, set right
@ after the tag page (R + BOOT_TAGS_OFFSET + one page) and clear after every
@ kernel and initrd page, whose places are whole pages from R.
        .if (BOOT_TAGS_OFFSET & (BOOT_TAGS_OFFSET - 1)) || BOOT_TAGS_OFFSET >= BOOT_PAGE_SIZE
        .error "the tag list offset must be a single bit below the page size"
        .endif
        .if (BOOT_KERNEL_OFFSET | BOOT_INITRD_GAP) & (BOOT_PAGE_SIZE - 1)
        .error "the kernel and the initrd must lie on whole pages"
        .endif
        .global linux_preloader
linux_preloader:
        add     r3, pc, #(BOOT_PAGE_LIST_OFFSET - 8) @ r3 = own start + the page
                                        @ list's offset (pc reads 8 ahead)
        add     r2, r2, #BOOT_TAGS_OFFSET @ tag list destination
        mov     r10, r2
        mov     r0, #0
        mcr     p15, 0, r0, c7, c10, 4  @ drain write buffer
        mcr     p15, 0, r0, c7, c7, 0   @ invalidate I and D caches and the BTB
        mrc     p15, 0, r0, c1, c0, 0   @ control register
        bic     r0, r0, #(CP15_CONTROL_M | CP15_CONTROL_C) @ M and C off
        bic     r0, r0, #CP15_CONTROL_I @ I off
        mcr     p15, 0, r0, c1, c0, 0   @ MMU off: the identity mapping keeps
        cpwait                          @ execution at the same address
        mov     r0, #0
        mcr     p15, 0, r0, c13, c0, 0  @ process ID 0
        mcr     p15, 0, r0, c8, c7, 0   @ invalidate I and D TLBs
        cpwait
1:      ldr     r7, [r3], #4            @ next page of the list
        add     r8, r7, #BOOT_PAGE_SIZE
2:      ldr     r0, [r7], #4            @ copy its bytes
        str     r0, [r2], #4
        cmp     r7, r8
        bne     2b
        tst     r2, #BOOT_TAGS_OFFSET   @ set only right after the tag page:
        addne   r2, r2, #(BOOT_KERNEL_OFFSET - BOOT_TAGS_OFFSET - BOOT_PAGE_SIZE)
        movne   r5, r2                  @ the kernel goes to R + BOOT_KERNEL_OFFSET
        subs    r4, r4, #1              @ after the last kernel page the
        addeq   r2, r5, #BOOT_INITRD_GAP @ initrd goes after the gap
        subs    r1, r1, #1
        bne     1b
        mov     r0, #0                  @ the boot protocol: r0 = 0,
        mov     r1, r9                  @ r1 = machine type,
        mov     r2, r10                 @ r2 = tag list,
        add     pc, r10, #(BOOT_KERNEL_OFFSET - BOOT_TAGS_OFFSET) @ pc = the kernel
        .global linux_preloader_end
linux_preloader_end:
        .if linux_preloader_end - linux_preloader > BOOT_PAGE_LIST_OFFSET
        .error "the preloader runs into its page list"
        .endif

@ ---------------------------------------------------------------------------
@ Scratch memory
@ ---------------------------------------------------------------------------

@ 64 KB of zeros for cpuFlushCache (the data cache is 32 KB).
        .align  5
        .global junkdata
junkdata:
        .space  0x10000
