# Fails when the ARM object OBJECT holds a relocation that is not relative to
# the program counter (an absolute address, a GOT entry, ...): its code is to
# be copied to memory the system allocates and run there.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND arm-linux-gnueabi-readelf -r -W ${OBJECT}
                OUTPUT_VARIABLE relocations RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read the relocations of ${OBJECT}")
endif()
# Branches and calls, and the relative forms.
set(relative R_ARM_CALL R_ARM_JUMP24 R_ARM_PC24 R_ARM_PREL31 R_ARM_REL32 R_ARM_V4BX R_ARM_NONE)
string(REPLACE "\n" ";" lines "${relocations}")
set(bad "")
foreach(line ${lines})
    if(line MATCHES "^[0-9a-fA-F]+ +[0-9a-fA-F]+ +(R_ARM_[A-Z0-9_]+)(.*)$")
        if(NOT CMAKE_MATCH_1 IN_LIST relative)
            string(STRIP "${CMAKE_MATCH_1}${CMAKE_MATCH_2}" what)
            string(APPEND bad "\n  ${what}")
        endif()
    endif()
endforeach()
if(bad)
    message(FATAL_ERROR "${OBJECT} is to run wherever it is copied, but holds absolute "
                        "relocations:${bad}")
endif()
