# The build's position-independence check against code that holds an absolute
# relocation: assembles SOURCE and expects the check to reject the object,
# naming the relocation.
execute_process(COMMAND arm-linux-gnueabi-gcc -march=armv5te -marm -c -o ${OBJECT} ${SOURCE}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot assemble ${SOURCE}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DOBJECT=${OBJECT} -P ${CHECK}
                RESULT_VARIABLE rc ERROR_VARIABLE out)
if(rc EQUAL 0)
    message(FATAL_ERROR "the check accepted ${OBJECT}")
endif()
# CMake wraps the message to its own width, wherever the path ends a line.
if(NOT out MATCHES "holds[ \t\r\n]+absolute[ \t\r\n]+relocations:.*R_ARM_ABS32 +[0-9a-f]+ +\\.text")
    message(FATAL_ERROR "the check failed without naming the relocation:\n${out}")
endif()
