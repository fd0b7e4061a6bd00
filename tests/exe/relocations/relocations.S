@ Each kind of reference that the image's base relocations must cover, or
@ must not. A label reloc_yes_* marks a word that holds an absolute address
@ of the image (the loader adds the image's displacement to it); reloc_no_*
@ one that does not: a number, a null weak reference, a distance within the
@ image. The calls to Sleep go through an import stub.
    .syntax unified
    .arm

    .set absolute_number, 0x00012345
    .global absolute_number
    .weak missing_function

    .section .text._start,"ax",%progbits
    .global _start
    .type _start, %function
_start:
    .fnstart
    .cantunwind
    push {r4, lr}
    ldr r0, literal_data
    ldr r4, [r0]
    ldr r0, reloc_yes_table_address
    mov r0, #1
    bl Sleep
    mov r0, r4
    pop {r4, pc}
    .balign 4
    .global reloc_yes_text_literal
reloc_yes_text_literal:
literal_data:
    .word data_object
    .global reloc_yes_table_address
reloc_yes_table_address:
    .word reloc_yes_code_address
    .global reloc_no_text_number
reloc_no_text_number:
    .word 0x00011000
    .fnend
    .size _start, . - _start

    .section .rodata.table,"a",%progbits
    .balign 4
    .global reloc_yes_code_address
reloc_yes_code_address:
    .word _start
    .global reloc_yes_with_addend
reloc_yes_with_addend:
    .word data_object + 12
    .global reloc_yes_local_label
reloc_yes_local_label:
    .word local_object
    .global reloc_yes_stub_address
reloc_yes_stub_address:
    .word Sleep
    .global reloc_yes_target1
reloc_yes_target1:
    .word data_object(target1)
    .global reloc_yes_heap_start
reloc_yes_heap_start:
    .word __heap_start
    .global reloc_no_absolute_symbol
reloc_no_absolute_symbol:
    .word absolute_number
    .global reloc_no_linker_size
reloc_no_linker_size:
    .word __tdata_size
    .global reloc_no_weak_undefined
reloc_no_weak_undefined:
    .word missing_function
    .global reloc_no_distance
reloc_no_distance:
    .word data_object - .
    .global reloc_no_target2
reloc_no_target2:
    .word data_object(target2)

    .section .data.objects,"aw",%progbits
    .balign 4
    .global data_object
data_object:
    .word 42, 0, 0, 0
local_object:
    .word 7
    .global reloc_yes_data_pointer
reloc_yes_data_pointer:
    .word local_object
    .global reloc_yes_bss_address
reloc_yes_bss_address:
    .word bss_object

    .section .bss.objects,"aw",%nobits
    .balign 4
bss_object:
    .space 16
