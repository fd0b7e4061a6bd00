@ unsigned long long checkedCall(const void* routine, unsigned a, unsigned b,
@                                unsigned c): calls routine(a, b, c) with
@ r4-r11 holding known values and gives back the routine's r0 (low word)
@ and r1 (high word). checkedCallKept gets a mask of what the routine did
@ not keep as the procedure call standard requires: bit 0-7 for r4-r11,
@ bit 8 for sp.
        .syntax unified
        .arm
        .section .text.checkedCall, "ax", %progbits
        .global checkedCall
        .type   checkedCall, %function
checkedCall:
        push    {r4-r11, ip, lr}
        mov     ip, r0
        mov     r0, r1
        mov     r1, r2
        mov     r2, r3
        ldr     r3, .Lsaved_sp
        str     sp, [r3]
        ldr     r4, .Lkept + 0
        ldr     r5, .Lkept + 4
        ldr     r6, .Lkept + 8
        ldr     r7, .Lkept + 12
        ldr     r8, .Lkept + 16
        ldr     r9, .Lkept + 20
        ldr     r10, .Lkept + 24
        ldr     r11, .Lkept + 28
        blx     ip
        mov     r3, #0
        ldr     r2, .Lkept + 0
        cmp     r4, r2
        orrne   r3, r3, #0x01
        ldr     r2, .Lkept + 4
        cmp     r5, r2
        orrne   r3, r3, #0x02
        ldr     r2, .Lkept + 8
        cmp     r6, r2
        orrne   r3, r3, #0x04
        ldr     r2, .Lkept + 12
        cmp     r7, r2
        orrne   r3, r3, #0x08
        ldr     r2, .Lkept + 16
        cmp     r8, r2
        orrne   r3, r3, #0x10
        ldr     r2, .Lkept + 20
        cmp     r9, r2
        orrne   r3, r3, #0x20
        ldr     r2, .Lkept + 24
        cmp     r10, r2
        orrne   r3, r3, #0x40
        ldr     r2, .Lkept + 28
        cmp     r11, r2
        orrne   r3, r3, #0x80
        ldr     r2, .Lsaved_sp
        ldr     r2, [r2]
        cmp     sp, r2
        orrne   r3, r3, #0x100
        mov     sp, r2
        ldr     r2, .Lkept_mask
        str     r3, [r2]
        pop     {r4-r11, ip, pc}
.Lsaved_sp:
        .word   checkedCallSp
.Lkept_mask:
        .word   checkedCallKept
.Lkept:
        .word   0x4444A4A4, 0x5555B5B5, 0x6666C6C6, 0x7777D7D7
        .word   0x8888E8E8, 0x99990909, 0xAAAA1A1A, 0xBBBB2B2B
        .size   checkedCall, . - checkedCall

        .section .bss.checkedCall, "aw", %nobits
        .balign 4
        .global checkedCallKept
        .type   checkedCallKept, %object
checkedCallKept:
        .space  4
        .size   checkedCallKept, 4
checkedCallSp:
        .space  4
