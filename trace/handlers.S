@ handlers.S - exception stubs and handlers of the interrupt tracer (WI)
@ (ARMv5TE, ARM state, XScale).
@
@ The program copies this code into physically allocated memory and runs it
@ through the kernel's cached static mapping of that memory, in IRQ, data
@ abort and prefetch abort mode, in whatever process the processor happens
@ to be. So everything here is position-independent: branches are relative,
@ the stubs reach their slots relative to the program counter, there is no
@ literal pool and no global data, and every address the handlers use (the
@ trace area, the register blocks) comes from the slots and the trace area.
@ The build rejects an object of this file that holds an absolute
@ relocation.
@
@ Layout of what is copied (trace/trace_area.h):
@   handler block + 0x00   seven slots (wiSlots: not copied, filled by the program)
@   handler block + 0x1C   irqStub, abortStub, prefetchStub        (to wiStubsEnd)
@   behind the stubs       wiIrqHandler ... setInsnBreakpoint1    (to wiHandlersEnd)
@
@ The handler routines follow the ARM calling convention (arguments in
@ r0..r3 and on the stack, r4..r11 preserved).

#include "platform/regs/gpio.h"
#include "platform/regs/irq.h"
#include "platform/regs/xscale.h"
#include "trace/trace_area.h"

@ The register map gives addresses: the handlers read register - block base
@ from the bases the trace area holds.

@ Interrupt source of GPIO 2 and up.
#define SRC_GPIOX (1 << IRQ_GPIO_X)
@ The first source number of the GPIO edges, behind the controller's own
@ sources: that number + GPIO number.
#define GPIO_SOURCE_BASE IRQ_COUNT_27X

        .text
        .arm

@ ---------------------------------------------------------------------------
@ Slots (filled by the program in the handler block)
@ ---------------------------------------------------------------------------

        .global wiSlots
wiSlots:
slotArea:               .word   0       @ the trace area
slotIrqHandler:         .word   0       @ wiIrqHandler
slotAbortHandler:       .word   0       @ wiAbortHandler
slotPrefetchHandler:    .word   0       @ wiPrefetchHandler
slotPrevIrq:            .word   0       @ the system's IRQ handler
slotPrevAbort:          .word   0       @ the system's data abort handler
slotPrevPrefetch:       .word   0       @ the system's prefetch abort handler

@ ---------------------------------------------------------------------------
@ Stubs: entered from the vector page
@ ---------------------------------------------------------------------------

@ IRQ: save the interrupted registers on the IRQ-mode stack, record the
@ pending sources on the tracer's own stack, and pass every interrupt on to
@ the system's handler with the registers as they were.
        .global irqStub
irqStub:
        stmfd   sp!, {r0-r12, lr}
        mov     r1, sp                  @ the saved frame
        mov     r4, sp                  @ (r4 is in the frame; the handler keeps it)
        ldr     r0, slotArea
        mov     sp, r0                  @ the IRQ stack grows down from the area
        mov     lr, pc
        ldr     pc, slotIrqHandler
        mov     sp, r4
        ldmfd   sp!, {r0-r12, lr}
        ldr     pc, slotPrevIrq

@ Aborts: one that is no debug event goes to the system's handler (through
@ prevSlot) unchanged. A debug event is recorded on the tracer's stack for the
@ mode (stack bytes below the trace area) by the handler in handlerSlot;
@ then the aborted code goes on at lr - 4 with its status register restored.
        .macro  debugStub prevSlot, handlerSlot, stack
        stmfd   sp!, {lr}
        mrc     p15, 0, lr, c5, c0, 0   @ fault status
        tst     lr, #CP15_FSR_D
        ldmeqfd sp!, {lr}
        ldreq   pc, \prevSlot
        stmfd   sp!, {r0-r12}           @ the frame: r0..r12, then lr
        mov     r1, sp
        mov     r4, sp
        ldr     r0, slotArea
        sub     sp, r0, #\stack
        mov     lr, pc
        ldr     pc, \handlerSlot
        mov     sp, r4
        ldmfd   sp!, {r0-r12, lr}
        subs    pc, lr, #4
        .endm

