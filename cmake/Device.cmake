# The handheld's build: the program as the Windows CE executable brelk.exe
# (ARM, PE32), made with the cross toolchain of
# cmake/wince-arm-toolchain.cmake and tools/elf2pe.py; and the images that
# test those tools without a device. scripts/build-exe configures it.
#
# An executable is linked twice. The first link leaves the platform's
# functions undefined; tools/elf2pe.py compares the functions the program
# calls with the table of imports and writes a stub for each, which jump
# through the import address table. The second link, with the stubs, is the
# image that tools/elf2pe.py turns into the PE file.

if(NOT CMAKE_CXX_COMPILER MATCHES "arm-none-eabi-g\\+\\+$")
    message(FATAL_ERROR "BRELK_DEVICE needs -DCMAKE_TOOLCHAIN_FILE=cmake/wince-arm-toolchain.cmake")
endif()

# Debian's interpreter, which sees Debian's pefile and pyelftools.
set(BRELK_PYTHON /usr/bin/python3)
execute_process(COMMAND ${BRELK_PYTHON} -c "import elftools, pefile" RESULT_VARIABLE python_ok
                OUTPUT_QUIET ERROR_QUIET)
if(NOT python_ok EQUAL 0)
    message(FATAL_ERROR "${BRELK_PYTHON} cannot import elftools and pefile (scripts/setup installs them)")
endif()
set(BRELK_ELF2PE ${CMAKE_SOURCE_DIR}/tools/elf2pe.py)
include(cmake/Embed.cmake)
include(cmake/Subsystem.cmake)

# --- Resources: dialog templates and RCDATA, compiled by windres -----------
set(BRELK_RES ${CMAKE_BINARY_DIR}/brelk.res)
add_custom_command(
    OUTPUT ${BRELK_RES}
    COMMAND i686-w64-mingw32-windres --preprocessor=cpp --preprocessor-arg=-P --input-format=rc
            --output-format=res
            -I ${CMAKE_SOURCE_DIR}/resources -I ${CMAKE_SOURCE_DIR}/memory
            ${CMAKE_SOURCE_DIR}/resources/brelk.rc ${BRELK_RES}
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/brelk.rc ${CMAKE_SOURCE_DIR}/resources/resource.h
            ${CMAKE_SOURCE_DIR}/resources/styles.h
            ${CMAKE_SOURCE_DIR}/memory/lowlevel.S
    COMMENT "windres brelk.rc")
add_custom_target(brelk_res ALL DEPENDS ${BRELK_RES})

# brelk_wince_executable(<name> TABLE <imports.tsv> SOURCES <file>...
#                        [INCLUDES <dir>...] [OBJECTS <object library>...])
# Makes <name>.exe (and <name>.elf, the image it is made of) in the build
# directory.
function(brelk_wince_executable name)
    cmake_parse_arguments(PARSE_ARGV 1 EXE "" "TABLE" "SOURCES;INCLUDES;OBJECTS")
    add_library(${name}_objects OBJECT ${EXE_SOURCES})
    target_include_directories(${name}_objects PRIVATE ${EXE_INCLUDES})
    set(objects $<TARGET_OBJECTS:${name}_objects>)
    foreach(library ${EXE_OBJECTS})
        list(APPEND objects $<TARGET_OBJECTS:${library}>)
    endforeach()

    # First link: what the program calls and does not define stays undefined.
    add_executable(${name}_probe ${objects})
    set_target_properties(${name}_probe PROPERTIES LINKER_LANGUAGE CXX OUTPUT_NAME ${name}.probe
                          SUFFIX ".elf")
    target_link_options(${name}_probe PRIVATE -Wl,--unresolved-symbols=ignore-all)

    set(stubs ${CMAKE_BINARY_DIR}/${name}_imports.S)
    add_custom_command(
        OUTPUT ${stubs}
        COMMAND ${BRELK_PYTHON} -W error ${BRELK_ELF2PE} imports --table ${EXE_TABLE}
                --elf $<TARGET_FILE:${name}_probe> --output ${stubs} --cxxfilt ${BRELK_CXXFILT}
        DEPENDS ${name}_probe ${EXE_TABLE} ${BRELK_ELF2PE}
        COMMENT "Import stubs of ${name}"
        VERBATIM)

    # Second link: with the stubs.
    add_executable(${name}_elf ${objects} ${stubs})
    set_target_properties(${name}_elf PROPERTIES LINKER_LANGUAGE CXX OUTPUT_NAME ${name}
                          SUFFIX ".elf")

    set(exe ${CMAKE_BINARY_DIR}/${name}.exe)
    add_custom_command(
        OUTPUT ${exe}
        COMMAND ${BRELK_PYTHON} -W error ${BRELK_ELF2PE} image --table ${EXE_TABLE}
                --elf $<TARGET_FILE:${name}_elf> --res ${BRELK_RES} --output ${exe}
        DEPENDS ${name}_elf ${EXE_TABLE} ${BRELK_ELF2PE} ${BRELK_RES}
        COMMENT "PE image ${name}.exe"
        VERBATIM)
    add_custom_target(${name}_exe ALL DEPENDS ${exe})
