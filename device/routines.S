@ The C library's block routines and the compiler's unsigned division,
@ written for the XScale core. The C library built for this core copies,
@ fills and measures one byte per loop and divides one bit per step without
@ the core's count-leading-zeros instruction; the program zeroes buffers of
@ a kilobyte for each line it runs and its hash tables divide at every
@ lookup, so these routines take a large part of its time. Here a copy or
@ a fill moves words (four at a time where it can), a length reads a word
@ at a time, and a division starts at the quotient's highest bit.
@
@ They follow the procedure call standard: r0-r3 and ip are free, r4-r11
@ are kept, and none of them uses the stack beyond what it pushes itself.

        .syntax unified
        .arm
        .arch   armv5te
        .text

@ ---------------------------------------------------------------------------
@ Copying
@ ---------------------------------------------------------------------------

@ void* memcpy(void* to, const void* from, size_t count): to. Forward, the
@ way memmove takes when the blocks allow it.
        .global memcpy
        .type   memcpy, %function
        .global __aeabi_memcpy
        .type   __aeabi_memcpy, %function
        .global __aeabi_memcpy4
        .type   __aeabi_memcpy4, %function
        .global __aeabi_memcpy8
        .type   __aeabi_memcpy8, %function
memcpy:
__aeabi_memcpy:
__aeabi_memcpy4:
__aeabi_memcpy8:
        mov     ip, r0
.Lforward:
        cmp     r2, #8
        blo     .Lbytes
        eor     r3, ip, r1
        tst     r3, #3
        bne     .Lunaligned
        @ The same alignment: bytes up to a word boundary, then words.
1:      tst     ip, #3
        beq     2f
        ldrb    r3, [r1], #1
        strb    r3, [ip], #1
        sub     r2, r2, #1
        b       1b
2:      subs    r2, r2, #16
        blo     4f
        push    {r4, r5, r6}
3:      ldmia   r1!, {r3, r4, r5, r6}
        stmia   ip!, {r3, r4, r5, r6}
        subs    r2, r2, #16
        bhs     3b
        pop     {r4, r5, r6}
4:      add     r2, r2, #16
5:      cmp     r2, #4
        blo     .Lbytes
        ldr     r3, [r1], #4
        str     r3, [ip], #4
        sub     r2, r2, #4
        b       5b
.Lunaligned:
        tst     r3, #1
        bne     .Lbytes4
        @ Both on the same halfword alignment (UTF-16 texts): halfwords.
        tst     ip, #1
        ldrbne  r3, [r1], #1
        strbne  r3, [ip], #1
        subne   r2, r2, #1
6:      subs    r2, r2, #2
        ldrhhs  r3, [r1], #2
        strhhs  r3, [ip], #2
        bhs     6b
        add     r2, r2, #2
        b       .Lbytes
.Lbytes4:
        subs    r2, r2, #4
        blo     8f
7:      ldrb    r3, [r1], #1
        strb    r3, [ip], #1
        ldrb    r3, [r1], #1
        strb    r3, [ip], #1
        ldrb    r3, [r1], #1
        strb    r3, [ip], #1
        ldrb    r3, [r1], #1
        strb    r3, [ip], #1
        subs    r2, r2, #4
        bhs     7b
8:      add     r2, r2, #4
.Lbytes:
        subs    r2, r2, #1
        ldrbhs  r3, [r1], #1
        strbhs  r3, [ip], #1
        bhi     .Lbytes
        bx      lr
        .size   memcpy, . - memcpy
        .size   __aeabi_memcpy, . - __aeabi_memcpy
        .size   __aeabi_memcpy4, . - __aeabi_memcpy4
        .size   __aeabi_memcpy8, . - __aeabi_memcpy8

@ void* memmove(void* to, const void* from, size_t count): to. Forward as
@ memcpy unless the destination starts inside the source; then backward.
        .global memmove
        .type   memmove, %function
        .global __aeabi_memmove
        .type   __aeabi_memmove, %function
        .global __aeabi_memmove4
        .type   __aeabi_memmove4, %function
        .global __aeabi_memmove8
        .type   __aeabi_memmove8, %function
memmove:
__aeabi_memmove:
__aeabi_memmove4:
__aeabi_memmove8:
        mov     ip, r0
        sub     r3, r0, r1
        cmp     r3, r2
        bhs     .Lforward           @ to - from >= count (unsigned): no overlap ahead
        add     r1, r1, r2
        add     ip, ip, r2
        cmp     r2, #8
        blo     .Lback_bytes
        eor     r3, ip, r1
        tst     r3, #3
        bne     .Lback_bytes
