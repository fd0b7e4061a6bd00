/*
 * Layout of the handheld's executable (brelk.exe) as the ELF image that
 * tools/elf2pe.py turns into a Windows CE PE image.
 *
 * The image is based at 0x00010000, the usual base of a Windows CE program;
 * its first page holds the PE headers, so the first section starts at
 * 0x00011000. Every section the PE image is made of starts on a page (4 KB),
 * the PE section alignment (the location counter is moved to the page, so
 * that an empty section does not take the next one with it):
 *
 *   .text    code, the import stubs among it              -> PE .text
 *   .rdata   read-only data, the exception tables, the
 *            constructor and destructor lists, then the
 *            thread-local template (.tdata)               -> PE .rdata
 *   .data    initialised data, then .bss and the heap     -> PE .data
 *   .idata   the import address table                     -> PE .idata (the tool
 *                                                            adds the directory)
 *
 * The program is linked with --emit-relocs: the tool writes a base relocation
 * for every absolute address the linker filled in, so that the loader may
 * place the image elsewhere. Symbols that are sizes or offsets, not
 * addresses, are defined outside the output sections (absolute), so that no
 * relocation is written for them.
 */

ENTRY(_start)

/* The heap picolibc's malloc takes its memory from: the tail of .bss.
   Link with --defsym=__heap_size=N for another size. */
PROVIDE(__heap_size = 0x400000);

SECTIONS
{
    . = 0x00011000;

    .text : {
        *(.text.unlikely .text.unlikely.*)
        *(.text.startup .text.startup.*)
        *(.text .text.*)
        /* Linker-made interworking glue: none is expected (all code is ARM),
           and none may be, for its addresses would carry no relocation. */
        *(.glue_7) *(.glue_7t) *(.vfp11_veneer) *(.v4_bx)
    }

    . = ALIGN(0x1000);
    .rdata : {
        *(.rodata .rodata.*)
        *(.ARM.extab .ARM.extab.*)
        *(.gcc_except_table .gcc_except_table.*)
        . = ALIGN(4);
        /* The unwinder's table of functions (libgcc reads these bounds). */
        __exidx_start = .;
        *(.ARM.exidx .ARM.exidx.*)
        __exidx_end = .;
        . = ALIGN(4);
        /* The platform's function table (the PE exception directory): rows
           for the hand-written code that has an exception handler of the
           platform's exception dispatch (device/start.S's memory probes).
           Nothing refers to it. */
        __pdata_start = .;
        KEEP(*(.pdata))
        __pdata_end = .;
        . = ALIGN(4);
        /* Static constructors and destructors, as __libc_init_array and
           __libc_fini_array of picolibc run them. */
        __preinit_array_start = .;
        KEEP(*(.preinit_array))
        __preinit_array_end = .;
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
        __fini_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.fini_array.*) SORT_BY_INIT_PRIORITY(.dtors.*)))
        KEEP(*(.fini_array .dtors))
        __fini_array_end = .;
    }

    /* Thread-local storage: .tdata is the template of initialised variables,
       .tbss the zeroed ones after it; neither is used in place, so both are
       read-only data. Each thread's block is a copy (picolibc's _init_tls),
       found through _set_tls. */
    .tdata : ALIGN(8) {
        __tdata_start = .;
        __tdata_source = .;
        *(.tdata .tdata.*)
        __tdata_end = .;
    }
    .tbss (NOLOAD) : ALIGN(8) {
        __tbss_start = .;
        *(.tbss .tbss.*)
        *(.tcommon)
        __tbss_end = .;
    }

    . = ALIGN(0x1000);
    .data : {
        *(.data .data.*)
        . = ALIGN(8);
    }

    .bss (NOLOAD) : ALIGN(8) {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(8);
        __bss_end = .;
        /* The main thread's thread-local block. */
        __tls_main_block = .;
        . += __tls_block_size;
        . = ALIGN(8);
        __heap_start = .;
        . += __heap_size;
        __heap_end = .;
    }

    /* The import address table: one word per imported function and a zero
       word after each library's functions, written by the tool with the
       names' addresses and replaced by the loader with the functions'. */
    . = ALIGN(0x1000);
    .idata : {
        KEEP(*(.idata.iat))
    }

    /* The linker's sections for indirect functions (ifunc): nothing uses
       them, and the image could not carry them. */
    .iplt : { *(.iplt) }
    .igot.plt : { *(.igot.plt) }
    .rel.iplt : { *(.rel.iplt) }
    ASSERT(SIZEOF(.iplt) + SIZEOF(.igot.plt) + SIZEOF(.rel.iplt) == 0,
           "indirect functions (ifunc) cannot be in a Windows CE image")

    .comment 0 : { *(.comment) }
    .ARM.attributes 0 : { KEEP(*(.ARM.attributes)) }
    .debug_info 0 : { *(.debug_info) }
    .debug_abbrev 0 : { *(.debug_abbrev) }
    .debug_line 0 : { *(.debug_line .debug_line.*) }
    .debug_line_str 0 : { *(.debug_line_str) }
    .debug_str 0 : { *(.debug_str) }
    .debug_frame 0 : { *(.debug_frame) }
    .debug_aranges 0 : { *(.debug_aranges) }
    .debug_ranges 0 : { *(.debug_ranges) }
    .debug_rnglists 0 : { *(.debug_rnglists) }
    .debug_loc 0 : { *(.debug_loc) }
    .debug_loclists 0 : { *(.debug_loclists) }
    .debug_macro 0 : { *(.debug_macro) }

    /DISCARD/ : {
        *(.note .note.*)
        *(.eh_frame .eh_frame.*)
        *(.init .fini)
    }
}

/* Sizes and offsets of the thread-local block (picolibc's _init_tls and
   _set_tls read these names). They are numbers, not addresses. */
__tdata_size = ABSOLUTE(__tdata_end - __tdata_start);
__tbss_offset = ABSOLUTE(__tbss_start - __tdata_start);
__tbss_size = ABSOLUTE(__tbss_end - __tbss_start);
__tls_block_size = ABSOLUTE(__tbss_end - __tdata_start);
__arm32_tls_tcb_offset = 8;
