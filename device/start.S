@ Where the handheld's system enters the program, and the small routines
@ that must be written in assembly: the entry point and the thread start,
@ the dialog procedures the system calls, the thread pointer, the call of the
@ program's own ARM routines and the memory probes.
@
@ The platform's compiler keeps the stack aligned to 4 bytes only; the code
@ of ours assumes 8 at every call. Everything the system calls realigns
@ first and puts the stack back before it returns.

        .syntax unified
        .arm
        .text

@ ---------------------------------------------------------------------------
@ Entry points
@ ---------------------------------------------------------------------------

@ int _start(HINSTANCE, HINSTANCE, LPWSTR commandLine, int showMode): the
@ image's entry point, called by the system as WinMain is.
        .global _start
        .type   _start, %function
_start:
        push    {r4, lr}
        mov     r4, sp
        bic     sp, sp, #7
        bl      deviceStart
        mov     sp, r4
        pop     {r4, pc}
        .size   _start, . - _start

@ DWORD deviceThreadEntry(LPVOID record): where every thread of the program
@ starts (CreateThread of device/thread.cpp).
        .global deviceThreadEntry
        .type   deviceThreadEntry, %function
deviceThreadEntry:
        push    {r4, lr}
        mov     r4, sp
        bic     sp, sp, #7
        bl      deviceThreadMain
        mov     sp, r4
        pop     {r4, pc}
        .size   deviceThreadEntry, . - deviceThreadEntry

@ The dialog procedures the system calls: thunk n calls deviceDialogProcs[n]
@ with the message's four arguments (r0-r3, none on the stack).
        .macro  dialogThunk n
        .type   deviceDialogThunk\n, %function
deviceDialogThunk\n:
        mov     r12, #\n
        b       deviceDialogCommon
        .size   deviceDialogThunk\n, . - deviceDialogThunk\n
        .endm

        dialogThunk 0
        dialogThunk 1
        dialogThunk 2
        dialogThunk 3
        dialogThunk 4
        dialogThunk 5
        dialogThunk 6
        dialogThunk 7

        .type   deviceDialogCommon, %function
deviceDialogCommon:
        push    {r4, lr}
        mov     r4, sp
        bic     sp, sp, #7
        ldr     lr, =deviceDialogProcs
        ldr     r12, [lr, r12, lsl #2]
        blx     r12
        mov     sp, r4
        pop     {r4, pc}
        .size   deviceDialogCommon, . - deviceDialogCommon
        .ltorg

        .section .rodata.deviceDialogThunks, "a", %progbits
        .align  2
        .global deviceDialogThunks
deviceDialogThunks:
        .word   deviceDialogThunk0, deviceDialogThunk1, deviceDialogThunk2
        .word   deviceDialogThunk3, deviceDialogThunk4, deviceDialogThunk5
        .word   deviceDialogThunk6, deviceDialogThunk7
        .text

@ ---------------------------------------------------------------------------
@ The thread pointer
@ ---------------------------------------------------------------------------

@ void* __aeabi_read_tp(void): the calling thread's thread pointer, through
@ which the compiled code finds its thread-local variables. The compiler
@ expects r1-r3 to survive the call.
        .global __aeabi_read_tp
        .type   __aeabi_read_tp, %function
__aeabi_read_tp:
        push    {r1, r2, r3, r4, r12, lr}
        bl      deviceThreadPointer
        pop     {r1, r2, r3, r4, r12, pc}
        .size   __aeabi_read_tp, . - __aeabi_read_tp

@ ---------------------------------------------------------------------------
@ The program's ARM routines
@ ---------------------------------------------------------------------------

@ uint32_t deviceArmCall(uint32_t entry, const uint32_t* words, uint32_t count):
@ words[0..3] in r0-r3, words[4..count) on the stack, as the routines of
@ memory/lowlevel.S expect their arguments.
        .global deviceArmCall
        .type   deviceArmCall, %function
deviceArmCall:
        push    {r4, r5, r6, lr}
        mov     r4, r0
        mov     r5, sp
        subs    r6, r2, #4              @ words that go on the stack
        movlt   r6, #0
        sub     sp, sp, r6, lsl #2
        bic     sp, sp, #7
        mov     r3, #0
1:      cmp     r3, r6
        bge     2f
        add     r12, r1, r3, lsl #2
        ldr     r12, [r12, #16]
        str     r12, [sp, r3, lsl #2]
        add     r3, r3, #1
        b       1b
2:      ldr     r0, [r1]
        ldr     r2, [r1, #8]
        ldr     r3, [r1, #12]
        ldr     r1, [r1, #4]
        blx     r4
        mov     sp, r5
        pop     {r4, r5, r6, pc}
        .size   deviceArmCall, . - deviceArmCall

@ ---------------------------------------------------------------------------
@ Memory probes
@ ---------------------------------------------------------------------------

@ Each probe is one access between nothing else that can fault. Its entry in
@ the image's function table (.pdata) names deviceProbeHandler, stored in
@ the two words before the probe as the platform's exception dispatch reads
@ them: when the access raises an exception that the system does not
@ resolve itself (an address that is not mapped), the handler makes the
@ probe return 1 to its caller.
@ The probe's row of the function table: prolog of 0 instructions, the
@ length in instructions, 32-bit code, an exception handler.
        .macro  probeEntry name
        .set    \name\()_words, (. - \name) / 4
        .pushsection .pdata, "a", %progbits
        .align  2
        .word   \name
        .word   (0 << 0) | (\name\()_words << 8) | (1 << 30) | (1 << 31)
        .popsection
        .endm

        .macro  probeRead name, load, store
        .align  2
        .word   deviceProbeHandler      @ exception handler
        .word   0                       @ its data
        .global \name
        .type   \name, %function
\name:
        \load  r2, [r0]
        \store r2, [r1]
        mov     r0, #0
        bx      lr
        .size   \name, . - \name
        probeEntry \name
        .endm

        .macro  probeWrite name, store
        .align  2
        .word   deviceProbeHandler
        .word   0
        .global \name
        .type   \name, %function
\name:
        \store r1, [r0]
        mov     r0, #0
        bx      lr
        .size   \name, . - \name
        probeEntry \name
        .endm

        probeRead  deviceProbeRead8, ldrb, strb
        probeRead  deviceProbeRead16, ldrh, strh
        probeRead  deviceProbeRead32, ldr, str
        probeWrite deviceProbeWrite8, strb
        probeWrite deviceProbeWrite16, strh
        probeWrite deviceProbeWrite32, str

@ EXCEPTION_DISPOSITION deviceProbeHandler(EXCEPTION_RECORD* record,
@     void* frame, CONTEXT* context, void* dispatch): called by the system's
@ exception dispatch for an exception in a probe. Unwinding passes it by;
@ otherwise the probe resumes at its return address with r0 = 1.
@ EXCEPTION_RECORD: ExceptionFlags at 4. CONTEXT: R0 at 4, Lr at 60, Pc at 64.
        .align  2
        .type   deviceProbeHandler, %function
deviceProbeHandler:
        ldr     r12, [r0, #4]
        tst     r12, #6                 @ EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND
        movne   r0, #1                  @ ExceptionContinueSearch
        bxne    lr
        ldr     r12, [r2, #60]
        str     r12, [r2, #64]          @ resume at the probe's return
        mov     r12, #1
        str     r12, [r2, #4]           @ with the fault as its result
        mov     r0, #0                  @ ExceptionContinueExecution
        bx      lr
        .size   deviceProbeHandler, . - deviceProbeHandler
