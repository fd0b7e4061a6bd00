# Cross toolchain for the handheld's executable: Debian's arm-none-eabi GCC
# with picolibc and its libstdc++, code for the XScale core (ARMv5TE, ARM
# state, no floating-point unit), linked by cmake/wince-arm.ld into an ELF
# image that tools/elf2pe.py turns into a Windows CE executable.
#
#   cmake -S . -B build-exe -DCMAKE_TOOLCHAIN_FILE=cmake/wince-arm-toolchain.cmake -DBRELK_DEVICE=ON
#
# (scripts/build-exe does this.)

set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJDUMP arm-none-eabi-objdump)
set(CMAKE_READELF arm-none-eabi-readelf)
set(BRELK_CXXFILT arm-none-eabi-c++filt)

# The compiler checks link no program: the image needs the layout below and
# the import stubs, which only the build makes.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -mcpu=xscale -marm: the XScale core in ARM state; the picolibc and libstdc++
#   libraries chosen for it are the ARMv4T ARM-state ones, which it runs.
# -mfloat-abi=soft: no FPU; floating point is done by libgcc's routines.
# -fno-short-enums: enums are four bytes, as in the platform's records and
#   calls (the platform's compilers have no short enums).
# -ffunction-sections -fdata-sections with the linker's --gc-sections: the
#   image holds only what is used, and so imports only what is called.
set(_brelk_wince_flags
    "-specs=picolibcpp.specs -mcpu=xscale -marm -mfloat-abi=soft -fno-short-enums -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${_brelk_wince_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_brelk_wince_flags}")
set(CMAKE_ASM_FLAGS_INIT "${_brelk_wince_flags}")

# Linking:
# -nostartfiles: the program's entry (_start) is its own, not picolibc's crt0.
# --emit-relocs: the relocations stay in the image, for the base relocations.
# --target1-abs --target2=rel: said explicitly, since tools/elf2pe.py reads
#   R_ARM_TARGET1 as an absolute address (constructor lists) and
#   R_ARM_TARGET2 as a relative one (exception type tables).
# --no-enum-size-warning: Debian builds picolibc, libstdc++ and libgcc with
#   short enums, our code has four-byte enums, and the linker warns of every
#   library object; what that means for the program is in
#   docs/device-build.md.
# --orphan-handling=error: a section the layout does not place fails the link.
# --fatal-warnings: warnings are errors, as in the project's other builds.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-nostartfiles -T ${CMAKE_CURRENT_LIST_DIR}/wince-arm.ld -Wl,--emit-relocs -Wl,--gc-sections -Wl,--target1-abs -Wl,--target2=rel -Wl,--no-enum-size-warning -Wl,--orphan-handling=error -Wl,--build-id=none -Wl,--fatal-warnings")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
