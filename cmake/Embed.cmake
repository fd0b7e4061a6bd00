# Helpers that turn files into C++ byte arrays compiled into the program.

set(BRELK_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
set(BRELK_BLOB_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/arm_blob.cmake)
set(BRELK_RELOC_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_relocations.cmake)

# embed_file(NAME INPUT OUTPUT): defines
#   extern const EmbeddedFile NAME_file;   (platform/embedded.h)
function(embed_file name input output)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DMODE=single -DNAME=${name} -DINPUTS=${input}
                -DOUTPUT=${output} -P ${BRELK_EMBED_SCRIPT}
        DEPENDS ${input} ${BRELK_EMBED_SCRIPT}
        COMMENT "Embedding ${name}")
endfunction()

# embed_files(NAME OUTPUT INPUTS...): defines a table of (file name, data, size):
#   extern const EmbeddedFileTable NAME_table;   (platform/embedded.h)
function(embed_files name output)
    string(REPLACE ";" "|" inputs "${ARGN}")
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DMODE=table -DNAME=${name} "-DINPUTS=${inputs}"
                -DOUTPUT=${output} -P ${BRELK_EMBED_SCRIPT}
        DEPENDS ${ARGN} ${BRELK_EMBED_SCRIPT}
        COMMENT "Embedding ${name}"
        VERBATIM)
endfunction()

# add_arm_blob(NAME SOURCE OUTPUT [POSITION_INDEPENDENT] [DEPENDS headers...]):
# assembles SOURCE with the ARM cross toolchain (ARMv5TE, freestanding, linked
# at address 0; the source tree is on the include path) and writes OUTPUT
# defining
#   extern const ArmBlob NAME_blob;   (platform/armblob.h)
# With POSITION_INDEPENDENT the build fails when the assembled object holds
# a relocation that is not relative to the program counter: code that is
# copied elsewhere and run there must not carry an absolute address.
function(add_arm_blob name source output)
    cmake_parse_arguments(PARSE_ARGV 3 BLOB "POSITION_INDEPENDENT" "" "DEPENDS")
    set(obj ${CMAKE_BINARY_DIR}/${name}.o)
    set(elf ${CMAKE_BINARY_DIR}/${name}.elf)
    set(bin ${CMAKE_BINARY_DIR}/${name}.bin)
    set(sym ${CMAKE_BINARY_DIR}/${name}.sym)
    set(check "")
    if(BLOB_POSITION_INDEPENDENT)
        set(check COMMAND ${CMAKE_COMMAND} -DOBJECT=${obj} -P ${BRELK_RELOC_SCRIPT})
    endif()
    add_custom_command(
        OUTPUT ${CMAKE_BINARY_DIR}/${output}
        COMMAND arm-linux-gnueabi-gcc -march=armv5te -marm -mfloat-abi=soft -ffreestanding
                -I${CMAKE_SOURCE_DIR} -c -o ${obj} ${source}
        ${check}
        COMMAND arm-linux-gnueabi-gcc -march=armv5te -marm -mfloat-abi=soft -ffreestanding
                -nostdlib -nostartfiles -static -Wl,-Ttext=0 -Wl,--build-id=none
                -Wl,-e,0 -o ${elf} ${obj}
        COMMAND arm-linux-gnueabi-objcopy -O binary -j .text -j .data ${elf} ${bin}
        COMMAND arm-linux-gnueabi-nm --defined-only ${elf} > ${sym}
        COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DBIN=${bin} -DSYM=${sym}
                -DOUTPUT=${CMAKE_BINARY_DIR}/${output} -P ${BRELK_BLOB_SCRIPT}
        DEPENDS ${source} ${BLOB_DEPENDS} ${BRELK_BLOB_SCRIPT} ${BRELK_RELOC_SCRIPT}
        COMMENT "Assembling ARM code ${name}")
endfunction()
