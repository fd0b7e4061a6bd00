@ kernel.S - exception handlers of the simulated Windows CE kernel
@ (ARMv5TE, ARM state).
@
@ The emulator copies this module to the kernel's code page and points the
@ handler words of the high vector page (0xFFFF0400 + 4 * vector) at the
@ sim_* entry points below. The banked stack pointers of the exception modes
@ are set by the emulator. The handlers reach the chip's registers through
@ the kernel's uncached register window, whose base the emulator writes into
@ sim_regbase when it loads the module.

#include "platform/regs/pxa.h"

        .text
        .arm

@ The blocks from the base of the register space (sim_regbase), their
@ registers from the block's base.
#define OST     (OST_BASE - REGISTER_SPACE)
#define ICU     (ICU_BASE - REGISTER_SPACE)
#define GPIO    (GPIO_BASE - REGISTER_SPACE)
#define OST_REG(reg)    (reg - OST_BASE)
#define ICU_REG(reg)    (reg - ICU_BASE)
#define GPIO_REG(reg)   (reg - GPIO_BASE)

@ Interrupt sources acknowledged at their block.
#define SRC_GPIO0   (1 << IRQ_GPIO0)
#define SRC_GPIO1   (1 << IRQ_GPIO1)
#define SRC_GPIOX   (1 << IRQ_GPIO_X)
#define SRC_OST0    (1 << IRQ_OST0)

@ ---------------------------------------------------------------------------
@ Exceptions that end the running call
@ ---------------------------------------------------------------------------

@ Reset, aborts and the reserved vector: the emulator stops at
@ sim_abort_exit and ends the call it was running with an error.
        .global sim_reset
sim_reset:
        .global sim_prefetch_abort
sim_prefetch_abort:
        .global sim_data_abort
sim_data_abort:
        .global sim_reserved
sim_reserved:
        b       sim_abort_exit

        .global sim_abort_exit
sim_abort_exit:
        b       sim_abort_exit

@ ---------------------------------------------------------------------------
@ Exceptions that return
@ ---------------------------------------------------------------------------

@ Undefined instruction and software interrupt: continue behind the
@ instruction.
        .global sim_undef
sim_undef:
        movs    pc, lr

        .global sim_swi
sim_swi:
        movs    pc, lr

@ ---------------------------------------------------------------------------
@ Interrupts
@ ---------------------------------------------------------------------------

@ When the flags say NE: the sources in bits are masked in the ICU mask
@ register at offset mask (r1 holds the ICU base) and noted in the word noted.
        .macro  maskrest bits, mask, noted
        ldrne   lr, [r1, #ICU_REG(\mask)]
        bicne   lr, lr, \bits
        strne   lr, [r1, #ICU_REG(\mask)]
        ldrne   lr, \noted
        orrne   lr, lr, \bits
        strne   lr, \noted
        .endm

@ The handler acknowledges what it can at the source and masks the rest in
@ the interrupt controller, as the kernel does for a source whose driver
@ thread has yet to run, so that no source can hold the core in its handler:
@ - OS timer match 0 (source 26), the system tick: clear OSSR bit 0 (write
@   one to clear) and schedule the next 1 ms tick, OSMR0 + 3250 (3.25 MHz
@   timer), so that ticks keep their pace however late one was served; when
@   that match has already passed (ticks were missed), one tick from now;
@ - GPIO edges (sources 8, 9, 10): write GEDR0..3 back with the value read;
@ - any other pending source: clear its bit in ICMR / ICMR2 and note it in
@   sim_masked / sim_masked2; the emulator unmasks the noted sources again
@   when the call that was interrupted ends, as a driver thread would once it
@   has served its device.
@ pending is the ICIP / ICFP offset, pending2 the ICIP2 / ICFP2 offset.
        .macro  service pending, pending2
        ldr     r0, sim_regbase
        add     r1, r0, #ICU
        ldr     r2, [r1, #ICU_REG(\pending)]
        ldr     r3, [r1, #ICU_REG(\pending2)]
        tst     r2, #SRC_OST0
        beq     1f
        add     r12, r0, #OST
        mov     lr, #1
        str     lr, [r12, #OST_REG(OSSR)]
        ldr     lr, [r12, #OST_REG(OSMR0)]
        add     lr, lr, #3250 & 0xF00
        add     lr, lr, #3250 & 0x0FF
        str     lr, [r12, #OST_REG(OSMR0)]
        ldr     r2, [r12, #OST_REG(OSCR0)]
        subs    r2, lr, r2              @ the next match still ahead?
        bgt     3f
        ldr     lr, [r12, #OST_REG(OSCR0)]       @ ticks were missed: one tick from now
        add     lr, lr, #3250 & 0xF00
        add     lr, lr, #3250 & 0x0FF
        str     lr, [r12, #OST_REG(OSMR0)]
3:      ldr     r2, [r1, #ICU_REG(\pending)]     @ the pending sources again (r2 was scratch)
1:      tst     r2, #(SRC_GPIO0 | SRC_GPIO1 | SRC_GPIOX)
        beq     2f
        add     r12, r0, #GPIO
        ldr     lr, [r12, #GPIO_REG(GEDR0)]
        str     lr, [r12, #GPIO_REG(GEDR0)]
        ldr     lr, [r12, #GPIO_REG(GEDR1)]
        str     lr, [r12, #GPIO_REG(GEDR1)]
        ldr     lr, [r12, #GPIO_REG(GEDR2)]
        str     lr, [r12, #GPIO_REG(GEDR2)]
        add     r12, r12, #GPIO_REG(GPLR3)
        ldr     lr, [r12, #(GEDR3 - GPLR3)]
        str     lr, [r12, #(GEDR3 - GPLR3)]
2:      bic     r2, r2, #SRC_OST0
        bics    r2, r2, #(SRC_GPIO0 | SRC_GPIO1 | SRC_GPIOX)
        maskrest r2, ICMR, sim_masked
        cmp     r3, #0
        maskrest r3, ICMR2, sim_masked2
        ldr     r1, sim_irq_count
        add     r1, r1, #1
        str     r1, sim_irq_count
        .endm

        .global sim_irq
sim_irq:
        stmfd   sp!, {r0-r3, r12, lr}
        service ICIP, ICIP2
        ldmfd   sp!, {r0-r3, r12, lr}
        subs    pc, lr, #4

        .global sim_fiq
sim_fiq:
        stmfd   sp!, {r0-r3, r12, lr}
        service ICFP, ICFP2
        ldmfd   sp!, {r0-r3, r12, lr}
        subs    pc, lr, #4

@ ---------------------------------------------------------------------------
@ Data written by the emulator and by the handlers
@ ---------------------------------------------------------------------------

@ On a page of its own: the handlers' writes must not land in a page of code
@ (the emulator would watch that page for self-modifying code on every
@ interrupt). The handlers above stay within reach of a pc-relative load.
        .p2align 12

@ Virtual address of the uncached window onto the registers at 0x40000000.
        .global sim_regbase
sim_regbase:
        .word   0xA6000000

@ Sources masked by the handlers (ICMR, ICMR2 bits).
        .global sim_masked
sim_masked:
        .word   0
        .global sim_masked2
sim_masked2:
        .word   0

@ Number of interrupts serviced.
        .global sim_irq_count
sim_irq_count:
        .word   0