@ Data abort: after a data breakpoint the program continues behind the
@ accessing instruction (lr = that instruction + 8).
        .global abortStub
abortStub:
        debugStub slotPrevAbort, slotAbortHandler, TRACE_ABORT_STACK

@ Prefetch abort: after an instruction breakpoint the breakpointed
@ instruction runs again (lr = its address + 4), the handler having moved
@ the breakpoint away from it.
        .global prefetchStub
prefetchStub:
        debugStub slotPrevPrefetch, slotPrefetchHandler, TRACE_PREFETCH_STACK

        .global wiStubsEnd
wiStubsEnd:

@ ---------------------------------------------------------------------------
@ Handlers
@ ---------------------------------------------------------------------------

@ void wiIrqHandler(area, frame): one entry per pending, unmasked source that
@ is not ignored, in ascending order; with demultiplexing on, one entry per
@ latched GPIO edge behind source 10 as well. Nothing is acknowledged: the
@ system's handler does that.
        .global wiIrqHandler
wiIrqHandler:
        stmfd   sp!, {r4-r8, lr}
        mov     r4, r0                  @ area
        bl      readClockCounter
        mov     r5, r0                  @ time
        add     r8, r4, #TA_AFTER_RING
        ldr     r0, [r8, #TB_IRQS]
        add     r0, r0, #1
        str     r0, [r8, #TB_IRQS]
        ldr     r0, [r8, #TB_ICU]
        ldr     r6, [r0, #(ICIP - ICU_BASE)]
        ldr     r1, [r0, #(ICMR - ICU_BASE)]
        and     r6, r6, r1              @ pending, sources 0..31
        ldr     r7, [r0, #(ICIP2 - ICU_BASE)]
        ldr     r1, [r0, #(ICMR2 - ICU_BASE)]
        and     r7, r7, r1              @ pending, sources 32..
        mov     r0, r4
        mov     r1, r5
        mov     r2, r6
        mov     r3, #0
        bl      traceSources
        mov     r0, r4
        mov     r1, r5
        and     r2, r7, #3              @ sources 32 and 33
        mov     r3, #32
        bl      traceSources
        tst     r6, #SRC_GPIOX
        beq     1f
        ldr     r0, [r8, #TB_DEMUX]
        cmp     r0, #0
        beq     1f
        ldr     r6, [r8, #TB_GPIO]
        mov     r0, r4
        mov     r1, r5
        ldr     r2, [r6, #(GEDR0 - GPIO_BASE)]
        mov     r3, #GPIO_SOURCE_BASE
        bl      traceSources
        mov     r0, r4
        mov     r1, r5
        ldr     r2, [r6, #(GEDR1 - GPIO_BASE)]
        mov     r3, #(GPIO_SOURCE_BASE + 32)
        bl      traceSources
        mov     r0, r4
        mov     r1, r5
        ldr     r2, [r6, #(GEDR2 - GPIO_BASE)]
        mov     r3, #(GPIO_SOURCE_BASE + 64)
        bl      traceSources
        mov     r0, r4
        mov     r1, r5
        ldr     r2, [r6, #(GEDR3 - GPIO_BASE)]
        bic     r2, r2, #0xFF000000     @ GPIO 96..119
        mov     r3, #(GPIO_SOURCE_BASE + 96)
        bl      traceSources
1:      ldmfd   sp!, {r4-r8, pc}

@ void traceSources(area, time, bits, first): for each set bit b of bits,
@ from bit 0 up, an interrupt entry for source first + b unless the ignored
@ sources hold that source.
traceSources:
        stmfd   sp!, {r4-r8, lr}
        mov     r4, r0                  @ area
        mov     r5, r1                  @ time
        mov     r6, r2                  @ bits still to look at
        mov     r7, r3                  @ source of bit 0 of r6
        add     r8, r4, #TA_AFTER_RING
        add     r8, r8, #TB_IGNORED
        sub     sp, sp, #8              @ values 1 and 2 of an entry
1:      cmp     r6, #0
        beq     3f
        tst     r6, #1
        beq     2f
        mov     r0, r7, lsr #5
        ldr     r0, [r8, r0, lsl #2]    @ ignored word of this source
        and     r1, r7, #31
        mov     r0, r0, lsr r1
        tst     r0, #1
        bne     2f
        mov     r0, #0
        str     r7, [sp]                @ value 1: the source
        str     r0, [sp, #4]            @ value 2: 0
        mov     r0, r4
        mov     r1, r5
        mov     r2, #0                  @ pc
        mvn     r3, #0                  @ TRACE_CODE_IRQ
        bl      traceRecord
2:      mov     r6, r6, lsr #1
        add     r7, r7, #1
        b       1b
3:      add     sp, sp, #8
        ldmfd   sp!, {r4-r8, pc}

@ The start of both breakpoint handlers: r4 = area, r5 = frame, r6 = the
@ time, r8 = the fields behind the ring, and the handler's count + 1.
        .macro  breakpointEntry count
        stmfd   sp!, {r4-r8, lr}
        mov     r4, r0
        mov     r5, r1
        bl      readClockCounter
        mov     r6, r0
        add     r8, r4, #TA_AFTER_RING
        ldr     r0, [r8, #\count]
        add     r0, r0, #1
        str     r0, [r8, #\count]
        .endm

@ void wiAbortHandler(area, frame): a data breakpoint. The entry holds the
@ accessing instruction (saved lr - 8), its word, and the saved values of
@ its Rd (bits 15..12) and Rn (bits 19..16) registers, unless that pc is
@ one of the ignored pcs; the abort is counted either way.
        .global wiAbortHandler
wiAbortHandler:
        breakpointEntry TB_ABORTS
        ldr     r7, [r5, #FRAME_LR]
        sub     r7, r7, #8              @ pc of the accessing instruction
        add     r0, r8, #TB_IGNORED_PCS
        ldr     r1, [r0]                @ 1 + the number of pcs
        cmp     r1, #TRACE_IGNORED_PC_WORDS
        movhi   r1, #TRACE_IGNORED_PC_WORDS
        mov     r2, #1
1:      cmp     r2, r1
        bhs     2f
        ldr     r3, [r0, r2, lsl #2]
        cmp     r3, r7
        beq     3f                      @ ignored: counted, not recorded
        add     r2, r2, #1
        b       1b
2:      ldr     r8, [r7]                @ the instruction
        sub     sp, sp, #8
        mov     r0, r5
        mov     r1, r8, lsr #12
        and     r1, r1, #15
        bl      savedReg
        str     r0, [sp]                @ value 1: Rd
        mov     r0, r5
        mov     r1, r8, lsr #16
        and     r1, r1, #15
        bl      savedReg
        str     r0, [sp, #4]            @ value 2: Rn
        mov     r0, r4
        mov     r1, r6
        mov     r2, r7
        mov     r3, r8
        bl      traceRecord
        add     sp, sp, #8
3:      ldmfd   sp!, {r4-r8, pc}

@ void wiPrefetchHandler(area, frame): an instruction breakpoint at the
@ breakpointed instruction (saved lr - 4). A breakpoint stopped at its
@ address moves to its re-enable address so that the instruction can run;
@ stopped at its re-enable address, it moves back. An event that matches
@ neither breakpoint is counted as unmatched.
        .global wiPrefetchHandler
wiPrefetchHandler:
        breakpointEntry TB_PREFETCHES
        ldr     r7, [r5, #FRAME_LR]
        sub     r7, r7, #4              @ pc of the breakpointed instruction
        add     r8, r8, #TB_BREAKPOINT0 @ breakpoint 0
        ldr     r0, [r8, #BP_ADDRESS]
        ldr     r1, [r8, #BP_REENABLE]
        cmp     r7, r0
        moveq   r0, r1                  @ at the address: on to the re-enable address
        cmpne   r7, r1                  @ at the re-enable address: back to the address
        bne     1f
        orr     r0, r0, #1
        bl      setInsnBreakpoint0
        b       3f
1:      add     r8, r8, #(TB_BREAKPOINT1 - TB_BREAKPOINT0)
        ldr     r0, [r8, #BP_ADDRESS]
        ldr     r1, [r8, #BP_REENABLE]
        cmp     r7, r0
        moveq   r0, r1
        cmpne   r7, r1
        bne     2f
        orr     r0, r0, #1
        bl      setInsnBreakpoint1
        b       3f
2:      ldr     r0, [r4, #TA_UNMATCHED]
        add     r0, r0, #1
        str     r0, [r4, #TA_UNMATCHED]
        b       4f
3:      sub     sp, sp, #8
        mov     r0, r5
        ldr     r1, [r8, #BP_REG1]
        bl      savedReg
        str     r0, [sp]
        mov     r0, r5
        ldr     r1, [r8, #BP_REG2]
        bl      savedReg
        str     r0, [sp, #4]
        mov     r0, r4
        mov     r1, r6
        mov     r2, r7
        mvn     r3, #1                  @ TRACE_CODE_INSN
        bl      traceRecord
        add     sp, sp, #8
4:      ldmfd   sp!, {r4-r8, pc}

@ void traceRecord(area, time, pc, code, value1, value2): one entry into
@ slot head mod 8192, then head + 1, so that the reader never sees a half
@ written entry. A full ring (head - tail > 8191) counts the entry as lost.
        .global traceRecord
traceRecord:
        stmfd   sp!, {r4-r6, lr}
        ldr     r4, [r0, #TA_HEAD]
        ldr     r5, [r0, #TA_TAIL]
        sub     r5, r4, r5
        cmp     r5, #TRACE_RING_SIZE
        bhs     1f
        mov     r5, r4, lsl #19         @ head mod 8192 ...
        mov     r5, r5, lsr #19
        add     r5, r5, r5, lsl #2      @ ... times 5 words
        add     r5, r0, r5, lsl #2
        add     r5, r5, #TA_ENTRIES
        ldr     r6, [sp, #16]           @ value 1 (behind the four saved words)
        ldr     lr, [sp, #20]           @ value 2
        stmia   r5, {r1, r2, r3, r6, lr}
        add     r4, r4, #1
        str     r4, [r0, #TA_HEAD]
        ldmfd   sp!, {r4-r6, pc}
1:      ldr     r4, [r0, #TA_LOST]
        add     r4, r4, #1
        str     r4, [r0, #TA_LOST]
        ldmfd   sp!, {r4-r6, pc}

@ uint32_t savedReg(frame, n): the saved rn for n = 0..12, the exception's
@ link register for 13, 0xDEADBEEF for anything larger.
        .global savedReg
savedReg:
        cmp     r1, #13
        ldrls   r0, [r0, r1, lsl #2]
        movls   pc, lr
        mov     r0, #0xDE000000
        orr     r0, r0, #0x00AD0000
        orr     r0, r0, #0x0000BE00
        orr     r0, r0, #0x000000EF
        mov     pc, lr

@ uint32_t readClockCounter(void): the performance monitor's clock counter
@ CCNT (coprocessor 14, c1, c1).
        .global readClockCounter
readClockCounter:
        mrc     p14, 0, r0, c1, c1, 0
        mov     pc, lr

@ void setInsnBreakpoint0(value) / setInsnBreakpoint1(value): IBCR0 / IBCR1
@ (coprocessor 15 register 14, CRm 8 / 9); bit 0 enables the breakpoint.
        .global setInsnBreakpoint0
setInsnBreakpoint0:
        mcr     p15, 0, r0, c14, c8, 0
        mov     pc, lr

        .global setInsnBreakpoint1
setInsnBreakpoint1:
        mcr     p15, 0, r0, c14, c9, 0
        mov     pc, lr

        .global wiHandlersEnd
wiHandlersEnd:
