@ /init of the boot proof's initial RAM disk: a static ARM EABI program with no
@ C library. It writes one marker line to the console the kernel opened as its
@ standard output and asks the kernel to restart the machine; the emulator,
@ started with -no-reboot, then exits.

        .syntax unified
        .arm
        .text
        .global _start

        .equ    SYS_write, 4
        .equ    SYS_reboot, 88
        .equ    REBOOT_MAGIC1, 0xfee1dead
        .equ    REBOOT_MAGIC2, 672274793
        .equ    REBOOT_CMD_RESTART, 0x01234567

_start:
        mov     r0, #1                  @ standard output: /dev/console
        adr     r1, marker
        mov     r2, #(marker_end - marker)
        mov     r7, #SYS_write
        svc     #0

        ldr     r0, =REBOOT_MAGIC1
        ldr     r1, =REBOOT_MAGIC2
        ldr     r2, =REBOOT_CMD_RESTART
        mov     r3, #0
        mov     r7, #SYS_reboot
        svc     #0

        @ Only reached if the restart was refused; init must never exit.
halt:   b       halt

marker:
        .ascii  "brelk-initrd: /init is running\n"
marker_end:
        .ltorg

        @ No executable stack.
        .section .note.GNU-stack, "", %progbits
