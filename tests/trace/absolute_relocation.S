@ Code that must not pass the position-independence check: a literal pool
@ entry holding the address of a label is an absolute relocation.
        .text
        .arm
        .global routine
routine:
        ldr     r0, =table
        mov     pc, lr
table:
        .word   0