1:      tst     ip, #3
        beq     2f
        ldrb    r3, [r1, #-1]!
        strb    r3, [ip, #-1]!
        sub     r2, r2, #1
        b       1b
2:      cmp     r2, #4
        blo     .Lback_bytes
        ldr     r3, [r1, #-4]!
        str     r3, [ip, #-4]!
        sub     r2, r2, #4
        b       2b
.Lback_bytes:
        subs    r2, r2, #1
        ldrbhs  r3, [r1, #-1]!
        strbhs  r3, [ip, #-1]!
        bhi     .Lback_bytes
        bx      lr
        .size   memmove, . - memmove
        .size   __aeabi_memmove, . - __aeabi_memmove
        .size   __aeabi_memmove4, . - __aeabi_memmove4
        .size   __aeabi_memmove8, . - __aeabi_memmove8

@ ---------------------------------------------------------------------------
@ Filling
@ ---------------------------------------------------------------------------

@ void* memset(void* to, int value, size_t count): to.
        .global memset
        .type   memset, %function
memset:
        mov     ip, r0
        and     r1, r1, #0xFF
        cmp     r2, #8
        blo     .Lfill_bytes
1:      tst     ip, #3
        strbne  r1, [ip], #1
        subne   r2, r2, #1
        bne     1b
        orr     r1, r1, r1, lsl #8
        orr     r1, r1, r1, lsl #16
        mov     r3, r1
        subs    r2, r2, #32
        blo     3f
        push    {r4, r5}
        mov     r4, r1
        mov     r5, r1
2:      stmia   ip!, {r1, r3, r4, r5}
        stmia   ip!, {r1, r3, r4, r5}
        subs    r2, r2, #32
        bhs     2b
        pop     {r4, r5}
3:      add     r2, r2, #32
        cmp     r2, #16
        stmiahs ip!, {r1, r3}
        stmiahs ip!, {r1, r3}
        subhs   r2, r2, #16
4:      cmp     r2, #4
        strhs   r1, [ip], #4
        subhs   r2, r2, #4
        bhs     4b
.Lfill_bytes:
        subs    r2, r2, #1
        strbhs  r1, [ip], #1
        bhi     .Lfill_bytes
        bx      lr
        .size   memset, . - memset

@ ---------------------------------------------------------------------------
@ Measuring
@ ---------------------------------------------------------------------------

@ size_t strlen(const char* text). Bytes up to a word boundary, then a word
@ at a time until one holds a zero byte (an aligned word never reaches into
@ the next page), then that word's bytes.
        .global strlen
        .type   strlen, %function
strlen:
        mov     ip, r0
1:      tst     ip, #3
        beq     2f
        ldrb    r2, [ip], #1
        cmp     r2, #0
        bne     1b
        b       4f
2:      mov     r1, #1
        orr     r1, r1, r1, lsl #8
        orr     r1, r1, r1, lsl #16  @ 0x01010101
3:      ldr     r2, [ip], #4
        sub     r3, r2, r1
        bic     r3, r3, r2
        tst     r3, r1, lsl #7       @ a byte that was zero has its top bit set
        beq     3b
        sub     ip, ip, #4
5:      ldrb    r2, [ip], #1
        cmp     r2, #0
        bne     5b
4:      sub     r0, ip, r0
        sub     r0, r0, #1
        bx      lr
        .size   strlen, . - strlen

@ ---------------------------------------------------------------------------
@ Unsigned division
@ ---------------------------------------------------------------------------

@ unsigned __aeabi_uidiv(unsigned n, unsigned d): n / d.
@ {unsigned q, unsigned r} __aeabi_uidivmod(unsigned n, unsigned d): q in
@ r0, r in r1. Division by zero gives 0xFFFFFFFF (0 for 0 / 0) and calls
@ __aeabi_idiv0, as the compiler's library does.
@
@ A hash table divides by the same few bucket counts again and again: the
@ reciprocal of each divisor (m and the shift, by the round-up method) is
@ kept in a small table, and a division by a divisor found there is a
@ multiplication. Whatever the table holds (a thread may be switched away
@ while another writes it), the quotient is checked, q * d <= n < q * d + d,
@ before it is returned; one that fails is found by the steps below.
        .equ    RECIPROCALS, 16
        .global __aeabi_uidiv
        .type   __aeabi_uidiv, %function
        .global __udivsi3
        .type   __udivsi3, %function
        .global __aeabi_uidivmod
        .type   __aeabi_uidivmod, %function
__aeabi_uidiv:
__udivsi3:
__aeabi_uidivmod:
        cmp     r1, #0
        beq     .Ldivide_by_zero
        cmp     r0, r1
        blo     .Lquotient_zero
        sub     r2, r1, #1
        tst     r1, r2
        beq     .Lpower_of_two
        eor     r3, r1, r1, lsr #2         @ the bucket counts of a hash table,
        eor     r3, r3, r1, lsr #5         @ 13, 29, 59, 127, 257, take
        and     r3, r3, #(RECIPROCALS - 1) @ entries of their own
        ldr     ip, .Lreciprocals_address
        add     ip, ip, r3, lsl #4         @ entries of d, m, shift, unused
        ldr     r2, [ip]
        cmp     r2, r1
        bne     .Lnew_reciprocal
        ldr     r2, [ip, #4]
        ldr     r3, [ip, #8]
.Lby_reciprocal:
        @ t = (m * n) >> 32; q = (t + ((n - t) >> 1)) >> shift
        umull   ip, r2, r0, r2
        sub     ip, r0, r2
        add     r2, r2, ip, lsr #1
        mov     r2, r2, lsr r3
        umull   ip, r3, r2, r1              @ q * d
        cmp     r3, #0
        bne     .Lsteps
        subs    ip, r0, ip                  @ r = n - q * d
        bcc     .Lsteps
        cmp     ip, r1
        bhs     .Lsteps
        mov     r1, ip
        mov     r0, r2
        bx      lr
.Lnew_reciprocal:
        @ l = 32 - clz(d) (d is no power of two); m = 2^32 * (2^l - d) / d + 1,
        @ the 64-bit division done a bit at a time; shift = l - 1.
        push    {r4, r5}
        clz     r3, r1
        rsb     r4, r3, #32
        mov     r2, #1
        mov     r2, r2, lsl r4              @ 2^l, 0 for l = 32: the same modulo 2^32
        sub     r2, r2, r1                  @ 2^l - d, less than d
        mov     r3, #0
        mov     r5, #32
1:      adds    r2, r2, r2
        cmpcc   r2, r1
        subcs   r2, r2, r1
        adc     r3, r3, r3
        subs    r5, r5, #1
        bne     1b
        add     r3, r3, #1
        sub     r4, r4, #1
        str     r1, [ip]
        str     r3, [ip, #4]
        str     r4, [ip, #8]
        mov     r2, r3
        mov     r3, r4
        pop     {r4, r5}
        b       .Lby_reciprocal
.Lsteps:
        @ The quotient has at most clz(d) - clz(n) + 1 bits: the steps for
        @ the higher ones are skipped, each step being three instructions.
        clz     r3, r1
        clz     r2, r0
        sub     r3, r3, r2
        rsb     r3, r3, #31
        add     r3, r3, r3, lsl #1
        mov     r2, #0
        add     pc, pc, r3, lsl #2
        nop
        .irp    bit, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0
        cmp     r0, r1, lsl #\bit
        subhs   r0, r0, r1, lsl #\bit
        adc     r2, r2, r2
        .endr
        mov     r1, r0
        mov     r0, r2
        bx      lr
.Lpower_of_two:
        clz     r3, r1
        rsb     r3, r3, #31
        and     r1, r0, r2
        mov     r0, r0, lsr r3
        bx      lr
.Lquotient_zero:
        mov     r1, r0
        mov     r0, #0
        bx      lr
.Ldivide_by_zero:
        cmp     r0, #0
        mvnne   r0, #0
        b       __aeabi_idiv0
.Lreciprocals_address:
        .word   deviceReciprocals
        .size   __aeabi_uidiv, . - __aeabi_uidiv
        .size   __udivsi3, . - __udivsi3
        .size   __aeabi_uidivmod, . - __aeabi_uidivmod

        .section .bss.deviceReciprocals, "aw", %nobits
        .balign 16
        .type   deviceReciprocals, %object
deviceReciprocals:
        .space  16 * RECIPROCALS
        .size   deviceReciprocals, . - deviceReciprocals
