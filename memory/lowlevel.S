@ Processor routines of the program (ARMv5TE, XScale).
    .text
    .arm
    .global cp15_0
cp15_0:
    mrc p15, 0, r0, c0, c0, 0
    mov pc, lr