endfunction()

# --- The program -------------------------------------------------------------
# The same folders as the Linux build; that build enforces the include
# graph, this one gives every program source all the program's roots.
set(BRELK_IMPORTS ${CMAKE_SOURCE_DIR}/platform/wince/imports.tsv)
set(BRELK_PROGRAM_FOLDERS resources output script memory board dumpers watch trace boot devices
                          alloc console shell)
# One include root per folder, as in the Linux build.
brelk_include_root(device_platform_api platform)
set(BRELK_PROGRAM_INCLUDES ${BRELK_INCLUDE_ROOTS}/device_platform_api)
set(BRELK_PROGRAM_SOURCES "")
foreach(folder ${BRELK_PROGRAM_FOLDERS})
    brelk_include_root(device_${folder} ${folder})
    list(APPEND BRELK_PROGRAM_INCLUDES ${BRELK_INCLUDE_ROOTS}/device_${folder})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND BRELK_PROGRAM_SOURCES ${sources})
endforeach()

add_arm_blob(lowlevel ${CMAKE_SOURCE_DIR}/memory/lowlevel.S lowlevel_blob.cpp
             DEPENDS ${CMAKE_SOURCE_DIR}/memory/boot_layout.h)
add_arm_blob(trace ${CMAKE_SOURCE_DIR}/trace/handlers.S trace_blob.cpp POSITION_INDEPENDENT
             DEPENDS ${CMAKE_SOURCE_DIR}/trace/trace_area.h)
embed_file(brelk_res ${BRELK_RES} ${CMAKE_BINARY_DIR}/brelk_res.cpp)
list(APPEND BRELK_PROGRAM_SOURCES ${CMAKE_BINARY_DIR}/lowlevel_blob.cpp
     ${CMAKE_BINARY_DIR}/trace_blob.cpp ${CMAKE_BINARY_DIR}/brelk_res.cpp)

