# Helpers that turn files into C++ byte arrays compiled into the program.

set(BRELK_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
set(BRELK_BLOB_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/arm_blob.cmake)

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

# add_arm_blob(NAME SOURCE OUTPUT): assembles SOURCE with the ARM cross toolchain
# (ARMv5TE, freestanding, linked at address 0) and writes OUTPUT defining
#   extern const ArmBlob NAME_blob;   (platform/armblob.h)
function(add_arm_blob name source output)
    set(elf ${CMAKE_BINARY_DIR}/${name}.elf)
    set(bin ${CMAKE_BINARY_DIR}/${name}.bin)
    set(sym ${CMAKE_BINARY_DIR}/${name}.sym)
    add_custom_command(
        OUTPUT ${CMAKE_BINARY_DIR}/${output}
        COMMAND arm-linux-gnueabi-gcc -march=armv5te -marm -mfloat-abi=soft -ffreestanding
                -nostdlib -nostartfiles -static -Wl,-Ttext=0 -Wl,--build-id=none
                -Wl,-e,0 -o ${elf} ${source}
        COMMAND arm-linux-gnueabi-objcopy -O binary -j .text -j .data ${elf} ${bin}
        COMMAND arm-linux-gnueabi-nm --defined-only ${elf} > ${sym}
        COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DBIN=${bin} -DSYM=${sym}
                -DOUTPUT=${CMAKE_BINARY_DIR}/${output} -P ${BRELK_BLOB_SCRIPT}
        DEPENDS ${source} ${BRELK_BLOB_SCRIPT}
        COMMENT "Assembling ARM code ${name}")
endfunction()