# The device implementation of the platform API: device/, which sees the
# platform API only.
file(GLOB_RECURSE BRELK_DEVICE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/device/*.cpp
     ${CMAKE_SOURCE_DIR}/device/*.S)
if(BRELK_DEVICE_SOURCES)
    brelk_include_root(device_api device)
    add_library(brelk_device_api OBJECT ${BRELK_DEVICE_SOURCES})
    target_include_directories(brelk_device_api PRIVATE ${BRELK_INCLUDE_ROOTS}/device_api
                                                        ${BRELK_INCLUDE_ROOTS}/device_platform_api)
    brelk_wince_executable(brelk TABLE ${BRELK_IMPORTS}
                           SOURCES ${BRELK_PROGRAM_SOURCES} OBJECTS brelk_device_api
                           INCLUDES ${BRELK_PROGRAM_INCLUDES})
    # device/ serves malloc from the process heap: the image needs no heap of
    # its own.
    target_link_options(brelk_elf PRIVATE -Wl,--defsym=__heap_size=0)
else()
    message(STATUS "brelk.exe is not built: device/ holds no implementation of the platform API")
endif()
# The platform's records and calls as this compiler lays them out (static
# assertions only).
add_library(brelk_records_check OBJECT ${CMAKE_SOURCE_DIR}/tests/platform/records_check.cpp)
target_include_directories(brelk_records_check PRIVATE ${CMAKE_SOURCE_DIR})

# The program's objects alone, for trying its sources with the cross
# compiler: cmake --build build-exe --target brelk_program_objects -- -k 0
add_library(brelk_program_objects OBJECT EXCLUDE_FROM_ALL ${BRELK_PROGRAM_SOURCES})
target_include_directories(brelk_program_objects PRIVATE ${BRELK_PROGRAM_INCLUDES})

# --- Images that test the tools ------------------------------------------------
set(BRELK_EXE_TESTS ${CMAKE_SOURCE_DIR}/tests/exe)
set(BRELK_FIXTURE_RUNTIME ${BRELK_EXE_TESTS}/fixture/start.S ${BRELK_EXE_TESTS}/fixture/runtime.cpp)

# A small C++ program that calls into each of the platform's libraries.
brelk_wince_executable(fixture TABLE ${BRELK_EXE_TESTS}/fixture/imports.tsv
                       SOURCES ${BRELK_EXE_TESTS}/fixture/winmain.cpp ${BRELK_FIXTURE_RUNTIME}
                       INCLUDES ${CMAKE_SOURCE_DIR})

# The device's block routines and division (device/routines.S) checked on
# the handheld against quotients worked out here and against patterns. Its
# check loops must stay loops: were they made into calls of the routines,
# the routines would check themselves.
set(routines_cases ${CMAKE_BINARY_DIR}/routines_division_cases.cpp)
add_custom_command(
    OUTPUT ${routines_cases}
    COMMAND ${BRELK_PYTHON} -W error ${BRELK_EXE_TESTS}/routines/division_cases.py
            --output ${routines_cases}
    DEPENDS ${BRELK_EXE_TESTS}/routines/division_cases.py
    COMMENT "Division cases of the routines image"
    VERBATIM)
set_source_files_properties(${BRELK_EXE_TESTS}/routines/winmain.cpp PROPERTIES COMPILE_OPTIONS
                            "-fno-builtin;-fno-tree-loop-distribute-patterns")
brelk_wince_executable(routines TABLE ${BRELK_EXE_TESTS}/routines/imports.tsv
                       SOURCES ${BRELK_EXE_TESTS}/routines/winmain.cpp
                               ${BRELK_EXE_TESTS}/routines/checked_call.S ${routines_cases}
                               ${BRELK_EXE_TESTS}/routines/routines_exposed.S
                               ${BRELK_FIXTURE_RUNTIME}
                       INCLUDES ${CMAKE_SOURCE_DIR})

# Every row of the program's table, reached from one program: each row names
# a function the platform API declares, and the image imports them all.
set(every_import ${CMAKE_BINARY_DIR}/every_import.cpp)
add_custom_command(
    OUTPUT ${every_import}
    COMMAND ${BRELK_PYTHON} -W error ${BRELK_EXE_TESTS}/every_import.py --table ${BRELK_IMPORTS}
            --output ${every_import}
    DEPENDS ${BRELK_IMPORTS} ${BRELK_EXE_TESTS}/every_import.py ${BRELK_ELF2PE}
    COMMENT "A program that calls every import"
    VERBATIM)
brelk_wince_executable(every_import TABLE ${BRELK_IMPORTS}
                       SOURCES ${every_import} ${BRELK_FIXTURE_RUNTIME}
                       INCLUDES ${CMAKE_SOURCE_DIR})

# Each kind of reference the base relocations must, or must not, cover.
brelk_wince_executable(relocations TABLE ${BRELK_EXE_TESTS}/relocations/imports.tsv
                       SOURCES ${BRELK_EXE_TESTS}/relocations/relocations.S
                       INCLUDES ${CMAKE_SOURCE_DIR})

# --- Tests ---------------------------------------------------------------------
enable_testing()
set(check ${BRELK_EXE_TESTS}/check_image.py)
foreach(image fixture:${BRELK_EXE_TESTS}/fixture/imports.tsv every_import:${BRELK_IMPORTS}
              relocations:${BRELK_EXE_TESTS}/relocations/imports.tsv
              routines:${BRELK_EXE_TESTS}/routines/imports.tsv)
    string(REPLACE ":" ";" image ${image})
    list(GET image 0 name)
    list(GET image 1 table)
    add_test(NAME exe.check.${name}
             COMMAND ${BRELK_PYTHON} -W error ${check} --image ${CMAKE_BINARY_DIR}/${name}.exe
                     --elf ${CMAKE_BINARY_DIR}/${name}.elf --table ${table} --res ${BRELK_RES}
                     --rcdata-source ${CMAKE_SOURCE_DIR}/memory/lowlevel.S)
endforeach()
if(TARGET brelk_exe)
    add_test(NAME exe.check.brelk
             COMMAND ${BRELK_PYTHON} -W error ${check} --image ${CMAKE_BINARY_DIR}/brelk.exe
                     --elf ${CMAKE_BINARY_DIR}/brelk.elf --table ${BRELK_IMPORTS} --res ${BRELK_RES}
                     --rcdata-source ${CMAKE_SOURCE_DIR}/memory/lowlevel.S)
endif()
add_test(NAME exe.tools
         COMMAND ${BRELK_PYTHON} -W error -m unittest -v test_elf2pe
         WORKING_DIRECTORY ${BRELK_EXE_TESTS})
set_tests_properties(exe.tools PROPERTIES ENVIRONMENT "BRELK_EXE_BUILD=${CMAKE_BINARY_DIR}")
